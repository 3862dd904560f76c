// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One link that is not the video service's, taken through these steps in
// order until one of them finds something to download, each step told to
// the log:
//   1. an external extractor ("yt-dlp"), when one is installed, lists the
//      formats; they are tried by the quality order, a video-only format
//      together with the best audio-only one, put together afterwards
//      without re-encoding;
//   2. the link's own answer, when it is audio or video, is the file;
//   3. an HLS playlist or DASH manifest goes to the segmented downloader;
//   4. a page leads to the video it announces (Open Graph and Twitter
//      tags, <video>/<source>, JSON-LD VideoObject), taken as in 2 and 3,
//      and its title names the file.
// Every transfer is ours (TWinHTTP), to public hosts only, with the speed
// floor and a size limit. A single file is written as "name.part" in the
// folder and renamed when whole; a later run continues it (PartFile.h).
//
// Runs on the main thread; everything it reports comes as signals from
// the events of its transfers or of the extractor process.

#include "QualityPreference.h"
#include "WebLinks.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace quillor {

class TWinHTTP;
class TPartFile;

class TWebDownload : public QObject {
    Q_OBJECT
public:
    explicit TWebDownload(QObject *parent = nullptr);
    ~TWebDownload() override;

    // The extractor to run: a path from the settings; empty looks for
    // "yt-dlp" on PATH. Without one the step is skipped silently.
    QString ExtractorProgram;
    int ExtractorTimeLimitMs = 90000;
    qint64 ExtractorOutputLimit = 32ll * 1024 * 1024;
    // Largest file a link may bring; generous, and the user may raise it.
    qint64 SizeLimit = 64ll * 1024 * 1024 * 1024;
    // Largest page read for the video it announces.
    qint64 PageLimit = 8ll * 1024 * 1024;
    // How the file name is cleaned and made unique in the folder.
    std::function<QString(const QString &name)> Sanitize;
    std::function<QString(const QString &name, const QString &folder)> Unique;
    // Puts a video and an audio file together into out (container format
    // as the engine names it: "mp4", "webm", "matroska") without
    // re-encoding; returns why it failed, empty on success. The engine
    // with the system's libraries unless replaced. Runs on a thread of its
    // own.
    std::function<QString(const QString &video, const QString &audio, const QString &out, const QString &format)>
        Mux;

    // The extractor that would run now; empty when there is none.
    QString FindExtractor() const;

    void Start(const QString &link, const QString &folder, const QualityPreference &preference);
    // Stops whatever runs; aborted() follows (at once when nothing did).
    void Cancel();
    bool Busy() const;

    TWinHTTP &PageFetch() { return *page_; }
    TWinHTTP &FileFetch() { return *file_; }

signals:
    void step(const QString &message);
    void titleKnown(const QString &title);
    // A transfer of the variant labelled so starts; failedLabel names the
    // one that failed just before it, if any.
    void attempting(const QString &label, const QString &failedLabel);
    void lookingUp(qint64 dataSize, qint64 bytesRead, int elapsed);
    void progress(qint64 dataSize, qint64 bytesRead, int elapsed, int timeLeft, int percent);
    void saved(const QString &path);
    void failed(const QString &reason, const QString &shortForm);
    void aborted();

private:
    enum class Stage { Idle, Extractor, Probe, Candidate, File };

    template <class Fn> void post(Fn &&fn);
    void runExtractor(const QString &program);
    void extractorEnded();
    void extractorFailed(const QString &why);
    void probe(const QString &url, Stage stage);
    void probeHeaders(int status, const std::string &rawHeaders, const std::string &contentType, bool &go);
    void probeDone(const QString &body);
    void probeFailed(const QString &reason);
    void nextCandidate();
    void nextVariant(const QString &failedLabel);
    void startVariant();
    // Where an HLS playlist or a DASH manifest (kind WebContent::Hls or
    // WebContent::Dash) goes to the segmented downloader, to be saved as
    // name in the folder.
    void segmentedDownload(const QString &url, WebContent kind, const QString &name);
    void fetchFile(const WebFormat &format, const QString &name);
    void fileHeaders(int status, const std::string &rawHeaders, std::int64_t length, bool &go);
    void fileDone();
    void fileFailed(const QString &reason);
    // One way to the video failed: the next variant or address follows,
    // or the link fails when there is none.
    void attemptFailed(const QString &reason, const QString &shortForm);
    void muxPair();
    void muxEnded(const QString &error);
    void finished(const QString &path);
    void fail(const QString &reason, const QString &shortForm);
    QString fileNameFor(const QString &title, const QString &ext) const;

    std::unique_ptr<TWinHTTP> page_, file_;
    QPointer<QProcess> extractor_;
    QTimer extractorTimer_;
    QByteArray extractorOutput_;
    bool extractorTooLarge_ = false;
    bool extractorTimedOut_ = false;

    Stage stage_ = Stage::Idle;
    // Steps posted for an earlier start or before a Cancel are dropped.
    unsigned generation_ = 0;
    bool cancelled_ = false;
    bool tooLarge_ = false;
    QString link_, folder_;
    QualityPreference preference_;
    QString title_;
    // What the probe's headers said.
    QString probeUrl_, probeType_, probeName_;
    QStringList candidates_;
    QList<WebVariant> variants_;
    QList<int> order_;
    int attempt_ = -1;
    QString lastFailure_, lastShort_;
    // The single-file transfer in work, the record key of its part and
    // the validator it was continued with.
    std::unique_ptr<TPartFile> part_;
    QString partKey_;
    QString resumeValidator_;
    // A pair: the name of the result, its container and the pieces done.
    QString finalName_;
    QString muxFormat_;
    QStringList pieces_;
    std::unique_ptr<TPartFile> muxOut_;
    // The pair is put together on a thread of its own: a long file takes
    // a while to copy, and the window keeps painting meanwhile.
    std::thread muxThread_;
    std::atomic<bool> muxRunning_{false};
};

} // namespace quillor

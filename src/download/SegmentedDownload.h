// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fetches an HLS or DASH stream into one file. Load() reads the playlist or
// manifest (fetching it unless its text is given) and fills the stream
// table; Fetch() takes one variant, fetches its segments one after the
// other into part files beside the output (decrypting AES-128 segments),
// and has the engine copy their streams into an MP4 (a .ts when MP4 cannot
// hold the codecs) without re-encoding.
//
// Every request goes through one TWinHTTP with the run's rules: public
// hosts only (a proxy may still be used), a speed floor, capped documents.
// A segment whose address is refused is left out with a note and the rest
// goes on; any other failed segment is tried again, then fails the fetch.
//
// A fetch that is stopped or killed leaves "<work>.part0", "<work>.part1"
// and "<work>.state"; the next Fetch() of the same variant into the same
// work name continues after the last whole segment.
//
// Runs on the thread the events of TWinHTTP reach (the main thread); the
// stream copy runs on a thread of its own.

#include "DashManifest.h"
#include "SegmentPlan.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace quillor {

class TWinHTTP;
class TFileStream;
class GrowingInput;
class GatheringSink;
class TStream;

class TSegmentedDownload : public QObject {
    Q_OBJECT
public:
    explicit TSegmentedDownload(QObject *parent = nullptr);
    ~TSegmentedDownload() override;

    // The sum of all segments a fetch may write.
    std::int64_t TotalLimit = 64ll * 1024 * 1024 * 1024;
    // Transfers may reach only public hosts (off for tests of the parts).
    bool PublicHostsOnly = true;

    // Reads the playlist or manifest at `url`; `text` when it has been
    // fetched already. Ends in tableReady() or failed().
    void Load(const QUrl &url, const QByteArray &text = QByteArray());
    const QList<SegmentedVariant> &Variants() const { return variants_; }

    // Fetches variant `index`; the part files are named after `workBase`
    // (a path without extension). `finalPath(extension)` names the output
    // once the container is known. Ends in saved() or failed().
    void Fetch(int index, const QString &workBase, std::function<QString(const QString &extension)> finalPath);
    // Stops a Load or Fetch; failed("cancelled") follows. With keepParts
    // the part files stay for a later Fetch, else they are removed.
    void Stop(bool keepParts = true);
    bool Busy() const { return busy_; }

    // The component, for settings a caller may want to change (proxy,
    // time-outs).
    TWinHTTP &Http() { return *http_; }

signals:
    void tableReady();
    // Whole segments of all tracks done and in all, bytes written so far
    // (also of a segment in work) and the speed of this fetch in bytes per
    // second.
    void progress(int segmentsDone, int segmentsTotal, qint64 bytes, double bytesPerSecond);
    // A line for the log: a segment left out and why.
    void note(const QString &line);
    void saved(const QString &path);
    void failed(const QString &reason);

private:
    enum class Step { Idle, Document, MediaPlaylist, AudioPlaylist, Key, Piece, Remux };
    void request(Step step, const QUrl &url, std::int64_t start = 0, std::int64_t length = -1);
    void onDone(TStream *stream);
    void onError();
    void fail(const QString &reason);
    void documentLoaded(const QByteArray &text);
    void playlistLoaded(const QByteArray &text);
    void startPieces();
    void nextPiece();
    void pieceDone(TStream *stream);
    void pieceFinished(std::int64_t bytes);
    bool openTrackFile();
    void saveState();
    bool restoreState();
    bool librariesLoaded();
    void startRemux();
    void launchRemux(bool streaming);
    void remuxDone(bool ok, const QString &error, const QString &path);
    void cleanUp();
    template <class Fn> void post(Fn &&fn);
    void reportProgress(std::int64_t inFlight);
    QString identity() const;
    static QString partName(const QString &workBase, int track);

    std::unique_ptr<TWinHTTP> http_;
    std::unique_ptr<TFileStream> file_;
    std::unique_ptr<GatheringSink> sink_; // writes into file_
    Step step_ = Step::Idle;
    bool busy_ = false;
    unsigned generation_ = 0;

    QUrl source_;
    QByteArray sourceText_;
    bool sourceIsDash_ = false;
    DashManifest dash_;
    QList<SegmentedVariant> variants_;
    int chosen_ = -1;
    QString workBase_;
    std::function<QString(const QString &)> finalPath_;

    QList<SegmentTrack> tracks_;
    QList<QList<QByteArray>> keys_; // per track, fetched keys by index
    int track_ = 0;
    int piece_ = 0;
    int tries_ = 0;
    int pendingKey_ = -1;
    std::int64_t trackBytes_ = 0;   // whole pieces in the current track's file
    std::int64_t doneBytes_ = 0;    // whole pieces of the tracks before it
    std::int64_t sessionStartBytes_ = 0;
    std::int64_t requestedLength_ = -1;
    int skipped_ = 0;
    bool dropParts_ = false;
    QString abortReason_; // why a transfer was aborted, when not by Stop()
    // The state file of this fetch, open for appending once its first line
    // is written (see saveState()).
    std::unique_ptr<QFile> state_;
    qint64 stateRestartAt_ = 0;
    QElapsedTimer clock_;

    // One track of an HLS stream is copied while it is fetched: the copy
    // reads the part file as far as whole segments have reached it.
    bool streaming_ = false;
    std::shared_ptr<GrowingInput> growing_;
    std::thread remux_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace quillor

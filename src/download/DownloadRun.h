// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The download run: for every link in turn the watch page is fetched, the
// title and identifier taken from it, the information document fetched and
// read by the stream script, and the preferred streams tried one by one
// until one is saved in the download folder. Everything runs on the main
// thread; the transfers report back through their events and every next
// step is a queued call, never started from inside the event of the
// component that is about to be reused.
//
// The window, quillor-cli and the tests drive this object alike: they read
// the rows and the state (DownloadView.h), and a view or the signals tell
// them when these change.

#include "DownloadView.h"
#include "QualityPreference.h"
#include "StreamMap.h"
#include "SpoolStream.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace quillor {

class TWinHTTP;
class TWebDownload;
class TJavaScript;
class THostScriptlet;

// The short form of a failure that a row's status shows after "Failed.":
// "name lookup failed", "no answer", "HTTP 404", "too slow", "too large",
// "address refused", "connection lost", "cannot connect", ... taken from
// the reason a transfer gives (TWinHTTP::LastError).
QString ShortFailureReason(const QString &reason);
// How a title becomes a file name in the folder; the shell's shared
// routines fill it (the engine side has no file-name rules of its own).
struct DownloadFileNaming {
    std::function<QString(const QString &name)> Sanitize;
    std::function<QString(const QString &name, const QString &folder)> Unique;
};

class TDownloadRun : public QObject {
    Q_OBJECT
public:
    explicit TDownloadRun(DownloadFileNaming naming, QObject *parent = nullptr);
    ~TDownloadRun() override;

    // The order and flag used by the next run (and by the attempts of the
    // running one).
    QualityPreference &Preference() { return preference_; }

    // Pause after the stream script before the first attempt (a timer: the
    // window keeps painting meanwhile).
    int PauseAfterScriptMs = 1500;
    // Bodies larger than this are kept in a temporary file in SpoolFolder
    // (empty: the system's temporary folder) until they are saved.
    std::int64_t SpoolThreshold = TSpoolStream::kDefaultThreshold;
    QString SpoolFolder;

    // Starts a run over links, saving into folder (which must exist).
    // Ignored while a run is going.
    void StartDownloadRun(const QStringList &links, const QString &folder);
    // Stops the run: a running transfer is aborted and its partial body
    // dropped; the run then ends with the summary.
    void Cancel();
    bool Running() const { return running_; }

    // ---- what the window shows ----
    // The view told of every change (not owned; nullptr: none).
    void SetView(DownloadRunView *view) { view_ = view; }
    const QList<DownloadRow> &Rows() const { return rows_; }
    const DownloadRunState &State() const { return state_; }
    int Total() const { return total_; }
    int Current() const { return current_; }
    int Succeeded() const { return succeeded_; }
    int Attempt() const { return attempt_; }
    const StreamTable &Streams() const { return streams_; }
    // Paths saved by the current or last run, in saving order.
    const QStringList &SavedFiles() const { return saved_; }

    // Writes the status and the given figures (those not zero) into the
    // current row and the state.
    void UpdateRow(DownloadStatus status, const QString &reason = QString(), std::int64_t size = 0,
                   std::int32_t timeLeft = 0, std::int32_t elapsed = 0, int percent = 0,
                   std::optional<double> speed = std::nullopt);

    // The components, for settings a caller may want to change.
    TWinHTTP &PageFetch() { return *page_; }
    TWinHTTP &InfoFetch() { return *info_; }
    TWinHTTP &StreamFetch() { return *stream_; }
    // Links that are not the service's: the steps and their settings
    // (extractor, size limit, how a video and an audio are put together).
    TWebDownload &WebFetch() { return *web_; }

signals:
    // The same news as the view's linksReset and linkChanged, for listeners
    // that only look at the rows (quillor-cli's report).
    void rowsReset();
    void rowChanged(int row);
    void fileSaved(const QString &path);
    // A script error, as "Error: Line number %d, %s".
    void scriptError(const QString &message);
    // A saved body could not be written; the attempt counts as failed.
    void saveFailed(const QString &path, const QString &reason);
    // Why a step of an entry failed, one line for the log, such as
    // "Clip: [HQ22] failed: HTTP 403 Forbidden" or "http://...: cannot get
    // the video page: name lookup failed for www.youtube.com". Every failed
    // page or document fetch, every attempt at an offered stream, a script
    // error and an entry with no offered stream at all give one.
    void failureReason(int row, const QString &message);
    // What the steps for a link outside the service found or tried, one
    // line for the log, such as "http://...: the page announces 1 video
    // address(es)".
    void stepReported(int row, const QString &message);
    // The run has ended (last entry done, cancelled or aborted).
    void finished(int total, int succeeded);

private:
    void changeRow(int row);
    void changeState();
    void setProgress(int percent);
    template <class Fn> void post(Fn &&fn);
    bool endIfCancelled();

    void StartItemRetrieval();
    void StartWebRetrieval(const QString &link);
    void connectWeb();
    void PageDone(TStream *stream);
    void InfoDone(TStream *stream);
    void RunStreamScript(const QString &infoText);
    // Stops a stream script running beside the window and waits for it.
    void stopStreamScript();
    void StreamTableReady();
    void StartStreamDownload(const QString &address);
    void StreamDone(TStream *stream);
    void StreamFailed();
    void NextAttempt();
    void ItemFailed();
    void NextItem();
    void ShowDownloadSummary();

    void reportFailure(const QString &reason, const QString &shortForm);
    void startFetchClock();
    void notStarted();
    void tickElapsed();

    DownloadFileNaming naming_;
    QualityPreference preference_;
    std::unique_ptr<TWinHTTP> page_, info_, stream_;
    std::unique_ptr<TWebDownload> web_;
    TJavaScript *script_ = nullptr;
    std::shared_ptr<THostScriptlet> host_;
    // The stream script runs on a thread of its own (up to its time limit),
    // so the window keeps painting and answering Cancel meanwhile.
    std::thread scriptThread_;
    std::shared_ptr<std::atomic<bool>> scriptStop_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<TSpoolStream> body_;

    DownloadRunView *view_ = nullptr;
    QList<DownloadRow> rows_;
    DownloadRunState state_;
    QString folder_;
    StreamTable streams_;
    QStringList saved_;
    int total_ = 0;
    int current_ = 0;
    int succeeded_ = 0;
    int attempt_ = 0;
    bool running_ = false;
    bool cancelled_ = false;
    unsigned generation_ = 0;

    // Why the current entry failed so far: the short form for its row.
    QString failureShort_;
    bool scriptFailed_ = false;
    // The link of the current entry as given, and whether it has been
    // handed to the web downloader already.
    QString currentLink_;
    bool webTried_ = false;
    QString videoId_;
    QString linkVideoId_;
    // The elapsed time counts from each request on, also while a
    // connection is still pending and no progress has come.
    QElapsedTimer fetchClock_;
    QTimer elapsedTimer_;
};

} // namespace quillor

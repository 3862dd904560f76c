// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadRun.h"

#include "VideoFileName.h"
#include "HostScriptlet.h"
#include "JavaScript.h"
#include "VideoLinks.h"
#include "WebDownload.h"
#include "WebLinks.h"
#include "WinHTTP.h"

#include <QDir>
#include <QTimer>

#include <cstring>
#include <stdexcept>

namespace quillor {

namespace {

// Largest watch page or information document we read; both are small.
constexpr std::int64_t kDocumentLimit = 16ll * 1024 * 1024;
// A page or document that has not arrived whole in this time never will.
constexpr std::int32_t kDocumentTimeLimitMs = 120000;
// A transfer slower than 1 KB/s over 30 s has stalled in all but name.
constexpr std::int64_t kMinSpeed = 1024;
constexpr std::int32_t kMinSpeedWindowMs = 30000;

// Settings shared by all three TWinHTTP components; only the page and stream components get
// ProgressInterval, so the info fetch reports no progress.
void setUpComponent(TWinHTTP &http, bool progress)
{
    http.AcceptTypes = "*/*";
    http.Agent = "[Vellumor]";
    // Certificates are checked in full: a download site is no place to
    // accept any certificate at all.
    http.InternetOptions = {TInternetOption::ioKeepConnection};
    http.ShowGoOnlineMessage = true;
    http.MinSpeedBytesPerSecond = kMinSpeed;
    http.MinSpeedWindowMs = kMinSpeedWindowMs;
    if (progress)
        http.ProgressInterval = 100;
}

// Reads the whole stream from its start into memory, sized by Size(); a short read ends the copy
// and the bytes read so far are kept. Invalid UTF-8 becomes replacement characters through
// QString::fromUtf8.
QString bodyText(TStream *stream)
{
    if (!stream)
        return QString();
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(stream->Size()));
    stream->Seek(0);
    std::int64_t got = 0;
    while (got < bytes.size()) {
        const std::int64_t n = stream->Read(bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(static_cast<qsizetype>(got));
    return QString::fromUtf8(bytes);
}

} // namespace

// Maps a long failure message to the word shown in its row. "HTTP 404 Not Found" keeps its first
// two words, "HTTP 404"; otherwise the first matching prefix in table order decides, and anything
// unknown becomes "error".
QString ShortFailureReason(const QString &reason)
{
    static const struct {
        const char *prefix;
        const char *shortForm;
    } kForms[] = {
        {"name lookup failed", "name lookup failed"}, {"no answer", "no answer"},
        {"no data for", "no answer"},                   {"too slow", "too slow"},
        {"not done within", "too slow"},                {"larger than the limit", "too large"},
        {"refused", "address refused"},                 {"cannot connect", "cannot connect"},
        {"connection lost", "connection lost"},         {"secure connection failed", "secure connection failed"},
        {"invalid Content-Length", "bad answer"},       {"the body could not be decoded", "bad answer"},
        {"cannot write", "cannot write"},
    };
    if (reason.startsWith(QLatin1String("HTTP ")))
        return reason.section(QLatin1Char(' '), 0, 1);
    for (const auto &f : kForms)
        if (reason.startsWith(QLatin1String(f.prefix)))
            return QString::fromLatin1(f.shortForm);
    return QStringLiteral("error");
}

TDownloadRun::TDownloadRun(DownloadFileNaming naming, QObject *parent)
    : QObject(parent), naming_(std::move(naming)), page_(std::make_unique<TWinHTTP>()),
      info_(std::make_unique<TWinHTTP>()), stream_(std::make_unique<TWinHTTP>()),
      web_(std::make_unique<TWebDownload>())
{
    connectWeb();
    setUpComponent(*page_, true);
    setUpComponent(*info_, false);
    setUpComponent(*stream_, true);
    // Only the page and info fetches have a memory limit and a total time limit; the stream fetch
    // is bounded by the minimum-speed rule alone.
    page_->MemoryLimit = kDocumentLimit;
    info_->MemoryLimit = kDocumentLimit;
    page_->TotalTimeout = kDocumentTimeLimitMs;
    info_->TotalTimeout = kDocumentTimeLimitMs;
    // A link comes from the clipboard, a stream address from a document on
    // the internet, and any answer may redirect: no request of the run may
    // reach this machine or the user's network.
    page_->PublicHostsOnly = true;
    info_->PublicHostsOnly = true;
    stream_->PublicHostsOnly = true;

    // Polls four times a second; tickElapsed passes on only whole-second changes.
    elapsedTimer_.setInterval(250);
    connect(&elapsedTimer_, &QTimer::timeout, this, &TDownloadRun::tickElapsed);

    // Any component's abort ends the whole run, not just the current item.
    const auto aborted = [this](TWinHTTP &) { ShowDownloadSummary(); };
    const auto fetchFailed = [this](TWinHTTP &http) {
        const QString reason = QString::fromStdString(http.LastError());
        // Both document fetches share this handler, and the component's address tells which one
        // failed.
        reportFailure((&http == page_.get() ? QStringLiteral("cannot get the video page: ")
                                            : QStringLiteral("cannot get the video information: ")) +
                          reason,
                      ShortFailureReason(reason));
        ItemFailed();
    };

    page_->OnProgress = [this](TWinHTTP &, const std::string &, std::int64_t dataSize, std::int64_t bytesRead,
                               std::int32_t elapsed, std::int32_t, std::uint8_t, float, TStream *) {
        UpdateRow(DownloadStatus::GettingUrls, QString(), dataSize, 0, 0, 0, DownloadSpeedKB(bytesRead, elapsed));
    };
    page_->OnDone = [this](TWinHTTP &, const std::string &, std::int64_t, TStream *s) { PageDone(s); };
    page_->OnAnyError = fetchFailed;
    page_->OnAborted = aborted;

    info_->OnDone = [this](TWinHTTP &, const std::string &, std::int64_t, TStream *s) { InfoDone(s); };
    info_->OnAnyError = fetchFailed;
    info_->OnAborted = aborted;

    stream_->OnProgress = [this](TWinHTTP &, const std::string &, std::int64_t dataSize, std::int64_t bytesRead,
                                 std::int32_t elapsed, std::int32_t timeLeft, std::uint8_t percent, float,
                                 TStream *) {
        // Data for this attempt is arriving, so an earlier failed quality is no longer shown.
        state_.Quality = preference_.AttemptLabel(attempt_);
        state_.FailedQuality.clear();
        UpdateRow(DownloadStatus::Downloading, QString(), dataSize, timeLeft, elapsed, percent,
                  DownloadSpeedKB(bytesRead, elapsed));
    };
    stream_->OnHeaderInfo = [this](TWinHTTP &, int, const std::string &, const std::string &, const std::string &,
                                   const std::string &, std::int64_t contentLength, const std::string &, double,
                                   double, double, const std::string &, bool &) {
        // A positive Content-Length is passed to the spool body ahead of the data; an unknown
        // length leaves the body alone.
        if (body_ && contentLength > 0)
            body_->ExpectSize(contentLength);
    };
    stream_->OnDone = [this](TWinHTTP &, const std::string &, std::int64_t, TStream *s) { StreamDone(s); };
    stream_->OnAnyError = [this](TWinHTTP &http) {
        const QString reason = QString::fromStdString(http.LastError());
        reportFailure(preference_.AttemptLabel(attempt_) + QStringLiteral(" failed: ") + reason,
                      ShortFailureReason(reason));
        StreamFailed();
    };
    stream_->OnAborted = aborted;

    script_ = new TJavaScript(this);
    host_ = std::make_shared<THostScriptlet>();
    // Both the script's echo and alert output are parsed into streams_, the table that
    // StreamTableReady reads after the script ends.
    host_->OnEcho = [this](THostScriptlet &, const QString &text) { ParseStreamList(text, streams_); };
    host_->OnAlert = host_->OnEcho;
    script_->AddScriptlet(host_);
    script_->OnError = [this](TCustomScript &, const TScriptError &e) {
        // On the script's thread (see InfoDone): the report goes to this
        // object's thread, ahead of the script's end.
        if (*scriptStop_)
            return; // stopped by Cancel, not failed
        const QString message = FormatScriptErrorMessage(e);
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                // A report queued just before the run ended or was cancelled is dropped.
                if (!running_)
                    return;
                // Marks the item so that ItemFailed gives "script error" as its short reason.
                scriptFailed_ = true;
                reportFailure(QStringLiteral("the stream script failed: ") + message, QStringLiteral("script error"));
                emit scriptError(message);
            },
            Qt::QueuedConnection);
    };
    // Polled by the script while it runs; once the stop flag is set the script is told not to
    // continue, which is how stopStreamScript ends it.
    script_->OnQueryContinue = [stop = scriptStop_](TCustomScript &, bool &allow) {
        if (*stop)
            allow = false;
    };
}

TDownloadRun::~TDownloadRun()
{
    // The script thread is joined first, so it cannot call into this object while the members go
    // away.
    stopStreamScript();
    // The components go first (no event after this point); then the body
    // they may still hold a pointer to.
    page_.reset();
    info_.reset();
    stream_.reset();
    web_.reset();
    body_.reset();
}

// Queues `fn` on this object's thread and drops it if the run ended or a new run started
// meanwhile; ShowDownloadSummary and StartDownloadRun each bump generation_ for this.
template <class Fn> void TDownloadRun::post(Fn &&fn)
{
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn = std::forward<Fn>(fn)]() mutable {
            if (running_ && generation == generation_)
                fn();
        },
        Qt::QueuedConnection);
}

void TDownloadRun::changeRow(int row)
{
    if (view_)
        view_->linkChanged(row, rows_[row]);
    emit rowChanged(row);
}

void TDownloadRun::changeState()
{
    if (view_)
        view_->stateChanged(state_);
}

void TDownloadRun::setProgress(int percent)
{
    state_.Percent = percent;
    changeState();
}

// Ignored while a run is in progress. Each link becomes a row named by the link; the first item is
// started from the event loop, so the reset reaches the view and listeners before any fetch.
void TDownloadRun::StartDownloadRun(const QStringList &links, const QString &folder)
{
    if (running_)
        return;
    ++generation_;
    folder_ = folder;
    rows_.clear();
    for (const QString &link : links) {
        DownloadRow row;
        row.Name = link;
        rows_ << row;
    }
    saved_.clear();
    total_ = static_cast<int>(rows_.size());
    current_ = 0;
    succeeded_ = 0;
    attempt_ = 0;
    cancelled_ = false;
    running_ = true;
    elapsedTimer_.start();
    if (view_)
        view_->linksReset(rows_);
    emit rowsReset();
    post([this] { StartItemRetrieval(); });
}

bool TDownloadRun::endIfCancelled()
{
    if (!cancelled_)
        return false;
    ShowDownloadSummary();
    return true;
}

// Sets cancelled_, which each later step checks through endIfCancelled, then stops the script,
// aborts the page, info and stream transfers, whose OnAborted handlers show the summary, and
// cancels the web download.
void TDownloadRun::Cancel()
{
    if (!running_)
        return;
    cancelled_ = true;
    stopStreamScript();
    const bool busy = page_->Busy() || info_->Busy() || stream_->Busy() || web_->Busy();
    page_->Abort(false, false);
    info_->Abort(false, false);
    stream_->Abort(false, false);
    web_->Cancel();
    // Between two transfers (the pause after the script, a queued step)
    // nothing would report the abort: end the run here instead.
    if (!busy)
        post([this] { ShowDownloadSummary(); });
}

// A zero size, time left, elapsed time or percent and an empty speed mean "unchanged", so a real
// zero cannot be written here; setProgress(0) exists for the percent. Status and reason are always
// replaced, so UpdateRow(status) clears the reason.
void TDownloadRun::UpdateRow(DownloadStatus status, const QString &reason, std::int64_t size, std::int32_t timeLeft,
                             std::int32_t elapsed, int percent, std::optional<double> speed)
{
    if (current_ < 0 || current_ >= rows_.size())
        return;
    DownloadRow &row = rows_[current_];
    row.Status = status;
    row.Reason = reason;
    state_.Status = status;
    state_.Reason = reason;
    if (size != 0)
        row.Size = size;
    if (speed) {
        row.Speed = speed;
        state_.Speed = speed;
    }
    if (percent != 0) {
        row.Percent = percent;
        state_.Percent = percent;
    }
    if (elapsed != 0)
        state_.ElapsedSeconds = elapsed;
    if (timeLeft != 0)
        state_.TimeLeftSeconds = timeLeft;
    changeState();
    changeRow(current_);
}

// The short form is remembered for the row; ItemFailed treats an empty one as "nothing reported
// yet".
void TDownloadRun::reportFailure(const QString &reason, const QString &shortForm)
{
    if (current_ < 0 || current_ >= rows_.size())
        return;
    failureShort_ = shortForm;
    emit failureReason(current_, rows_[current_].Name + QStringLiteral(": ") + reason);
}

void TDownloadRun::notStarted()
{
    reportFailure(QStringLiteral("the transfer could not be started"), QStringLiteral("error"));
    ItemFailed();
}

void TDownloadRun::startFetchClock()
{
    fetchClock_.start();
}

// Acts only while a transfer is busy and the whole-second count has changed, so the view is not
// redrawn on every tick.
void TDownloadRun::tickElapsed()
{
    if (!running_ || !fetchClock_.isValid() || !(page_->Busy() || info_->Busy() || stream_->Busy() || web_->Busy()))
        return;
    const qint64 seconds = fetchClock_.elapsed() / 1000;
    if (seconds > 0 && state_.ElapsedSeconds != seconds) {
        state_.ElapsedSeconds = seconds;
        changeState();
    }
}

// Resets the per-item flags, then routes the link: a web link that is not a video link goes
// straight to the web download, and a video link goes to its page.
void TDownloadRun::StartItemRetrieval()
{
    streams_.Clear();
    if (endIfCancelled() || current_ >= rows_.size())
        return;
    failureShort_.clear();
    scriptFailed_ = false;
    webTried_ = false;
    videoId_.clear();
    linkVideoId_.clear();
    const QString link = rows_[current_].Name;
    currentLink_ = link;
    state_.CurrentFile = link;
    changeState();
    // The list takes only video links, but a caller may hand over any
    // text: what is not one is never fetched.
    const VideoLinkAddress address = ParseVideoLink(link);
    if (!address.IsValid() && IsWebLink(link)) {
        webTried_ = true;
        StartWebRetrieval(link);
        return;
    }
    if (!address.IsValid()) {
        reportFailure(QStringLiteral("not a video link"), QStringLiteral("not a video link"));
        ItemFailed();
        return;
    }
    linkVideoId_ = address.VideoId;
    // Said at once: a connection that is slow to answer shows what it waits for.
    UpdateRow(DownloadStatus::GettingUrls);
    page_->URL = address.PageUrl.toStdString();
    startFetchClock();
    // A request that could not start is reported from the event loop, not from inside this call.
    if (!page_->Read(false))
        post([this] { notStarted(); });
}

void TDownloadRun::PageDone(TStream *stream)
{
    const QString page = bodyText(stream);
    const QString title = CleanVideoTitle(HtmlDecode(ExtractVideoTitle(page)));
    // The file of a video without a visible title is named by the
    // identifier of its link (the page's, should the link have none).
    videoId_ = linkVideoId_.isEmpty() ? VideoIdentifier(page) : linkVideoId_;
    rows_[current_].Name = title;
    state_.CurrentFile = title;
    changeState();
    // The info address is derived from the page, and the row shows it next to the title.
    const QString infoUrl = BuildVideoInfoUrl(page);
    rows_[current_].Url = infoUrl;
    changeRow(current_);
    info_->URL = infoUrl.toStdString();
    startFetchClock();
    if (!info_->Read(false))
        post([this] { notStarted(); });
}

// The stream script runs on its own thread. When it ends, a queued call joins that thread on this
// one and, after PauseAfterScriptMs, moves on to StreamTableReady; `generation` checks at both
// stages drop the result of a run that has since ended.
void TDownloadRun::InfoDone(TStream *stream)
{
    const QString text = bodyText(stream);
    const unsigned generation = generation_;
    // Assigning to a std::thread that is still joinable calls std::terminate, so any earlier
    // thread is joined before the new one is stored.
    stopStreamScript(); // the previous entry's has ended long ago
    *scriptStop_ = false;
    // The script's handlers run on this thread too; nothing else touches
    // the stream table until the script has ended.
    scriptThread_ = std::thread([this, text, generation] {
        RunStreamScript(text);
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // The queued call is posted at the very end of the thread's function, so this join
                // waits only for that function to return.
                if (scriptThread_.joinable())
                    scriptThread_.join();
                if (!running_ || generation != generation_)
                    return;
                QTimer::singleShot(PauseAfterScriptMs, this, [this, generation] {
                    if (running_ && generation == generation_)
                        StreamTableReady();
                });
            },
            Qt::QueuedConnection);
    });
}

void TDownloadRun::stopStreamScript()
{
    if (!scriptThread_.joinable())
        return;
    // The script notices within one query interval.
    *scriptStop_ = true;
    // Blocks until the script notices the flag and returns.
    scriptThread_.join();
}

void TDownloadRun::RunStreamScript(const QString &infoText)
{
    script_->Lines().clear();
    script_->Lines() << StreamScriptLines(infoText);
    script_->Run();
}

void TDownloadRun::StreamTableReady()
{
    if (endIfCancelled())
        return;
    UpdateRow(DownloadStatus::Analyzed);
    setProgress(0);
    // Each item starts again from the preference's first attempt, whatever attempt the previous
    // item ended on.
    attempt_ = preference_.FirstAttempt();
    state_.Quality = preference_.AttemptLabel(attempt_);
    state_.FailedQuality.clear();
    changeState();
    StartStreamDownload(preference_.AttemptAddress(attempt_, streams_));
}

void TDownloadRun::StartStreamDownload(const QString &address)
{
    if (endIfCancelled())
        return;
    // A fresh spool body per attempt; body_ owns it and stream_ only points at it, so StreamDone
    // and StreamFailed clear OutputStream before the body is dropped.
    body_ = std::make_unique<TSpoolStream>(SpoolThreshold, SpoolFolder);
    stream_->OutputStream = body_.get();
    stream_->URL = address.toStdString();
    // An empty address (a stream the video lacks) fails like any other
    // attempt.
    startFetchClock();
    // On a failed start the output is detached at once and the failure posted, so StreamFailed
    // runs from the event loop like a reported error.
    if (address.isEmpty() || !stream_->Read(false)) {
        stream_->OutputStream = nullptr;
        post([this] { StreamFailed(); });
    }
}

void TDownloadRun::StreamDone(TStream *stream)
{
    stream_->OutputStream = nullptr;
    auto *body = dynamic_cast<TSpoolStream *>(stream);
    if (!body) {
        StreamFailed();
        return;
    }
    QString name = VideoFileBaseName(rows_[current_].Name, videoId_) + preference_.AttemptExtension(attempt_);
    name = naming_.Sanitize ? naming_.Sanitize(name) : name;
    // Starts at EEXIST so the loop runs at least once; it repeats only while SaveAs reports
    // EEXIST, at most 100 times.
    int error = EEXIST;
    QString path;
    // The unique name is chosen again if another file took it meanwhile;
    // nothing that exists is ever replaced.
    for (int tries = 0; tries < 100 && error == EEXIST; ++tries) {
        const QString unique = naming_.Unique ? naming_.Unique(name, folder_) : name;
        path = QDir(folder_).filePath(unique);
        // SaveAs returns 0 or an errno value, which strerror turns into text below.
        error = body->SaveAs(folder_, unique);
    }
    body_.reset();
    if (error != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        reportFailure(QStringLiteral("cannot write %1: %2").arg(path, reason), QStringLiteral("cannot write"));
        emit saveFailed(path, reason);
        StreamFailed();
        return;
    }
    saved_ << path;
    emit fileSaved(path);
    UpdateRow(DownloadStatus::Finished);
    ++succeeded_;
    NextItem();
}

void TDownloadRun::StreamFailed()
{
    stream_->OutputStream = nullptr;
    body_.reset();
    // With a preference set, the next attempt is queued, so the failing transfer's callback
    // returns before the same component is started again; without one the item fails at once.
    if (preference_.Prefer)
        post([this] { NextAttempt(); });
    else
        ItemFailed();
}

void TDownloadRun::NextAttempt()
{
    if (endIfCancelled())
        return;
    const int old = attempt_;
    ++attempt_;
    // Attempts past index 8 are never started; each new attempt shows the old label as the failed
    // quality.
    if (attempt_ >= 9) {
        ItemFailed();
        return;
    }
    state_.Quality = preference_.AttemptLabel(attempt_);
    state_.FailedQuality = preference_.AttemptLabel(old);
    state_.Percent = 0;
    changeState();
    StartStreamDownload(preference_.AttemptAddress(attempt_, streams_));
}

void TDownloadRun::ItemFailed()
{
    if (!running_)
        return;
    // Every failed item gets a reason line, with "script error" as the short form when the script
    // reported one.
    if (failureShort_.isEmpty())
        reportFailure(QStringLiteral("no stream of the chosen qualities is offered"),
                      scriptFailed_ ? QStringLiteral("script error") : QStringLiteral("no stream"));
    // A link of the service that its own steps could not resolve goes to
    // the extractor, when there is one, before it counts as failed.
    if (!webTried_ && !cancelled_ && ParseVideoLink(currentLink_).IsValid() && !web_->FindExtractor().isEmpty()) {
        webTried_ = true;
        post([this] { StartWebRetrieval(currentLink_); });
        return;
    }
    UpdateRow(DownloadStatus::Failed, failureShort_);
    NextItem();
}

// Moves to the next row; past the last one the run ends with its summary.
void TDownloadRun::NextItem()
{
    ++current_;
    if (current_ >= rows_.size())
        ShowDownloadSummary();
    else
        post([this] { StartItemRetrieval(); });
}

// Runs once per run: running_ guards against repeated calls from several aborts. Bumping
// generation_ drops every queued step and a pending script completion.
void TDownloadRun::ShowDownloadSummary()
{
    if (!running_)
        return;
    running_ = false;
    ++generation_;
    elapsedTimer_.stop();
    fetchClock_.invalidate();
    streams_.Clear();
    body_.reset();
    // Every line shows that nothing is in work.
    state_ = DownloadRunState{};
    changeState();
    emit finished(total_, succeeded_);
}

} // namespace quillor

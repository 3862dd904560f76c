// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebDownload.h"

#include "DownloadRun.h"
#include "MainThreadQueue.h"
#include "PartFile.h"
#include "StreamMux.h"
#include "VideoFileName.h"
#include "WinHTTP.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace quillor {

namespace {

// Both transfers get this minimum-speed rule through setUp: 1024 bytes per second, judged over a
// window of 30000 ms.
constexpr std::int64_t kMinSpeed = 1024;
constexpr std::int32_t kMinSpeedWindowMs = 30000;
// Set only on page_ in the constructor; file_ gets no total time limit here, so a long file
// download is held only by the speed rule and SizeLimit.
constexpr std::int32_t kPageTimeLimitMs = 120000;

// Settings shared by page_ and file_, applied once in the constructor. The per-transfer values
// (TotalTimeout, MemoryLimit, URL, output file) are set afterwards by their own callers.
void setUp(TWinHTTP &http)
{
    http.AcceptTypes = "*/*";
    http.Agent = "[Vellumor]";
    http.InternetOptions = {TInternetOption::ioKeepConnection};
    http.MinSpeedBytesPerSecond = kMinSpeed;
    http.MinSpeedWindowMs = kMinSpeedWindowMs;
    http.ProgressInterval = 100;
    // Links come from the clipboard, addresses from pages and from the
    // extractor, and any answer may redirect: none may reach this machine
    // or the user's network.
    http.PublicHostsOnly = true;
}

// Whole multiples of 1024³ are shown in GB, anything else in bytes. For example, 2147483648 gives
// "2 GB", 1500000000 gives "1500000000 bytes", and 0 gives "0 GB".
QString sizeText(qint64 bytes)
{
    return bytes % (1024ll * 1024 * 1024) == 0 ? QStringLiteral("%1 GB").arg(bytes / (1024ll * 1024 * 1024))
                                               : QStringLiteral("%1 bytes").arg(bytes);
}

// Reads the whole stream from offset 0 into memory, sized by Size(). A short read keeps only what
// arrived, a negative read count keeps nothing, and the bytes are decoded as UTF-8.
QString bodyText(TStream *stream)
{
    QByteArray bytes;
    if (!stream)
        return QString();
    bytes.resize(static_cast<qsizetype>(stream->Size()));
    stream->Seek(0);
    const std::int64_t got = stream->Read(bytes.data(), bytes.size());
    bytes.truncate(static_cast<qsizetype>(std::max<std::int64_t>(0, got)));
    return QString::fromUtf8(bytes);
}

// The extension a media type stands for, with its dot; empty for others.
QString extensionOfType(const QString &contentType)
{
    // Parameters after ";" are dropped and case is folded, so "Video/MP4; codecs=avc1" matches
    // "video/mp4".
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    static const struct {
        const char *type, *ext;
    } kTypes[] = {{"video/mp4", ".mp4"},  {"video/webm", ".webm"},      {"video/x-matroska", ".mkv"},
                  {"video/quicktime", ".mov"}, {"video/x-flv", ".flv"}, {"video/mp2t", ".ts"},
                  {"video/ogg", ".ogv"},  {"audio/mpeg", ".mp3"},       {"audio/mp4", ".m4a"},
                  {"audio/ogg", ".ogg"},  {"audio/webm", ".weba"},      {"audio/flac", ".flac"},
                  {"audio/wav", ".wav"},  {"audio/x-wav", ".wav"},      {"audio/aac", ".aac"}};
    // A linear search in which the first match wins. Both "audio/wav" and "audio/x-wav" map to
    // ".wav".
    for (const auto &t : kTypes)
        if (type == QLatin1String(t.type))
            return QString::fromLatin1(t.ext);
    return QString();
}

// Takes the text from the last dot, but only when that dot is not the first character and the
// extension, dot included, is at most 6 characters. So "clip.webm" gives ".webm" (9 − 4 = 5),
// ".hidden" gives nothing (dot at 0), and "a.mpegdash" gives nothing (10 − 1 = 9).
QString extensionOfName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.size() - dot <= 6 ? name.mid(dot) : QString();
}

} // namespace

// Two independent transfers are created. page_ probes the link and reads pages, and file_ writes
// one format or file into a part file on disk.
TWebDownload::TWebDownload(QObject *parent)
    : QObject(parent), page_(std::make_unique<TWinHTTP>()), file_(std::make_unique<TWinHTTP>())
{
    setUp(*page_);
    setUp(*file_);
    // Mux is a public hook with a default. muxPair copies it into a worker thread and calls it
    // there, so any replacement must be callable off the main thread.
    Mux = [](const QString &video, const QString &audio, const QString &out, const QString &format) {
        return MuxWithoutReencoding(video, audio, out, format);
    };
    page_->TotalTimeout = kPageTimeLimitMs;

    // probeHeaders may clear go to stop after the headers. The transfer then ends in
    // OnDoneInterrupted instead of OnDone.
    page_->OnHeaderInfo = [this](TWinHTTP &, int status, const std::string &raw, const std::string &type,
                                 const std::string &, const std::string &, std::int64_t, const std::string &, double,
                                 double, double, const std::string &, bool &go) {
        probeHeaders(status, raw, type, go);
    };
    // The page transfer reports as lookingUp, not progress, because nothing is being saved yet.
    page_->OnProgress = [this](TWinHTTP &, const std::string &, std::int64_t dataSize, std::int64_t bytesRead,
                               std::int32_t elapsed, std::int32_t, std::uint8_t, float, TStream *) {
        emit lookingUp(dataSize, bytesRead, elapsed);
    };
    // Reached only when the body was read to its end, that is, when probeHeaders left go set for a
    // page.
    page_->OnDone = [this](TWinHTTP &, const std::string &, std::int64_t, TStream *s) { probeDone(bodyText(s)); };
    // Stopped at the headers: a file or a playlist, fetched on its own.
    page_->OnDoneInterrupted = [this](TWinHTTP &) {
        // Classifies again from probeType_, which probeHeaders has already rewritten to a type
        // that names the kind it found.
        const WebContent kind = ClassifyWebContent(probeType_, probeUrl_);
        // A title known from a page is used only for that page's candidates; otherwise the name
        // from Content-Disposition or the URL is used.
        QString name = !title_.isEmpty() && stage_ == Stage::Candidate ? title_ : probeName_;
        // The name's own extension when it names a media file; else the
        // type's ("watch.php" that sends video/mp4 is saved as MP4).
        const bool namedAsMedia = ClassifyWebContent(QString(), probeName_) == WebContent::Media;
        // The name's extension wins only when the classifier counts the name alone as media.
        // Otherwise the type decides, and the name is the last resort when the type maps to
        // nothing.
        QString ext = namedAsMedia ? extensionOfName(probeName_) : extensionOfType(probeType_);
        if (ext.isEmpty())
            ext = extensionOfName(probeName_);
        // The extension is cut from a name taken from the server, so fileNameFor does not add it
        // twice: "clip.mp4" with ".mp4" becomes "clip", and then "clip.mp4" again. A title is left
        // whole.
        if (name == probeName_ && !ext.isEmpty() && name.endsWith(ext, Qt::CaseInsensitive))
            name.chop(ext.size());
        const QString file = fileNameFor(name, ext);
        // The next transfer starts on a later event-loop turn, not inside page_'s callback. A
        // Start or Cancel in between changes generation_ and turns this call into a no-op.
        QTimer::singleShot(0, this, [this, kind, file, generation = generation_] {
            if (generation != generation_ || cancelled_)
                return;
            // A bare WebFormat with only Url set has an empty Id, so fetchFile keys the part file
            // by the link itself.
            if (kind == WebContent::Media) {
                WebFormat format;
                format.Url = probeUrl_;
                fetchFile(format, file);
            } else {
                segmentedDownload(probeUrl_, kind, file);
            }
        });
    };
    // In the Candidate stage, probeFailed moves on to the next address; for the link itself the
    // failure is final.
    page_->OnAnyError = [this](TWinHTTP &http) { probeFailed(QString::fromStdString(http.LastError())); };
    // Only an abort that Cancel asked for is reported here. Other aborts are handled by their own
    // paths.
    page_->OnAborted = [this](TWinHTTP &) {
        if (cancelled_)
            emit aborted();
    };

    // fileHeaders clears go for a file over SizeLimit or for a resumed part whose validator no
    // longer matches.
    file_->OnHeaderInfo = [this](TWinHTTP &, int status, const std::string &raw, const std::string &,
                                 const std::string &, const std::string &, std::int64_t length, const std::string &,
                                 double, double, double, const std::string &, bool &go) {
        fileHeaders(status, raw, length, go);
    };
    file_->OnProgress = [this](TWinHTTP &http, const std::string &, std::int64_t dataSize, std::int64_t bytesRead,
                               std::int32_t elapsed, std::int32_t timeLeft, std::uint8_t percent, float, TStream *) {
        // Guards against a body that grows past SizeLimit when the announced length did not stop
        // it. tooLarge_ is set before the abort so that the abort handlers report the size, not a
        // plain abort.
        if (bytesRead > SizeLimit && !tooLarge_) {
            tooLarge_ = true;
            http.Abort(false, false);
            return;
        }
        // The first progress past the limit is not reported, because the transfer is already being
        // stopped.
        emit progress(dataSize, bytesRead, elapsed, timeLeft, percent);
    };
    file_->OnDone = [this](TWinHTTP &, const std::string &, std::int64_t, TStream *) { fileDone(); };
    // Reached when fileHeaders stopped the transfer, which happens for one of only two reasons:
    // the size limit, or a validator mismatch on resume.
    file_->OnDoneInterrupted = [this](TWinHTTP &) {
        if (tooLarge_) {
            fileFailed(QStringLiteral("larger than the limit of ") + sizeText(SizeLimit));
            return;
        }
        // The server has another version of the file than the part holds.
        post([this] {
            emit step(QStringLiteral("%1 changed on the server; starting it again").arg(part_->Name()));
            // The part is emptied so the new version is written from byte 0, and the stale
            // validator is dropped so the new headers are not compared with it.
            part_->Discard();
            resumeValidator_.clear();
            // A mismatch can only follow a resume, and fetchFile pushes If-Range last in exactly
            // that case, so pop_back removes just that header and keeps the format's own headers.
            file_->AddHeaders.pop_back(); // the If-Range
            file_->OutputFileName = part_->PartPath().toStdString();
            // A plain Read without a range fetches the whole new version.
            if (!file_->Read(false))
                fileFailed(QStringLiteral("the transfer could not be started"));
        });
    };
    file_->OnAnyError = [this](TWinHTTP &http) { fileFailed(QString::fromStdString(http.LastError())); };
    // A size abort can be reported from here or from OnDoneInterrupted, depending on which path
    // ends the transfer.
    file_->OnAborted = [this](TWinHTTP &) {
        if (cancelled_)
            emit aborted();
        else if (tooLarge_)
            fileFailed(QStringLiteral("larger than the limit of ") + sizeText(SizeLimit));
    };

    // A single-shot watchdog, restarted for each extractor run. On timeout it marks the run and
    // kills it, and extractorEnded then reports the timeout instead of the exit code.
    extractorTimer_.setSingleShot(true);
    connect(&extractorTimer_, &QTimer::timeout, this, [this] {
        if (extractor_) {
            extractorTimedOut_ = true;
            extractor_->kill();
        }
    });
}

TWebDownload::~TWebDownload()
{
    // Any post or singleShot queued earlier now sees a different generation and does nothing.
    ++generation_;
    if (muxThread_.joinable()) {
        // The engine may send a call to this thread while it works: serve
        // them until it is done.
        MainThreadQueue::instance().serveUntil([this] { return !muxRunning_; });
        // Joined only after the worker has cleared muxRunning_; serving the queue until then keeps
        // a call the engine sends to this thread from blocking the worker.
        muxThread_.join();
    }
    if (extractor_) {
        // Disconnected before the kill so its finished signal cannot run extractorEnded on an
        // object being destroyed.
        extractor_->disconnect(this);
        extractor_->kill();
        // Waits at most 3000 ms for the process to end.
        extractor_->waitForFinished(3000);
    }
    // The transfers are released here, after the mux thread and the extractor are gone and before
    // the other members are destroyed.
    page_.reset();
    file_.reset();
}

// Every deferred step goes through here. For example, if generation 5 is captured and Cancel then
// raises generation_ to 6, fn is dropped. Cancellation alone also drops it.
template <class Fn> void TWebDownload::post(Fn &&fn)
{
    QTimer::singleShot(0, this, [this, generation = generation_, fn = std::forward<Fn>(fn)]() mutable {
        if (generation == generation_ && !cancelled_)
            fn();
    });
}

// A configured program must be an existing executable file; otherwise the result is empty, and
// there is no fallback to a search of PATH. When none is configured, PATH is searched, and an
// empty result means the link is probed directly.
QString TWebDownload::FindExtractor() const
{
    if (!ExtractorProgram.isEmpty()) {
        const QFileInfo program(ExtractorProgram);
        return program.isFile() && program.isExecutable() ? program.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
}

bool TWebDownload::Busy() const
{
    // The download counts as busy in any stage: extractor running, either transfer active, or mux
    // thread working.
    return extractor_ || page_->Busy() || file_->Busy() || muxRunning_;
}

void TWebDownload::Start(const QString &link, const QString &folder, const QualityPreference &preference)
{
    // Raised first so that any deferred call left by the previous download is dropped.
    ++generation_;
    cancelled_ = false;
    tooLarge_ = false;
    link_ = link.trimmed();
    folder_ = folder;
    preference_ = preference;
    title_.clear();
    candidates_.clear();
    variants_.clear();
    order_.clear();
    attempt_ = -1;
    lastFailure_.clear();
    lastShort_.clear();
    // Drops the handle to the previous download's part file.
    part_.reset();
    const QString program = FindExtractor();
    if (program.isEmpty()) {
        // With no extractor, the link's own answer is probed at once.
        probe(link_, Stage::Probe);
        return;
    }
    emit step(QStringLiteral("asking the extractor %1").arg(program));
    runExtractor(program);
}

// Exactly one path reports the abort. A running extractor reports it from extractorEnded, a
// running mux from muxEnded, and otherwise the aborted transfers report it through OnAborted,
// which sees cancelled_.
void TWebDownload::Cancel()
{
    cancelled_ = true;
    ++generation_;
    if (extractor_) {
        extractor_->kill(); // its end reports the abort
        return;
    }
    if (muxRunning_)
        return; // its end reports the abort
    page_->Abort(false, false);
    file_->Abort(false, false);
}

// ---- the extractor ----

void TWebDownload::runExtractor(const QString &program)
{
    // The process is owned by this object as its Qt parent. extractor_ marks the current run, so
    // signals from an earlier process are ignored.
    stage_ = Stage::Extractor;
    extractorOutput_.clear();
    extractorTooLarge_ = false;
    extractorTimedOut_ = false;
    auto *process = new QProcess(this);
    extractor_ = process;
    process->setProgram(program);
    // Started directly, never through a shell; "--" keeps a link that
    // starts with a dash from being read as an option.
    process->setArguments({QStringLiteral("--dump-single-json"), QStringLiteral("--no-playlist"), QStringLiteral("--"),
                           link_});
    // No input means the process cannot wait for any. stderr is discarded, so only the JSON on
    // stdout is collected.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        // Reads in 64 KiB chunks. The first chunk that would take the total past
        // ExtractorOutputLimit makes the process be killed and everything already gathered be
        // thrown away.
        while (process->bytesAvailable() > 0 && !extractorTooLarge_) {
            const QByteArray chunk = process->read(64 * 1024);
            if (extractorOutput_.size() + chunk.size() > ExtractorOutputLimit) {
                extractorTooLarge_ = true;
                extractorOutput_.clear();
                process->kill();
                return;
            }
            extractorOutput_ += chunk;
        }
    });
    // Both finished and a FailedToStart error lead to extractorEnded. The identity check, together
    // with extractor_ being cleared there, makes a late signal from an old process harmless.
    connect(process, &QProcess::finished, this, [this, process] {
        if (process == extractor_)
            extractorEnded();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process == extractor_)
            extractorEnded();
    });
    // Started before the process, so even a slow start counts against the limit.
    extractorTimer_.start(ExtractorTimeLimitMs);
    process->start();
}

void TWebDownload::extractorEnded()
{
    extractorTimer_.stop();
    QProcess *process = extractor_;
    extractor_ = nullptr;
    // deleteLater keeps the process valid while its status and remaining output are read below.
    process->deleteLater();
    // Cancel is checked first. Size and time are checked before the exit code, because the kill
    // they caused also gives an abnormal exit.
    if (cancelled_) {
        emit aborted();
        return;
    }
    if (process->error() == QProcess::FailedToStart)
        return extractorFailed(QStringLiteral("it could not be started"));
    if (extractorTooLarge_)
        return extractorFailed(QStringLiteral("its answer is larger than %1 bytes").arg(ExtractorOutputLimit));
    if (extractorTimedOut_)
        return extractorFailed(QStringLiteral("no answer within %1 s").arg(ExtractorTimeLimitMs / 1000));
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        return extractorFailed(QStringLiteral("it ended with code %1").arg(process->exitCode()));
    // Takes any output that readyRead has not yet delivered.
    extractorOutput_ += process->readAllStandardOutput();
    ExtractorInfo info;
    QString error;
    if (!ParseExtractorJson(extractorOutput_, info, error))
        return extractorFailed(error);
    // order_ holds indexes into variants_, in the order the preference asks for them.
    variants_ = VariantsOf(info.Formats);
    order_ = VariantAttemptOrder(variants_, preference_);
    if (order_.isEmpty())
        return extractorFailed(QStringLiteral("no format it lists can be downloaded"));
    title_ = CleanVideoTitle(info.Title);
    // With no usable title, the video id names the file.
    if (title_.isEmpty())
        title_ = info.Id;
    emit titleKnown(title_);
    emit step(QStringLiteral("the extractor lists %1 formats").arg(info.Formats.size()));
    // An empty label, because the first attempt follows no failed one.
    nextVariant(QString());
}

// An extractor failure is not final: the link is then fetched as it stands.
void TWebDownload::extractorFailed(const QString &why)
{
    emit step(QStringLiteral("the extractor could not resolve the link (%1); trying the link itself").arg(why));
    variants_.clear();
    order_.clear();
    probe(link_, Stage::Probe);
}

// ---- the link's own answer and its page ----

void TWebDownload::probe(const QString &url, Stage stage)
{
    // Probe means the link itself and Candidate means an address announced by a page. probeDone
    // and probeFailed branch on this.
    stage_ = stage;
    probeUrl_ = url;
    probeType_.clear();
    probeName_.clear();
    page_->URL = url.toStdString();
    // Caps how much of a page body is kept in memory.
    page_->MemoryLimit = PageLimit;
    // Reported on a later turn, so the caller finishes first and a Cancel in between drops the
    // report.
    if (!page_->Read(false))
        post([this] { probeFailed(QStringLiteral("the transfer could not be started")); });
}

void TWebDownload::probeHeaders(int status, const std::string &rawHeaders, const std::string &contentType, bool &go)
{
    // A non-2xx status is left alone here; OnAnyError reports it.
    if (status < 200 || status >= 300)
        return; // the failure comes as the transfer's end
    probeType_ = QString::fromStdString(contentType);
    const QString raw = QString::fromStdString(rawHeaders);
    probeName_ = FileNameFromDisposition(HeaderField(raw, QStringLiteral("Content-Disposition")));
    if (probeName_.isEmpty())
        probeName_ = LastPathSegment(probeUrl_);
    // Classifies by the file name when one is known, else by the full URL.
    const WebContent kind = ClassifyWebContent(probeType_, probeName_.isEmpty() ? probeUrl_ : probeName_);
    if (kind == WebContent::Other)
        return; // a page: read it for the video it announces
    emit step(QStringLiteral("%1 is %2").arg(probeUrl_, kind == WebContent::Media  ? QStringLiteral("a media file")
                                                        : kind == WebContent::Hls ? QStringLiteral("an HLS playlist")
                                                                                  : QStringLiteral("a DASH manifest")));
    // A file classified as media by its name but served with another type, such as
    // application/octet-stream, gets a video type. Playlists get their standard types, so the type
    // alone now names what was found.
    probeType_ = kind == WebContent::Media && !probeType_.startsWith(QLatin1String("video/")) &&
                         !probeType_.startsWith(QLatin1String("audio/"))
                     ? QStringLiteral("video/octet-stream")
                     : probeType_;
    if (kind == WebContent::Hls)
        probeType_ = QStringLiteral("application/vnd.apple.mpegurl");
    else if (kind == WebContent::Dash)
        probeType_ = QStringLiteral("application/dash+xml");
    // Stops the body; the transfer ends in OnDoneInterrupted, which starts the real download.
    go = false;
}

void TWebDownload::probeDone(const QString &body)
{
    // A candidate that is read to its end is a page, not a video, so the next address is tried.
    if (stage_ == Stage::Candidate) {
        emit step(QStringLiteral("%1 is no video").arg(probeUrl_));
        post([this] { nextCandidate(); });
        return;
    }
    const PageVideo page = FindPageVideo(body, probeUrl_);
    if (page.Addresses.isEmpty()) {
        fail(QStringLiteral("not a video link: the page announces no video"), QStringLiteral("not a video link"));
        return;
    }
    title_ = CleanVideoTitle(page.Title);
    if (!title_.isEmpty())
        emit titleKnown(title_);
    // Candidates are tried in the page's order, and takeFirst consumes them.
    candidates_ = page.Addresses;
    emit step(QStringLiteral("the page announces %1 video address(es)").arg(candidates_.size()));
    post([this] { nextCandidate(); });
}

void TWebDownload::probeFailed(const QString &reason)
{
    if (stage_ == Stage::Candidate) {
        // Kept so that, if every candidate fails, the last real failure is reported rather than a
        // generic message.
        lastFailure_ = QStringLiteral("%1: %2").arg(probeUrl_, reason);
        lastShort_ = ShortFailureReason(reason);
        emit step(lastFailure_);
        post([this] { nextCandidate(); });
        return;
    }
    fail(QStringLiteral("cannot get the link: ") + reason, ShortFailureReason(reason));
}

void TWebDownload::nextCandidate()
{
    // All addresses are used up. If none failed with an error, they were all pages, so the generic
    // message is given.
    if (candidates_.isEmpty()) {
        if (lastFailure_.isEmpty())
            fail(QStringLiteral("not a video link: none of the page's video addresses leads to a video"),
                 QStringLiteral("not a video link"));
        else
            fail(lastFailure_, lastShort_);
        return;
    }
    const QString url = candidates_.takeFirst();
    emit step(QStringLiteral("trying the page's video %1").arg(url));
    probe(url, Stage::Candidate);
}

// ---- the extractor's variants ----

void TWebDownload::nextVariant(const QString &failedLabel)
{
    // attempt_ starts at -1, so the first call tries index 0.
    ++attempt_;
    // Without "prefer" only the first choice is tried, as for the service.
    if (attempt_ >= order_.size() || (attempt_ > 0 && !preference_.Prefer)) {
        fail(lastFailure_.isEmpty() ? QStringLiteral("no format could be downloaded") : lastFailure_,
             lastShort_.isEmpty() ? QStringLiteral("no stream") : lastShort_);
        return;
    }
    const WebVariant &v = variants_[order_[attempt_]];
    emit attempting(v.Label(), failedLabel);
    startVariant();
}

void TWebDownload::startVariant()
{
    const WebVariant &v = variants_[order_[attempt_]];
    // The main format's extension, or ".mp4" when it has none.
    QString ext = QStringLiteral(".") + (v.Main.Ext.isEmpty() ? QStringLiteral("mp4") : v.Main.Ext);
    if (v.Paired()) {
        // Separate video and audio are put into a container both fit. For example, mp4 video with
        // m4a audio gives ".mp4", two webm streams give ".webm", and webm video with m4a audio
        // gives ".mkv" with the matroska format.
        const bool mp4 = (v.Main.Ext == QLatin1String("mp4") || v.Main.Ext == QLatin1String("m4v")) &&
                         (v.Audio.Ext == QLatin1String("m4a") || v.Audio.Ext == QLatin1String("mp4"));
        const bool webm = v.Main.Ext == QLatin1String("webm") && v.Audio.Ext == QLatin1String("webm");
        ext = mp4 ? QStringLiteral(".mp4") : webm ? QStringLiteral(".webm") : QStringLiteral(".mkv");
        muxFormat_ = mp4 ? QStringLiteral("mp4") : webm ? QStringLiteral("webm") : QStringLiteral("matroska");
    }
    finalName_ = fileNameFor(title_, ext);
    pieces_.clear();
    // Segmented formats (m3u8 means HLS, anything else DASH) go to the segmented path under the
    // final name.
    if (v.Main.Segmented()) {
        segmentedDownload(v.Main.Url, v.Main.Protocol.startsWith(QLatin1String("m3u8")) ? WebContent::Hls
                                                                                         : WebContent::Dash,
                          finalName_);
        return;
    }
    // A paired video piece gets its own name, for example "Title.mp4.fv1" for format id "v1", so
    // the audio piece and the final file do not collide with it.
    fetchFile(v.Main, v.Paired() ? finalName_ + QStringLiteral(".f") + v.Main.Id : finalName_);
}

void TWebDownload::segmentedDownload(const QString &url, WebContent kind, const QString &name)
{
    Q_UNUSED(name);
    // The segmented downloader is not part of this program yet.
    const QString reason = kind == WebContent::Hls ? QStringLiteral("HLS playlists are not supported yet")
                                                   : QStringLiteral("DASH manifests are not supported yet");
    // Routed like any failed attempt, so the next variant or candidate is still tried.
    attemptFailed(QStringLiteral("%1: %2").arg(url, reason), QStringLiteral("not supported yet"));
}

// ---- one file ----

QString TWebDownload::fileNameFor(const QString &title, const QString &ext) const
{
    // The title is cleaned and turned into a base name, then the extension is added. The optional
    // Sanitize hook sees the whole name.
    QString name = VideoFileBaseName(CleanVideoTitle(title), QString()) + ext;
    return Sanitize ? Sanitize(name) : name;
}

void TWebDownload::fetchFile(const WebFormat &format, const QString &name)
{
    stage_ = Stage::File;
    tooLarge_ = false;
    // A format of the extractor is told apart from the link's own file.
    const QString key = format.Id.isEmpty() ? link_ : link_ + QStringLiteral("#") + format.Id;
    std::int64_t offset = 0;
    // Locate returns the bytes already held and the validator saved with them, which decide below
    // between resuming and starting fresh.
    part_ = TPartFile::Locate(folder_, name, key, offset, resumeValidator_);
    partKey_ = key;
    file_->URL = format.Url.toStdString();
    file_->OutputFileName = part_->PartPath().toStdString();
    file_->AddHeaders.clear();
    // Forwards the headers the format lists, such as those the extractor gave for its address.
    for (const auto &h : format.Headers)
        file_->AddHeaders.push_back((h.first + ": " + h.second).toStdString());
    bool started = false;
    if (offset > 0) {
        emit step(QStringLiteral("continuing %1 from byte %2").arg(part_->Name()).arg(offset));
        // The server sends the rest only while it still has that version.
        file_->AddHeaders.push_back("If-Range: " + resumeValidator_.toStdString());
        // Asks for the rest from offset to the end; the saved validator goes into If-Range.
        started = file_->ReadRange(static_cast<std::uint64_t>(offset), 0, false);
    } else {
        // Cleared so that fileHeaders does not compare a fresh transfer with an old validator.
        resumeValidator_.clear();
        emit step(QStringLiteral("downloading %1 into %2").arg(format.Url, part_->PartPath()));
        started = file_->Read(false);
    }
    if (!started)
        post([this] { fileFailed(QStringLiteral("the transfer could not be started")); });
}

void TWebDownload::fileHeaders(int status, const std::string &rawHeaders, std::int64_t length, bool &go)
{
    if (status < 200 || status >= 300)
        return;
    // Checks the announced length before any body arrives; stopping here ends in OnDoneInterrupted
    // with tooLarge_ set.
    if (length > SizeLimit) {
        tooLarge_ = true;
        go = false;
        return;
    }
    const QString raw = QString::fromStdString(rawHeaders);
    // The ETag is preferred and Last-Modified is the fallback; the result is saved for the next
    // resume.
    QString validator = HeaderField(raw, QStringLiteral("ETag"));
    if (validator.isEmpty())
        validator = HeaderField(raw, QStringLiteral("Last-Modified"));
    // A server that ignores If-Range but honours Range would append
    // another version's bytes to the part.
    if (status == 206 && !resumeValidator_.isEmpty() && validator != resumeValidator_) {
        go = false;
        return;
    }
    // A 200 answer to a resume means the whole file is coming again.
    if (status == 200 && !resumeValidator_.isEmpty())
        emit step(QStringLiteral("%1 changed on the server; starting it again").arg(part_->Name()));
    // Stores key and validator beside the part so a later Start can resume. A failure only warns,
    // because this download can still finish.
    if (!part_->WriteRecord({partKey_, validator}))
        emit step(QStringLiteral("cannot write %1; this download cannot be continued later").arg(part_->RecordPath()));
}

void TWebDownload::fileDone()
{
    // Null when there are no extractor variants, that is, for the link's own file or a page's
    // candidate.
    const WebVariant *v = attempt_ >= 0 && attempt_ < order_.size() ? &variants_[order_[attempt_]] : nullptr;
    if (v && v->Paired()) {
        // pieces_ holds the video at index 0 and the audio at index 1, which is how muxPair reads
        // them.
        pieces_ << part_->PartPath();
        if (pieces_.size() == 1) {
            post([this, v] { fetchFile(v->Audio, finalName_ + QStringLiteral(".f") + v->Audio.Id); });
            return;
        }
        post([this] { muxPair(); });
        return;
    }
    QString error;
    // Finish turns the part into the final file; the optional Unique hook picks a free name in
    // folder_.
    const QString path = part_->Finish([this](const QString &n) { return Unique ? Unique(n, folder_) : n; }, error);
    if (path.isEmpty()) {
        fail(error, QStringLiteral("cannot write"));
        return;
    }
    finished(path);
}

void TWebDownload::fileFailed(const QString &reason)
{
    attemptFailed(reason, ShortFailureReason(reason));
}

// Non-empty order_ means extractor variants, so the next variant is tried. Otherwise the next
// candidate of a page is tried, and the failure is final only for the link's own file.
void TWebDownload::attemptFailed(const QString &reason, const QString &shortForm)
{
    lastShort_ = shortForm;
    if (!order_.isEmpty()) {
        // attempt_ is at least 0 here, because nextVariant raised it before any transfer began.
        const QString label = variants_[order_[attempt_]].Label();
        lastFailure_ = label + QStringLiteral(" failed: ") + reason;
        emit step(lastFailure_);
        post([this, label] { nextVariant(label); });
    } else if (stage_ == Stage::Candidate || !candidates_.isEmpty()) {
        lastFailure_ = reason;
        emit step(reason);
        post([this] { nextCandidate(); });
    } else {
        fail(reason, shortForm);
    }
}

void TWebDownload::muxPair()
{
    std::int64_t offset = 0;
    QString unused;
    // The output is keyed apart from both pieces and emptied, so the mux always writes a fresh
    // file.
    muxOut_ = TPartFile::Locate(folder_, finalName_, link_ + QStringLiteral("#muxed"), offset, unused);
    muxOut_->Discard();
    emit step(QStringLiteral("putting the video and the audio together into %1").arg(muxOut_->PartPath()));
    // Joining an ended thread before reassigning muxThread_ is required, because assigning over a
    // joinable std::thread terminates the program.
    if (muxThread_.joinable())
        muxThread_.join(); // the last pair's, long ended
    muxRunning_ = true;
    // The hook, paths and format are copied into the thread, so it reads no member that the main
    // thread may change.
    muxThread_ = std::thread([this, mux = Mux, video = pieces_[0], audio = pieces_[1], out = muxOut_->PartPath(),
                              format = muxFormat_] {
        const QString error = mux ? mux(video, audio, out, format)
                                  : QStringLiteral("there is nothing to put them together with");
        // Queued, so muxEnded runs on this object's thread. muxRunning_ is cleared only after
        // this, so Busy stays true until it runs.
        QMetaObject::invokeMethod(this, [this, error] { muxEnded(error); }, Qt::QueuedConnection);
        muxRunning_ = false;
        // Lets serveUntil in the destructor check muxRunning_ again.
        MainThreadQueue::instance().wake();
    });
}

void TWebDownload::muxEnded(const QString &error)
{
    // The worker has already queued this call, so the join returns almost at once.
    if (muxThread_.joinable())
        muxThread_.join();
    if (cancelled_) {
        muxOut_->Discard();
        emit aborted();
        return;
    }
    if (!error.isEmpty()) {
        muxOut_->Discard();
        // A mux failure counts as a failed attempt, so the next variant may still be tried.
        attemptFailed(QStringLiteral("cannot put the video and the audio together: ") + error,
                      QStringLiteral("error"));
        return;
    }
    for (const QString &piece : std::as_const(pieces_))
        TPartFile(QFileInfo(piece).absolutePath(), QFileInfo(piece).completeBaseName()).Discard();
    QString failure;
    const QString path =
        muxOut_->Finish([this](const QString &n) { return Unique ? Unique(n, folder_) : n; }, failure);
    if (path.isEmpty()) {
        fail(failure, QStringLiteral("cannot write"));
        return;
    }
    finished(path);
}

// Returns to Idle and drops the part handle before reporting the saved path.
void TWebDownload::finished(const QString &path)
{
    stage_ = Stage::Idle;
    part_.reset();
    emit saved(path);
}

// Returns to Idle and reports both the full reason and the short form.
void TWebDownload::fail(const QString &reason, const QString &shortForm)
{
    stage_ = Stage::Idle;
    emit failed(reason, shortForm);
}

} // namespace quillor

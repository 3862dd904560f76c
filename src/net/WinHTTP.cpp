// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinHTTP.h"

#include "HostGuard.h"
#include "HttpTransfer.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quillor {

namespace {

// A set holding only atrArchive is treated as the default, and windUp and dispatch then skip
// applying the Incomplete attributes.
bool onlyArchive(const TWinHTTPFileAttributes &attributes)
{
    return attributes == TWinHTTPFileAttributes{TWinHTTPFileAttribute::atrArchive};
}

} // namespace

// A null source resets the proxy settings to their defaults.
void TWinHTTPProxy::Assign(const TWinHTTPProxy *source)
{
    *this = source ? *source : TWinHTTPProxy{};
}

// Only atrReadOnly maps to permission bits. When it is set, every write bit is cleared. When it is
// not set and the owner cannot write, the write bits a new file would get come back. Other
// attributes change nothing. Returns false when stat or chmod fails.
bool applyFileAttributes(const std::string &path, const TWinHTTPFileAttributes &attributes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    if (attributes.count(TWinHTTPFileAttribute::atrReadOnly)) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (!(mode & S_IWUSR)) {
        // Writable again as a new file would be.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // With umask 022: 0666 & ~022 = 0644, and keeping only the write bits adds 0200 (owner
        // write).
        mode |= static_cast<mode_t>(0666 & ~mask) & (S_IWUSR | S_IWGRP | S_IWOTH);
    }
    // chmod is skipped when the mode would not change.
    if (mode == (st.st_mode & 07777))
        return true;
    return ::chmod(path.c_str(), mode) == 0;
}

bool hostMayBePublic(const std::string &host)
{
    // True only when the literal is classified Public.
    return classifyHostLiteral(host) == HostKind::Public;
}

std::string httpStatusText(int status)
{
    switch (status) {
    case kStatusResolvingName: return "Resolving name";
    case kStatusNameResolved: return "Name resolved";
    case kStatusConnectingToServer: return "Connecting to server";
    case kStatusConnected: return "Connected";
    case kStatusSendingRequest: return "Sending Request";
    case kStatusRequestSent: return "Request sent";
    case kStatusReceivingResponse: return "Receiving response";
    case kStatusResponseReceived: return "Response received";
    case kStatusCtlResponseReceived: return "CTL Response received";
    case kStatusPrefetch: return "Prefetch";
    case kStatusClosingConnection: return "Closing connection";
    case kStatusConnectionClosed: return "Connection closed";
    case kStatusHandleCreated: return "Handle created";
    case kStatusHandleClosing: return "Handle closing";
    case kStatusRequestComplete: return "Request complete";
    case kStatusRedirect: return "Redirect";
    case kStatusIntermediateResponse: return "Intermediate response";
    case kStatusStateChange: return "State change";
    // Any code not listed, including codes from other ranges, gets "Unknown status".
    default: return "Unknown status";
    }
}

// ---- HttpTransfer ----

HttpTransfer::HttpTransfer(TWinHTTP &c)
    : owner(&c), handles(c.handles_), url(c.URL), requestMethod(c.RequestMethod), postData(c.POSTData), acceptTypes(c.AcceptTypes),
      agent(c.Agent), referer(c.Referer), addHeaders(c.AddHeaders), username(c.Username), password(c.Password),
      proxy(c.Proxy), range(c.Range), timeouts(c.Timeouts), outputFileName(c.OutputFileName),
      attributes(c.OutputFileAttributes), cacheOptions(c.CacheOptions), internetOptions(c.InternetOptions),
      workOffline(c.WorkOffline), transferBufferSize(c.TransferBufferSize < 255 ? 255 : c.TransferBufferSize),
      callerStream(c.OutputStream), memoryLimit(c.MemoryLimit), progressInterval(c.ProgressInterval),
      minSpeed(c.MinSpeedBytesPerSecond), minSpeedWindowMs(c.MinSpeedWindowMs), totalTimeout(c.TotalTimeout),
      publicHostsOnly(c.PublicHostsOnly),
      wantsHeaderInfo(bool(c.OnHeaderInfo)), wantsProgress(bool(c.OnProgress)),
      wantsPasswordRequest(bool(c.OnPasswordRequest)), wantsProxyAuthentication(bool(c.OnProxyAuthenticationRequest)),
      wantsStatus(bool(c.OnStatus)), wantsRedirected(bool(c.OnRedirected)),
      wantsBeforeSendRequest(bool(c.OnBeforeSendRequest))
{
}

bool HttpTransfer::succeeded() const
{
    // A partial 206 counts just like a 200. Any other status, including -1 for no answer, is a
    // failure.
    if (statusCode != 200 && statusCode != 206)
        return false;
    if (end == HttpEnd::ReceiveFailed || end == HttpEnd::ProtocolError)
        return false;
    // With a known length and an output, the counts must match: 1000 announced and 999 read fails.
    // An unknown length (0) passes.
    return dataSize == 0 || !output || bytesRead == dataSize;
}

void HttpTransfer::dropOutput()
{
    if (file)
        file->Close();
    file = nullptr;
    output = nullptr;
    ownedOutput.reset();
}

// ---- TWinHTTP ----

TWinHTTP::TWinHTTP() : handles_(std::make_shared<HttpHandleCache>())
{
    // The worker threw. Nothing happens if the transfer already ended (through Abort or a wait
    // timeout). Otherwise the message is recorded, and Threw plus ended make the dispatch that
    // follows only wind up.
    thread_.SetOnError([this](const ThreadData &data, std::exception_ptr error) {
        auto &t = *static_cast<HttpTransfer *>(data.get());
        if (t.ended)
            return;
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception &e) {
            t.lastError = std::string("the transfer failed: ") + e.what();
        } catch (...) {
            t.lastError = "the transfer failed";
        }
        // The completion that follows only winds up: one ending per Read.
        t.end = HttpEnd::Threw;
        t.ended = true;
        raise([&] {
            if (OnAnyError)
                OnAnyError(*this);
        });
    });
    // A terminated thread means an Abort, which ends the transfer as aborted unless it has ended
    // already. Otherwise dispatch reports the outcome.
    thread_.SetOnTerminate([this](const ThreadData &data, TEventWinThread &thread) {
        auto &t = *static_cast<HttpTransfer *>(data.get());
        if (thread.IsTerminated()) {
            // An Abort that came after the worker's last look still ends the
            // transfer as aborted.
            if (!t.ended) {
                t.dropOutput();
                finishAbort(t);
            }
            return;
        }
        dispatch(t);
    });
    thread_.OnWaitTimeoutExpired = [this](TCustomWinThread &, bool &terminateThread) {
        waitTimedOut(terminateThread);
    };
}

TWinHTTP::~TWinHTTP()
{
    // No event of any kind from here on; the worker runs out on its own.
    if (current_) {
        // Marking the transfer abandoned under ioLock keeps the worker's later steps away from the
        // file and the events.
        std::lock_guard lock(current_->ioLock);
        current_->abandoned = true;
    }
    thread_.shutDown();
}

// Swallowing the exception lets busy_ and the winding up that follow still run.
template <class Fn> void TWinHTTP::raise(Fn &&call)
{
    // A handler's exception must not leave the component busy.
    try {
        call();
    } catch (...) {
    }
}

bool TWinHTTP::ReadRange(std::uint64_t startRange, std::uint64_t endRange, bool wait)
{
    // Only one transfer at a time: a call made while busy, or while the component is being
    // destroyed, does nothing and returns false.
    if (busy_ || thread_.IsDestroying())
        return false;
    auto t = std::make_shared<HttpTransfer>(*this);
    t->resumeOffset = startRange;
    // A nonzero start means resuming, which removeFailedFile honours by keeping a partial file. An
    // end of 0 leaves the range open.
    t->resumeRequested = startRange != 0;
    t->endOffset = endRange;
    // -1 stands for a rate not yet measured.
    t->transferRate = -1.0f;
    current_ = t;
    busy_ = true;
    thread_.SetOnExecute(
        [](const ThreadData &data, TEventWinThread &thread) {
            runHttpTransfer(*static_cast<HttpTransfer *>(data.get()), thread);
        },
        t);
    // wait forces a waiting start even when WaitThread is false.
    thread_.WaitThread = wait || WaitThread;
    thread_.WaitTimeout = WaitTimeout;
    return thread_.Start();
}

void TWinHTTP::Abort(bool deleteOutputFile, bool immediately)
{
    auto t = current_;
    // Does nothing unless a transfer is running and has not yet ended.
    if (!t || !busy_ || t->ended)
        return;
    t->deleteOnAbort = deleteOutputFile;
    // A gentle stop lets the worker finish its pass, and OnTerminate then ends the transfer as
    // aborted.
    if (!immediately) {
        thread_.Stop(false);
        return;
    }
    {
        std::lock_guard lock(t->ioLock);
        t->abandoned = true;
    }
    thread_.Stop(true);
    // The abandoned worker closes its own handles and frees its output;
    // nothing it does reaches the file or the events any more.
    finishAbort(*t);
}

void TWinHTTP::finishAbort(HttpTransfer &t)
{
    // ended makes this run at most once per transfer, whichever path reaches it first.
    if (t.ended)
        return;
    t.ended = true;
    bool owned;
    {
        // ownsOutputFile is read under ioLock because the worker may still be setting it.
        std::lock_guard lock(t.ioLock);
        owned = t.ownsOutputFile;
    }
    busy_ = false;
    // The file is deleted only when the caller asked, the transfer created the file itself, and it
    // has a name.
    if (t.deleteOnAbort && owned && !t.outputFileName.empty())
        ::unlink(t.outputFileName.c_str());
    raise([&] {
        if (OnAborted)
            OnAborted(*this);
    });
}

void TWinHTTP::waitTimedOut(bool &terminateThread)
{
    // The handler decides through terminateThread. If it leaves it false, waiting simply goes on.
    raise([&] {
        if (OnWaitTimeoutExpired)
            OnWaitTimeoutExpired(*this, terminateThread);
    });
    if (!terminateThread)
        return;
    if (auto t = current_) {
        std::lock_guard lock(t->ioLock);
        // A terminated worker is cut off from the file and the events, and no ending event follows
        // for this transfer.
        t->abandoned = true;
        t->ended = true;
    }
    busy_ = false;
}

// Closes a file output and applies its Incomplete attributes (unless they are only the archive
// default), then frees the output and clears busy_. Callers apply Complete attributes themselves.
void TWinHTTP::windUp(HttpTransfer &t)
{
    if (t.file) {
        t.file->Close();
        if (!onlyArchive(t.attributes.Incomplete))
            applyFileAttributes(t.outputFileName, t.attributes.Incomplete);
    }
    t.dropOutput();
    busy_ = false;
}

namespace {

// A failed transfer into a named file takes back what it wrote, unless the
// caller asked to resume: a partial file is then the point.
void removeFailedFile(const HttpTransfer &t)
{
    // The file is removed only when the transfer created it, no resume was requested, and it has a
    // name.
    if (t.ownsOutputFile && !t.resumeRequested && !t.outputFileName.empty())
        ::unlink(t.outputFileName.c_str());
}

// "HTTP/1.1 404 Not Found\r\n" gives "HTTP 404 Not Found". The phrase is cut at 80 characters with
// control characters removed. A status line with no second space gives just "HTTP 404".
std::string statusReason(const HttpTransfer &t)
{
    std::string text = "HTTP " + std::to_string(t.statusCode);
    // The reason phrase of the status line, when the server sent one.
    const auto lineEnd = t.statusLine.find_first_of("\r\n");
    const std::string line = t.statusLine.substr(0, lineEnd);
    const auto first = line.find(' ');
    const auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    if (second != std::string::npos) {
        std::string phrase;
        for (char c : line.substr(second + 1, 80))
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
                phrase += c;
        if (!phrase.empty())
            text += " " + phrase;
    }
    return text;
}

} // namespace

// Raises exactly one ending for a transfer: interrupted, output error, protocol error, done,
// connection lost, host unreachable or HTTP error. OnAnyError goes with every failure, and winding
// up follows in every branch.
void TWinHTTP::dispatch(HttpTransfer &t)
{
    if (t.ended) {
        // An ending was raised already (the body's exception); only wind up.
        if (busy_ && current_.get() == &t) {
            windUp(t);
            removeFailedFile(t);
        }
        return;
    }
    // The output is rewound so handlers read the body from its start.
    if (t.output)
        t.output->Seek(0);

    if (t.end == HttpEnd::Interrupted) {
        t.ended = true;
        windUp(t);
        raise([&] {
            if (OnDoneInterrupted)
                OnDoneInterrupted(*this);
        });
        return;
    }

    auto anyError = [&] {
        raise([&] {
            if (OnAnyError)
                OnAnyError(*this);
        });
    };
    auto outputFileError = [&] {
        t.ended = true;
        if (t.lastError.empty())
            t.lastError = t.end == HttpEnd::HeaderError ? "a request header was refused" : "the body could not be stored";
        anyError();
        raise([&] {
            if (OnOutputFileError)
                OnOutputFileError(*this);
        });
        windUp(t);
        removeFailedFile(t);
    };

    if (t.end == HttpEnd::OutputError || t.end == HttpEnd::HeaderError) {
        outputFileError();
        return;
    }
    if (t.end == HttpEnd::ProtocolError) {
        t.ended = true;
        anyError();
        windUp(t);
        removeFailedFile(t);
        return;
    }
    // The file on disk already held everything. OnDone gets resumeOffset as the size and a null
    // stream. A throwing handler still leaves lastError cleared and only raises OnAnyError.
    if (t.end == HttpEnd::AlreadyComplete) {
        if (t.outputFileName.empty()) {
            outputFileError();
            return;
        }
        // Nothing was missing: the file on disk is the whole body.
        applyFileAttributes(t.outputFileName, t.attributes.Complete);
        t.ended = true;
        t.lastError.clear();
        bool failed = false;
        try {
            if (OnDone)
                OnDone(*this, t.contentType, static_cast<std::int64_t>(t.resumeOffset), nullptr);
        } catch (...) {
            failed = true;
        }
        windUp(t);
        if (failed)
            anyError();
        return;
    }

    if (t.succeeded()) {
        // A success with nothing to hand over is reported as an output error.
        if (!t.output) {
            outputFileError();
            return;
        }
        t.lastError.clear();
        TStream *stream = t.output;
        if (t.file) {
            t.file->Close();
            if (!onlyArchive(t.attributes.Incomplete))
                applyFileAttributes(t.outputFileName, t.attributes.Incomplete);
            // Complete attributes are applied on top only when they differ from the Incomplete
            // ones just applied.
            if (t.attributes.Complete != t.attributes.Incomplete)
                applyFileAttributes(t.outputFileName, t.attributes.Complete);
            t.file = nullptr;
            // A file output reaches OnDone as a null stream, since the file is closed. Memory and
            // caller streams are passed on.
            stream = nullptr;
        }
        t.ended = true;
        bool failed = false;
        try {
            if (OnDone)
                OnDone(*this, t.contentType, t.bytesRead + static_cast<std::int64_t>(t.resumeOffset), stream);
        } catch (...) {
            // A handler that could not use the body (it failed to save it,
            // say) turns the transfer into a failed one.
            failed = true;
        }
        // A throwing OnDone fails the transfer but keeps the file, whose attributes were already
        // applied.
        if (failed) {
            t.lastError = "the received body could not be used";
            anyError();
        }
        windUp(t);
        return;
    }

    // Failed.
    t.ended = true;
    bool deleteFile = false;
    // A failure after a 200 or 206 means the body broke off: "connection lost after 300 of 1000
    // bytes".
    if (t.statusCode == 200 || t.statusCode == 206) {
        if (t.lastError.empty())
            t.lastError = "connection lost after " + std::to_string(t.bytesRead) + " of " +
                          std::to_string(t.dataSize) + " bytes";
        raise([&] {
            if (OnConnLost)
                OnConnLost(*this, t.contentType, t.dataSize, t.bytesRead, t.output);
        });
    } else if (t.statusCode == -1) {
        if (t.lastError.empty())
            t.lastError = "no answer from the server";
        raise([&] {
            if (OnHostUnreachable)
                OnHostUnreachable(*this);
        });
    } else {
        t.lastError = statusReason(t);
        raise([&] {
            if (OnHTTPError)
                OnHTTPError(*this, t.statusCode, t.output);
        });
        // Unlike removeFailedFile, an error answer's file is removed even when a resume was
        // requested, since it holds the error body.
        deleteFile = t.ownsOutputFile;
    }
    anyError();
    windUp(t);
    if (deleteFile && !t.outputFileName.empty())
        ::unlink(t.outputFileName.c_str());
    else
        removeFailedFile(t);
}

// ---- state getters ----

#define QUILLOR_STATE(type, name, field, fallback)                                                             \
    type TWinHTTP::name() const { return current_ ? current_->field : fallback; }

// Each getter reads the current transfer. Its fallback applies only when there is no current
// transfer.
QUILLOR_STATE(int, StatusCode, statusCode, -1)
QUILLOR_STATE(std::int64_t, DataSize, dataSize, 0)
QUILLOR_STATE(std::int64_t, BytesRead, bytesRead, 0)
QUILLOR_STATE(std::uint64_t, ResumeOffset, resumeOffset, 0)
QUILLOR_STATE(std::uint8_t, PercentsDone, percentsDone, 0)
QUILLOR_STATE(std::int32_t, ElapsedTime, elapsedTime, 0)
QUILLOR_STATE(std::int32_t, EstimatedTimeLeft, estimatedTimeLeft, 0)
QUILLOR_STATE(float, TransferRate, transferRate, -1.0f)
QUILLOR_STATE(std::string, ContentType, contentType, std::string())
QUILLOR_STATE(std::string, RawHeaders, rawHeaders, std::string())
QUILLOR_STATE(std::string, ContentLanguage, contentLanguage, std::string())
QUILLOR_STATE(std::string, ContentEncoding, contentEncoding, std::string())
QUILLOR_STATE(std::string, Location, location, std::string())
QUILLOR_STATE(std::string, ETag, etag, std::string())
QUILLOR_STATE(double, Date, date, 0)
QUILLOR_STATE(double, LastModified, lastModified, 0)
QUILLOR_STATE(double, Expires, expires, 0)
QUILLOR_STATE(std::string, LastError, lastError, std::string())

#undef QUILLOR_STATE

} // namespace quillor

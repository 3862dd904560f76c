// SPDX-License-Identifier: GPL-3.0-or-later
// The run of one transfer on the worker thread: "file" addresses are read
// directly; HTTP is a loop of libcurl passes, each of which may end in a
// reason to send again, start over or probe the length.

#include "HttpWorker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quillor {

namespace httpwork {

// ASCII lowercasing of a copy.
std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string &s)
{
    // Text made only of whitespace gives an empty string.
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Digits only, with no sign or spaces; on empty, non-digit or overflowing input it returns false
// and leaves value unchanged.
bool parseInt64(const std::string &text, std::int64_t &value)
{
    if (text.empty())
        return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        const int digit = c - '0';
        // Checked before multiplying, so v * 10 + digit never exceeds INT64_MAX.
        if (v > (INT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

std::string secondsText(std::int64_t ms)
{
    // 2000 ms gives "2 s"; 1500 ms gives "1.5 s".
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

std::string speedText(std::int64_t bytesPerSecond)
{
    // 2048 gives "2 KB/s"; 1500 gives "1500 bytes/s".
    if (bytesPerSecond >= 1024 && bytesPerSecond % 1024 == 0)
        return std::to_string(bytesPerSecond / 1024) + " KB/s";
    return std::to_string(bytesPerSecond) + " bytes/s";
}

std::string hostOf(const std::string &url)
{
    std::string host;
    // The host as libcurl's URL parser sees it; an empty string if the address cannot be parsed or
    // has no host.
    if (CURLU *u = curl_url()) {
        char *h = nullptr;
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK) {
            host = h;
            curl_free(h);
        }
        curl_url_cleanup(u);
    }
    return host;
}

bool hasLineBreak(const std::string &s)
{
    // Either '\r' or '\n' counts, so a value cannot carry a second header line.
    return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace httpwork

using namespace httpwork;

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    // call_once runs the global init once per process, even when several workers start at the same
    // time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// The cache holds at most one idle handle, cleaned up here if it is still waiting.
HttpHandleCache::~HttpHandleCache()
{
    if (idle_)
        curl_easy_cleanup(static_cast<CURL *>(idle_));
}

void *HttpHandleCache::take(bool withCookies)
{
    void *handle = nullptr;
    {
        std::lock_guard guard(lock_);
        // Taking always empties the slot; the handle is returned if the caller wants cookies or
        // the handle never had them.
        std::swap(handle, idle_);
        if (!handle || withCookies || !idleHadCookies_)
            return handle;
    }
    // Its cookie engine would stay on: a transfer without cookies starts
    // afresh.
    curl_easy_cleanup(handle);
    return nullptr;
}

void HttpHandleCache::give(void *handle, bool hadCookies)
{
    // No pointer into the worker that used it may outlive that worker.
    curl_easy_reset(static_cast<CURL *>(handle));
    {
        std::lock_guard guard(lock_);
        if (!idle_) {
            idle_ = handle;
            idleHadCookies_ = hadCookies;
            return;
        }
    }
    // The slot is already taken, so this second handle is cleaned up.
    curl_easy_cleanup(static_cast<CURL *>(handle));
}

void HttpWorker::run()
{
    try {
        // -1 marks that no answer has arrived yet.
        t_.statusCode = -1;
        t_.contentType.clear();
        t_.startTick = Clock::now();
        // An address without a scheme is taken as http; an unparsable one reaches httpTransfer,
        // which reports it.
        parts_ = splitHttpUrl(withDefaultScheme(t_.url));
        poll();
        if (t_.publicHostsOnly && parts_.ok && parts_.scheme != "http" && parts_.scheme != "https") {
            t_.lastError = "refused address: only http and https are allowed";
            return;
        }
        if (parts_.ok && parts_.scheme == "file")
            fileTransfer();
        else
            httpTransfer();
        // Only a worker that ran to its end leaves its connections for the
        // next Read; a stopped one closes them with its handle.
        if (handle_ && t_.handles && !stopRequested())
            t_.handles->give(handle_.release(), cookiesOn());
    } catch (const PollStop &) {
        {
            // The output is dropped under ioLock, the lock deliver holds while writing.
            std::lock_guard lock(t_.ioLock);
            t_.dropOutput();
        }
        // The owner hears of the abort only while the thread is not abandoned; then the thread
        // exits at once.
        if (!th_.IsAbandoned()) {
            HttpTransfer *t = &t_;
            sync([t] { t->owner->finishAbort(*t); });
        }
        th_.ExitNow();
    }
}

// ---- "file" addresses ----

void HttpWorker::fileTransfer()
{
    // Each pass after a resume mismatch starts again from offset 0, up to kMaxRestarts.
    for (int pass = 0;; ++pass) {
        poll();
        // Only an empty host or "localhost" in any case is read; any other host is answered like a
        // missing file.
        const bool local = parts_.host.empty() || lower(parts_.host) == "localhost";
        const int fd = local ? ::open(parts_.path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        struct stat st {};
        // A missing, unreadable or non-regular file gives 404 with an empty memory body and
        // dataSize 0.
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            t_.statusCode = 404;
            t_.dataSize = 0;
            t_.ownedOutput = std::make_unique<TMemoryStream>();
            t_.output = t_.ownedOutput.get();
            return;
        }
        // The closer closes the descriptor on every exit from this pass, including an exception
        // thrown by poll.
        struct FdCloser {
            int fd;
            ~FdCloser() { ::close(fd); }
        } closer{fd};

        t_.statusCode = 200;
        const std::int64_t size = st.st_size;
        std::uint64_t start = t_.resumeOffset;
        std::uint64_t end = t_.endOffset;
        // A resume offset takes precedence; the requested range applies only when both offsets are
        // zero.
        if (start == 0 && end == 0) {
            start = t_.range.StartRange;
            end = t_.range.EndRange;
        }
        // Only the bytes from the start position on are this transfer's:
        // a read that starts at an offset must not count as cut short.
        std::int64_t stop = size;
        // The end offset is inclusive: size 1000, start 100, end 199 gives stop 200, from 100 and
        // dataSize 100.
        if (end != 0 && static_cast<std::int64_t>(end) + 1 < stop)
            stop = static_cast<std::int64_t>(end) + 1;
        // A start past the size is clamped to it, giving dataSize 0 and no reads.
        const std::int64_t from = std::min<std::int64_t>(static_cast<std::int64_t>(start), size);
        t_.dataSize = std::max<std::int64_t>(0, stop - from);

        halt_ = Halt::None;
        // A file has no header block, so the header phase counts as done before any delivery.
        headerPhaseDone_ = true;
        bool ok = openOutput();
        std::vector<char> buffer(static_cast<std::size_t>(t_.transferBufferSize));
        std::int64_t position = from;
        while (ok && position < stop) {
            poll();
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), stop - position));
            // pread at an explicit position; 0 means the file ended early and stops the loop, an
            // error marks ReceiveFailed.
            const ssize_t n = ::pread(fd, buffer.data(), want, position);
            if (n <= 0) {
                if (n < 0)
                    t_.end = HttpEnd::ReceiveFailed;
                break;
            }
            position += n;
            ok = deliver(buffer.data(), static_cast<std::size_t>(n));
        }
        // A loop cut short by end of file still counts as ok and goes to finishReceive.
        if (ok) {
            finishReceive();
            return;
        }
        leaveIfStopped();
        // Past kMaxRestarts a mismatch ends with status -1.
        if (halt_ == Halt::ResumeMismatch) {
            if (pass < kMaxRestarts) {
                t_.resumeOffset = 0;
                continue;
            }
            t_.statusCode = -1;
        }
        return;
    }
}

// ---- HTTP ----

void HttpWorker::httpTransfer()
{
    initCurlOnce();
    // Parse failure, an empty host or another scheme ends without any answer; only lastError is
    // set.
    if (!parts_.ok || parts_.host.empty() || (parts_.scheme != "http" && parts_.scheme != "https")) {
        // Nothing to connect to: no answer at all.
        t_.lastError = t_.url.empty() ? "no address" : !parts_.ok || parts_.host.empty()
                                                           ? "unusable address"
                                                           : "unsupported scheme \"" + parts_.scheme + "\"";
        return;
    }
    if (t_.workOffline) {
        t_.lastError = "working offline";
        return;
    }
    if (t_.publicHostsOnly) {
        // The literal host is checked before any lookup; resolved addresses are checked again when
        // each socket opens.
        const HostKind kind = classifyHostLiteral(parts_.host);
        if (kind != HostKind::Public) {
            refuse(parts_.host, kind);
            return;
        }
    }

    for (int restart = 0;; ++restart) {
        poll();
        // A restart keeps the handle from the previous pass.
        if (handle_) {
            // Starting over: the same handle (and its connection), with
            // every option set afresh.
            curl_easy_reset(handle_.get());
        } else {
            // The cache hands out a handle only if its cookie state fits, else a new one is made.
            if (t_.handles)
                handle_.reset(static_cast<CURL *>(t_.handles->take(cookiesOn())));
            if (!handle_)
                handle_.reset(curl_easy_init());
        }
        if (!handle_) {
            t_.lastError = "libcurl could not start a transfer";
            return;
        }
        curl_ = handle_.get();
        // configure refuses an Agent or Referer holding a line break, which is what the message
        // reports.
        if (!configure(curl_)) {
            t_.lastError = "the Agent or Referer holds a line break";
            return;
        }
        poll();
        if (!buildHeaders()) {
            t_.end = HttpEnd::HeaderError;
            t_.lastError = "a request header is not a single \"Name: value\" line";
            return;
        }
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_.get());
        // The hook sees the handle with all options set and before the first perform; it is
        // skipped once the thread is abandoned.
        if (t_.wantsBeforeSendRequest && !th_.IsAbandoned() && t_.owner->OnBeforeSendRequest)
            t_.owner->OnBeforeSendRequest(*t_.owner, curl_);

        // A Resend repeats the request with the same options and headers, without restarting the
        // pass.
        do {
            poll();
            t_.tryAgain = false;
            perform(curl_);
            leaveIfStopped();
        } while (halt_ == Halt::Resend);

        switch (halt_) {
        case Halt::Range416: {
            // Ask for the whole length: is the file already complete?
            t_.statusCode = 416;
            // probe_ makes buildHeaders and the perform ask for the whole length; if that length
            // equals resumeOffset, the file already holds the whole body.
            probe_ = true;
            buildHeaders();
            curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_.get());
            perform(curl_);
            probe_ = false;
            leaveIfStopped();
            if (probeLength_ == static_cast<std::int64_t>(t_.resumeOffset)) {
                t_.end = HttpEnd::AlreadyComplete;
                return;
            }
            if (restart >= kMaxRestarts) {
                t_.lastError = "the server did not honour the requested range";
                return;
            }
            // Otherwise the range is dropped and the next pass fetches from the start.
            t_.statusCode = -1;
            t_.resumeOffset = 0;
            continue;
        }
        case Halt::ResumeMismatch:
            // What the file holds is not what the server sends: start over
            // from the beginning (never with the same offset again).
            if (restart >= kMaxRestarts) {
                t_.statusCode = -1;
                t_.lastError = "the file to resume does not match the server's body";
                return;
            }
            t_.statusCode = -1;
            t_.resumeOffset = 0;
            // bytesRead is cleared too, so progress counts from zero again.
            t_.bytesRead = 0;
            continue;
        case Halt::Ended:
            // The pass has already set its own end; nothing more is reported.
            return;
        default:
            break;
        }
        // Any other halt counts as a completed pass: the body is finished and the status events
        // are sent.
        finishReceive();
        status(kStatusRequestComplete);
        status(kStatusHandleClosing);
        return;
    }
}

void runHttpTransfer(HttpTransfer &transfer, TEventWinThread &thread)
{
    // The worker lives only for this one run.
    HttpWorker(transfer, thread).run();
}

} // namespace quillor

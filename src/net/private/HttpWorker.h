// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The worker of one TWinHTTP transfer, run on the worker thread. Its curl
// easy handle comes from the component's HttpHandleCache (a new one when
// none is kept) and goes back there when the transfer ends normally. Its pieces live in files of their own:
//   HttpWorker.cpp          the run: "file" addresses and the HTTP passes
//   HttpWorkerSetup.cpp     the easy handle's options and request headers
//   HttpWorkerHeaders.cpp   the answer's headers and the header event
//   HttpWorkerBody.cpp      where the body goes and the progress event
//   HttpWorkerEnding.cpp    how a pass ended: timeouts, curl failures
//   HttpWorkerCallbacks.cpp the C callbacks libcurl calls
//
// Decisions that the component makes between sending and receiving
// (authentication, ranges, the header event, the output) are made when the
// headers of the final answer are complete, inside libcurl's header
// callback; the termination poll runs in its progress callback, so an
// Abort ends even a stalled transfer within about a second.
#ifndef QUILLOR_INSIDE_NET
#error "This header is net's own; other libraries include its public headers."
#endif

#include "HostGuard.h"
#include "HttpTransfer.h"
#include "HttpUrl.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillor {

namespace httpwork {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 10;
constexpr int kMaxRestarts = 3;
constexpr std::uint32_t kDefaultTimeoutMs = 60000;
// Header values longer than this count as absent, as they always have.
constexpr std::size_t kQueryLimit = 4096;

// Thrown inside the worker (never through libcurl) when an Abort or the
// component's end asks it to stop.
struct PollStop {};

std::string lower(std::string s);
std::string trim(const std::string &s);
// A non-negative decimal that fits in 64 bits, nothing else.
bool parseInt64(const std::string &text, std::int64_t &value);
// "60 s", "0.3 s".
std::string secondsText(std::int64_t ms);
std::string speedText(std::int64_t bytesPerSecond);
// The host of an absolute address, "" when it has none.
std::string hostOf(const std::string &url);
bool hasLineBreak(const std::string &s);

struct SlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

struct CurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};

} // namespace httpwork

class HttpWorker {
public:
    HttpWorker(HttpTransfer &t, TEventWinThread &th) : t_(t), th_(th) {}

    void run();

private:
    using Clock = httpwork::Clock;

    // Why a callback told libcurl to stop the current pass. How the
    // transfer as a whole ended is HttpTransfer::end; these only steer the
    // worker's loop (send again, start over, probe, leave).
    enum class Halt {
        None,
        Stop,           // an Abort or the component's end: leave at once
        Ended,          // the transfer is over: t_.end, statusCode and lastError say how
        Resend,         // new credentials: the same request once more
        Range416,       // the range to resume was refused: probe the whole length
        ResumeMismatch, // the file to resume is not the start of this body
        ProbeDone,      // the length probe has its answer
        TimedOut,       // a time limit or the speed floor ran out; lastError says which
        HandlerThrew,   // an event handler threw: callbackError_ holds it
    };

    struct Response {
        int status = 0;
        std::string raw;
        std::vector<std::pair<std::string, std::string>> fields;
        bool complete = false;
        bool followed = false;

        const std::string *field(const char *name) const;
    };

    bool stopRequested() const { return th_.IsAbandoned() || th_.IsTerminated(); }
    void poll()
    {
        if (stopRequested())
            throw httpwork::PollStop{};
    }
    // Stops the current pass from inside a callback; always false, for
    // `return halt(...)`.
    bool halt(Halt why)
    {
        halt_ = why;
        return false;
    }
    // The transfer is over, for the reason given.
    bool endAs(HttpEnd how)
    {
        t_.end = how;
        return halt(Halt::Ended);
    }
    void status(THttpStatusNumber code)
    {
        if (t_.wantsStatus && !th_.IsAbandoned() && t_.owner->OnStatus)
            t_.owner->OnStatus(*t_.owner, code, httpStatusText(code));
    }
    template <class Fn> void sync(Fn &&fn) { th_.Synchronize(std::function<void()>(std::forward<Fn>(fn))); }
    // After a pass: leaves the worker for an Abort or a handler's exception.
    void leaveIfStopped()
    {
        if (halt_ == Halt::Stop)
            throw httpwork::PollStop{};
        if (halt_ == Halt::HandlerThrew)
            std::rethrow_exception(callbackError_);
    }

    // HttpWorker.cpp
    void httpTransfer();
    void fileTransfer();
    bool cookiesOn() const { return !t_.has(TInternetOption::ioNoCookies); }

    // HttpWorkerSetup.cpp
    bool configure(CURL *curl);
    bool buildHeaders();

    // HttpWorkerEnding.cpp
    void perform(CURL *curl);
    void noteCurlFailure(CURLcode rc);
    void finishReceive();
    bool onProgressTick(curl_off_t dlnow, curl_off_t ulnow, curl_off_t ultotal);

    // HttpWorkerHeaders.cpp
    bool onHeaderLine(const char *data, std::size_t size);
    bool onHeadersComplete();
    bool onRedirect(const std::string &location);
    bool askCredentials(int code);
    bool headerPhase();
    void refuse(const std::string &host, HostKind kind);

    // HttpWorkerBody.cpp
    bool openOutput();
    bool deliver(const char *data, std::size_t size);
    void reportProgress(bool force);
    std::string limitText() const;

    // HttpWorkerCallbacks.cpp
    void setCallbacks(CURL *curl);
    static std::size_t headerCallback(char *data, std::size_t size, std::size_t count, void *self);
    static std::size_t writeCallback(char *data, std::size_t size, std::size_t count, void *self);
    static int xferCallback(void *self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
    static int resolverStartCallback(void *, void *, void *self);
    static curl_socket_t openSocketCallback(void *self, curlsocktype, struct curl_sockaddr *address);
    static int prereqCallback(void *self, char *primaryIp, char *, int primaryPort, int);
    bool mayUseConnection(const char *ip, int port);

    HttpTransfer &t_;
    TEventWinThread &th_;
    HttpUrlParts parts_;
    std::unique_ptr<CURL, httpwork::CurlDeleter> handle_;
    CURL *curl_ = nullptr;
    std::unique_ptr<curl_slist, httpwork::SlistDeleter> headers_;
    std::string currentUrl_;

    Response response_;
    bool headerPhaseDone_ = false;
    Halt halt_ = Halt::None;
    std::exception_ptr callbackError_;
    bool probe_ = false;
    std::int64_t probeLength_ = 0;
    bool compareFirstBlock_ = false;
    bool progressPending_ = false;
    Clock::time_point lastProgress_{};
    Clock::time_point lastActivity_{};
    curl_off_t lastDown_ = -1, lastUp_ = -1;

    char errorText_[CURL_ERROR_SIZE] = {};
    std::vector<ProxyEndpoint> proxies_;
    // Bytes moved so far in this request, sampled for the speed floor.
    struct Sample {
        Clock::time_point at;
        curl_off_t bytes;
    };
    std::deque<Sample> samples_;
    curl_off_t headerBytes_ = 0;
    std::string socketRefusal_;
};

} // namespace quillor

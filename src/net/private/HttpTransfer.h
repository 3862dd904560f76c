// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The state of one accepted Read of TWinHTTP. Written by the worker, read by
// the events while the worker waits for them; the settings are copied from
// the component when the Read is accepted, so a Read that starts while an
// abandoned worker still runs out never shares anything with it.
#ifndef QUILLOR_INSIDE_NET
#error "This header is net's own; other libraries include its public headers."
#endif

#include "HttpStream.h"
#include "WinHTTP.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillor {

// How a transfer ended. Exactly one of these; the component picks its
// ending event by it (see TWinHTTP::dispatch).
enum class HttpEnd : std::uint8_t {
    // The answer decides: its status and whether the body is whole
    // (succeeded()). A statusCode of -1 means no answer at all: the host
    // could not be reached, was refused, or did not answer in time.
    AsAnswered,
    Interrupted,     // the header event declined the body
    OutputError,     // the output could not be opened or written
    HeaderError,     // a request header was refused
    ProtocolError,   // the answer broke the protocol (a bad Content-Length)
    ReceiveFailed,   // the body broke off (a transport error or a time limit)
    AlreadyComplete, // the file to resume was already complete
    Threw,           // the transfer threw; the error event has been raised
};

// The libcurl handle a finished transfer leaves for the next Read of the
// same component. libcurl keeps the handle's connections open, so the next
// request to the same server needs no new connection (and a segmented
// download asks one server dozens of times in a row). One handle is kept;
// a worker that was stopped or abandoned closes its handle instead of
// giving it back, so nothing of a cut-off answer is ever reused. Shared by
// the component and its workers: an abandoned worker may outlive the
// component.
struct HttpHandleCache {
    HttpHandleCache() = default;
    ~HttpHandleCache();
    HttpHandleCache(const HttpHandleCache &) = delete;
    HttpHandleCache &operator=(const HttpHandleCache &) = delete;

    // The kept handle, or nullptr. One that has had cookies enabled is
    // only handed to a transfer that enables them too (and clears them).
    void *take(bool withCookies);
    // Keeps `handle` (its options reset) unless one is kept already.
    void give(void *handle, bool hadCookies);

private:
    std::mutex lock_;
    void *idle_ = nullptr;
    bool idleHadCookies_ = false;
};

struct HttpTransfer {
    explicit HttpTransfer(TWinHTTP &component);

    TWinHTTP *owner;
    std::shared_ptr<HttpHandleCache> handles;

    // Settings of this transfer.
    std::string url;
    TWinHTTPRequestMethod requestMethod;
    std::string postData;
    std::string acceptTypes;
    std::string agent;
    std::string referer;
    std::vector<std::string> addHeaders;
    std::string username;
    std::string password;
    TWinHTTPProxy proxy;
    TWinHTTPRange range;
    TWinHTTPTimeouts timeouts;
    std::string outputFileName;
    TWinHTTPOutputFileAttributes attributes;
    TCacheOptions cacheOptions;
    TInternetOptions internetOptions;
    bool workOffline;
    std::int32_t transferBufferSize;
    TStream *callerStream;
    std::int64_t memoryLimit;
    std::int32_t progressInterval;
    std::int64_t minSpeed;
    std::int32_t minSpeedWindowMs;
    std::int32_t totalTimeout;
    bool publicHostsOnly;
    bool resumeRequested = false; // ReadRange was given a start: keep the file on errors
    bool wantsHeaderInfo, wantsProgress, wantsPasswordRequest, wantsProxyAuthentication;
    bool wantsStatus, wantsRedirected, wantsBeforeSendRequest;

    bool has(TInternetOption option) const { return internetOptions.count(option) != 0; }

    // Transfer state.
    int statusCode = -1;
    std::int64_t dataSize = 0;
    std::int64_t bytesRead = 0;
    std::uint64_t resumeOffset = 0;
    std::uint64_t endOffset = 0;
    std::chrono::steady_clock::time_point startTick;
    std::uint8_t percentsDone = 0;
    std::int32_t elapsedTime = 0;
    std::int32_t estimatedTimeLeft = 0;
    float transferRate = -1.0f;
    std::string contentType;
    std::string rawHeaders, contentLanguage, contentEncoding, location, etag;
    double date = 0, lastModified = 0, expires = 0;
    bool tryAgain = false;
    bool deleteOnAbort = false;

    // Output. `output` is what the body goes into: ownedOutput, or the
    // caller's stream. `file` is set when ownedOutput is the output file.
    std::unique_ptr<TStream> ownedOutput;
    TStream *output = nullptr;
    TFileStream *file = nullptr;

    // How the transfer ended; set once by the worker (or by the error event
    // when the worker threw).
    HttpEnd end = HttpEnd::AsAnswered;

    // Why it failed, in words (see TWinHTTP::LastError).
    std::string lastError;
    std::string statusLine; // of the final answer

    // Main thread: an ending event has been raised for this transfer.
    bool ended = false;

    // Guards the output against an immediate abort from the main thread:
    // once abandoned is set, the worker writes nothing more.
    std::mutex ioLock;
    bool abandoned = false;
    bool ownsOutputFile = false;

    bool succeeded() const;
    void dropOutput();
};

// Runs one transfer on the worker thread.
void runHttpTransfer(HttpTransfer &transfer, TEventWinThread &thread);

} // namespace quillor

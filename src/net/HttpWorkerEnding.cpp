// SPDX-License-Identifier: GPL-3.0-or-later
// How a libcurl pass ends: the watchdog that stops a stalled, slow or
// overlong transfer, the reason a failed pass gives in words, and the last
// touches to a body that arrived whole.

#include "HttpWorker.h"

#include <mutex>

namespace quillor {

using namespace httpwork;

void HttpWorker::perform(CURL *c)
{
    response_ = Response{};
    headerPhaseDone_ = false;
    halt_ = Halt::None;
    lastActivity_ = Clock::now();
    lastDown_ = lastUp_ = -1;
    samples_.clear();
    headerBytes_ = 0;
    socketRefusal_.clear();
    errorText_[0] = '\0';
    const CURLcode rc = curl_easy_perform(c);
    if (halt_ == Halt::TimedOut) {
        // A broken-off body, or no answer to speak of; the loop goes on
        // as after any other failed pass.
        halt_ = Halt::None;
        if (headerPhaseDone_)
            t_.end = HttpEnd::ReceiveFailed;
        else
            t_.statusCode = -1;
        return;
    }
    if (halt_ != Halt::None)
        return;
    if (rc == CURLE_COULDNT_CONNECT && !socketRefusal_.empty()) {
        // Every address of the host was refused before it was connected to.
        t_.lastError = socketRefusal_;
        t_.statusCode = -1;
        halt_ = Halt::Ended;
        return;
    }
    if (rc == CURLE_OK) {
        // An answer with no body at all: its headers still decide.
        if (!headerPhaseDone_ && response_.complete && !response_.followed)
            onHeadersComplete();
        return;
    }
    noteCurlFailure(rc);
    if (headerPhaseDone_)
        t_.end = HttpEnd::ReceiveFailed; // the body broke off
    else
        t_.statusCode = -1; // no answer to speak of
}

void HttpWorker::noteCurlFailure(CURLcode rc)
{
    const std::string detail = errorText_[0] ? std::string(errorText_) : std::string(curl_easy_strerror(rc));
    char *effective = nullptr;
    curl_easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &effective);
    std::string host = effective ? hostOf(effective) : std::string();
    if (host.empty())
        host = parts_.host;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        t_.lastError = "name lookup failed for " + host;
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        t_.lastError = "name lookup failed for the proxy";
        break;
    case CURLE_OPERATION_TIMEDOUT:
        t_.lastError = "no answer within " +
                       secondsText(t_.timeouts.ConnectTimeout ? t_.timeouts.ConnectTimeout : kDefaultTimeoutMs);
        break;
    case CURLE_COULDNT_CONNECT:
        t_.lastError = "cannot connect to " + host + " (" + detail + ")";
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        t_.lastError = "too many redirects";
        break;
    case CURLE_BAD_CONTENT_ENCODING:
        t_.lastError = "the body could not be decoded (" + detail + ")";
        break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        if (headerPhaseDone_)
            t_.lastError = "connection lost after " + std::to_string(t_.bytesRead) + " bytes (" + detail + ")";
        else
            t_.lastError = "connection lost (" + detail + ")";
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        t_.lastError = "secure connection failed (" + detail + ")";
        break;
    default:
        t_.lastError = detail;
        break;
    }
}

void HttpWorker::finishReceive()
{
    // A resumed file that held more than the body must not keep the rest.
    if (t_.file && t_.resumeOffset != 0 && t_.succeeded()) {
        std::lock_guard lock(t_.ioLock);
        if (!t_.abandoned)
            t_.file->Truncate(t_.file->Position());
    }
    if (progressPending_)
        reportProgress(true);
}

bool HttpWorker::onProgressTick(curl_off_t dlnow, curl_off_t ulnow, curl_off_t ultotal)
{
    if (stopRequested())
        return halt(Halt::Stop);
    const auto now = Clock::now();
    if (dlnow != lastDown_ || ulnow != lastUp_) {
        lastDown_ = dlnow;
        lastUp_ = ulnow;
        lastActivity_ = now;
    }
    const bool sending = ultotal > 0 && ulnow < ultotal;
    const std::uint32_t limit = sending ? t_.timeouts.SendTimeout : t_.timeouts.ReceiveTimeout;
    const auto ms = std::chrono::milliseconds(limit ? limit : kDefaultTimeoutMs);
    if (now - lastActivity_ > ms) {
        const std::uint32_t receive = t_.timeouts.ReceiveTimeout ? t_.timeouts.ReceiveTimeout : kDefaultTimeoutMs;
        t_.lastError = (headerPhaseDone_ ? "no data for " : "no answer within ") + secondsText(receive);
        return halt(Halt::TimedOut);
    }
    if (t_.totalTimeout > 0 && now - t_.startTick > std::chrono::milliseconds(t_.totalTimeout)) {
        t_.lastError = "not done within " + secondsText(t_.totalTimeout);
        return halt(Halt::TimedOut);
    }
    if (t_.minSpeed > 0 && t_.minSpeedWindowMs > 0) {
        // The bytes moved over the last window, against the floor.
        const curl_off_t moved = dlnow + ulnow + headerBytes_;
        if (!samples_.empty() && moved < samples_.back().bytes)
            samples_.clear(); // a redirect starts the counts anew
        if (samples_.empty() || now - samples_.back().at >= std::chrono::milliseconds(100))
            samples_.push_back({now, moved});
        const auto window = std::chrono::milliseconds(t_.minSpeedWindowMs);
        while (samples_.size() >= 2 && now - samples_[1].at >= window)
            samples_.pop_front();
        const auto span = now - samples_.front().at;
        if (span >= window) {
            const double seconds = std::chrono::duration<double>(span).count();
            if (static_cast<double>(moved - samples_.front().bytes) < static_cast<double>(t_.minSpeed) * seconds) {
                t_.lastError = "too slow: less than " + speedText(t_.minSpeed) + " over " +
                               secondsText(t_.minSpeedWindowMs);
                return halt(Halt::TimedOut);
            }
        }
    }
    return true;
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
// The answer's headers, line by line as libcurl hands them over. When the
// block of the final answer is complete, everything that needs the headers
// is decided here: redirects, credentials, the range, the header event and
// the output the body goes into.

#include "HttpDate.h"
#include "HttpWorker.h"

#include <cstdlib>
#include <mutex>

namespace quillor {

using namespace httpwork;

// Finds the first field with this name and gives a pointer to its value, or null when there is
// none. Names are stored in lowercase by onHeaderLine, so callers pass lowercase names. When a
// name repeats, only its first value is found; headerPhase walks the fields itself to catch a
// second Content-Length.
const std::string *HttpWorker::Response::field(const char *name) const
{
    const std::string *found = nullptr;
    for (const auto &f : fields)
        if (f.first == name) {
            found = &f.second;
            break;
        }
    // A value of kQueryLimit characters or more counts as absent, so every caller treats an
    // oversized header exactly like a missing one.
    if (found && found->size() >= kQueryLimit)
        return nullptr;
    return found;
}

// The no-answer status (-1) together with Halt::Ended makes perform return without recording a
// libcurl failure, so this reason is the one reported.
void HttpWorker::refuse(const std::string &host, HostKind kind)
{
    t_.lastError = "refused address " + host + " (" + hostKindText(kind) + ")";
    t_.statusCode = -1;
    halt(Halt::Ended);
}

bool HttpWorker::onHeaderLine(const char *data, std::size_t size)
{
    // Header lines count as activity for the stall check, and their bytes feed the speed floor in
    // onProgressTick, which otherwise sees only body counts.
    lastActivity_ = Clock::now();
    headerBytes_ += static_cast<curl_off_t>(size);
    std::string line(data, size);
    if (line.rfind("HTTP/", 0) == 0) {
        // Each status line starts a fresh block and drops the fields of any earlier one, such as
        // an interim 1xx or a followed redirect, so only the last answer's fields are ever looked
        // up.
        response_ = Response{};
        const auto space = line.find(' ');
        if (space != std::string::npos)
            response_.status = std::atoi(line.c_str() + space + 1);
        // An overlong status line is not kept for the reason text; raw still holds it.
        t_.statusLine = line.size() < kQueryLimit ? line : std::string();
        response_.raw = line;
        status(kStatusReceivingResponse);
        return true;
    }
    // raw keeps every line exactly as received, with its line ending, including the blank line
    // that closes the block.
    response_.raw += line;
    const std::string text = trim(line);
    if (!text.empty()) {
        const auto colon = text.find(':');
        if (colon != std::string::npos)
            response_.fields.emplace_back(lower(trim(text.substr(0, colon))), trim(text.substr(colon + 1)));
        return true;
    }
    // complete lets perform recognise an answer whose block ended but whose headers were never
    // acted on.
    response_.complete = true;
    status(kStatusResponseReceived);
    return onHeadersComplete();
}

// Decides in a fixed order: probe, interim answer, redirect, status, a 416 on resume, credentials,
// and finally the header phase. Each halt or false return stops the pass at that step.
bool HttpWorker::onHeadersComplete()
{
    const int code = response_.status;
    // A probe only learns the length. A 200 or 206 with a Content-Length that parses gives it;
    // anything else gives 0 (a 404, or an answer with no length). The pass then halts before any
    // body arrives.
    if (probe_) {
        std::int64_t length = 0;
        const std::string *cl = response_.field("content-length");
        if ((code == 200 || code == 206) && cl && parseInt64(*cl, length))
            probeLength_ = length;
        else
            probeLength_ = 0;
        return halt(Halt::ProbeDone);
    }
    // Interim answers such as 100 Continue change nothing; the final block that follows is handled
    // anew.
    if (code >= 100 && code < 200)
        return true;

    const std::string *location = response_.field("location");
    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    // Only a redirect that libcurl will follow, and that has a Location, goes through the checks.
    // Otherwise the 3xx stands as the final answer, and its status code is reported.
    if (redirect && location && !t_.has(TInternetOption::ioNoAutoRedirect))
        return onRedirect(*location);

    t_.statusCode = code;
    // When resuming, a 416 means the asked-for range could not be served. The pass halts with
    // Range416 instead of going on as an HTTP error.
    if (code == 416 && t_.resumeOffset != 0)
        return halt(Halt::Range416);
    if (!askCredentials(code))
        return false;
    return headerPhase();
}

// libcurl follows the redirect itself; it is checked here first.
bool HttpWorker::onRedirect(const std::string &location)
{
    // Marks this block as handed to libcurl's own redirect, so perform does not treat it as a
    // final answer with no body.
    response_.followed = true;
    char *effective = nullptr;
    curl_easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &effective);
    std::string target = location;
    if (CURLU *u = curl_url()) {
        if (effective && curl_url_set(u, CURLUPART_URL, effective, 0) == CURLUE_OK &&
            curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
            char *resolved = nullptr;
            if (curl_url_get(u, CURLUPART_URL, &resolved, 0) == CURLUE_OK) {
                target = resolved;
                curl_free(resolved);
            }
        }
        curl_url_cleanup(u);
    }
    if (t_.publicHostsOnly) {
        // The scheme is the text before the first colon. A target with no colon at all is
        // therefore taken whole as its scheme, and it is refused.
        const std::string scheme = lower(target.substr(0, target.find(':')));
        const std::string host = hostOf(target);
        const HostKind kind = classifyHostLiteral(host);
        if (scheme != "http" && scheme != "https") {
            t_.lastError = "refused redirect to " + target.substr(0, 200);
            t_.statusCode = -1;
            return halt(Halt::Ended);
        }
        if (kind != HostKind::Public) {
            // refuse has already halted the pass; returning false stops the header callback as
            // well.
            refuse(host, kind);
            return false;
        }
    }
    const std::string from = lower(effective ? std::string(effective) : currentUrl_);
    // Only an https-to-http step is refused; http-to-https and same-scheme redirects pass.
    if (from.rfind("https:", 0) == 0 && lower(target).rfind("http:", 0) == 0 &&
        !t_.has(TInternetOption::ioIgnoreRedirectToHTTP)) {
        t_.statusCode = -1;
        t_.lastError = "a redirect from https to http was refused";
        return halt(Halt::Ended);
    }
    status(kStatusRedirect);
    // Called directly here rather than through sync, only when a handler existed at the start and
    // the component has not been abandoned.
    if (t_.wantsRedirected && !th_.IsAbandoned() && t_.owner->OnRedirected)
        t_.owner->OnRedirected(*t_.owner, target);
    return true;
}

// A 401 or 407 asks the password events; when they give new credentials
// the request goes once more (false with Halt::Resend). True: go on with
// this answer.
bool HttpWorker::askCredentials(int code)
{
    // The realm is the text after the first =" minus its last character: Basic realm="files" gives
    // files.
    if (code == 401 && t_.wantsPasswordRequest) {
        std::string realm;
        if (const std::string *auth = response_.field("www-authenticate")) {
            const auto at = auth->find("=\"");
            if (at != std::string::npos) {
                realm = auth->substr(at + 2);
                if (!realm.empty())
                    realm.pop_back();
            }
        }
        HttpTransfer *t = &t_;
        std::string user, pass;
        // The handler's answer is copied back through tryAgain, and the credentials are read back
        // from the component's Username and Password.
        sync([t, realm, &user, &pass] {
            TWinHTTP &c = *t->owner;
            bool tryAgain = false;
            if (c.OnPasswordRequest)
                c.OnPasswordRequest(c, realm, tryAgain);
            t->tryAgain = tryAgain;
            user = c.Username;
            pass = c.Password;
        });
        // A stop during the handler wins over whatever answer it gave.
        if (stopRequested())
            return halt(Halt::Stop);
        // New credentials are stored on the transfer and set on the handle. Resend ends this pass
        // so the request is sent again with them.
        if (t_.tryAgain) {
            t_.username = user;
            t_.password = pass;
            curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl_, CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(curl_, CURLOPT_PASSWORD, pass.c_str());
            return halt(Halt::Resend);
        }
    }
    // The same round for a proxy's 407: the handler is handed the component's proxy user and
    // password, which are then read back.
    if (code == 407 && t_.wantsProxyAuthentication) {
        HttpTransfer *t = &t_;
        std::string user, pass;
        sync([t, &user, &pass] {
            TWinHTTP &c = *t->owner;
            bool tryAgain = false;
            if (c.OnProxyAuthenticationRequest)
                c.OnProxyAuthenticationRequest(c, c.Proxy.ProxyUsername, c.Proxy.ProxyPassword, tryAgain);
            t->tryAgain = tryAgain;
            user = c.Proxy.ProxyUsername;
            pass = c.Proxy.ProxyPassword;
        });
        if (stopRequested())
            return halt(Halt::Stop);
        if (t_.tryAgain) {
            t_.proxy.ProxyUsername = user;
            t_.proxy.ProxyPassword = pass;
            curl_easy_setopt(curl_, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl_, CURLOPT_PROXYUSERNAME, user.c_str());
            curl_easy_setopt(curl_, CURLOPT_PROXYPASSWORD, pass.c_str());
            return halt(Halt::Resend);
        }
    }
    // Also reached when there is no handler: the 401 or 407 then stands as the final answer.
    return true;
}

bool HttpWorker::headerPhase()
{
    {
        std::lock_guard lock(t_.ioLock);
        // Any output left from an earlier pass is dropped under ioLock, which Abort and the
        // destructor also take.
        t_.dropOutput();
    }
    if (stopRequested())
        return halt(Halt::Stop);
    if (const std::string *ct = response_.field("content-type"))
        t_.contentType = *ct;
    // A Content-Length that is not one valid non-negative number (or two
    // that differ) cannot be trusted to tell where the body ends.
    std::int64_t length = 0;
    bool announced = false;
    for (const auto &f : response_.fields) {
        if (f.first != "content-length")
            continue;
        std::int64_t value = 0;
        // Two fields of 100 and 100 pass; 100 and 120 end the pass as a ProtocolError.
        if (!parseInt64(f.second, value) || (announced && value != length)) {
            t_.lastError = "invalid Content-Length \"" + f.second.substr(0, 40) + "\"";
            return endAs(HttpEnd::ProtocolError);
        }
        announced = true;
        length = value;
    }
    // A body in a content encoding arrives decoded: its length is not the
    // announced one (libcurl still checks the encoded length).
    if (const std::string *encoding = response_.field("content-encoding")) {
        const std::string e = lower(trim(*encoding));
        if (!e.empty() && e != "identity")
            announced = false;
    }
    // 0 stands for an unknown length, and succeeded() then does not compare byte counts.
    t_.dataSize = announced ? length : 0;
    // Without a Content-Range the server sent the whole body, so the body is treated as starting
    // at byte 0.
    if (!response_.field("content-range"))
        t_.resumeOffset = 0;

    if (t_.wantsHeaderInfo) {
        auto value = [&](const char *name) {
            const std::string *v = response_.field(name);
            return v ? *v : std::string();
        };
        // Oversized raw headers are reported as empty rather than cut short.
        t_.rawHeaders = response_.raw.size() >= kQueryLimit ? std::string() : response_.raw;
        t_.contentLanguage = value("content-language");
        t_.contentEncoding = value("content-encoding");
        t_.location = value("location");
        t_.etag = value("etag");
        t_.date = httpDateToLocalDateTime(value("date"));
        t_.lastModified = httpDateToLocalDateTime(value("last-modified"));
        t_.expires = httpDateToLocalDateTime(value("expires"));
        HttpTransfer *t = &t_;
        bool go = true;
        // The handler is given the full size, dataSize plus resumeOffset: resuming at 1000 with
        // 500 announced reports 1500.
        sync([t, &go] {
            TWinHTTP &c = *t->owner;
            // Taken only when the handler returns: one that throws lets
            // the body come.
            bool carryOn = true;
            if (c.OnHeaderInfo)
                c.OnHeaderInfo(c, t->statusCode, t->rawHeaders, t->contentType, t->contentLanguage,
                               t->contentEncoding, t->dataSize + static_cast<std::int64_t>(t->resumeOffset),
                               t->location, t->date, t->lastModified, t->expires, t->etag, carryOn);
            go = carryOn;
        });
        if (stopRequested())
            return halt(Halt::Stop);
        if (!go)
            return endAs(HttpEnd::Interrupted);
    }
    // Set only here. From now on perform and noteCurlFailure treat a failure as a broken body
    // (ReceiveFailed, "connection lost after N bytes").
    headerPhaseDone_ = true;
    return openOutput();
}

} // namespace quillor

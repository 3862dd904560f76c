// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up of a transfer: the easy handle's options (address, proxy,
// credentials, limits) and the request headers.

#include "HttpWorker.h"

#include <algorithm>
#include <cstdlib>

namespace quillor {

using namespace httpwork;

namespace {

// libcurl's receive buffer: large enough that loopback transfers keep pace
// with the curl tool. TransferBufferSize only raises it.
constexpr long kMinCurlBuffer = 64 * 1024;
constexpr long kMaxCurlBuffer = 512 * 1024;

} // namespace

bool HttpWorker::configure(CURL *c)
{
    currentUrl_ = parts_.scheme + "://" +
                  (parts_.host.find(':') != std::string::npos && parts_.host[0] != '[' ? "[" + parts_.host + "]"
                                                                                        : parts_.host) +
                  ":" + std::to_string(parts_.port) + parts_.objectName();
    if (hasLineBreak(t_.agent) || hasLineBreak(t_.referer))
        return false;
    curl_easy_setopt(c, CURLOPT_URL, currentUrl_.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Every encoding libcurl can decode is offered and decoded, so a body is
    // never stored in the compressed form a server may send unasked.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_USERAGENT, t_.agent.c_str());
    if (!t_.referer.empty())
        curl_easy_setopt(c, CURLOPT_REFERER, t_.referer.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, t_.has(TInternetOption::ioNoAutoRedirect) ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    if (!t_.has(TInternetOption::ioNoCookies)) {
        curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
        // A kept handle still holds the cookies of earlier transfers: each
        // transfer starts with none, as on a new handle.
        curl_easy_setopt(c, CURLOPT_COOKIELIST, "ALL");
    }
    if (!t_.has(TInternetOption::ioKeepConnection))
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER,
                     t_.has(TInternetOption::ioIgnoreUnknownCertificateAuthority) ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, t_.has(TInternetOption::ioIgnoreCertificateInvalid) ? 0L : 2L);

    const long buffer = std::clamp<long>(t_.transferBufferSize, kMinCurlBuffer, kMaxCurlBuffer);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, buffer);
    const std::uint32_t connectMs = t_.timeouts.ConnectTimeout ? t_.timeouts.ConnectTimeout : kDefaultTimeoutMs;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));

    // Credentials: those of the address first, then the component's.
    if (!t_.has(TInternetOption::ioNoAuthentication)) {
        const std::string user = parts_.userName.empty() ? t_.username : parts_.userName;
        const std::string pass = parts_.password.empty() ? t_.password : parts_.password;
        if (!user.empty()) {
            curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(c, CURLOPT_PASSWORD, pass.c_str());
        }
    }

    switch (t_.proxy.AccessType) {
    case TWinHTTPAccessType::atPreconfig:
        break; // libcurl reads http_proxy, https_proxy and no_proxy
    case TWinHTTPAccessType::atDirect:
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        break;
    case TWinHTTPAccessType::atUseProxy: {
        const std::string proxy =
            t_.proxy.ProxyServer.empty() ? std::string() : t_.proxy.ProxyServer + ":" + std::to_string(t_.proxy.ProxyPort);
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
        std::string bypass = t_.proxy.ProxyBypass;
        std::replace(bypass.begin(), bypass.end(), ';', ',');
        while (!bypass.empty() && bypass.back() == ',')
            bypass.pop_back();
        curl_easy_setopt(c, CURLOPT_NOPROXY, bypass.c_str());
        break;
    }
    }
    if (t_.proxy.AccessType != TWinHTTPAccessType::atDirect && !t_.proxy.ProxyUsername.empty() &&
        !t_.proxy.ProxyPassword.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, t_.proxy.ProxyUsername.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, t_.proxy.ProxyPassword.c_str());
    }

    const bool post = t_.requestMethod == TWinHTTPRequestMethod::rmPOST ||
                      (t_.requestMethod == TWinHTTPRequestMethod::rmAutoDetect && !t_.postData.empty());
    if (post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t_.postData.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, t_.postData.data());
    }

    setCallbacks(c);
    if (t_.publicHostsOnly) {
        // Every socket is checked before it connects; only the proxy the
        // user configured may be private. Through a proxy, the proxy
        // resolves names, so there the host as written is what we check.
        proxies_.clear();
        std::vector<std::string> configured;
        if (t_.proxy.AccessType == TWinHTTPAccessType::atUseProxy && !t_.proxy.ProxyServer.empty())
            configured.push_back(t_.proxy.ProxyServer + ":" + std::to_string(t_.proxy.ProxyPort));
        if (t_.proxy.AccessType == TWinHTTPAccessType::atPreconfig)
            for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                if (const char *value = std::getenv(name); value && *value)
                    configured.emplace_back(value);
        for (const std::string &proxy : configured)
            for (const ProxyEndpoint &e : proxyEndpoints(proxy))
                proxies_.push_back(e);
        // A SOCKS proxy that leaves name lookups to us would take us past
        // the socket check: let it look names up itself, as an HTTP proxy
        // does. (The environment's no_proxy still applies.)
        std::string chosen;
        if (t_.proxy.AccessType == TWinHTTPAccessType::atUseProxy && !t_.proxy.ProxyServer.empty()) {
            chosen = t_.proxy.ProxyServer + ":" + std::to_string(t_.proxy.ProxyPort);
        } else if (t_.proxy.AccessType == TWinHTTPAccessType::atPreconfig) {
            // The variable libcurl takes for this scheme.
            const std::vector<const char *> names =
                parts_.scheme == "https" ? std::vector<const char *>{"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}
                                         : std::vector<const char *>{"http_proxy", "all_proxy", "ALL_PROXY"};
            for (const char *name : names)
                if (const char *value = std::getenv(name); value && *value) {
                    chosen = value;
                    break;
                }
        }
        if (!chosen.empty() && proxyResolvingNames(chosen) != chosen)
            curl_easy_setopt(c, CURLOPT_PROXY, proxyResolvingNames(chosen).c_str());
    }
    return true;
}

bool HttpWorker::buildHeaders()
{
    curl_slist *list = nullptr;
    auto add = [&](const std::string &line) {
        curl_slist *next = curl_slist_append(list, line.c_str());
        if (!next)
            return false;
        list = next;
        return true;
    };
    bool ok = true;
    for (const std::string &line : t_.addHeaders) {
        const std::string text = trim(line);
        if (text.empty())
            continue;
        // A line that is not "Name: value", or that would smuggle in a line
        // of its own, is refused rather than sent.
        const auto colon = text.find(':');
        if (colon == std::string::npos || colon == 0 || hasLineBreak(text)) {
            ok = false;
            break;
        }
        ok = ok && add(text);
    }
    std::uint64_t start = (t_.resumeOffset || t_.endOffset) ? t_.resumeOffset : t_.range.StartRange;
    std::uint64_t end = (t_.resumeOffset || t_.endOffset) ? t_.endOffset : t_.range.EndRange;
    if (probe_)
        start = end = 0; // the whole length is asked for
    if (ok && (start != 0 || end != 0 || probe_)) {
        std::string range = "RANGE: bytes=" + std::to_string(start) + "-";
        if (end != 0)
            range += std::to_string(end);
        ok = add(range);
    }
    if (ok && !t_.acceptTypes.empty())
        ok = !hasLineBreak(t_.acceptTypes) && add("Accept: " + t_.acceptTypes);
    if (ok && t_.cacheOptions.count(TCacheOption::coPragmaNoCache))
        ok = add("Pragma: no-cache");
    const bool post = t_.requestMethod == TWinHTTPRequestMethod::rmPOST ||
                      (t_.requestMethod == TWinHTTPRequestMethod::rmAutoDetect && !t_.postData.empty());
    if (ok && post)
        ok = add("Content-Type: application/x-www-form-urlencoded") && add("Expect:");
    headers_.reset(list);
    return ok;
}

} // namespace quillor

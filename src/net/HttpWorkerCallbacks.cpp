// SPDX-License-Identifier: GPL-3.0-or-later
// The C callbacks libcurl calls, and their registration. They run inside
// libcurl: an exception of a handler is kept and the pass stopped
// (Halt::HandlerThrew), never thrown through C code.

#include "HttpWorker.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

namespace quillor {

void HttpWorker::setCallbacks(CURL *c)
{
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HttpWorker::headerCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &HttpWorker::writeCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &HttpWorker::xferCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    if (t_.wantsStatus) {
        curl_easy_setopt(c, CURLOPT_RESOLVER_START_FUNCTION, &HttpWorker::resolverStartCallback);
        curl_easy_setopt(c, CURLOPT_RESOLVER_START_DATA, this);
    }
    // Always ours, so that every socket is opened close-on-exec: a kept
    // connection outlives its transfer, and no program we start may
    // inherit it.
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &HttpWorker::openSocketCallback);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &HttpWorker::prereqCallback);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, this);
}

std::size_t HttpWorker::headerCallback(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *w = static_cast<HttpWorker *>(self);
    try {
        return w->onHeaderLine(data, size * count) ? size * count : 0;
    } catch (...) {
        w->callbackError_ = std::current_exception();
        w->halt_ = Halt::HandlerThrew;
        return 0;
    }
}

std::size_t HttpWorker::writeCallback(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *w = static_cast<HttpWorker *>(self);
    try {
        if (!w->headerPhaseDone_) {
            // A body without a header block of its own (HTTP/0.9): refuse.
            w->halt_ = Halt::HandlerThrew;
            w->callbackError_ = std::make_exception_ptr(std::runtime_error("answer without headers"));
            return 0;
        }
        return w->deliver(data, size * count) ? size * count : 0;
    } catch (...) {
        w->callbackError_ = std::current_exception();
        w->halt_ = Halt::HandlerThrew;
        return 0;
    }
}

int HttpWorker::xferCallback(void *self, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *w = static_cast<HttpWorker *>(self);
    return w->onProgressTick(dlnow, ulnow, ultotal) ? 0 : 1;
}

int HttpWorker::resolverStartCallback(void *, void *, void *self)
{
    auto *w = static_cast<HttpWorker *>(self);
    try {
        w->status(kStatusResolvingName);
        return 0;
    } catch (...) {
        w->callbackError_ = std::current_exception();
        w->halt_ = Halt::HandlerThrew;
        return 1;
    }
}

curl_socket_t HttpWorker::openSocketCallback(void *self, curlsocktype, struct curl_sockaddr *address)
{
    auto *w = static_cast<HttpWorker *>(self);
    if (w->t_.publicHostsOnly && !isProxyEndpoint(w->proxies_, &address->addr)) {
        const HostKind kind = classifyAddress(&address->addr);
        if (kind != HostKind::Public) {
            // libcurl goes on with the host's other addresses, if any.
            w->socketRefusal_ = "refused address " + addressText(&address->addr) + " (" + hostKindText(kind) + ")";
            return CURL_SOCKET_BAD;
        }
    }
    try {
        w->status(kStatusNameResolved);
        w->status(kStatusConnectingToServer);
    } catch (...) {
        w->callbackError_ = std::current_exception();
        w->halt_ = Halt::HandlerThrew;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

bool HttpWorker::mayUseConnection(const char *ip, int port)
{
    // Runs for every request, on a new connection or a kept one: a kept
    // connection never met the socket check of this transfer (it may have
    // been opened by one that allowed local hosts), so its peer is checked
    // here again.
    sockaddr_storage storage{};
    auto *address = reinterpret_cast<sockaddr *>(&storage);
    const auto hostPort = htons(static_cast<std::uint16_t>(port));
    auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
    if (ip && ::inet_pton(AF_INET, ip, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = hostPort;
    } else if (ip && ::inet_pton(AF_INET6, ip, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = hostPort;
    } else {
        refuse(ip ? ip : "", HostKind::Unspecified);
        return false;
    }
    if (isProxyEndpoint(proxies_, address))
        return true;
    const HostKind kind = classifyAddress(address);
    if (kind == HostKind::Public)
        return true;
    refuse(addressText(address), kind);
    return false;
}

int HttpWorker::prereqCallback(void *self, char *primaryIp, char *, int primaryPort, int)
{
    auto *w = static_cast<HttpWorker *>(self);
    w->lastActivity_ = Clock::now();
    if (w->t_.publicHostsOnly && !w->mayUseConnection(primaryIp, primaryPort))
        return CURL_PREREQFUNC_ABORT;
    try {
        w->status(kStatusConnected);
        w->status(kStatusSendingRequest);
        return CURL_PREREQFUNC_OK;
    } catch (...) {
        w->callbackError_ = std::current_exception();
        w->halt_ = Halt::HandlerThrew;
        return CURL_PREREQFUNC_ABORT;
    }
}

} // namespace quillor

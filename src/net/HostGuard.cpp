// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostGuard.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quillor {

namespace {

HostKind classifyV4(std::uint32_t a) // host order
{
    // a is in host order, so the top byte is the first octet of the dotted form.
    const unsigned first = a >> 24, second = (a >> 16) & 0xff;
    if (first == 0)
        return HostKind::Unspecified; // 0.0.0.0/8 reaches this machine
    if (first == 127)
        return HostKind::Loopback;
    // The mask keeps 172.16 to 172.31: 172.31 gives 31 & 0xf0 = 16, while 172.32 gives 32 and is
    // Public.
    if (first == 10 || (first == 172 && (second & 0xf0) == 16) || (first == 192 && second == 168))
        return HostKind::Private;
    if (first == 169 && second == 254)
        return HostKind::LinkLocal;
    // Anything not matched, multicast and broadcast included, counts as Public.
    return HostKind::Public;
}

std::uint32_t v4At(const unsigned char *bytes)
{
    // Reads four bytes in network order as a host-order value for classifyV4.
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

HostKind classifyV6(const unsigned char *b)
{
    static const unsigned char zero[16] = {};
    if (std::memcmp(b, zero, 16) == 0)
        return HostKind::Unspecified;
    // Only ::1 is loopback here; the all-zero address was caught just above, so the
    // IPv4-compatible test below never sees either.
    if (std::memcmp(b, zero, 15) == 0 && b[15] == 1)
        return HostKind::Loopback;
    // ::ffff:a.b.c.d and the NAT64 prefix 64:ff9b::/96 carry an IPv4 address.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    static const unsigned char nat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(b, mapped, 12) == 0 || std::memcmp(b, nat64, 12) == 0)
        return classifyV4(v4At(b + 12));
    // The deprecated IPv4-compatible form ::a.b.c.d.
    if (std::memcmp(b, zero, 12) == 0)
        return classifyV4(v4At(b + 12));
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80)
        return HostKind::LinkLocal; // fe80::/10
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0)
        return HostKind::Private; // fec0::/10, the old site-local range
    // Masking the low bit of the first byte covers both 0xfc and 0xfd.
    if ((b[0] & 0xfe) == 0xfc)
        return HostKind::Private; // fc00::/7, unique local
    return HostKind::Public;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

const char *hostKindText(HostKind kind)
{
    // Public and any value outside the enum fall through to "public".
    switch (kind) {
    case HostKind::Loopback: return "loopback";
    case HostKind::Private: return "private";
    case HostKind::LinkLocal: return "link-local";
    case HostKind::Unspecified: return "unspecified";
    case HostKind::Public: break;
    }
    return "public";
}

HostKind classifyAddress(const sockaddr *address)
{
    // A null address or a family other than IPv4 and IPv6 counts as Public.
    if (!address)
        return HostKind::Public;
    if (address->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(address);
        return classifyV4(ntohl(in->sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        return classifyV6(in6->sin6_addr.s6_addr);
    }
    return HostKind::Public;
}

HostKind classifyHostLiteral(const std::string &hostIn)
{
    std::string host = lower(hostIn);
    // Brackets of a URL-style IPv6 host go first, so "[::1]" reads as ::1.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    while (!host.empty() && host.back() == '.')
        host.pop_back(); // "localhost." is localhost
    // localhost and any name under it, such as "a.localhost", are Loopback without a lookup;
    // ".localhost" alone is too short to match.
    if (host == "localhost" ||
        (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0))
        return HostKind::Loopback;
    // The zone suffix is cut only for the IPv6 parse: "fe80::1%eth0" parses as fe80::1 and is
    // LinkLocal.
    const std::string bare = host.substr(0, host.find('%')); // zone of a link-local address
    in6_addr v6{};
    if (::inet_pton(AF_INET6, bare.c_str(), &v6) == 1)
        return classifyV6(v6.s6_addr);
    // inet_aton takes every form the resolver takes for a numeric host:
    // "127.1", "2130706433", "0x7f.0.0.1", "0177.0.0.1".
    in_addr v4{};
    // The character filter keeps ordinary names such as "example.com" away from inet_aton; they,
    // and anything that needs a lookup, come out Public.
    if (host.find_first_not_of("0123456789abcdefx.") == std::string::npos && ::inet_aton(host.c_str(), &v4) == 1)
        return classifyV4(ntohl(v4.s_addr));
    return HostKind::Public;
}

std::string addressText(const sockaddr *address)
{
    // Zeroed so that a null address or another family gives an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (address && address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text);
    else if (address && address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, text, sizeof text);
    return text;
}

std::vector<ProxyEndpoint> proxyEndpoints(const std::string &proxyIn)
{
    std::string proxy = proxyIn;
    // With no port in the text, 1080 is used, or 443 when the scheme is https.
    unsigned short port = 1080;
    const auto scheme = proxy.find("://");
    if (scheme != std::string::npos) {
        if (lower(proxy.substr(0, scheme)) == "https")
            port = 443;
        proxy = proxy.substr(scheme + 3);
    }
    // The path and then any user info are cut off; rfind takes the last '@', so an '@' inside a
    // password stays out of the host.
    proxy = proxy.substr(0, proxy.find('/'));
    const auto at = proxy.rfind('@');
    if (at != std::string::npos)
        proxy = proxy.substr(at + 1);
    std::string host = proxy;
    std::string portText;
    // A bracketed IPv6 host may be followed by :port; an unclosed bracket gives no endpoints.
    if (!proxy.empty() && proxy.front() == '[') {
        const auto close = proxy.find(']');
        if (close == std::string::npos)
            return {};
        host = proxy.substr(1, close - 1);
        if (close + 1 < proxy.size() && proxy[close + 1] == ':')
            portText = proxy.substr(close + 2);
    } else if (const auto colon = proxy.rfind(':'); colon != std::string::npos) {
        host = proxy.substr(0, colon);
        portText = proxy.substr(colon + 1);
    }
    if (!portText.empty()) {
        // More than five characters or any non-digit in the port makes the result empty.
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return {};
        port = static_cast<unsigned short>(std::stoi(portText));
    }
    if (host.empty())
        return {};

    std::vector<ProxyEndpoint> endpoints;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // A failed lookup gives an empty list; otherwise each IPv4 and IPv6 result becomes an endpoint
    // with the same port, and other families are skipped.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return {};
    for (addrinfo *a = found; a; a = a->ai_next) {
        ProxyEndpoint e;
        e.family = a->ai_family;
        e.port = port;
        if (a->ai_family == AF_INET)
            std::memcpy(e.address, &reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr, 4);
        else if (a->ai_family == AF_INET6)
            std::memcpy(e.address, &reinterpret_cast<sockaddr_in6 *>(a->ai_addr)->sin6_addr, 16);
        else
            continue;
        endpoints.push_back(e);
    }
    ::freeaddrinfo(found);
    return endpoints;
}

bool isProxyEndpoint(const std::vector<ProxyEndpoint> &proxies, const sockaddr *address)
{
    if (!address)
        return false;
    for (const ProxyEndpoint &e : proxies) {
        // A match needs the same family, the same port, compared in host order, and the same
        // address bytes.
        if (e.family != address->sa_family)
            continue;
        if (address->sa_family == AF_INET) {
            const auto *in = reinterpret_cast<const sockaddr_in *>(address);
            if (ntohs(in->sin_port) == e.port && std::memcmp(&in->sin_addr, e.address, 4) == 0)
                return true;
        } else if (address->sa_family == AF_INET6) {
            const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
            if (ntohs(in6->sin6_port) == e.port && std::memcmp(&in6->sin6_addr, e.address, 16) == 0)
                return true;
        }
    }
    return false;
}

std::string proxyResolvingNames(const std::string &proxy)
{
    // Without "://" the whole string is taken as the scheme; case is ignored.
    const std::string scheme = lower(proxy.substr(0, proxy.find("://")));
    if (scheme == "socks5")
        return "socks5h" + proxy.substr(6);
    if (scheme == "socks4")
        return "socks4a" + proxy.substr(6);
    return proxy;
}

} // namespace quillor

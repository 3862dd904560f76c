// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which hosts a transfer that must stay on the public internet may reach.
// A document fetched from the internet must not be able to make us read
// from the user's own machine or network, so loopback, link-local,
// private-range and unspecified addresses are refused, as literals in an
// address and as the addresses a name resolves to.
#ifndef QUILLOR_INSIDE_NET
#error "This header is net's own; other libraries include its public headers."
#endif

#include <string>
#include <vector>

struct sockaddr;

namespace quillor {

enum class HostKind { Public, Loopback, Private, LinkLocal, Unspecified };

// "loopback", "private", "link-local", "unspecified" ("public" for Public).
const char *hostKindText(HostKind kind);

// The kind of a socket address (IPv4, or IPv6 including IPv4-mapped and
// NAT64 forms). Other families count as Public.
HostKind classifyAddress(const sockaddr *address);

// The kind of the host part of an address as it is written: IP literals in
// every form the resolver accepts ("127.1", "0x7f000001", "[::1]",
// "[fe80::1%eth0]") and the names "localhost" and "*.localhost". Any other
// name is Public here: only its resolved addresses can tell.
HostKind classifyHostLiteral(const std::string &host);

// Numeric text of a socket address, "" for other families.
std::string addressText(const sockaddr *address);

// Where a configured proxy listens: the addresses a transfer may connect to
// although they are private (the user chose the proxy).
struct ProxyEndpoint {
    int family = 0;
    unsigned char address[16] = {};
    unsigned short port = 0; // host order
};

// The endpoints of a proxy written as "[scheme://][user[:pass]@]host[:port][/]";
// the port defaults to libcurl's 1080 (443 for https://). Names are resolved.
std::vector<ProxyEndpoint> proxyEndpoints(const std::string &proxy);

bool isProxyEndpoint(const std::vector<ProxyEndpoint> &proxies, const sockaddr *address);

// The same proxy, made to resolve host names itself: "socks5://" becomes
// "socks5h://" and "socks4://" "socks4a://". With the plain forms libcurl
// resolves the name here and hands the proxy an address that our socket
// check never sees. Other proxies are returned unchanged.
std::string proxyResolvingNames(const std::string &proxy);

} // namespace quillor

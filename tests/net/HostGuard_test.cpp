// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostGuard.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace quillor;

TEST(HostGuard, HostsAsWrittenAreClassifiedInEveryNumericForm)
{
    const struct {
        const char *host;
        HostKind kind;
    } cases[] = {
        {"127.0.0.1", HostKind::Loopback},
        {"127.1", HostKind::Loopback},             // short form the resolver accepts
        {"2130706433", HostKind::Loopback},        // one decimal number
        {"0x7f000001", HostKind::Loopback},        // hexadecimal
        {"0177.0.0.1", HostKind::Loopback},        // octal
        {"localhost", HostKind::Loopback},
        {"LocalHost.", HostKind::Loopback},
        {"media.localhost", HostKind::Loopback},
        {"[::1]", HostKind::Loopback},
        {"::ffff:127.0.0.1", HostKind::Loopback},  // IPv4-mapped
        {"10.1.2.3", HostKind::Private},
        {"172.16.0.1", HostKind::Private},
        {"172.31.255.255", HostKind::Private},
        {"192.168.0.10", HostKind::Private},
        {"[fd00::5]", HostKind::Private},
        {"169.254.169.254", HostKind::LinkLocal},
        {"[fe80::1%eth0]", HostKind::LinkLocal},
        {"0.0.0.0", HostKind::Unspecified},
        {"0", HostKind::Unspecified},
        {"[::]", HostKind::Unspecified},
        {"172.32.0.1", HostKind::Public},
        {"8.8.8.8", HostKind::Public},
        {"[2001:db8::1]", HostKind::Public},
        {"r1.video.youtube.com", HostKind::Public}, // names: only their addresses tell
        {"localhost.example.com", HostKind::Public},
        {"deadbeef", HostKind::Public},
    };
    for (const auto &c : cases)
        EXPECT_EQ(classifyHostLiteral(c.host), c.kind) << c.host;
}

TEST(HostGuard, SocketAddressesAndTheProxyExemption)
{
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(3128);
    ::inet_pton(AF_INET, "127.0.0.1", &v4.sin_addr);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, "fe80::2", &v6.sin6_addr);
    EXPECT_EQ(classifyAddress(reinterpret_cast<sockaddr *>(&v4)), HostKind::Loopback);
    EXPECT_EQ(classifyAddress(reinterpret_cast<sockaddr *>(&v6)), HostKind::LinkLocal);
    EXPECT_EQ(addressText(reinterpret_cast<sockaddr *>(&v4)), "127.0.0.1");

    const auto proxies = proxyEndpoints("http://user:pw@127.0.0.1:3128/");
    ASSERT_EQ(proxies.size(), 1u);
    EXPECT_TRUE(isProxyEndpoint(proxies, reinterpret_cast<sockaddr *>(&v4)));
    v4.sin_port = htons(22); // the proxy's host, another port: not the proxy
    EXPECT_FALSE(isProxyEndpoint(proxies, reinterpret_cast<sockaddr *>(&v4)));
    EXPECT_EQ(proxyEndpoints("127.0.0.1").front().port, 1080);
    EXPECT_TRUE(proxyEndpoints("http://127.0.0.1:notaport").empty());
}

TEST(HostGuard, SocksProxiesAreMadeToResolveNamesThemselves)
{
    EXPECT_EQ(proxyResolvingNames("socks5://127.0.0.1:1080"), "socks5h://127.0.0.1:1080");
    EXPECT_EQ(proxyResolvingNames("SOCKS4://proxy:1080"), "socks4a://proxy:1080");
    for (const char *unchanged : {"socks5h://p:1", "socks4a://p:1", "http://p:3128", "p:3128"})
        EXPECT_EQ(proxyResolvingNames(unchanged), unchanged);
}

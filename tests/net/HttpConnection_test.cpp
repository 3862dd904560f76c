// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers of TWinHTTP: credentials, proxies, redirects, connect time-outs and certificates.
#include "HttpTestFixture.h"
#include "HttpDate.h"
#include "MainThreadPump.h"
#include "WinHTTP.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <filesystem>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillor;
using namespace quillor::test;
using namespace std::chrono_literals;

namespace {

TEST_F(HttpTest, AuthenticationThroughItsEvents)
{
    {
        SCOPED_TRACE("server asks, handler answers");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        std::string realm;
        http.OnPasswordRequest = [&](TWinHTTP &h, const std::string &r, bool &tryAgain) {
            realm = r;
            log.add("PasswordRequest");
            h.Username = "user";
            h.Password = "secret";
            tryAgain = true;
        };
        http.URL = server().url("/auth");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"PasswordRequest", "Progress", "Done"}));
        EXPECT_EQ(realm, "Quillor test");
        EXPECT_EQ(log.body, "welcome");
    }
    {
        SCOPED_TRACE("credentials in the address");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = "http://user:secret@127.0.0.1:" + std::to_string(server().port()) + "/auth";
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"Progress", "Done"}));
    }
    {
        SCOPED_TRACE("nobody answers: the 401 is the result");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url("/auth");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"Progress", "HTTPError", "AnyError"}));
        EXPECT_EQ(log.httpError, 401);
    }
    {
        SCOPED_TRACE("proxy asks, handler answers");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.Proxy.AccessType = TWinHTTPAccessType::atUseProxy;
        http.Proxy.ProxyServer = "127.0.0.1";
        http.Proxy.ProxyPort = server().port();
        http.Proxy.ProxyBypass = "";
        http.OnProxyAuthenticationRequest = [&](TWinHTTP &, std::string &user, std::string &pass, bool &tryAgain) {
            log.add("ProxyAuthenticationRequest");
            user = "proxyuser";
            pass = "proxysecret";
            tryAgain = true;
        };
        http.URL = "http://quillor.invalid/proxyauth";
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"ProxyAuthenticationRequest", "Progress", "Done"}));
        EXPECT_TRUE(json(log.body)["proxied"].toBool());
    }
}

TEST_F(HttpTest, PreconfiguredProxyComesFromTheEnvironment)
{
    const std::string proxy = "http://127.0.0.1:" + std::to_string(server().port());
    struct Case {
        const char *name;
        TWinHTTPAccessType access;
        const char *noProxy;
        bool proxied;
    } cases[] = {
        {"http_proxy is used", TWinHTTPAccessType::atPreconfig, nullptr, true},
        {"no_proxy is honoured", TWinHTTPAccessType::atPreconfig, "127.0.0.1", false},
        {"direct ignores the environment", TWinHTTPAccessType::atDirect, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("http_proxy", proxy.c_str(), 1);
        if (c.noProxy)
            ::setenv("no_proxy", c.noProxy, 1);
        else
            ::unsetenv("no_proxy");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.Proxy.AccessType = c.access;
        http.URL = server().url("/echo");
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events, (Events{"Progress", "Done"}));
        EXPECT_EQ(json(log.body)["proxied"].toBool(), c.proxied);
    }
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
}

TEST_F(HttpTest, RedirectsAndHeaderInformation)
{
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    std::string redirectedTo;
    http.OnRedirected = [&](TWinHTTP &, const std::string &to) { redirectedTo = to; };
    std::vector<int> statuses;
    http.OnStatus = [&](TWinHTTP &, int status, const std::string &text) {
        statuses.push_back(status);
        EXPECT_NE(text, "Unknown status");
    };
    struct {
        int code = 0;
        std::string raw, type, language, etag;
        std::int64_t length = 0;
        double date = 0, modified = 0, expires = 0;
    } seen;
    http.OnHeaderInfo = [&](TWinHTTP &, int code, const std::string &raw, const std::string &type,
                            const std::string &language, const std::string &, std::int64_t length,
                            const std::string &, double date, double modified, double expires,
                            const std::string &etag, bool &) {
        seen = {code, raw, type, language, etag, length, date, modified, expires};
        log.add("HeaderInfo");
    };
    http.URL = server().url("/redirect?to=/headers");
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(waitForEnd(http, log));
    EXPECT_EQ(log.events, (Events{"HeaderInfo", "Progress", "Done"}));
    EXPECT_EQ(redirectedTo, server().url("/headers"));
    EXPECT_EQ(seen.code, 200);
    EXPECT_EQ(seen.raw.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(seen.raw.substr(seen.raw.size() - 4), "\r\n\r\n");
    EXPECT_EQ(seen.type, "text/plain; charset=utf-8");
    EXPECT_EQ(seen.language, "en");
    EXPECT_EQ(seen.etag, "\"v1\"");
    EXPECT_EQ(seen.length, 2);
    EXPECT_GT(seen.date, 40000.0); // the server's clock: some day after 2009
    const double nov1994 = httpDateToLocalDateTime("Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_DOUBLE_EQ(seen.modified, nov1994);
    EXPECT_DOUBLE_EQ(seen.expires, nov1994);
    for (int s : {20, 21, 30, 40, 41, 110, 100})
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), s), statuses.end()) << s;

    // Without following, the redirect answer itself is the result.
    EventLog second;
    second.attach(http);
    http.InternetOptions.insert(TInternetOption::ioNoAutoRedirect);
    http.OnHeaderInfo = nullptr;
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(waitForEnd(http, second));
    EXPECT_EQ(second.events, (Events{"HTTPError", "AnyError"}));
    EXPECT_EQ(second.httpError, 302);
}

TEST_F(HttpTest, ConnectTimeoutEndsAConnectionThatIsNeverAccepted)
{
    // A listener whose queue is full: further connection attempts hang.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
        fillers.push_back(s);
    }

    TWinHTTP http;
    EventLog log;
    log.attach(http);
    http.URL = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    http.Timeouts.ConnectTimeout = 300;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(waitForEnd(http, log, 10s));
    EXPECT_EQ(log.events, (Events{"HostUnreachable", "AnyError"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    for (int s : fillers)
        ::close(s);
    ::close(listener);
}

// A TLS server with a self-signed certificate made for the test.
struct TlsTest : HttpTest {
    void SetUp() override
    {
        HttpTest::SetUp();
        const std::string cert = tempFile("cert.pem"), key = tempFile("key.pem");
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=quillor.test"
                                    " -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
        tls = std::make_unique<TestServer>(std::vector<std::string>{"--tls", cert, key});
    }
    void TearDown() override
    {
        tls.reset();
        HttpTest::TearDown();
    }
    std::unique_ptr<TestServer> tls;
};

TEST_F(TlsTest, CertificatesAreCheckedUnlessTheOptionsSayOtherwise)
{
    const TInternetOptions trusting{TInternetOption::ioIgnoreCertificateInvalid,
                                    TInternetOption::ioIgnoreUnknownCertificateAuthority};
    struct Case {
        const char *name;
        std::string url;
        TInternetOptions options;
        Events expected;
    } cases[] = {
        {"unknown authority refused", tls->httpsUrl("/echo"), {}, {"HostUnreachable", "AnyError"}},
        {"name check alone still refuses the chain", tls->httpsUrl("/echo"),
         {TInternetOption::ioIgnoreCertificateInvalid}, {"HostUnreachable", "AnyError"}},
        {"trusted on request", tls->httpsUrl("/echo"), trusting, {"Progress", "Done"}},
        {"redirect down to http refused", tls->httpsUrl("/redirect?to=" + server().url("/echo")), trusting,
         {"HostUnreachable", "AnyError"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = c.url;
        http.InternetOptions = c.options;
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, c.expected);
    }
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    http.URL = tls->httpsUrl("/redirect?to=" + server().url("/echo"));
    http.InternetOptions = trusting;
    http.InternetOptions.insert(TInternetOption::ioIgnoreRedirectToHTTP);
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(waitForEnd(http, log));
    EXPECT_EQ(log.events, (Events{"Progress", "Done"}));
}

} // namespace

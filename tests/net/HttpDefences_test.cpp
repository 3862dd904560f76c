// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers of TWinHTTP: limits and defences against servers and documents that misbehave.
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

TEST_F(HttpTest, FailuresSayWhy)
{
    const int deadPort = closedPort();
    struct Case {
        std::string name;
        std::string url;
        std::function<void(TWinHTTP &)> setup;
        Events expected;
        std::string reason; // LastError starts with this
    };
    const std::vector<Case> cases = {
        {"success leaves no reason", server().url("/body?size=10"), nullptr, {"Progress", "Done"}, ""},
        {"name lookup", "http://nothing.invalid/", nullptr, {"HostUnreachable", "AnyError"},
         "name lookup failed for nothing.invalid"},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(deadPort) + "/", nullptr,
         {"HostUnreachable", "AnyError"}, "cannot connect to 127.0.0.1"},
        {"status and its text", server().url("/status?code=404"), nullptr, {"Progress", "HTTPError", "AnyError"},
         "HTTP 404 Not Found"},
        {"no answer in time", server().url("/silent"), [](TWinHTTP &h) { h.Timeouts.ReceiveTimeout = 300; },
         {"HostUnreachable", "AnyError"}, "no answer within 0.3 s"},
        {"body stalls", server().url("/stall?send=1000"), [](TWinHTTP &h) { h.Timeouts.ReceiveTimeout = 300; },
         {"Progress", "ConnLost", "AnyError"}, "no data for 0.3 s"},
        {"body cut short", server().url("/drop?announce=5000&send=1000"), nullptr,
         {"Progress", "ConnLost", "AnyError"}, "connection lost after 1000 bytes"},
        {"size cap", server().url("/body?size=3000000"), [](TWinHTTP &h) { h.MemoryLimit = 1024 * 1024; },
         {"AnyError", "OutputFileError"}, "larger than the limit of 1 MB"},
        {"overall time limit", server().url("/slow?size=100000&chunk=1000&delay=50"),
         [](TWinHTTP &h) { h.TotalTimeout = 400; }, {"Progress", "ConnLost", "AnyError"}, "not done within 0.4 s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = c.url;
        if (c.setup)
            c.setup(http);
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, c.expected);
        EXPECT_EQ(http.LastError().substr(0, c.reason.size()), c.reason) << http.LastError();
        if (c.reason.empty()) {
            EXPECT_EQ(http.LastError(), "");
        }
    }
}

TEST_F(HttpTest, SpeedFloorEndsATricklingTransferWithinItsWindow)
{
    struct Case {
        const char *name;
        std::string url;
        Events expected;
    } cases[] = {
        // One byte every 100 ms against a floor of 1 KB/s over 0.6 s.
        {"trickle", server().url("/trickle?size=200&delay=100"), {"Progress", "ConnLost", "AnyError"}},
        // About 20 KB/s stays well above the floor.
        {"steady", server().url("/slow?size=30000&chunk=1000&delay=50"), {"Progress", "Done"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = c.url;
        http.MinSpeedBytesPerSecond = 1024;
        http.MinSpeedWindowMs = 600;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, c.expected);
        if (c.expected.back() == "AnyError") {
            EXPECT_EQ(http.LastError(), "too slow: less than 1 KB/s over 0.6 s");
            EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "the floor did not end the trickle";
        }
    }
}

TEST_F(HttpTest, EncodedBodiesArriveDecoded)
{
    for (const char *encoding : {"gzip", "deflate"}) {
        SCOPED_TRACE(encoding);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url(std::string("/encoded?size=50000&as=") + encoding);
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events.back(), "Done");
        EXPECT_EQ(log.body, pattern(0, 50000));
        EXPECT_EQ(log.doneFileSize, 50000);
    }
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    http.URL = server().url("/encoded?as=broken");
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(waitForEnd(http, log));
    EXPECT_EQ(log.events.back(), "AnyError");
    EXPECT_EQ(http.LastError().rfind("the body could not be decoded", 0), 0u) << http.LastError();
}

TEST_F(HttpTest, ContentLengthMustBeOneValidNumber)
{
    const struct {
        const char *query;
        bool valid;
    } cases[] = {
        {"value=99999999999999999999&send=5", false}, // beyond 64 bits
        {"value=-5&send=5", false},
        {"value=5x&send=5", false},
        {"value=5&also=6&send=5", false},               // two that differ
        {"value=5&also=5&send=5", true},
        {"value=0005&send=5", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        const std::string path = tempFile("length.bin");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url(std::string("/length?") + c.query);
        http.OutputFileName = path;
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        if (c.valid) {
            EXPECT_EQ(log.events.back(), "Done");
            EXPECT_EQ(fileContents(path), pattern(0, 5));
        } else {
            // A negative one libcurl refuses itself, before any answer counts.
            EXPECT_EQ(log.events.back(), "AnyError");
            EXPECT_EQ(log.doneCount, 0);
            EXPECT_NE(http.LastError().find("nvalid Content-Length"), std::string::npos) << http.LastError();
            EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the failed transfer left its file";
        }
    }
}

TEST_F(HttpTest, PublicHostsOnlyRefusesLocalTargets)
{
    // The test server is the proxy here: it answers absolute addresses.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(server().port());
    const std::string loopbackPort = std::to_string(server().port());
    struct Case {
        std::string name;
        std::string url;
        bool viaProxy;
        std::function<void(TWinHTTP &)> setup;
        std::string reason; // empty: fetched
    };
    const std::vector<Case> cases = {
        {"public name through the proxy", "http://video.example.com/echo", true, nullptr, ""},
        {"loopback literal through the proxy", "http://127.0.0.1:" + loopbackPort + "/echo", true, nullptr,
         "refused address 127.0.0.1 (loopback)"},
        {"IPv6 loopback", "http://[::1]/echo", true, nullptr, "refused address [::1] (loopback)"},
        {"private ten", "http://10.0.0.7/secret", true, nullptr, "refused address 10.0.0.7 (private)"},
        {"private 192.168", "http://192.168.1.1/", true, nullptr, "refused address 192.168.1.1 (private)"},
        {"link-local", "http://169.254.169.254/latest", true, nullptr,
         "refused address 169.254.169.254 (link-local)"},
        {"localhost by name", "http://localhost:" + loopbackPort + "/echo", false, nullptr,
         "refused address localhost (loopback)"},
        {"file address", "file:///etc/hostname", false, nullptr, "refused address: only http and https are allowed"},
        {"redirect to a private host", "http://video.example.com/redirect?to=http%3A%2F%2F10.1.1.1%2Fx", true,
         nullptr, "refused address 10.1.1.1 (private)"},
        {"name that resolves to loopback, no proxy", "http://video.example.com:" + loopbackPort + "/echo", false,
         [&](TWinHTTP &h) {
             h.OnBeforeSendRequest = [&](TWinHTTP &, void *handle) {
                 static curl_slist *pin = curl_slist_append(
                     nullptr, ("video.example.com:" + loopbackPort + ":127.0.0.1").c_str());
                 curl_easy_setopt(static_cast<CURL *>(handle), CURLOPT_RESOLVE, pin);
             };
         },
         "refused address 127.0.0.1 (loopback)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.viaProxy)
            ::setenv("http_proxy", proxy.c_str(), 1);
        else
            ::unsetenv("http_proxy");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = c.url;
        http.PublicHostsOnly = true;
        if (c.setup)
            c.setup(http);
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        if (c.reason.empty()) {
            EXPECT_EQ(log.events.back(), "Done");
            EXPECT_TRUE(json(log.body)["proxied"].toBool());
        } else {
            EXPECT_EQ(log.events, (Events{"HostUnreachable", "AnyError"}));
            EXPECT_EQ(http.LastError(), c.reason);
        }
    }
    ::unsetenv("http_proxy");
}

} // namespace

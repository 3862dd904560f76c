// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers of TWinHTTP: how each one ends, with which events and figures.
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

// Every ending of a transfer, each with the exact events it raises.
TEST_F(HttpTest, EveryEndingRaisesItsEventsInOrder)
{
    const int deadPort = closedPort();
    struct Case {
        std::string name;
        std::string url;
        std::function<void(TWinHTTP &)> setup;
        Events expected;
    };
    const std::vector<Case> cases = {
        {"body into memory", server().url("/body?size=20000"), nullptr, {"Progress", "Done"}},
        {"empty body", server().url("/body?size=0"), nullptr, {"Done"}},
        {"not found", server().url("/status?code=404"), nullptr, {"Progress", "HTTPError", "AnyError"}},
        {"server error", server().url("/status?code=500"), nullptr, {"Progress", "HTTPError", "AnyError"}},
        {"connection dropped early", server().url("/drop?announce=5000&send=1000"), nullptr,
         {"Progress", "ConnLost", "AnyError"}},
        {"announces more than memory holds", server().url("/drop?announce=900000000000&send=1000"), nullptr,
         {"Progress", "ConnLost", "AnyError"}},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(deadPort) + "/", nullptr,
         {"HostUnreachable", "AnyError"}},
        {"empty address", "", nullptr, {"HostUnreachable", "AnyError"}},
        {"malformed address", "http://[::1/x", nullptr, {"HostUnreachable", "AnyError"}},
        {"bad port", "http://127.0.0.1:99999/", nullptr, {"HostUnreachable", "AnyError"}},
        {"scheme other than http", "ftp://127.0.0.1/x", nullptr, {"HostUnreachable", "AnyError"}},
        {"redirect loop", server().url("/loop"), nullptr, {"HostUnreachable", "AnyError"}},
        {"no answer in time", server().url("/silent"),
         [](TWinHTTP &h) { h.Timeouts.ReceiveTimeout = 300; }, {"HostUnreachable", "AnyError"}},
        {"body stalls", server().url("/stall?send=1000"), [](TWinHTTP &h) { h.Timeouts.ReceiveTimeout = 300; },
         {"Progress", "ConnLost", "AnyError"}},
        {"header handler stops", server().url("/body?size=100"),
         [](TWinHTTP &h) {
             h.OnHeaderInfo = [](TWinHTTP &, int, const std::string &, const std::string &, const std::string &,
                                 const std::string &, std::int64_t, const std::string &, double, double, double,
                                 const std::string &, bool &go) { go = false; };
         },
         {"DoneInterrupted"}},
        {"output file cannot be opened", server().url("/body?size=100"),
         [](TWinHTTP &h) { h.OutputFileName = "/nonexistent-dir/x.bin"; }, {"AnyError", "OutputFileError"}},
        {"output file cannot be opened, no length", server().url("/body?size=100&nolength=1"),
         [](TWinHTTP &h) { h.OutputFileName = "/nonexistent-dir/x.bin"; }, {"AnyError", "OutputFileError"}},
        {"request headers refused", server().url("/echo"),
         [](TWinHTTP &h) { h.AddHeaders = {"X-Fine: 1", "no colon here"}; }, {"AnyError", "OutputFileError"}},
        {"body larger than memory may hold", server().url("/body?size=300000"),
         [](TWinHTTP &h) { h.MemoryLimit = 100000; }, {"AnyError", "OutputFileError"}},
        {"body grows past memory limit", server().url("/body?size=300000&nolength=1"),
         [](TWinHTTP &h) { h.MemoryLimit = 100000; }, {"Progress", "AnyError", "OutputFileError"}},
        {"working offline", server().url("/body?size=10"), [](TWinHTTP &h) { h.WorkOffline = true; },
         {"HostUnreachable", "AnyError"}},
        {"exception inside the transfer", server().url("/body?size=10"),
         [](TWinHTTP &h) {
             h.OnBeforeSendRequest = [](TWinHTTP &, void *) { throw std::runtime_error("broken"); };
         },
         {"AnyError"}},
        {"status handler fails inside libcurl", server().url("/body?size=10"),
         [](TWinHTTP &h) {
             h.OnStatus = [](TWinHTTP &, int, const std::string &) { throw std::runtime_error("broken"); };
         },
         {"AnyError"}},
        {"handler of OnDone fails", server().url("/body?size=10"),
         [](TWinHTTP &h) {
             h.OnDone = [](TWinHTTP &, const std::string &, std::int64_t, TStream *) {
                 throw std::runtime_error("disk full");
             };
         },
         {"Progress", "AnyError"}},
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
        EXPECT_FALSE(http.Busy());
        EXPECT_FALSE(log.readInsideDone) << "Read inside OnDone must be refused";
    }
}

TEST_F(HttpTest, BodiesArriveWholeWithTheirFigures)
{
    struct Case {
        const char *name;
        std::string path;
        std::size_t size;
        bool lengthKnown;
    } cases[] = {
        {"with Content-Length", "/body?size=300000", 300000, true},
        {"without Content-Length", "/body?size=300000&nolength=1", 300000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url(c.path);
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events, (Events{"Progress", "Done"}));
        EXPECT_EQ(log.body, pattern(0, c.size));
        EXPECT_EQ(log.doneFileSize, static_cast<std::int64_t>(c.size));
        EXPECT_EQ(http.StatusCode(), 200);
        EXPECT_EQ(http.ContentType(), "application/octet-stream");
        ASSERT_FALSE(log.progress.empty());
        const auto &last = log.progress.back();
        EXPECT_EQ(last.bytesRead, static_cast<std::int64_t>(c.size));
        for (const auto &p : log.progress) {
            if (c.lengthKnown) {
                EXPECT_EQ(p.dataSize, static_cast<std::int64_t>(c.size));
            } else {
                EXPECT_EQ(p.dataSize, 0);
                EXPECT_EQ(p.percents, 0);
                EXPECT_EQ(p.timeLeft, -p.elapsed);
            }
            // Loopback: all of it within the first second, so the rate is
            // the kilobytes read so far.
            if (p.elapsed == 0) {
                EXPECT_FLOAT_EQ(p.rate, static_cast<float>(p.bytesRead / 1024.0));
            }
        }
        if (c.lengthKnown) {
            EXPECT_EQ(last.percents, 100);
        }
    }
}

TEST_F(HttpTest, ProgressIntervalThinsEventsButReportsTheEnd)
{
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    http.URL = server().url("/slow?size=40000&chunk=1000&delay=5");
    http.ProgressInterval = 60000;
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(waitForEnd(http, log));
    ASSERT_EQ(log.events, (Events{"Progress", "Done"}));
    EXPECT_LE(log.progress.size(), 2u);
    EXPECT_EQ(log.progress.back().bytesRead, 40000);
}

} // namespace

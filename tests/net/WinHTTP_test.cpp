// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestSupport.h"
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
using Events = std::vector<std::string>;

namespace {

struct HttpTest : ::testing::Test {
    void SetUp() override
    {
        bindMainThread();
        server();
        for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
        char dir[] = "/tmp/quillor-net-XXXXXX";
        tempDir = ::mkdtemp(dir);
    }
    void TearDown() override
    {
        MainThreadQueue::instance().serveUntil([] { return TEventWinThread::liveThreads() == 0; }, 5s);
        EXPECT_EQ(TEventWinThread::liveThreads(), 0) << "a worker thread outlived its test";
        std::error_code ignored;
        std::filesystem::remove_all(tempDir, ignored);
    }

    std::string tempDir;
    std::string tempFile(const std::string &name) const { return tempDir + "/" + name; }
};

std::string fileContents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary) << data;
}

QJsonObject json(const std::string &text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

int closedPort()
{
    // A port that nobody listens on: bind, note, close.
    TestServer probe; // another server process gives us a port it then frees
    return probe.port();
}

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

TEST_F(HttpTest, RequestCarriesMethodHeadersAndReencodedQuery)
{
    struct Case {
        const char *name;
        std::function<void(TWinHTTP &)> setup;
        std::function<void(const QJsonObject &)> check;
    } cases[] = {
        {"GET with the component's headers",
         [](TWinHTTP &h) {
             h.URL = server().url("/echo?a b+c&x=%41&v=%26");
             h.Agent = "Quillor test agent";
             h.Referer = "http://referrer.example/";
             h.AcceptTypes = "*/*";
             h.AddHeaders = {"X-One: 1", "X-Two: two"};
         },
         [](const QJsonObject &o) {
             EXPECT_EQ(o["method"].toString(), "GET");
             EXPECT_EQ(o["path"].toString(), "/echo?a%20b%2Bc&x=A&v=%26");
             const QJsonObject h = o["headers"].toObject();
             EXPECT_EQ(h["user-agent"].toString(), "Quillor test agent");
             EXPECT_EQ(h["referer"].toString(), "http://referrer.example/");
             EXPECT_EQ(h["accept"].toString(), "*/*");
             EXPECT_EQ(h["x-one"].toString(), "1");
             EXPECT_EQ(h["x-two"].toString(), "two");
             EXPECT_FALSE(h.contains("range"));
         }},
        {"POST form chosen by its data",
         [](TWinHTTP &h) {
             h.URL = server().url("/echo");
             h.POSTData = "name=Quillor&n=1";
         },
         [](const QJsonObject &o) {
             EXPECT_EQ(o["method"].toString(), "POST");
             EXPECT_EQ(o["body"].toString(), "name=Quillor&n=1");
             EXPECT_EQ(o["headers"].toObject()["content-type"].toString(), "application/x-www-form-urlencoded");
         }},
        {"GET forced despite data",
         [](TWinHTTP &h) {
             h.URL = server().url("/echo");
             h.POSTData = "ignored=1";
             h.RequestMethod = TWinHTTPRequestMethod::rmGET;
         },
         [](const QJsonObject &o) { EXPECT_EQ(o["method"].toString(), "GET"); }},
        {"address without a scheme",
         [](TWinHTTP &h) { h.URL = "127.0.0.1:" + std::to_string(server().port()) + "/echo"; },
         [](const QJsonObject &o) { EXPECT_EQ(o["path"].toString(), "/echo"); }},
        {"range property",
         [](TWinHTTP &h) {
             h.URL = server().url("/echo");
             h.Range.StartRange = 10;
         },
         [](const QJsonObject &o) { EXPECT_EQ(o["headers"].toObject()["range"].toString(), "bytes=10-"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        c.setup(http);
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events, (Events{"Progress", "Done"}));
        c.check(json(log.body));
    }
}

TEST_F(HttpTest, RangesAndResume)
{
    const std::size_t size = 5000;
    const std::string url = server().url("/range?size=5000");

    {
        SCOPED_TRACE("a range into memory");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = url;
        ASSERT_TRUE(http.ReadRange(100, 199));
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events, (Events{"Progress", "Done"}));
        EXPECT_EQ(http.StatusCode(), 206);
        EXPECT_EQ(log.body, pattern(100, 200));
        EXPECT_EQ(log.doneFileSize, 200); // offset + bytes read
        EXPECT_EQ(log.progress.back().dataSize, 200);
        EXPECT_EQ(log.progress.back().percents, 100);
    }
    struct Case {
        const char *name;
        std::string held; // what the output file holds before
        std::uint64_t offset;
    } cases[] = {
        {"resume a partial file", pattern(0, 1000), 1000},
        {"resume over bytes the file already holds", pattern(0, 3000), 1000},
        {"file holds other bytes: start over", std::string(3000, 'x'), 1000},
        {"file longer than the body", pattern(0, size) + "old tail", 1000},
        {"file shorter than the offset: start over", pattern(0, 500), 1000},
        {"file already complete (416)", pattern(0, size), size},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempFile("resume.bin");
        writeFile(path, c.held);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = url;
        http.OutputFileName = path;
        ASSERT_TRUE(http.ReadRange(c.offset, 0));
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events.back(), "Done");
        EXPECT_EQ(log.doneCount, 1);
        EXPECT_EQ(fileContents(path), pattern(0, size));
        EXPECT_EQ(log.body, "") << "a file transfer hands no stream";
    }
}

TEST_F(HttpTest, OutputFileAndItsAttributes)
{
    const std::string path = tempFile("out.bin");
    {
        SCOPED_TRACE("complete file ends writable");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url("/body?size=70000");
        http.OutputFileName = path;
        http.OutputFileAttributes.Incomplete = {TWinHTTPFileAttribute::atrReadOnly};
        bool readOnlyWhileRunning = false;
        http.OnProgress = [&](TWinHTTP &, const std::string &, std::int64_t, std::int64_t, std::int32_t,
                              std::int32_t, std::uint8_t, float, TStream *) {
            struct stat st {};
            ::stat(path.c_str(), &st);
            readOnlyWhileRunning = !(st.st_mode & S_IWUSR);
        };
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        ASSERT_EQ(log.events, (Events{"Done"}));
        EXPECT_TRUE(readOnlyWhileRunning);
        struct stat st {};
        ::stat(path.c_str(), &st);
        EXPECT_TRUE(st.st_mode & S_IWUSR);
        EXPECT_EQ(fileContents(path), pattern(0, 70000));
    }
    {
        SCOPED_TRACE("an error answer leaves no file behind and keeps an existing one");
        writeFile(path, "mine");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url("/status?code=404");
        http.OutputFileName = path;
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"Progress", "HTTPError", "AnyError"}));
        EXPECT_EQ(log.httpError, 404);
        EXPECT_EQ(log.body, "status 404");
        EXPECT_EQ(fileContents(path), "mine");
    }
    {
        SCOPED_TRACE("a broken body takes back what it wrote");
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url("/drop?announce=5000&send=1000");
        http.OutputFileName = path;
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"Progress", "ConnLost", "AnyError"}));
        EXPECT_NE(::access(path.c_str(), F_OK), 0) << "a partial file was left behind";
    }
    {
        SCOPED_TRACE("a broken body of a resumed transfer keeps what arrived");
        writeFile(path, pattern(0, 500));
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url("/drop?announce=5000&send=1000"); // ignores the range: starts anew
        http.OutputFileName = path;
        ASSERT_TRUE(http.ReadRange(500, 0));
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"Progress", "ConnLost", "AnyError"}));
        EXPECT_EQ(fileContents(path), pattern(0, 1000));
    }
}

TEST_F(HttpTest, CallerStreamReceivesTheBody)
{
    TMemoryStream spool;
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    TStream *handed = nullptr;
    http.OnDone = [&](TWinHTTP &, const std::string &, std::int64_t, TStream *s) {
        handed = s;
        log.add("Done");
    };
    http.URL = server().url("/body?size=5000");
    http.OutputStream = &spool;
    ASSERT_TRUE(http.Read());
    ASSERT_TRUE(waitForEnd(http, log));
    EXPECT_EQ(handed, &spool);
    EXPECT_EQ(spool.ToString(), pattern(0, 5000));
}

TEST_F(HttpTest, AbortEndsWithOnAbortedAndNothingAfter)
{
    struct Case {
        const char *name;
        bool immediately;
        bool deleteFile;
        bool toFile;
    } cases[] = {
        {"soft, memory", false, false, false},
        {"soft, file deleted", false, true, true},
        {"soft, file kept", false, false, true},
        {"immediate, memory", true, false, false},
        {"immediate, file deleted", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempFile("abort.bin");
        ::unlink(path.c_str());
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url("/slow?size=200000&chunk=2000&delay=20");
        if (c.toFile)
            http.OutputFileName = path;
        auto progress = http.OnProgress;
        http.OnProgress = [&, progress](TWinHTTP &h, const std::string &ct, std::int64_t ds, std::int64_t br,
                                        std::int32_t el, std::int32_t left, std::uint8_t pc, float rate,
                                        TStream *s) {
            progress(h, ct, ds, br, el, left, pc, rate, s);
            if (log.progress.size() == 3)
                h.Abort(c.deleteFile, c.immediately);
        };
        ASSERT_TRUE(http.Read());
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, (Events{"Progress", "Aborted"}));
        EXPECT_EQ(log.progress.size(), 3u);
        // Nothing more arrives later either.
        MainThreadQueue::instance().serveUntil([] { return false; }, 100ms);
        EXPECT_EQ(log.events, (Events{"Progress", "Aborted"}));
        if (c.toFile) {
            EXPECT_EQ(::access(path.c_str(), F_OK) == 0, !c.deleteFile);
        }
    }
}

TEST_F(HttpTest, SoftAbortEndsAStalledTransferPromptly)
{
    for (const char *path : {"/silent", "/stall?send=100"}) {
        SCOPED_TRACE(path);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url(path);
        ASSERT_TRUE(http.Read());
        MainThreadQueue::instance().serveUntil([] { return false; }, 200ms);
        const auto start = std::chrono::steady_clock::now();
        http.Abort();
        ASSERT_TRUE(waitForEnd(http, log, 5s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
        EXPECT_EQ(log.events.back(), "Aborted");
        EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "Aborted"), 1);
    }
}

TEST_F(HttpTest, BusyRefusesReadAndIdleIgnoresAbort)
{
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    http.Abort(); // idle: nothing happens
    http.Abort(true, true);
    http.URL = server().url("/slow?size=20000&chunk=2000&delay=20");
    ASSERT_TRUE(http.Read());
    const std::string first = http.URL;
    http.URL = server().url("/body?size=1");
    EXPECT_FALSE(http.Read());
    ASSERT_TRUE(waitForEnd(http, log));
    EXPECT_EQ(log.events, (Events{"Progress", "Done"}));
    EXPECT_EQ(log.body, pattern(0, 20000));
    http.Abort();
    MainThreadQueue::instance().drain();
    EXPECT_EQ(log.events, (Events{"Progress", "Done"}));
}

TEST_F(HttpTest, ReadsAgainFromACallPostedByItsOwnEvent)
{
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    int reads = 0;
    std::vector<std::string> bodies;
    auto next = [&] {
        http.URL = server().url("/body?size=" + std::to_string(100 * (reads + 1)));
        EXPECT_TRUE(http.Read());
        ++reads;
    };
    http.OnDone = [&](TWinHTTP &h, const std::string &, std::int64_t, TStream *s) {
        bodies.push_back(readAll(s));
        EXPECT_FALSE(h.Read()); // still busy inside its own ending
        if (reads < 3)
            MainThreadQueue::instance().post(next);
    };
    http.OnAnyError = [&](TWinHTTP &) {
        bodies.push_back("error");
        if (reads < 3)
            MainThreadQueue::instance().post(next);
    };
    next();
    MainThreadQueue::instance().serveUntil([&] { return bodies.size() == 3 && !http.Busy() && !http.IsRunning(); },
                                           10s);
    ASSERT_EQ(bodies.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bodies[i], pattern(0, 100 * (i + 1)));
}

TEST_F(HttpTest, BlockingReadReturnsAfterTheEnding)
{
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    http.URL = server().url("/body?size=1000");
    EXPECT_TRUE(http.Read(true));
    EXPECT_EQ(log.events, (Events{"Progress", "Done"}));
    EXPECT_FALSE(http.Busy());

    // A wait that times out and kills the transfer raises nothing else.
    http.URL = server().url("/silent");
    http.WaitTimeout = 200;
    int timeouts = 0;
    http.OnWaitTimeoutExpired = [&](TWinHTTP &, bool &) { ++timeouts; };
    log.events.clear();
    EXPECT_FALSE(http.Read(true));
    EXPECT_EQ(timeouts, 1);
    EXPECT_FALSE(http.Busy());
    MainThreadQueue::instance().serveUntil([] { return false; }, 100ms);
    EXPECT_EQ(log.events, Events{});
}

TEST_F(HttpTest, DestroyingDuringATransferRaisesNothing)
{
    EventLog log;
    {
        TWinHTTP http;
        log.attach(http);
        http.URL = server().url("/slow?size=200000&chunk=2000&delay=20");
        ASSERT_TRUE(http.Read());
        MainThreadQueue::instance().serveUntil([&] { return !log.progress.empty(); }, 5s);
        log.events.clear();
    }
    MainThreadQueue::instance().drain();
    EXPECT_EQ(log.events, Events{});
}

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

TEST_F(HttpTest, FileAddresses)
{
    const std::string path = tempFile("local file.bin");
    writeFile(path, pattern(0, 10000));
    const std::string url = "file://" + tempDir + "/local%20file.bin";
    struct Case {
        const char *name;
        std::string url;
        std::uint64_t start, end;
        Events expected;
        std::string body;
    } cases[] = {
        {"whole file", url, 0, 0, {"Progress", "Done"}, pattern(0, 10000)},
        {"from an offset", url, 4000, 0, {"Progress", "Done"}, pattern(4000, 10000)},
        {"a range", url, 10, 19, {"Progress", "Done"}, pattern(10, 20)},
        {"missing file", "file://" + tempDir + "/none.bin", 0, 0, {"HTTPError", "AnyError"}, ""},
        {"a folder", "file://" + tempDir, 0, 0, {"HTTPError", "AnyError"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = c.url;
        ASSERT_TRUE(http.ReadRange(c.start, c.end));
        ASSERT_TRUE(waitForEnd(http, log));
        EXPECT_EQ(log.events, c.expected);
        EXPECT_EQ(log.body, c.body);
        if (c.expected.back() == "AnyError")
            EXPECT_EQ(log.httpError, 404);
        else
            EXPECT_EQ(log.progress.back().percents, 100);
    }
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

namespace {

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

namespace {

// The window's way: no serveUntil anywhere, only the Qt event loop with
// the main-thread pump installed.
TEST_F(HttpTest, EventsArriveThroughTheQtEventLoop)
{
    int argc = 1;
    char name[] = "net_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    installMainThreadPump();

    TWinHTTP http;
    EventLog log;
    log.attach(http);
    http.URL = server().url("/body?size=100000");
    ASSERT_TRUE(http.Read());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (log.ended() && !http.IsRunning())
            app.quit();
    });
    poll.start(5);
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    MainThreadQueue::instance().setWakeHook(nullptr);
    EXPECT_EQ(log.events, (Events{"Progress", "Done"}));
    EXPECT_EQ(log.body, pattern(0, 100000));
}

} // namespace

namespace {

// Limits and defences against servers and documents that misbehave.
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

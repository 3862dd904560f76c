// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers of TWinHTTP: aborts, reuse, blocking reads and the event loops that carry the events.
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

TEST_F(HttpTest, AbortEndsWithOnAbortedAndNothingAfter)
{
    // Each row picks one Abort mode and where the body goes. deleteFile only matters when toFile
    // is set, and immediately is passed as Abort's second argument.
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
        // The file is removed first so that the existence check at the end reflects only this
        // row's transfer, not a file left by an earlier row.
        const std::string path = tempFile("abort.bin");
        ::unlink(path.c_str());
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        // A slow, chunked body, so that the abort on the third progress report lands while the
        // transfer is still running.
        http.URL = server().url("/slow?size=200000&chunk=2000&delay=20");
        if (c.toFile)
            http.OutputFileName = path;
        // The EventLog handler is kept and called first, so progress and events are still recorded
        // by the log.
        auto progress = http.OnProgress;
        http.OnProgress = [&, progress](TWinHTTP &h, const std::string &ct, std::int64_t ds, std::int64_t br,
                                        std::int32_t el, std::int32_t left, std::uint8_t pc, float rate,
                                        TStream *s) {
            progress(h, ct, ds, br, el, left, pc, rate, s);
            // log.progress keeps every report, while log.events merges consecutive Progress
            // entries into one. That is why three reports still show as a single "Progress" below.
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
            // The file must exist exactly when the row kept it.
            EXPECT_EQ(::access(path.c_str(), F_OK) == 0, !c.deleteFile);
        }
    }
}

TEST_F(HttpTest, SoftAbortEndsAStalledTransferPromptly)
{
    // One path sends nothing and the other sends a little and then stops, so the transfer is
    // waiting on the network when Abort comes.
    for (const char *path : {"/silent", "/stall?send=100"}) {
        SCOPED_TRACE(path);
        TWinHTTP http;
        EventLog log;
        log.attach(http);
        http.URL = server().url(path);
        ASSERT_TRUE(http.Read());
        // Serving for 200 ms lets the transfer start and block before it is aborted.
        MainThreadQueue::instance().serveUntil([] { return false; }, 200ms);
        const auto start = std::chrono::steady_clock::now();
        http.Abort();
        ASSERT_TRUE(waitForEnd(http, log, 5s));
        // The ending must come well under the 5 s allowed to waitForEnd, so Abort must not wait
        // for the stalled read to finish.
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
    // Abort on an idle component, in both modes, raises no event; otherwise the event checks below
    // would see an extra entry.
    http.Abort(); // idle: nothing happens
    http.Abort(true, true);
    http.URL = server().url("/slow?size=20000&chunk=2000&delay=20");
    ASSERT_TRUE(http.Read());
    const std::string first = http.URL;
    http.URL = server().url("/body?size=1");
    // Read refuses while the first transfer runs. The URL change does not reach the running
    // transfer: the body checked below is the first one's 20000 bytes.
    EXPECT_FALSE(http.Read());
    ASSERT_TRUE(waitForEnd(http, log));
    EXPECT_EQ(log.events, (Events{"Progress", "Done"}));
    EXPECT_EQ(log.body, pattern(0, 20000));
    // Abort after the ending does nothing either; drain runs anything it might have posted before
    // the log is checked.
    http.Abort();
    MainThreadQueue::instance().drain();
    EXPECT_EQ(log.events, (Events{"Progress", "Done"}));
}

TEST_F(HttpTest, ReadsAgainFromACallPostedByItsOwnEvent)
{
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    // reads counts the calls of next, so the sizes run 100, 200 and 300 bytes.
    int reads = 0;
    std::vector<std::string> bodies;
    auto next = [&] {
        http.URL = server().url("/body?size=" + std::to_string(100 * (reads + 1)));
        EXPECT_TRUE(http.Read());
        ++reads;
    };
    // This replaces the log's OnDone, so bodies collects the results. A Read from inside the
    // ending is refused, so the next Read is posted to the main-thread queue and runs after the
    // ending returns.
    http.OnDone = [&](TWinHTTP &h, const std::string &, std::int64_t, TStream *s) {
        bodies.push_back(readAll(s));
        EXPECT_FALSE(h.Read()); // still busy inside its own ending
        // After the third Read, reads is 3 and nothing more is posted, so bodies stops at three
        // entries.
        if (reads < 3)
            MainThreadQueue::instance().post(next);
    };
    // An error also counts as one result, so the chain of three still ends.
    http.OnAnyError = [&](TWinHTTP &) {
        bodies.push_back("error");
        if (reads < 3)
            MainThreadQueue::instance().post(next);
    };
    next();
    // Waits, for at most 10 s, until all three results have arrived and the last transfer is fully
    // idle.
    MainThreadQueue::instance().serveUntil([&] { return bodies.size() == 3 && !http.Busy() && !http.IsRunning(); },
                                           10s);
    ASSERT_EQ(bodies.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bodies[i], pattern(0, 100 * (i + 1)));
}

TEST_F(HttpTest, KeptConnectionServesTheNextReadButNeverPastItsRules)
{
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    // Kept so that progress is still logged; the wrapper only adds the optional Abort.
    const auto progress = http.OnProgress;
    bool abortOnProgress = false;
    http.OnProgress = [&](TWinHTTP &h, const std::string &ct, std::int64_t ds, std::int64_t br, std::int32_t el,
                          std::int32_t left, std::uint8_t pc, float rate, TStream *s) {
        progress(h, ct, ds, br, el, left, pc, rate, s);
        if (abortOnProgress)
            h.Abort();
    };
    // The last event of one Read, and the echo's figures when it has one.
    auto fetch = [&](const std::string &url) {
        // Clearing the log makes each fetch report only its own events and body.
        log.events.clear();
        log.body.clear();
        http.URL = url;
        EXPECT_TRUE(http.Read());
        EXPECT_TRUE(waitForEnd(http, log));
        return log.events.empty() ? std::string() : log.events.back();
    };
    // The echo's peer figure; the test treats equal values as the same kept connection.
    auto peer = [&] { return json(log.body)["peer"].toInt(); };

    ASSERT_EQ(fetch(server().url("/echo")), "Done");
    const int first = peer();
    ASSERT_EQ(fetch(server().url("/echo")), "Done");
    EXPECT_EQ(peer(), first) << "the second Read opened a connection of its own";

    // The kept handle forgets the cookies of the Read before.
    ASSERT_EQ(fetch(server().url("/cookie")), "Done");
    ASSERT_EQ(fetch(server().url("/echo")), "Done");
    // The Read to /cookie runs first, so a cookie would show up here if the handle had kept one.
    EXPECT_FALSE(json(log.body)["headers"].toObject().contains("cookie"));

    // A connection cut off in the middle of an answer is not used again:
    // the next answer is whole and its own.
    abortOnProgress = true;
    // Aborting on the first progress report cuts the stalled answer in the middle.
    EXPECT_EQ(fetch(server().url("/stall?send=1000")), "Aborted");
    abortOnProgress = false;
    ASSERT_EQ(fetch(server().url("/echo")), "Done");
    EXPECT_EQ(json(log.body)["path"].toString(), "/echo");
    // A different peer shows that a new connection was opened after the abort.
    EXPECT_NE(peer(), first);

    // A connection a Read without the address rule opened to a name that
    // led to loopback is refused to a Read with the rule, although no new
    // socket is opened for it.
    const std::string port = std::to_string(server().port());
    // A name that resolves only through the pin below.
    const std::string named = "http://video.example.com:" + port + "/echo";
    // CURLOPT_RESOLVE entries take the form host:port:address. The list must stay alive while
    // transfers use it, so it is freed only at the end.
    curl_slist *pin = curl_slist_append(nullptr, ("video.example.com:" + port + ":127.0.0.1").c_str());
    // The handle argument is cast to a curl easy handle, so the pin applies to this Read's
    // request.
    http.OnBeforeSendRequest = [&](TWinHTTP &, void *handle) {
        curl_easy_setopt(static_cast<CURL *>(handle), CURLOPT_RESOLVE, pin);
    };
    // Without PublicHostsOnly, the pinned loopback address is accepted and the connection is kept.
    EXPECT_EQ(fetch(named), "Done");
    http.OnBeforeSendRequest = nullptr;
    http.PublicHostsOnly = true;
    // The refusal raises HostUnreachable and then AnyError, and LastError names the address and
    // its kind.
    EXPECT_EQ(fetch(named), "AnyError");
    EXPECT_EQ(log.events, (Events{"HostUnreachable", "AnyError"}));
    EXPECT_EQ(http.LastError(), "refused address 127.0.0.1 (loopback)");
    curl_slist_free_all(pin);
}

TEST_F(HttpTest, BlockingReadReturnsAfterTheEnding)
{
    TWinHTTP http;
    EventLog log;
    log.attach(http);
    http.URL = server().url("/body?size=1000");
    // Read(true) returns only after the ending, so the events are already in the log when it
    // returns.
    EXPECT_TRUE(http.Read(true));
    EXPECT_EQ(log.events, (Events{"Progress", "Done"}));
    EXPECT_FALSE(http.Busy());

    // A wait that times out and kills the transfer raises nothing else.
    http.URL = server().url("/silent");
    // WaitTimeout bounds the blocking wait; /silent never answers, so the wait expires.
    http.WaitTimeout = 200;
    int timeouts = 0;
    // The handler only counts calls and leaves its bool argument untouched.
    http.OnWaitTimeoutExpired = [&](TWinHTTP &, bool &) { ++timeouts; };
    log.events.clear();
    EXPECT_FALSE(http.Read(true));
    // The handler fires once for the expired wait.
    EXPECT_EQ(timeouts, 1);
    EXPECT_FALSE(http.Busy());
    // Serving the queue afterward would surface any event the killed transfer had posted.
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
        // Waiting for the first progress report makes sure the transfer is under way when http is
        // destroyed.
        MainThreadQueue::instance().serveUntil([&] { return !log.progress.empty(); }, 5s);
        // Cleared so that only events raised after destruction would show.
        log.events.clear();
    }
    // Anything the worker posted before it stopped runs now; log outlives http, so it would still
    // receive such an event.
    MainThreadQueue::instance().drain();
    EXPECT_EQ(log.events, Events{});
}

// The window's way: no serveUntil anywhere, only the Qt event loop with
// the main-thread pump installed.
TEST_F(HttpTest, EventsArriveThroughTheQtEventLoop)
{
    // QCoreApplication keeps references to argc and argv, so both live in this scope for as long
    // as app does.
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
    // Polls every 5 ms and quits once the transfer has ended and its worker has stopped.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (log.ended() && !http.IsRunning())
            app.quit();
    });
    poll.start(5);
    // A 10 s cap, so that a lost event fails the checks instead of hanging the test.
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    // The queue's wake hook is cleared before app goes out of scope at the end of the test.
    MainThreadQueue::instance().setWakeHook(nullptr);
    EXPECT_EQ(log.events, (Events{"Progress", "Done"}));
    EXPECT_EQ(log.body, pattern(0, 100000));
}

} // namespace

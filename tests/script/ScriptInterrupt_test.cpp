// SPDX-License-Identifier: GPL-3.0-or-later
// Scripts that do not end by themselves.
#include "ScriptHarness.h"

#include <gtest/gtest.h>

#include <QDir>

#include <chrono>
#include <thread>

using namespace quillor;
using namespace std::chrono_literals;
using quillor::test::ScriptHarness;

namespace {

// Counts the process's threads by listing /proc/self/task, which holds one directory per thread,
// so it works only on Linux.
qsizetype ThreadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

TEST(ScriptInterrupt, QueryContinueStopsAnEndlessLoop)
{
    ScriptHarness h;
    h.script.SetTimeLimit(0ms);
    int asked = 0;
    const auto caller = std::this_thread::get_id();
    // The handler runs on the thread that called Run and gets allow true; it answers yes twice and
    // no on the third query (asked becomes 3, and 3 < 3 fails), and the try/catch in the loop does
    // not keep that from ending the run.
    h.script.OnQueryContinue = [&](TCustomScript &, bool &allow) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_TRUE(allow);
        allow = ++asked < 3;
    };
    // The catch cannot swallow the stop.
    h.Run("Host.Echo('start');\nwhile (true) { try { var x = 1; } catch (e) {} }\nHost.Echo('end');");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(h.echoes, QStringList{"start"});
    EXPECT_TRUE(h.errors.empty()) << "the host asked for the stop itself";
    EXPECT_TRUE(h.events.contains("leave"));
    EXPECT_FALSE(h.script.Running());
}

TEST(ScriptInterrupt, TimeLimitStopsARunawayScriptWithAnError)
{
    const char *const scripts[] = {
        "var n = 0;\nfor (;;) { n++; }",
        "function spin() { for (;;) { try { spin2(); } catch (e) {} } }\nfunction spin2() {}\nspin();",
        // Grows memory as fast as it can as well.
        "var s = 'x';\nwhile (true) { s += s.length; }",
    };
    for (const char *text : scripts) {
        SCOPED_TRACE(text);
        ScriptHarness h;
        // Each runaway shape, a bare loop, a loop of calls inside try/catch and a loop growing a
        // string, must end long before 5s with one "Interrupted" error and the script back in
        // state 3.
        h.script.SetTimeLimit(300ms);
        const auto started = std::chrono::steady_clock::now();
        h.Run(QString::fromLatin1(text));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        ASSERT_EQ(h.errors.size(), 1u);
        EXPECT_EQ(h.errors[0].Error, "Interrupted");
        EXPECT_TRUE(h.errors[0].Description.contains("stopped"));
        EXPECT_EQ(h.events.last(), "state 3");
    }
}

TEST(ScriptInterrupt, TimeInHandlersIsNotScriptTime)
{
    ScriptHarness h;
    h.script.SetTimeLimit(200ms);
    // The handler sleeps twice the 200ms limit, yet no error follows, so only time spent in the
    // script counts against the limit.
    h.host->OnAlert = [](THostScriptlet &, const QString &) { std::this_thread::sleep_for(400ms); };
    h.Run("Host.Alert('a person reads this');\nHost.Echo('done');");
    EXPECT_TRUE(h.errors.empty()) << h.FirstErrorMessage().toStdString();
    EXPECT_EQ(h.echoes, QStringList{"done"});
}

TEST(ScriptInterrupt, RunawayRecursionIsAnError)
{
    ScriptHarness h;
    // Unbounded recursion ends as a single RangeError error.
    h.Run("function down(n) { return down(n + 1) + 1; }\ndown(0);");
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].Error, "RangeError");
}

TEST(ScriptInterrupt, NoThreadOutlivesARun)
{
    const qsizetype before = ThreadCount();
    {
        ScriptHarness h;
        h.script.SetTimeLimit(100ms);
        h.Run("Host.Echo('plain');");
        h.Run("while (true) {}");
        h.Run("syntax error here");
        h.script.SetTimeLimit(0ms);
        h.script.OnQueryContinue = [](TCustomScript &, bool &allow) { allow = false; };
        h.Run("for (;;) {}");
        // Checked while the harness still lives, so each Run, whether timed out, failed to compile
        // or stopped by the host, must leave no extra thread behind.
        EXPECT_EQ(ThreadCount(), before);
    }
    EXPECT_EQ(ThreadCount(), before);
}

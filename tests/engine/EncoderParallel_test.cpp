// SPDX-License-Identifier: GPL-3.0-or-later
// Several tasks of one run at once: how many run, which run alone, where
// their events come from, and what a stop leaves.

#include "EncoderFixture.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace quillor;
using namespace quillor::encoder_test;
using namespace std::chrono_literals;

namespace {

// What the handlers saw of the run as it went.
struct Overlap {
    std::mutex mutex;
    int mostRunning = 0;
    std::map<int, std::set<std::thread::id>> hookThreads; // by task
    std::vector<std::string> broken; // rules seen broken, for the failure message
};

} // namespace

// Four tasks two at once: never more than two run, every task's hooks run
// on one worker thread of its own (never the main thread), progress comes
// to the main thread, and the run ends after every task, each finished.
TEST_F(EncoderTest, TwoAtOnceKeepTwoRunningWithEachTaskOnItsOwnThread)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    encoder.SetProgressInterval(100);
    const fs::path clip = makeClip("par3.avi", 3, "320x240");
    for (int i = 0; i < 4; ++i) {
        TInputOptions in;
        InitInputOptions(in);
        ASSERT_EQ(encoder.AddTask(clip.string(), in), i) << encoder.LastError();
        TOutputOptions hooked = smallOutput(g_dir / ("two" + std::to_string(i) + ".avi"));
        hooked.VideoInputHook = true;
        ASSERT_TRUE(encoder.SetOutputFile(i, hooked.FileName, hooked)) << encoder.LastError();
    }
    Overlap seen;
    const auto mainThread = std::this_thread::get_id();
    encoder.OnVideoInputHook = [&](TFFEncoder *sender, THookInfo *info) {
        std::lock_guard lock(seen.mutex);
        seen.hookThreads[info->TaskIndex].insert(std::this_thread::get_id());
        seen.mostRunning = std::max(seen.mostRunning, sender->RunningCount());
    };
    encoder.StartTask(2);
    ASSERT_TRUE(events.waitForRunEnd());

    EXPECT_EQ(encoder.RunningCount(), 0);
    std::lock_guard lock(events.mutex);
    ASSERT_EQ(events.ends.size(), 5u);
    EXPECT_EQ(events.ends.back().TaskIndex, -1);
    std::set<int> ended;
    for (std::size_t i = 0; i + 1 < events.ends.size(); ++i) {
        EXPECT_TRUE(events.ends[i].Finished) << events.ends[i].ExceptionMsg;
        ended.insert(events.ends[i].TaskIndex);
    }
    EXPECT_EQ(ended, (std::set<int>{0, 1, 2, 3}));
    for (auto id : events.progressThreads)
        EXPECT_EQ(id, mainThread);
    std::lock_guard seenLock(seen.mutex);
    EXPECT_EQ(seen.mostRunning, 2);
    std::set<std::thread::id> all;
    for (const auto &[task, threads] : seen.hookThreads) {
        EXPECT_EQ(threads.size(), 1u) << "task " << task;
        EXPECT_EQ(threads.count(mainThread), 0u) << "task " << task;
        all.insert(threads.begin(), threads.end());
    }
    EXPECT_EQ(all.size(), 4u) << "a worker thread of its own for every task";
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(fs::file_size(g_dir / ("two" + std::to_string(i) + ".avi")), 0u);
    encoder.ClearTasks();
}

// Which tasks run alone: the ones marked so, and every task whose order
// matters (joining; a pass of a two-pass encoding), whatever the count.
TEST_F(EncoderTest, TasksWhoseOrderMattersRunAlone)
{
    TFFEncoder encoder;
    const fs::path clip = makeClip("a1.avi", 1);
    const int plain = addTask(encoder, clip, g_dir / "alone-plain.avi");
    const int marked = addTask(encoder, clip, g_dir / "alone-marked.avi");
    ASSERT_TRUE(encoder.SetRunAlone(marked, true));

    TInputOptions in;
    InitInputOptions(in);
    const int pass = encoder.AddTask(clip.string(), in);
    TOutputOptions firstPass = smallOutput(g_dir / "alone-pass.avi");
    firstPass.ExtOptions = "pass=1\npasslogfile=" + (g_dir / "alone-passlog").string();
    ASSERT_TRUE(encoder.SetOutputFile(pass, firstPass.FileName, firstPass)) << encoder.LastError();

    const int join = encoder.AddTask(clip.string(), in);
    ASSERT_TRUE(encoder.AddInputFile(join, clip.string(), in));
    TOutputOptions joined = smallOutput(g_dir / "alone-join.avi");
    joined.Join = true;
    ASSERT_TRUE(encoder.SetOutputFile(join, joined.FileName, joined)) << encoder.LastError();

    EXPECT_FALSE(encoder.RunsAlone(plain));
    EXPECT_TRUE(encoder.RunsAlone(marked));
    EXPECT_TRUE(encoder.RunsAlone(pass));
    EXPECT_TRUE(encoder.RunsAlone(join));
    ASSERT_TRUE(encoder.SetRunAlone(marked, false));
    EXPECT_FALSE(encoder.RunsAlone(marked));
    EXPECT_FALSE(encoder.SetRunAlone(9, true));
    EXPECT_EQ(encoder.LastError(), "List index out of bounds (9)");
    EXPECT_FALSE(encoder.RunsAlone(9));
}

// A task that runs alone waits for the earlier ones and holds the later
// ones back: the tasks still start in list order.
TEST_F(EncoderTest, TaskRunningAloneKeepsItsPlaceInTheOrder)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    const fs::path clip = makeClip("par2.avi", 2, "320x240");
    for (int i = 0; i < 4; ++i) {
        TInputOptions in;
        InitInputOptions(in);
        ASSERT_EQ(encoder.AddTask(clip.string(), in), i) << encoder.LastError();
        TOutputOptions hooked = smallOutput(g_dir / ("order" + std::to_string(i) + ".avi"));
        hooked.VideoInputHook = true;
        ASSERT_TRUE(encoder.SetOutputFile(i, hooked.FileName, hooked)) << encoder.LastError();
    }
    ASSERT_TRUE(encoder.SetRunAlone(1, true));
    // Every picture of every task passes the hook on the task's worker,
    // which sees who runs beside it.
    Overlap seen;
    encoder.OnVideoInputHook = [&](TFFEncoder *sender, THookInfo *info) {
        std::lock_guard lock(seen.mutex);
        const int running = sender->RunningCount();
        if (info->TaskIndex == 1 && (running != 1 || !sender->Task(0)->Ended()))
            seen.broken.push_back("task 1 ran beside another task");
        if (info->TaskIndex >= 2 && !sender->Task(1)->Ended())
            seen.broken.push_back("task " + std::to_string(info->TaskIndex) + " started before task 1 ended");
        seen.mostRunning = std::max(seen.mostRunning, running);
    };
    encoder.StartTask(3);
    ASSERT_TRUE(events.waitForRunEnd());

    std::lock_guard lock(seen.mutex);
    EXPECT_TRUE(seen.broken.empty()) << seen.broken.front();
    EXPECT_EQ(seen.mostRunning, 2) << "tasks 2 and 3 run together after task 1";
    std::lock_guard endsLock(events.mutex);
    for (const TTerminateInfo &end : events.ends)
        EXPECT_TRUE(end.Finished) << end.TaskIndex << ": " << end.ExceptionMsg;
    encoder.ClearTasks();
}

// Stop with two tasks running and one waiting: the two end unfinished with
// what they wrote kept (as any stopped task), the waiting one never writes;
// a count raised while the run works starts the second task at once.
TEST_F(EncoderTest, StopEndsEveryRunningTaskAndKeepsTheirPartialFiles)
{
    TFFEncoder encoder;
    Recorder events;
    events.clearOnRunEnd = true;
    events.attach(encoder);
    encoder.SetProgressInterval(100);
    const fs::path longClip = makeClip("long.avi", 30, "320x240");
    for (int i = 0; i < 3; ++i) {
        TInputOptions in;
        InitInputOptions(in);
        ASSERT_EQ(encoder.AddTask(longClip.string(), in), i) << encoder.LastError();
        TOutputOptions hooked = smallOutput(g_dir / ("stopboth" + std::to_string(i) + ".avi"));
        hooked.VideoInputHook = true;
        ASSERT_TRUE(encoder.SetOutputFile(i, hooked.FileName, hooked)) << encoder.LastError();
    }
    // However fast the machine, a task takes its time: the stop comes
    // while both still run.
    encoder.OnVideoInputHook = [](TFFEncoder *, THookInfo *) { std::this_thread::sleep_for(10ms); };
    std::set<int> reporting;
    encoder.OnProgress = [&](TFFEncoder *, TProgressInfo *info) {
        if (info->FileIndex >= 0 && info->CurrentDuration > 1000000)
            reporting.insert(info->TaskIndex);
    };
    encoder.StartTask(1);
    ASSERT_TRUE(MainThreadQueue::instance().serveUntil([&] { return reporting.count(0) > 0; }, 60s));
    EXPECT_EQ(encoder.RunningCount(), 1);
    encoder.SetTasksAtOnce(2);
    EXPECT_EQ(encoder.TasksAtOnce(), 2);
    EXPECT_EQ(encoder.RunningCount(), 2);
    ASSERT_TRUE(MainThreadQueue::instance().serveUntil([&] { return reporting.count(1) > 0; }, 60s));
    encoder.Stop(true);
    ASSERT_TRUE(events.waitForRunEnd(10s));

    std::lock_guard lock(events.mutex);
    std::map<int, TTerminateInfo> byTask;
    for (const TTerminateInfo &end : events.ends)
        byTask[end.TaskIndex] = end;
    ASSERT_EQ(byTask.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(byTask[i].Finished) << i;
        EXPECT_FALSE(byTask[i].Exception) << i << ": " << byTask[i].ExceptionMsg;
    }
    for (int i = 0; i < 2; ++i) {
        const fs::path kept = g_dir / ("stopboth" + std::to_string(i) + ".avi");
        ASSERT_TRUE(fs::exists(kept)) << kept;
        const double seconds = probeDuration(kept);
        EXPECT_GT(seconds, 0.5) << kept << " is a playable part of its input";
        EXPECT_LT(seconds, 29.0) << kept;
    }
    EXPECT_FALSE(fs::exists(g_dir / "stopboth2.avi")) << "the waiting task never started";
    EXPECT_EQ(encoder.RunningCount(), 0);
    EXPECT_FALSE(encoder.Working());
}

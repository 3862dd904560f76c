// SPDX-License-Identifier: GPL-3.0-or-later
// Stops at random moments of a run: before the first task starts, while a
// task sets up, in its loop, while it writes its trailer, between two tasks,
// from the main thread, from a task-end handler and from a progress handler.
// Every stop must return within a bound, every task must report its end
// exactly once, and the run-end report must follow. The run-end handler
// clears the tasks on the main thread, as the window does, so that a stop
// still waiting on a task meets its task being freed.

#include "FFEncode.h"
#include "MainThreadQueue.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillor;
using namespace std::chrono_literals;

namespace {

constexpr auto kStopBound = 15s;

// Ends the process with a message when a guarded call does not return in
// time: a hang must fail the suite, not hold it up.
class Watchdog {
public:
    explicit Watchdog(const char *what) : what_(what), thread_([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kStopBound + 15s, [this] { return done_; })) {
            std::fprintf(stderr, "hang: %s did not return\n", what_);
            std::fflush(stderr);
            std::_Exit(3);
        }
    }
    const char *what_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

enum class StopFrom { MainThread, TaskEndHandler, ProgressHandler };

struct Ends {
    std::mutex mutex;
    std::map<int, int> count; // task index (-1: the run) -> reports
    int finished = 0, stopped = 0;
    std::atomic<bool> runEnded{false};
};

class StopStress : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MainThreadQueue::instance().bindToCurrentThread();
        std::string error;
        ASSERT_TRUE(test::LoadEngineLibraries(&error)) << error;
    }
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("quillor-stop-stress-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        clip_ = test::MediaFixture("stress-clip.avi", "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                                                      "-f lavfi -i sine=frequency=440:duration=1 "
                                                      "-c:v mpeg4 -q:v 5 -c:a pcm_s16le -ac 1");
        ASSERT_FALSE(clip_.empty());
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // One run of three tasks, stopped once.
    void runOnce(std::mt19937 &random, int round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        TFFEncoder encoder;
        encoder.SetProgressInterval(100);
        Ends ends;
        const StopFrom from = StopFrom(random() % 3);
        const int stopAfterTask = int(random() % 2);
        const int delayMs = int(random() % 250);
        std::atomic<bool> handlerStopped{false};
        std::atomic<int64_t> handlerStopMs{-1};

        encoder.OnTerminate = [&](TFFEncoder *sender, const TTerminateInfo &info) {
            {
                std::lock_guard lock(ends.mutex);
                ++ends.count[info.TaskIndex];
                if (info.TaskIndex >= 0)
                    ++(info.Finished ? ends.finished : ends.stopped);
                EXPECT_FALSE(info.Exception) << info.ExceptionMsg;
            }
            if (info.TaskIndex < 0) {
                // As the window: the run's end is handled on the main thread,
                // which clears the tasks there.
                MainThreadQueue::instance().send([sender, &ends] {
                    sender->ClearTasks();
                    ends.runEnded = true;
                });
                return;
            }
            if (from == StopFrom::TaskEndHandler && info.TaskIndex == stopAfterTask && !handlerStopped.exchange(true)) {
                const auto t0 = std::chrono::steady_clock::now();
                sender->Stop(true);
                handlerStopMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - t0)
                                    .count();
            }
        };
        encoder.OnProgress = [&](TFFEncoder *sender, TProgressInfo *info) {
            if (from == StopFrom::ProgressHandler && info->TaskIndex == stopAfterTask &&
                !handlerStopped.exchange(true)) {
                Watchdog guard("Stop(true) from a progress handler");
                sender->Stop(true);
            }
        };

        for (int i = 0; i < 3; ++i) {
            TInputOptions in;
            InitInputOptions(in);
            const int index = encoder.AddTask(clip_, in);
            ASSERT_EQ(index, i) << encoder.LastError();
            TOutputOptions out;
            InitOutputOptions(out);
            out.VideoCodec = "mpeg4";
            out.AudioCodec = "pcm_s16le";
            const fs::path file = dir_ / ("r" + std::to_string(round) + "-" + std::to_string(i) + ".avi");
            ASSERT_TRUE(encoder.SetOutputFile(index, file.string(), out)) << encoder.LastError();
        }

        encoder.StartTask(1);
        if (from == StopFrom::MainThread) {
            if (delayMs > 0)
                MainThreadQueue::instance().serveUntil([] { return false; }, std::chrono::milliseconds(delayMs));
            Watchdog guard("Stop(true) from the main thread");
            const auto t0 = std::chrono::steady_clock::now();
            encoder.Stop(true);
            EXPECT_LT(std::chrono::steady_clock::now() - t0, kStopBound);
        }
        {
            Watchdog guard("the wait for the run's end");
            ASSERT_TRUE(MainThreadQueue::instance().serveUntil([&] { return ends.runEnded.load(); }, kStopBound))
                << "no run end; stop from " << int(from) << " after " << delayMs << " ms";
        }
        if (handlerStopMs >= 0) {
            EXPECT_LT(handlerStopMs, std::chrono::duration_cast<std::chrono::milliseconds>(kStopBound).count());
        }

        std::lock_guard lock(ends.mutex);
        for (int task : {0, 1, 2, -1})
            EXPECT_EQ(ends.count[task], 1) << "reports of task " << task << "; stop from " << int(from) << " after "
                                           << delayMs << " ms";
        EXPECT_EQ(ends.count.size(), 4u);
        EXPECT_EQ(encoder.TaskCount(), 0);
        finished_ += ends.finished;
        stopped_ += ends.stopped;
    }

    int finished_ = 0, stopped_ = 0;

    fs::path dir_;
    std::string clip_;
};

} // namespace

TEST_F(StopStress, StopsAtRandomMomentsReturnAndEveryTaskEndsOnce)
{
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // Bounded by rounds and by time, whichever ends first.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() < deadline; ++round) {
        runOnce(random, round);
        if (HasFatalFailure() || HasNonfatalFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
    }
    // The moments must be spread: some tasks ran to their end, some were
    // stopped.
    std::printf("tasks finished %d, stopped %d\n", finished_, stopped_);
    EXPECT_GT(finished_, 0);
    EXPECT_GT(stopped_, 0);
}

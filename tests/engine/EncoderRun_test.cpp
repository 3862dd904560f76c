// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder's runs: threaded and not, progress, stopping, previews and
// hooks, driven through real tasks on small clips.

#include "EncoderFixture.h"
#include "OutputReservation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace quillor;
using namespace quillor::encoder_test;
using namespace std::chrono_literals;

TEST_F(EncoderTest, UnthreadedRunEndsEveryTaskOnTheCallingThread)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    // One one-second clip serves all three tasks; only the output names differ.
    for (int i = 0; i < 3; ++i)
        addTask(encoder, makeClip("a1.avi", 1), g_dir / ("calling" + std::to_string(i) + ".avi"));
    // A count of 0 runs the tasks on this thread: the checks below read the events right after
    // StartTask returns, without serving the main-thread queue, so the whole run must be over by
    // then.
    encoder.StartTask(0);

    // The run's own end comes last, with TaskIndex -1, after one end per task in list order.
    EXPECT_EQ(events.endOrder(), (std::vector<int>{0, 1, 2, -1}));
    // The index covers the three task ends and the run end alike, so the run end must also report
    // Finished.
    for (std::size_t i = 0; i < events.ends.size(); ++i) {
        EXPECT_TRUE(events.ends[i].Finished) << i;
        EXPECT_FALSE(events.ends[i].Exception) << events.ends[i].ExceptionMsg;
        EXPECT_EQ(events.endThreads[i], std::this_thread::get_id());
    }
    for (auto id : events.progressThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(fs::file_size(g_dir / ("calling" + std::to_string(i) + ".avi")), 0u);
}

TEST_F(EncoderTest, ThreadedRunReportsInTaskOrderOffTheMainThread)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    for (int i = 0; i < 3; ++i)
        addTask(encoder, makeClip("a1.avi", 1), g_dir / ("threaded" + std::to_string(i) + ".avi"));
    // With a count of 1, StartTask returns while the run still works; waitForRunEnd serves the
    // main-thread queue until the event with TaskIndex -1 has been recorded.
    encoder.StartTask(1);
    ASSERT_TRUE(events.waitForRunEnd());

    EXPECT_EQ(events.endOrder(), (std::vector<int>{0, 1, 2, -1}));
    for (std::size_t i = 0; i < events.ends.size(); ++i) {
        EXPECT_TRUE(events.ends[i].Finished) << i;
        // End events come from the worker that ran the task, not the test's thread, unlike the
        // progress reports checked below.
        EXPECT_NE(events.endThreads[i], std::this_thread::get_id());
    }
    // Progress is carried to the main thread.
    ASSERT_FALSE(events.progress.empty());
    for (auto id : events.progressThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
    // Tasks are cleared only after the run end; during a run ClearTasks throws TFFEncoderBusy, as
    // the stop test shows.
    encoder.ClearTasks();
}

TEST_F(EncoderTest, ProgressReportsCarryTheTaskFigures)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    // An interval longer than the run: only the final report comes.
    encoder.SetProgressInterval(600000);
    const fs::path clip = makeClip("a2.avi", 2);
    addTask(encoder, clip, g_dir / "figures.avi");
    TInputOptions in;
    InitInputOptions(in);
    ASSERT_EQ(encoder.AddTask(clip.string(), in), 1);
    TOutputOptions audioOnly = smallOutput(g_dir / "figures.wav");
    audioOnly.DisableVideo = true;
    ASSERT_TRUE(encoder.SetOutputFile(1, (g_dir / "figures.wav").string(), audioOnly)) << encoder.LastError();
    encoder.StartTask(0);

    // One report per task, each the final one, since the interval never elapses.
    ASSERT_EQ(events.progress.size(), 2u);
    const TProgressInfo &video = events.progress[0];
    EXPECT_EQ(video.TaskIndex, 0);
    // FileIndex -1 marks a task's final report; reports made while encoding carry a file index of
    // 0 or more, which the stop tests use to tell that a task is running.
    EXPECT_EQ(video.FileIndex, -1);
    // The clip lasts 2 s, so 2,000,000 µs within a tenth of a second.
    EXPECT_NEAR(video.TotalDuration, 2000000, 100000);
    EXPECT_NEAR(double(video.CurrentDuration), double(video.TotalDuration), 150000.0);
    // 2 s at the clip's 25 pictures a second gives 50 pictures.
    EXPECT_NEAR(video.FrameNumber, 50, 2);
    EXPECT_GE(video.FPS, 0);
    EXPECT_GT(video.Quality, 0.0f);
    EXPECT_GT(video.CurrentSize, 0);
    // The size at the final report cannot exceed what the finished file holds.
    EXPECT_LE(video.CurrentSize, int64_t(fs::file_size(g_dir / "figures.avi")));
    // Bit rate in kbit/s from size and time: 250,000 bytes over 2,000,000 µs give 250,000 × 8 / 2
    // / 1000 = 1000.
    EXPECT_NEAR(video.BitRate, video.CurrentSize * 8.0 / (video.CurrentDuration / 1e6) / 1000.0, 1.0);

    const TProgressInfo &audio = events.progress[1];
    EXPECT_EQ(audio.TaskIndex, 1);
    // A sound-only task reports -1 for the picture figures it has none of.
    EXPECT_EQ(audio.FrameNumber, -1);
    EXPECT_EQ(audio.FPS, -1);
    EXPECT_EQ(audio.Quality, -1.0f);
    EXPECT_GT(audio.CurrentSize, 0);
}

TEST_F(EncoderTest, StopDuringTheSecondOfThreeTasks)
{
    TFFEncoder encoder;
    Recorder events;
    // The recorder clears the tasks from inside the run-end handler, so TaskCount is 0 at the end
    // of the test.
    events.clearOnRunEnd = true;
    events.attach(encoder);
    encoder.SetProgressInterval(100);
    addTask(encoder, makeClip("a1.avi", 1), g_dir / "stop0.avi");
    // The 30 s clip keeps the second task busy long enough to be stopped mid-way.
    addTask(encoder, makeClip("long.avi", 30, "320x240"), g_dir / "stop1.avi");
    addTask(encoder, makeClip("a1.avi", 1), g_dir / "stop2.avi");

    bool secondRunning = false;
    encoder.OnProgress = [&](TFFEncoder *, TProgressInfo *info) {
        // Only reports made while encoding carry a file index of 0 or more; with one task at a
        // time, such a report from task 1 means task 0 has already ended.
        if (info->TaskIndex == 1 && info->FileIndex >= 0)
            secondRunning = true;
    };
    encoder.StartTask(1);
    // Progress reaches the handler only while the main-thread queue is served.
    ASSERT_TRUE(MainThreadQueue::instance().serveUntil([&] { return secondRunning; }, 60s));
    EXPECT_THROW(encoder.ClearTasks(), TFFEncoderBusy);
    encoder.Stop(true);
    ASSERT_TRUE(events.waitForRunEnd(10s));

    // Every task still gets an end event, the never-started third one included.
    EXPECT_EQ(events.endOrder(), (std::vector<int>{0, 1, 2, -1}));
    std::lock_guard lock(events.mutex);
    EXPECT_TRUE(events.ends[0].Finished);
    EXPECT_FALSE(events.ends[1].Finished);
    EXPECT_FALSE(events.ends[2].Finished);
    // The run's own end reports Finished even though the run was stopped.
    EXPECT_TRUE(events.ends[3].Finished);
    for (const auto &e : events.ends)
        EXPECT_FALSE(e.Exception) << e.TaskIndex << ": " << e.ExceptionMsg;
    // An existing but empty file still passes; only bytes written to it would fail.
    EXPECT_FALSE(fs::exists(g_dir / "stop2.avi") && fs::file_size(g_dir / "stop2.avi") > 0)
        << "the third task never started";
    EXPECT_EQ(encoder.TaskCount(), 0);
    EXPECT_FALSE(encoder.Working());
}

TEST_F(EncoderTest, StopFromAProgressHandlerOfAnUnthreadedRunReturns)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    encoder.SetProgressInterval(100);
    // Events are called directly on the run's thread, so the progress handler calls Stop from
    // inside StartTask(0) itself.
    encoder.TriggerEventInMainThread = false;
    addTask(encoder, makeClip("long.avi", 30, "320x240"), g_dir / "inner0.avi");
    addTask(encoder, makeClip("a1.avi", 1), g_dir / "inner1.avi");
    addTask(encoder, makeClip("a1.avi", 1), g_dir / "inner2.avi");
    bool stopped = false;
    // The first report comes from the 30 s task 0, so the stop lands early in the run.
    encoder.OnProgress = [&](TFFEncoder *sender, TProgressInfo *) {
        if (!stopped) {
            stopped = true;
            sender->Stop(true);
        }
    };
    // Runs on a helper thread so that a hang fails the test instead of
    // holding up the suite.
    std::promise<void> done;
    // StartTask(0) runs on a helper thread so that a hang is noticed within 30 s.
    std::thread runner([&] {
        encoder.StartTask(0);
        done.set_value();
    });
    const bool returned = done.get_future().wait_for(30s) == std::future_status::ready;
    if (!returned) {
        ADD_FAILURE() << "StartTask(0) did not return after Stop";
        // A runner stuck in StartTask cannot be joined, so the process ends here instead of
        // hanging on the join.
        std::_Exit(1);
    }
    runner.join();
    ASSERT_TRUE(events.ended());
    std::lock_guard lock(events.mutex);
    // Three task ends and the run end: the two tasks that never started are reported too,
    // unfinished.
    ASSERT_EQ(events.ends.size(), 4u);
    EXPECT_EQ(events.ends.back().TaskIndex, -1);
    for (std::size_t i = 0; i + 1 < events.ends.size(); ++i)
        EXPECT_FALSE(events.ends[i].Finished) << events.ends[i].TaskIndex;
}

// A cover is carried as it is into a sound-only file, also while the
// window previews pictures and has picture hooks set (the cover is none of
// the run's pictures), and when joining, where the first input's counts.
TEST_F(EncoderTest, CoverReachesASoundOnlyOutputWithPreviewAndHooksOn)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    encoder.SetPreview(true);
    encoder.OnVideoInputHook = [](TFFEncoder *, THookInfo *) {};
    const std::string cover = test::Mp3WithCover();
    const fs::path outputs[] = {g_dir / "cover.mp3", g_dir / "covers-joined.mp3"};
    ASSERT_EQ(encoder.AddTask(cover), 0) << encoder.LastError();
    ASSERT_EQ(encoder.AddTask(cover), 1) << encoder.LastError();
    // Task 1 joins the covered file with a cover-less one; the first input's cover is the one
    // expected in the output.
    ASSERT_TRUE(encoder.AddInputFile(1, test::AudioOnlyMp3())) << encoder.LastError();
    for (int task = 0; task < 2; ++task) {
        TOutputOptions out;
        InitOutputOptions(out);
        out.FileName = outputs[task].string();
        out.AudioCodec = "libmp3lame";
        out.DisableVideo = true;
        out.Join = task == 1;
        ASSERT_TRUE(encoder.SetOutputFile(task, out.FileName, out)) << encoder.LastError();
    }
    encoder.StartTask(0);
    ASSERT_EQ(events.endOrder(), (std::vector<int>{0, 1, -1}));
    for (int task = 0; task < 2; ++task) {
        SCOPED_TRACE(outputs[task].string());
        EXPECT_TRUE(events.ends[task].Finished) << events.ends[task].ExceptionMsg;
        const auto values = test::ProbeWithFFprobe(outputs[task].string());
        // With video disabled, the only picture stream left is the cover, kept as PNG.
        EXPECT_EQ(probeVideoCodecs(outputs[task]), "png");
        // The cover is expected as the second stream, flagged as an attached picture.
        const auto attached = values.find("streams.stream.1.disposition.attached_pic");
        EXPECT_TRUE(attached != values.end() && attached->second == "1");
    }
}

TEST_F(EncoderTest, HooksRunOnlyForTasksThatAskAndStopWhenTold)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    const fs::path clip = makeClip("a1.avi", 1);
    int outputCalls = 0;
    int inputCalls = 0;
    int audioCalls = 0;
    std::vector<int> hookTasks;
    encoder.OnVideoOutputHook = [&](TFFEncoder *, THookInfo *info) {
        hookTasks.push_back(info->TaskIndex);
        EXPECT_NE(info->Bitmap, nullptr);
        EXPECT_TRUE(info->Update);
        // Setting StopHook on the third call ends the calls for this task: the count stays at 3.
        info->StopHook = ++outputCalls == 3;
    };
    encoder.OnVideoInputHook = [&](TFFEncoder *, THookInfo *) { ++inputCalls; };
    // Only task 1 asked for sound; 44100 is the sample rate of the tone makeClip puts in the clip.
    encoder.OnAudioHook = [&](TFFEncoder *, int task, int64_t, uint8_t *samples, int size, int rate, int, int) {
        EXPECT_EQ(task, 1);
        EXPECT_NE(samples, nullptr);
        EXPECT_GT(size, 0);
        EXPECT_EQ(rate, 44100);
        ++audioCalls;
    };
    // Task 0 asks for nothing; task 1 for the output and audio hooks.
    addTask(encoder, clip, g_dir / "hooks0.avi");
    ASSERT_EQ(encoder.AddTask(clip.string()), 1);
    TOutputOptions out = smallOutput(g_dir / "hooks1.avi");
    out.VideoOutputHook = true;
    out.AudioHook = true;
    ASSERT_TRUE(encoder.SetOutputFile(1, out.FileName, out)) << encoder.LastError();
    encoder.StartTask(0);

    ASSERT_EQ(events.endOrder(), (std::vector<int>{0, 1, -1}));
    EXPECT_TRUE(events.ends[1].Finished) << events.ends[1].ExceptionMsg;
    EXPECT_EQ(outputCalls, 3);
    EXPECT_EQ(hookTasks, (std::vector<int>{1, 1, 1}));
    // The input hook is set on the encoder, but no task asked for it, so it never runs.
    EXPECT_EQ(inputCalls, 0);
    EXPECT_GT(audioCalls, 0);
}

TEST_F(EncoderTest, PreviewSwitchesReachEveryTask)
{
    TFFEncoder encoder;
    const fs::path clip = makeClip("a1.avi", 1);
    ASSERT_EQ(encoder.AddTask(clip.string()), 0);
    encoder.SetPreview(true);
    EXPECT_EQ(encoder.Task(0)->PreviewFlags(), kPreviewWindow);
    encoder.SetPreviewBitmap(true);
    // A task added after the switches starts with the flags already set.
    ASSERT_EQ(encoder.AddTask(clip.string()), 1);
    EXPECT_EQ(encoder.Task(0)->PreviewFlags(), kPreviewWindow | kPreviewBitmap);
    EXPECT_EQ(encoder.Task(1)->PreviewFlags(), kPreviewWindow | kPreviewBitmap);
    encoder.SetPreview(false);
    // Switching the preview off clears only the window flag; the bitmap flag stays.
    EXPECT_EQ(encoder.Task(1)->PreviewFlags(), kPreviewBitmap);
}

TEST_F(EncoderTest, RunWithoutTasksEndsAtOnce)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    // With no tasks the run still ends with its own event, TaskIndex -1.
    encoder.StartTask(1);
    ASSERT_TRUE(events.waitForRunEnd(5s));
    EXPECT_EQ(events.endOrder(), (std::vector<int>{-1}));
    encoder.ClearTasks();
}

// Every depth of the table gives the hook a picture of that depth (the
// buffer is sized for what the scaler writes); any other is refused when
// the output is set, before anything is written.
TEST_F(EncoderTest, HookDepthsOutsideTheTableAreRefused)
{
    const fs::path clip = makeClip("a1.avi", 1);
    // 12, 0 and 64 are outside the table and must be refused.
    for (const int bits : {8, 15, 16, 24, 32, 12, 0, 64}) {
        SCOPED_TRACE("depth " + std::to_string(bits));
        const bool valid = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
        TFFEncoder encoder;
        Recorder events;
        events.attach(encoder);
        int calls = 0;
        encoder.OnVideoOutputHook = [&](TFFEncoder *, THookInfo *info) {
            ++calls;
            EXPECT_EQ(info->Bitmap->BitsPixel, bits);
            // A 15-bit pixel takes two bytes, like 16; a 160-pixel row at 24 bits needs a stride
            // of at least 480 bytes.
            EXPECT_GE(info->Bitmap->Stride, info->Bitmap->Width * (bits == 15 ? 16 : bits) / 8);
            info->StopHook = calls == 2;
        };
        ASSERT_EQ(encoder.AddTask(clip.string()), 0) << encoder.LastError();
        const fs::path file = g_dir / ("depth" + std::to_string(bits) + ".avi");
        TOutputOptions out = smallOutput(file);
        out.VideoOutputHook = true;
        out.VideoHookBitsPixel = bits;
        // SetOutputFile returns false for a depth outside the table and sets LastError.
        ASSERT_EQ(encoder.SetOutputFile(0, file.string(), out), valid);
        if (!valid) {
            EXPECT_EQ(encoder.LastError(), "Invalid BitsPixel " + std::to_string(bits));
            // A refused output leaves nothing to run.
            continue;
        }
        encoder.StartTask(0);
        ASSERT_EQ(events.endOrder(), (std::vector<int>{0, -1}));
        EXPECT_TRUE(events.ends[0].Finished) << events.ends[0].ExceptionMsg;
        EXPECT_EQ(calls, 2);
    }
}

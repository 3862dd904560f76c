// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the encoder's tests share: small clips made with the ffmpeg command
// line, probes of the outputs, a recorder of the events of a run, and the
// fixture that holds the outputs of the test process.

#include "FFEncode.h"
#include "MainThreadQueue.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillor::encoder_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline fs::path g_dir; // outputs of the running test process

// A clip with a test picture and a tone, made once and shared.
inline fs::path makeClip(const std::string &name, double seconds, const char *size = "160x120", int rate = 25)
{
    char args[512];
    std::snprintf(args, sizeof args,
                  "-f lavfi -i testsrc=size=%s:rate=%d:duration=%g "
                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=%g "
                  "-c:v mpeg4 -q:v 5 -c:a pcm_s16le -ac 1",
                  size, rate, seconds, seconds);
    return test::MediaFixture("encoder-" + name, args);
}

inline double probeDuration(const fs::path &path)
{
    const auto values = test::ProbeWithFFprobe(path.string());
    const auto it = values.find("format.duration");
    return it == values.end() ? -1.0 : std::stod(it->second);
}

// "mpeg4,mjpeg": the codecs of the video streams in stream order.
inline std::string probeVideoCodecs(const fs::path &path)
{
    const auto values = test::ProbeWithFFprobe(path.string());
    std::string codecs;
    for (int i = 0;; ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        const auto type = values.find(prefix + "codec_type");
        if (type == values.end())
            break;
        if (type->second == "video")
            codecs += (codecs.empty() ? "" : ",") + values.at(prefix + "codec_name");
    }
    return codecs;
}

inline int probeVideoHeight(const fs::path &path)
{
    const auto values = test::ProbeWithFFprobe(path.string());
    for (int i = 0;; ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        const auto type = values.find(prefix + "codec_type");
        if (type == values.end())
            return -1;
        if (type->second == "video")
            return std::stoi(values.at(prefix + "height"));
    }
}

inline TOutputOptions smallOutput(const fs::path &file)
{
    TOutputOptions o;
    InitOutputOptions(o);
    o.FileName = file.string();
    o.VideoCodec = "mpeg4";
    o.AudioCodec = "pcm_s16le";
    return o;
}

// What the events of one run delivered, and on which threads.
struct Recorder {
    std::mutex mutex;
    std::vector<TTerminateInfo> ends;
    std::vector<std::thread::id> endThreads;
    std::vector<TProgressInfo> progress;
    std::vector<std::thread::id> progressThreads;
    bool runEnded = false;
    bool clearOnRunEnd = false; // as the window does, from the reporting thread

    void attach(TFFEncoder &encoder)
    {
        encoder.OnTerminate = [this](TFFEncoder *sender, const TTerminateInfo &info) {
            if (info.TaskIndex < 0 && clearOnRunEnd)
                sender->ClearTasks();
            std::lock_guard lock(mutex);
            ends.push_back(info);
            endThreads.push_back(std::this_thread::get_id());
            if (info.TaskIndex < 0)
                runEnded = true;
        };
        encoder.OnProgress = [this](TFFEncoder *, TProgressInfo *info) {
            std::lock_guard lock(mutex);
            progress.push_back(*info);
            progressThreads.push_back(std::this_thread::get_id());
        };
    }
    bool ended()
    {
        std::lock_guard lock(mutex);
        return runEnded;
    }
    bool waitForRunEnd(std::chrono::milliseconds timeout = 60s)
    {
        return MainThreadQueue::instance().serveUntil([this] { return ended(); }, timeout);
    }
    std::vector<int> endOrder()
    {
        std::lock_guard lock(mutex);
        std::vector<int> order;
        for (const auto &e : ends)
            order.push_back(e.TaskIndex);
        return order;
    }
};

class EncoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MainThreadQueue::instance().bindToCurrentThread();
        g_dir = fs::temp_directory_path() / ("quillor-encoder-test-" + std::to_string(::getpid()));
        fs::create_directories(g_dir);
        std::string error;
        ASSERT_TRUE(test::LoadEngineLibraries(&error)) << error;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    }

    // One task from `input` to `output` with small test settings.
    int addTask(TFFEncoder &encoder, const fs::path &input, const fs::path &output)
    {
        TInputOptions in;
        InitInputOptions(in);
        const int index = encoder.AddTask(input.string(), in);
        EXPECT_GE(index, 0) << encoder.LastError();
        TOutputOptions out = smallOutput(output);
        EXPECT_TRUE(encoder.SetOutputFile(index, output.string(), out)) << encoder.LastError();
        return index;
    }
};

} // namespace quillor::encoder_test

// SPDX-License-Identifier: GPL-3.0-or-later
// The transcoding task end to end on inputs that go wrong: streams that
// appear late or never get data, time stamp jumps, stops at awkward moments,
// outputs that vanish while written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


#include "FFLoad.h"
#include "FFLog.h"
#include "FFmpeg.h"
#include "MediaFixtures.h"
#include "TranscodeSupport.h"

namespace fs = std::filesystem;
using namespace quillor;
using namespace quillor::test;

// --- real-world inputs and outputs that go wrong ----------------------------

namespace {

// Two transport streams joined with cat, as broadcast recordings are: the
// second brings a program with new streams that appear only while the
// loop reads (the first part is longer than the analysis reads).
std::string JoinedTransportStreams()
{
    std::ifstream first(MediaFixture("ts-first.ts", "-f lavfi -i testsrc=size=160x120:rate=25:duration=8 "
                                                    "-c:v mpeg2video -q:v 5 -f mpegts"),
                        std::ios::binary);
    std::ifstream second(MediaFixture("ts-second.ts", "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
                                                      "-f lavfi -i sine=duration=2 -c:v mpeg2video -q:v 5 -c:a mp2 "
                                                      "-mpegts_pmt_start_pid 0x1100 -mpegts_start_pid 0x200 "
                                                      "-mpegts_service_id 2 -f mpegts"),
                         std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    bytes.append((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
    return BytesFixture("joined.ts", bytes);
}

// 4 s of a transport stream whose time stamps jump by 3000 s after 2 s.
std::string TransportStreamWithJump()
{
    const char *part = "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                       "-c:v mpeg2video -q:v 5 -c:a mp2 -f mpegts";
    std::ifstream first(MediaFixture("ts-before-jump.ts", part), std::ios::binary);
    std::ifstream second(MediaFixture("ts-after-jump.ts", std::string(part) + " -output_ts_offset 3000"),
                         std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    bytes.append((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
    return BytesFixture("jump.ts", bytes);
}

// 4 s of Matroska whose picture time stamps jump by `seconds` after 2 s.
std::string MatroskaWithJump(int seconds, const char *codec)
{
    return MediaFixture("jump-" + std::to_string(seconds) + ".mkv",
                        "-f lavfi -i testsrc=size=160x120:rate=25:duration=4 -vf 'setpts=PTS+gte(T\\,2)*" +
                            std::to_string(seconds) + "/TB' -fps_mode passthrough -c:v " + codec + " -q:v 5");
}

// An MP4 whose index is intact and whose media data is garbage: it opens,
// and nothing in it decodes.
std::string DamagedMp4()
{
    std::ifstream in(MediaFixture("faststart.mp4", "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 "
                                                   "-f lavfi -i sine=duration=3 -c:v libx264 -preset ultrafast "
                                                   "-c:a aac -movflags +faststart"),
                     std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t mdat = bytes.find("mdat");
    EXPECT_NE(mdat, std::string::npos);
    for (size_t i = mdat + 4; i < bytes.size(); ++i)
        bytes[i] = '\xFF';
    return BytesFixture("damaged.mp4", bytes);
}

} // namespace

TEST_F(TranscodeTest, StreamsThatAppearAfterSetUpAreLeftOut)
{
    const std::string file = out("joined.avi");
    Result r = Convert({JoinedTransportStreams()}, file, {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
    ASSERT_TRUE(r.finished) << r.message;
    EXPECT_EQ(r.terminates, 1);
    EXPECT_EQ(DecodeErrors(file), "");
    auto p = ProbeWithFFprobe(file);
    // the picture known at set-up and nothing of the program that came later
    EXPECT_EQ(Value(p, "format.nb_streams"), "1");
    EXPECT_NEAR(Seconds(p, "format.duration"), 8.0, 0.5);
}

// A jump in a format with discontinuities closes up; one of days elsewhere
// is damage. Neither becomes hours of copied pictures.
TEST_F(TranscodeTest, TimeStampJumpsAreNotFilledWithCopies)
{
    const struct {
        const char *name;
        std::string input;
    } cases[] = {
        {"ts-3000s", TransportStreamWithJump()},
        {"mkv-12days", MatroskaWithJump(12 * 86400, "mjpeg")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = out(std::string(c.name) + ".avi");
        Result r = Convert({c.input}, file, {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
        ASSERT_TRUE(r.finished) << r.message;
        EXPECT_EQ(DecodeErrors(file), "");
        auto p = ProbeWithFFprobe(file);
        EXPECT_NEAR(Seconds(p, "format.duration"), 4.0, 0.5);
        EXPECT_LT(fs::file_size(file), 2u * 1024 * 1024);
    }
}

// A real gap of 3000 s in a format without discontinuities is filled with
// copies of the last picture; meanwhile the task reports progress and a
// stop ends it with a valid, shorter file.
TEST_F(TranscodeTest, AStopInsideALongGapLeavesAValidFile)
{
    const std::string file = out("gap.avi");
    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    task.SetProgressInterval(100000);
    std::atomic<int64_t> reached{0};
    std::atomic<int> ends{0};
    // a report of 30 s can only come from inside the gap
    task.OnProgress = [&](TCustomFFmpeg *, const TTaskProgress &p) { reached = p.CurrentDuration; };
    task.OnTerminate = [&](TCustomFFmpeg *) { ++ends; };
    ASSERT_TRUE(task.OpenInputFile(MatroskaWithJump(3000, "mpeg4"))) << task.LastError();
    task.HandleOption("vcodec", "mpeg4");
    ASSERT_EQ(task.OpenOutputFile(file, false), 1) << task.LastError();
    task.Start(true)->Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reached < 30000000 && task.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(task.Running()) << "the gap was filled before the stop";
    ASSERT_GE(reached, 30000000) << "no progress from inside the gap";
    const auto stopAsked = std::chrono::steady_clock::now();
    task.Stop(true);
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, std::chrono::seconds(5));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(task.Finished());
    EXPECT_FALSE(task.Exception()) << task.ExceptionMsg();
    EXPECT_EQ(DecodeErrors(file), "");
    const double d = Seconds(ProbeWithFFprobe(file), "format.duration");
    EXPECT_GT(d, 30.0);
    EXPECT_LT(d, 3000.0);
}

// A stream that never gets data fails the task, which names it and leaves no
// file: an audio input that decodes to nothing, and a picture stream whose
// filters let no picture through, so that its encoder never opens, the
// file's header never comes and the sound that waited for it goes with the
// file.
TEST_F(TranscodeTest, AStreamThatNeverGetsDataFailsAndLeavesNoFile)
{
    const struct {
        const char *name;
        std::string input;
        Options options;
        const char *file, *message;
    } cases[] = {
        {"input decodes to nothing", DamagedMp4(), {{"vn", "1"}, {"acodec", "libmp3lame"}}, "nothing.mp3",
         "Output stream #0.0 (audio) received no data: its input could not be read or decoded"},
        {"no picture leaves the filters", H264AacMp4(), {{"vcodec", "libx264"}, {"acodec", "aac"}, {"vf", "select=0"}},
         "no-pictures.mp4", "Output stream #0.0 (video) received no data: its input could not be read or decoded"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = out(c.file);
        Result r = Convert({c.input}, file, c.options);
        EXPECT_FALSE(r.finished);
        EXPECT_TRUE(r.exception);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.terminates, 1);
        EXPECT_FALSE(fs::exists(file));
    }
}

// The video encoder learns its size from the first filtered picture: the
// user's filters decide it, an asked size wins, and the encoder's limits
// (even sizes for 4:2:0) are met; the display aspect stays.
TEST_F(TranscodeTest, TheUsersFiltersDecideThePictureSize)
{
    const struct {
        const char *name;
        Options options;
        const char *width, *height, *aspect;
    } cases[] = {
        {"no_filters", {}, "160", "120", "1:1"},
        {"odd_size_made_even", {{"vf", "scale=101:75"}}, "102", "76", nullptr},
        {"turned", {{"vf", "transpose=1"}}, "120", "160", "1:1"},
        {"stretched_keeps_display_aspect", {{"vf", "scale=320:120"}}, "320", "120", "1:2"},
        {"asked_size_wins", {{"vf", "crop=100:100:0:0"}, {"s", "200x100"}}, "200", "100", "1:2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = out(std::string(c.name) + ".mp4");
        Options options = {{"vcodec", "libx264"}, {"acodec", "aac"}};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Result r = Convert({H264AacMp4()}, file, options);
        ASSERT_TRUE(r.finished) << r.message;
        auto p = ProbeWithFFprobe(file);
        EXPECT_EQ(StreamValue(p, "video.width"), c.width);
        EXPECT_EQ(StreamValue(p, "video.height"), c.height);
        if (c.aspect) {
            EXPECT_EQ(StreamValue(p, "video.sample_aspect_ratio"), c.aspect);
        }
    }
}

// Sound that comes before the first picture waits for the file's header
// and is all there, from the start; the picture's late start is filled
// with copies of it at a constant rate.
TEST_F(TranscodeTest, SoundBeforeTheFirstPictureIsKept)
{
    const std::string input =
        MediaFixture("late-picture.mkv", "-f lavfi -i sine=frequency=440:duration=3 -itsoffset 1.5 -f lavfi "
                                         "-i testsrc=size=160x120:rate=25:duration=1.5 -map 0:a -map 1:v "
                                         "-c:v libx264 -preset ultrafast -c:a aac");
    const std::string file = out("late-picture.mp4");
    Result r = Convert({input}, file, {{"vcodec", "libx264"}, {"acodec", "aac"}});
    ASSERT_TRUE(r.finished) << r.message;
    EXPECT_EQ(DecodeErrors(file), "");
    auto p = ProbeWithFFprobe(file);
    EXPECT_NEAR(std::stod(StreamValue(p, "audio.duration")), 3.0, 0.1);
    EXPECT_NEAR(std::stod(StreamValue(p, "audio.start_time")), 0.0, 0.05);
    EXPECT_NEAR(std::stod(StreamValue(p, "video.start_time")), 0.0, 0.05);
    EXPECT_NEAR(std::stod(StreamValue(p, "video.duration")), 3.0, 0.1);
}

// A stop while the sound waits for the first picture: the header never
// came, so no file is left, as after any stop before data.
TEST_F(TranscodeTest, AStopBeforeTheFirstPictureLeavesNoFile)
{
    const std::string input =
        MediaFixture("late-picture.mkv", "-f lavfi -i sine=frequency=440:duration=3 -itsoffset 1.5 -f lavfi "
                                         "-i testsrc=size=160x120:rate=25:duration=1.5 -map 0:a -map 1:v "
                                         "-c:v libx264 -preset ultrafast -c:a aac");
    const std::string file = out("stopped-early.mp4");
    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    int ends = 0;
    task.OnTerminate = [&](TCustomFFmpeg *) { ++ends; };
    // the first sound comes 1.5 s before the first picture
    task.OnAudioHook = [&](TCustomFFmpeg *t, int64_t, uint8_t *, int, int, int, int) { t->Stop(false); };
    ASSERT_TRUE(task.OpenInputFile(input)) << task.LastError();
    for (auto &[n, v] : Options{{"vcodec", "libx264"}, {"acodec", "aac"}})
        task.HandleOption(n, v);
    ASSERT_EQ(task.OpenOutputFile(file, false), 1) << task.LastError();
    EXPECT_EQ(task.Start(false), nullptr);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(task.Finished());
    EXPECT_FALSE(task.Exception()) << task.ExceptionMsg();
    EXPECT_FALSE(fs::exists(file));
}

// Sound from one input waits for the header that the picture from another
// input opens; the inputs are still read in step, so what waits is only
// the sound before the first picture, not the whole input.
TEST_F(TranscodeTest, InputsAreReadInStepWhileTheHeaderWaits)
{
    const std::string sound =
        MediaFixture("sound-40s.wav", "-f lavfi -i sine=frequency=440:duration=40 -ac 2 -ar 48000");
    const std::string file = out("in-step.mkv");
    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    task.SetProgressInterval(0);
    int64_t firstSize = -1;
    task.OnProgress = [&](TCustomFFmpeg *, const TTaskProgress &p) {
        if (firstSize < 0)
            firstSize = p.CurrentSize;
    };
    ASSERT_TRUE(task.OpenInputFile(sound)) << task.LastError();
    ASSERT_TRUE(task.OpenInputFile(H264AacMp4())) << task.LastError();
    for (auto &[n, v] : Options{{"map", "1:0"}, {"map", "0:0"}, {"vcodec", "libx264"}, {"acodec", "copy"}})
        task.HandleOption(n, v);
    ASSERT_EQ(task.OpenOutputFile(file, false), 1) << task.LastError();
    EXPECT_EQ(task.Start(false), nullptr);
    ASSERT_TRUE(task.Finished()) << task.ExceptionMsg();
    // the whole sound is 7.7 MB
    EXPECT_GT(firstSize, 0);
    EXPECT_LT(firstSize, 1024 * 1024);
    // the picture lasts 6 s: the file's length is the sound's
    EXPECT_NEAR(Seconds(ProbeWithFFprobe(file), "format.duration"), 40.0, 0.1);
}

TEST_F(TranscodeTest, AnOutputRemovedWhileWrittenFailsTheTask)
{
    const fs::path folder = dir_ / "vanishing";
    fs::create_directories(folder);
    const std::string file = (folder / "gone.mp4").string();
    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    task.SetProgressInterval(100000);
    std::atomic<bool> progressed{false};
    task.OnProgress = [&](TCustomFFmpeg *, const TTaskProgress &) { progressed = true; };
    ASSERT_TRUE(task.OpenInputFile(LongClip())) << task.LastError();
    task.HandleOption("vcodec", "mpeg4");
    task.HandleOption("acodec", "aac");
    ASSERT_EQ(task.OpenOutputFile(file, false), 1) << task.LastError();
    task.Start(true)->Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!progressed && task.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fs::remove_all(folder);
    while (task.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(task.Running()) << "the task did not end";
    EXPECT_FALSE(task.Finished());
    EXPECT_TRUE(task.Exception());
    EXPECT_EQ(task.ExceptionMsg(), file + ": the output file was removed while it was being written");
    EXPECT_FALSE(fs::exists(folder));
}

// Raw pictures in AVI carry their layout in the stream's tag, or no reader
// can tell yuv420p from 16-bit RGB.
TEST_F(TranscodeTest, RawPicturesInAviAreTaggedWithTheirLayout)
{
    const std::string file = out("raw.avi");
    Result r = Convert({H264AacMp4()}, file, {{"vcodec", "rawvideo"}, {"acodec", "pcm_s16le"}});
    ASSERT_TRUE(r.finished) << r.message;
    EXPECT_EQ(Value(ProbeWithFFprobe(file), "streams.stream.0.codec_tag_string"), "I420");
    EXPECT_EQ(DecodeErrors(file), "");
}

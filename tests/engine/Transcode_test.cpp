// SPDX-License-Identifier: GPL-3.0-or-later
// The transcoding task end to end: real conversions of small fixtures,
// checked with ffprobe.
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

// expected maps "type.field" keys, as StreamValue reads them, to the exact text ffprobe must
// print.
struct ConversionCase {
    const char *name;
    const char *file;
    Options options;
    std::map<std::string, std::string> expected; // ffprobe keys
};

// What the window's presets ask for, in the 2010 vocabulary, and what the
// file must then hold with today's encoders.
TEST_F(TranscodeTest, ConvertsShortClipsAsThePresetsAsk)
{
    // The old names are kept as they are: the case asks for libfaac and 320x240 but expects the
    // probe to show aac.
    Options mp4 = {{"vcodec", "libx264"}, {"acodec", "libfaac"}, {"s", "320x240"}, {"r", "30"},
                   {"b", "640000"},       {"ab", "128000"},      {"ar", "44100"},  {"ac", "2"}};
    // The shared x264 block goes after the basic options and before vpre; the same block is
    // checked in OlderX264OptionsReachTheEncoder.
    mp4.insert(mp4.end(), kX264Block.begin(), kX264Block.end());
    mp4.push_back({"vpre", "default"});
    const ConversionCase cases[] = {
        {"MP4 with x264 options of the older vocabulary", "a.mp4", mp4,
         {{"video.codec_name", "h264"},
          {"video.width", "320"},
          {"video.height", "240"},
          {"video.r_frame_rate", "30/1"},
          {"audio.codec_name", "aac"},
          {"audio.sample_rate", "44100"},
          {"audio.channels", "2"}}},
        {"AVI with an XviD tag", "b.avi",
         {{"vcodec", "mpeg4"}, {"vtag", "XVID"}, {"acodec", "libmp3lame"}, {"s", "320x240"}, {"r", "25"},
          {"b", "1000000"}, {"ab", "128000"}, {"ar", "44100"}, {"ac", "2"}},
         {{"video.codec_name", "mpeg4"},
          {"video.codec_tag_string", "XVID"},
          {"video.width", "320"},
          {"audio.codec_name", "mp3"},
          {"audio.sample_rate", "44100"}}},
        {"MP3 from a video file", "c.mp3",
         {{"acodec", "libmp3lame"}, {"vn", "1"}, {"ab", "128000"}, {"ar", "44100"}, {"ac", "2"}},
         {{"audio.codec_name", "mp3"}, {"audio.channels", "2"}}},
        {"3GP whose default sound codec has no encoder here", "d.3gp",
         {{"vcodec", "h263"}, {"s", "320x240"}, {"r", "12"}, {"b", "240000"}, {"ac", "1"}, {"ar", "8000"}},
         {{"video.codec_name", "h263"},
          {"video.width", "352"}, // the nearest H.263 picture format
          {"video.height", "288"},
          {"audio.codec_name", "aac"},
          {"audio.sample_rate", "8000"}}},
        {"M4A at a sample rate the encoder does not list", "e.m4a",
         {{"acodec", "libfaac"}, {"vn", "1"}, {"ar", "44800"}, {"ab", "128000"}},
         {{"audio.codec_name", "aac"}, {"audio.sample_rate", "44100"}}},
        {"DVD for PAL", "f.mpg", {{"target", "pal-dvd"}},
         {{"video.codec_name", "mpeg2video"},
          {"video.width", "720"},
          {"video.height", "576"},
          {"video.r_frame_rate", "25/1"},
          {"audio.codec_name", "ac3"},
          {"audio.sample_rate", "48000"}}},
    };
    // Each case converts the same 6-second fixture; SCOPED_TRACE tags any failure with the case's
    // name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = out(c.file);
        Result r = Convert({H264AacMp4()}, file, c.options);
        ASSERT_TRUE(r.finished) << r.message;
        EXPECT_FALSE(r.exception);
        EXPECT_EQ(r.terminates, 1);
        auto p = ProbeWithFFprobe(file);
        for (auto &[k, v] : c.expected)
            EXPECT_EQ(StreamValue(p, k), v) << k;
        // Every case, picture-only or sound-only, must keep the input's 6 s within 0.3 s.
        EXPECT_NEAR(Seconds(p, "format.duration"), 6.0, 0.3);
    }
}

TEST_F(TranscodeTest, AnInputWithoutSoundGivesAPictureOnlyFile)
{
    const std::string file = out("silent.mp4");
    Result r = Convert({RawH264()}, file, {{"vcodec", "libx264"}, {"acodec", "libfaac"}, {"ab", "128000"}});
    ASSERT_TRUE(r.finished) << r.message;
    auto p = ProbeWithFFprobe(file);
    EXPECT_EQ(Value(p, "streams.stream.0.codec_name"), "h264");
    // The input has no sound, so no second stream exists, even though an audio codec and bitrate
    // were given.
    EXPECT_EQ(Value(p, "streams.stream.1.codec_name"), "");
}

TEST_F(TranscodeTest, JoinsThreeInputsOneAfterAnother)
{
    const std::string file = out("joined.mp4");
    // the middle one has neither sound nor the same picture size or rate
    Result r = Convert({H264AacMp4(), Mpeg4Mp3Avi(), H264AacMp4()}, file,
                       {{"vcodec", "libx264"}, {"acodec", "aac"}, {"s", "320x240"}}, true);
    ASSERT_TRUE(r.finished) << r.message;
    auto probe = [](const std::string &f) { return Seconds(ProbeWithFFprobe(f), "format.duration"); };
    {
        // A separate task with its own scope checks that a second output is refused once a joined
        // one is open: the first call returns 1, the second -1.
        TCustomFFmpeg task(20);
        task.SetVerbosity(0);
        ASSERT_TRUE(task.OpenInputFile(H264AacMp4()));
        ASSERT_TRUE(task.OpenInputFile(H264AacMp4()));
        ASSERT_EQ(task.OpenOutputFile(out("one.mp4"), true), 1);
        EXPECT_EQ(task.OpenOutputFile(out("two.mp4"), false), -1);
        EXPECT_EQ(task.LastError(), "Cannot join more than one output file.");
    }
    // Two copies of the MP4 plus the AVI; the joined length and the task's TotalDuration must both
    // match this sum.
    const double sum = 2 * probe(H264AacMp4()) + probe(Mpeg4Mp3Avi());
    EXPECT_NEAR(r.total / 1e6, sum, 0.1);
    auto p = ProbeWithFFprobe(file);
    EXPECT_NEAR(Seconds(p, "streams.stream.0.duration"), sum, 0.3);
    // The middle input has no sound, so the audio stream reaches the full sum only if that stretch
    // is filled.
    EXPECT_NEAR(Seconds(p, "streams.stream.1.duration"), sum, 0.3); // the sound keeps in step
}

// The time stamps of a file's video packets, as ffprobe reads them.
std::vector<std::string> VideoPacketTimes(const std::string &path)
{
    // Prints one pts_time per packet of the first video stream, one per line with no prefix, in
    // file order.
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
                                ShellQuote(path);
    std::vector<std::string> times;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return times;
    char line[128];
    // strcspn cuts each line at its newline, so the strings compare equal between the two files.
    while (std::fgets(line, sizeof line, pipe))
        times.emplace_back(line, std::strcspn(line, "\n"));
    ::pclose(pipe);
    return times;
}

// At a lower output rate, pictures the frame-rate sync drops skip the
// scaler; with a filter of the user's in the graph they go through it and
// are dropped after. Both ways must keep the same pictures at the same
// times, whether the output keeps a constant rate (AVI) or not (FLV).
TEST_F(TranscodeTest, PicturesDroppedForALowerRateAreTheSameWithOrWithoutFilters)
{
    const struct {
        const char *file;
        Options options;
        // 6 s at 10 fps gives 60 pictures, and at 15 fps gives 90.
        int pictures; // 6 s at the output's rate
    } cases[] = {
        {"lower.flv", {{"vcodec", "flv"}, {"s", "80x60"}, {"r", "10"}, {"an", "1"}}, 60},
        {"lower.avi", {{"vcodec", "mpeg4"}, {"s", "80x60"}, {"r", "15"}, {"an", "1"}}, 90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string direct = out(std::string("direct-") + c.file);
        const std::string filtered = out(std::string("filtered-") + c.file);
        Options withFilter = c.options;
        // The "null" filter leaves pictures unchanged but puts a user filter into the graph, which
        // sends the dropped pictures down the other path.
        withFilter.push_back({"vf", "null"});
        Result r = Convert({H264AacMp4()}, direct, c.options);
        ASSERT_TRUE(r.finished) << r.message;
        r = Convert({H264AacMp4()}, filtered, withFilter);
        ASSERT_TRUE(r.finished) << r.message;
        const std::vector<std::string> times = VideoPacketTimes(direct);
        EXPECT_NEAR(double(times.size()), c.pictures, 2);
        // Exact string equality: the filtered run must keep the same pictures at the same times,
        // not merely the same number of them.
        EXPECT_EQ(times, VideoPacketTimes(filtered));
    }
}

TEST_F(TranscodeTest, StopMidTaskLeavesAValidShorterFile)
{
    // The 30 s clip leaves plenty of time to stop the task after about 2 s of output.
    const std::string input = LongClip();
    const std::string file = out("stopped.mp4");
    TCustomFFmpeg task(20);
    task.SetStrictOptions(true);
    task.SetVerbosity(0);
    task.SetProgressInterval(100000);
    std::atomic<int64_t> reached{0};
    std::atomic<int> ends{0};
    // The progress callback runs on the worker thread, so reached and ends are atomics read by the
    // test thread.
    task.OnProgress = [&](TCustomFFmpeg *, const TTaskProgress &p) { reached = p.CurrentDuration; };
    task.OnTerminate = [&](TCustomFFmpeg *) { ++ends; };
    ASSERT_TRUE(task.OpenInputFile(input)) << task.LastError();
    task.HandleOption("vcodec", "libx264");
    task.HandleOption("acodec", "aac");
    ASSERT_EQ(task.OpenOutputFile(file, false), 1) << task.LastError();
    // Start(true) hands back a worker that starts suspended; nothing is converted until Resume.
    TConvertThread *worker = task.Start(true);
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(worker->Suspended());
    worker->Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 5 ms until 2000000 µs (2 s) of output is reached, the task ends, or 60 s of wall
    // time pass.
    while (reached < 2000000 && task.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(task.Running()) << "the conversion ended before it could be stopped";
    // After Stop(true), the task must no longer be running, must have terminated exactly once, and
    // must be neither finished nor failed.
    task.Stop(true);
    EXPECT_FALSE(task.Running());
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(task.Finished());
    EXPECT_FALSE(task.Exception()) << task.ExceptionMsg();
    // A duration between 1 and 25 s shows the stop happened partway and the file still probes.
    auto p = ProbeWithFFprobe(file); // readable: the trailer was written
    const double d = Seconds(p, "format.duration");
    EXPECT_GT(d, 1.0);
    EXPECT_LT(d, 25.0);
    EXPECT_EQ(Value(p, "streams.stream.0.codec_name"), "h264");
}

TEST_F(TranscodeTest, ProgressOfASoundOnlyOutput)
{
    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    // An interval of 0 lets every report through, so both the first and the last one are seen.
    task.SetProgressInterval(0);
    std::vector<TTaskProgress> reports;
    task.OnProgress = [&](TCustomFFmpeg *, const TTaskProgress &p) { reports.push_back(p); };
    ASSERT_TRUE(task.OpenInputFile(H264AacMp4())) << task.LastError();
    task.HandleOption("vn", "1");
    ASSERT_EQ(task.OpenOutputFile(out("p.mp3"), false), 1);
    task.Start(false);
    ASSERT_TRUE(task.Finished()) << task.ExceptionMsg();
    ASSERT_GE(reports.size(), 2u);
    for (auto &p : reports) {
        // With no video, the picture fields hold -1 and TotalDuration is the fixture's 6000000 µs.
        EXPECT_EQ(p.FrameNumber, -1);
        EXPECT_EQ(p.FPS, -1);
        EXPECT_EQ(p.Quality, -1.0f);
        EXPECT_EQ(p.TotalDuration, 6000000);
    }
    EXPECT_EQ(reports.front().FileIndex, 0);
    // The final report carries FileIndex -1; earlier ones carry the input's index.
    EXPECT_EQ(reports.back().FileIndex, -1);
    EXPECT_NEAR(reports.back().CurrentDuration / 1e6, 6.0, 0.2);
    EXPECT_GT(reports.back().CurrentSize, 0);
}

TEST_F(TranscodeTest, VolumeScalesAndClipsSamples)
{
    // Peaks at 0.25 and 0.9 of full scale: doubling the first stays in range, doubling the second
    // reaches 1.8 and must clip.
    const std::string quiet = MediaFixture("quiet.wav", "-f lavfi -i 'aevalsrc=0.25*sin(2*PI*440*t):s=44100:d=1' "
                                                        "-c:a pcm_s16le");
    const std::string loud = MediaFixture("loud.wav", "-f lavfi -i 'aevalsrc=0.9*sin(2*PI*440*t):s=44100:d=1' "
                                                      "-c:a pcm_s16le");
    auto peak = [](const std::vector<int16_t> &s) {
        int m = 0;
        for (int16_t v : s)
            m = std::max(m, std::abs(int(v)));
        return m;
    };
    // The test expects vol 512 to double the peak, within 2 sample units for rounding.
    ASSERT_TRUE(Convert({quiet}, out("q.wav"), {{"vol", "512"}}).finished);
    EXPECT_NEAR(peak(WavSamples(out("q.wav"))), 2 * peak(WavSamples(quiet)), 2);
    ASSERT_TRUE(Convert({loud}, out("l.wav"), {{"vol", "512"}}).finished);
    auto samples = WavSamples(out("l.wav"));
    // The loud input clips to exactly the int16 limits, 32767 and -32768, without wrapping.
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 32767);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -32768);
}

TEST_F(TranscodeTest, AFailedSetUpEndsTheTaskAndDeletesTheEmptyOutput)
{
    const std::string file = out("never.mp4");
    // An unknown encoder fails during setup: no finish, one terminate, the exact message, and no
    // leftover output file.
    Result r = Convert({H264AacMp4()}, file, {{"acodec", "nosuch_encoder"}});
    EXPECT_FALSE(r.finished);
    EXPECT_TRUE(r.exception);
    EXPECT_EQ(r.message, "Unknown encoder 'nosuch_encoder'");
    EXPECT_EQ(r.terminates, 1);
    EXPECT_FALSE(fs::exists(file));

    // The experimental-encoder message has three lines joined by CRLF; the same conversion
    // succeeds once strict is set to experimental.
    Result experimental = Convert({H264AacMp4()}, out("x.ogg"), {{"vn", "1"}, {"acodec", "vorbis"}});
    EXPECT_EQ(experimental.message, "encoder 'vorbis' is experimental and might produce bad results.\r\n"
                                    "Add '-strict experimental' if you want to use it.\r\n"
                                    "Or use the non experimental encoder 'libvorbis'.");
    EXPECT_TRUE(Convert({H264AacMp4()}, out("x.ogg"), {{"vn", "1"}, {"acodec", "vorbis"}, {"strict", "experimental"}})
                    .finished);

    // Copying audio packets leaves no decoded samples to scale, so the two options are refused
    // together.
    Result copy = Convert({H264AacMp4()}, out("copy.mp4"), {{"acodec", "copy"}, {"vol", "300"}});
    EXPECT_EQ(copy.message, "-acodec copy and -vol are incompatible (frames are not decoded)");
}

TEST_F(TranscodeTest, StreamCopyKeepsThePackets)
{
    const std::string file = out("copy.mkv");
    Result r = Convert({H264AacMp4()}, file, {{"vcodec", "copy"}, {"acodec", "copy"}});
    ASSERT_TRUE(r.finished) << r.message;
    auto p = ProbeWithFFprobe(file);
    EXPECT_EQ(Value(p, "streams.stream.0.codec_name"), "h264");
    EXPECT_EQ(Value(p, "streams.stream.1.codec_name"), "aac");
    EXPECT_NEAR(Seconds(p, "format.duration"), 6.0, 0.2);
}

TEST_F(TranscodeTest, RecordingLengthAndStartPosition)
{
    const std::string file = out("cut.mp4");
    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    // The start time is set before the input is opened; 2000000 µs skips 2 s of the 6 s fixture.
    task.SetStartTime(2000000);
    ASSERT_TRUE(task.OpenInputFile(H264AacMp4()));
    task.HandleOption("t", "3");
    // TotalDuration shows the "t" limit of 3 s at once, before any output is opened.
    EXPECT_EQ(task.TotalDuration(), 3000000);
    ASSERT_EQ(task.OpenOutputFile(file, false), 1);
    task.Start(false);
    ASSERT_TRUE(task.Finished()) << task.ExceptionMsg();
    auto p = ProbeWithFFprobe(file);
    EXPECT_NEAR(Seconds(p, "format.duration"), 3.0, 0.15);
}

TEST_F(TranscodeTest, HooksSeeAndChangeTheFrames)
{
    const std::string file = out("hooked.mp4");
    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    int inputCalls = 0, outputCalls = 0, audioCalls = 0;
    int64_t lastPts = -1;
    // Input pictures arrive as 24-bit, 160 pixels wide. Setting stop on the third call must
    // prevent a fourth.
    task.OnVideoInputHook = [&](TCustomFFmpeg *, TTaskPicture &pic, int, int64_t, bool &update, bool &stop) {
        EXPECT_EQ(pic.BitsPixel, 24);
        EXPECT_EQ(pic.Width, 160);
        update = false;
        stop = ++inputCalls == 3; // the hook asks not to be called again
    };
    // Frame numbers start at 1 and rise by one; pts rise strictly.
    task.OnVideoOutputHook = [&](TCustomFFmpeg *, TTaskPicture &pic, int frameNumber, int64_t pts, bool &update,
                                 bool &) {
        EXPECT_EQ(frameNumber, outputCalls + 1);
        EXPECT_GT(pts, lastPts);
        lastPts = pts;
        ++outputCalls;
        // paint every picture white
        for (int y = 0; y < pic.Height; ++y)
            std::memset(pic.Data + y * pic.Stride, 0xFF, size_t(pic.Width) * 3);
        update = true;
    };
    task.OnAudioHook = [&](TCustomFFmpeg *, int64_t, uint8_t *samples, int size, int rate, int channels, int) {
        EXPECT_GT(size, 0);
        EXPECT_NE(samples, nullptr);
        EXPECT_GT(rate, 0);
        EXPECT_GT(channels, 0);
        ++audioCalls;
    };
    ASSERT_TRUE(task.OpenInputFile(H264AacMp4()));
    task.HandleOption("vcodec", "mpeg4");
    task.HandleOption("qscale", "2");
    ASSERT_EQ(task.OpenOutputFile(file, false), 1);
    task.Start(false);
    ASSERT_TRUE(task.Finished()) << task.ExceptionMsg();
    EXPECT_EQ(inputCalls, 3);
    // 150 output pictures across the fixture's 6 s, even though the input hook stopped after 3.
    EXPECT_EQ(outputCalls, 150);
    EXPECT_GT(audioCalls, 0);
    // the written pictures are the hook's white ones
    const std::string frame = out("frame.pgm");
    // Extracts the picture at 1 s as an 8-bit gray PGM, so each pixel is one byte.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i " + ShellQuote(file) +
                           " -frames:v 1 -ss 1 -pix_fmt gray -f image2 " + ShellQuote(frame))
                              .c_str()),
              0);
    std::ifstream in(frame, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 160u * 120u);
    // A byte near the end lies in the pixel data; above 240 allows for mpeg4 loss at qscale 2,
    // where pure white would be 255.
    EXPECT_GT(uint8_t(bytes[bytes.size() - 100]), 240);
}

TEST_F(TranscodeTest, WritesFileNamesInAnyScript)
{
    // Cyrillic, CJK and an emoji in one name; fs::u8path reads it back as UTF-8.
    const std::string file = out("Видео 映像 🎬.mp3");
    Result r = Convert({CyrillicMp4()}, file, {{"acodec", "libmp3lame"}});
    ASSERT_TRUE(r.finished) << r.message;
    EXPECT_GT(fs::file_size(fs::u8path(file)), 1000u);
}

TEST_F(TranscodeTest, TwoPassesShareTheirStatistics)
{
    const std::string log = out("stats");
    for (const char *pass : {"1", "2"}) {
        Result r = Convert({H264AacMp4()}, out(std::string("pass") + pass + ".avi"),
                           {{"vcodec", "mpeg4"}, {"b", "200000"}, {"an", "1"}, {"pass", pass}, {"passlogfile", log}});
        ASSERT_TRUE(r.finished) << pass << ": " << r.message;
    }
    EXPECT_GT(fs::file_size(log + "-0.log"), 100u);
    EXPECT_GT(fs::file_size(out("pass2.avi")), 1000u);
}

TEST_F(TranscodeTest, PreviewFramesAtMostTenPerSecondUntilTheWindowCloses)
{
    int windowFrames = 0, bitmaps = 0;
    // The window sink is static and shared by all tasks, so it is reset to nullptr right after the
    // run. Returning false means the window was closed.
    TCustomFFmpeg::SetPreviewWindowSink([&](TCustomFFmpeg *, const TTaskPicture &pic, int, int64_t) {
        EXPECT_EQ(pic.Width, 160);
        return ++windowFrames < 2; // the user closes the window after the second picture
    });
    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    task.SetPreviewFlags(kPreviewWindow | kPreviewBitmap);
    task.OnPreviewBitmap = [&](TCustomFFmpeg *, const TTaskPicture &, int frameNumber, int64_t) {
        EXPECT_GE(frameNumber, 1);
        ++bitmaps;
    };
    ASSERT_TRUE(task.OpenInputFile(LongClip()));
    task.HandleOption("vcodec", "mpeg4");
    task.HandleOption("s", "160x120");
    task.HandleOption("an", "1");
    task.HandleOption("t", "1");
    // With "re", the 1 s limit takes about a second of wall time, which bounds the bitmap count.
    task.HandleOption("re", "1"); // at the input's own pace: a second of wall time
    ASSERT_EQ(task.OpenOutputFile(out("preview.avi"), false), 1);
    const auto started = std::chrono::steady_clock::now();
    task.Start(false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    TCustomFFmpeg::SetPreviewWindowSink(nullptr);
    ASSERT_TRUE(task.Finished()) << task.ExceptionMsg();
    EXPECT_EQ(windowFrames, 2);
    // Closing the window clears only kPreviewWindow; bitmap previews keep coming.
    EXPECT_EQ(task.PreviewFlags(), kPreviewBitmap);
    EXPECT_GE(bitmaps, 1);
    // At most ten bitmaps per second of wall time plus one: a 1.3 s run allows int(13) + 1 = 14.
    EXPECT_LE(bitmaps, int(seconds * 10) + 1);

    // a copied picture cannot be previewed
    TCustomFFmpeg copy(20);
    copy.SetVerbosity(0);
    copy.SetPreviewFlags(kPreviewBitmap);
    ASSERT_TRUE(copy.OpenInputFile(H264AacMp4()));
    copy.HandleOption("vcodec", "copy");
    ASSERT_EQ(copy.OpenOutputFile(out("copy.mp4"), false), 1);
    copy.Start(false);
    EXPECT_EQ(copy.ExceptionMsg(), "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
}

TEST_F(TranscodeTest, StreamMapsAreCheckedAtSetUp)
{
    struct Case {
        Options options;
        const char *message;
    } cases[] = {
        {{{"map", "0.0"}}, "Number of stream maps must match number of output streams"},
        {{{"map", "0.1"}, {"map", "0.0"}}, "Codec type mismatch for mapping #0.1 (audio) -> #0.0 (video)"},
        {{{"map", "0.0"}, {"map", "0.7"}}, "Could not find input stream #0.7"},
        {{{"map", "0.0"}, {"map", "0.1:3.0"}}, "Could not find sync stream #3.0"},
        {{{"map", "0.0"}, {"map", "0.1"}}, ""},
    };
    for (const Case &c : cases) {
        Result r = Convert({H264AacMp4()}, out("mapped.avi"), c.options);
        EXPECT_EQ(r.message, c.message);
        // A case finishes exactly when its expected message is empty.
        EXPECT_EQ(r.finished, std::string(c.message).empty());
    }
}

TEST_F(TranscodeTest, FileSizeLimitEndsTheConversionEarly)
{
    const std::string file = out("limited.avi");
    // At 2000000 bits/s, the 300000-byte limit fills in about 1.2 s, far short of the 30 s input;
    // the checks allow twice the size and 10 s.
    Result r = Convert({LongClip()}, file, {{"vcodec", "mpeg4"}, {"b", "2000000"}, {"fs", "300000"}});
    ASSERT_TRUE(r.finished) << r.message;
    EXPECT_LT(fs::file_size(file), 600000u);
    EXPECT_LT(Seconds(ProbeWithFFprobe(file), "format.duration"), 10.0);
}

// Samples already in the encoder's format skip the converter and the
// FIFO; they must come out as they went in and in their order, also after
// a joined input that was resampled and left samples in the converter.
TEST_F(TranscodeTest, SoundInTheEncodersFormatComesOutUnchanged)
{
    // The 48 kHz input must be resampled to the 44.1 kHz output; the 44.1 kHz one must pass
    // through untouched.
    const std::string resampled = MediaFixture(
        "pcm-48k.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.3 -ac 2 -c:a pcm_s16le");
    const std::string kept = MediaFixture(
        "pcm-44k.wav", "-f lavfi -i sine=frequency=660:sample_rate=44100:duration=0.7 -ac 2 -c:a pcm_s16le");
    const std::vector<int16_t> samples = WavSamples(kept);
    ASSERT_FALSE(samples.empty());

    // With no options, WAV to WAV keeps the format, so every sample must match exactly.
    ASSERT_TRUE(Convert({kept}, out("same.wav"), {}).finished);
    EXPECT_EQ(WavSamples(out("same.wav")), samples);
    // FLAC takes frames of one size: the decoded ones have it, but the last
    const std::string flac = MediaFixture("pcm-44k.flac", "-i " + ShellQuote(kept) + " -c:a flac");
    ASSERT_TRUE(Convert({flac}, out("same.flac"), {}).finished);
    ASSERT_TRUE(Convert({out("same.flac")}, out("same-flac.wav"), {}).finished);
    EXPECT_EQ(WavSamples(out("same-flac.wav")), samples);

    // The resampled input comes first, so any samples it leaves in the converter would shift or
    // mix into the second input's samples.
    ASSERT_TRUE(Convert({resampled, kept}, out("joined.wav"), {{"ar", "44100"}}, true).finished);
    const std::vector<int16_t> joined = WavSamples(out("joined.wav"));
    ASSERT_GT(joined.size(), samples.size());
    // Compares the last samples.size() samples of the joined file with the untouched input.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), joined.end() - long(samples.size())));
}

TEST_F(TranscodeTest, AudioSyncFillsAGapInTheSound)
{
    // two seconds of sound with a one-second hole in its time stamps
    const std::string gap = MediaFixture("gap.mka", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                                                    "-af \"asetpts='if(gte(T,1),PTS+44100,PTS)'\" -c:a pcm_s16le");
    ASSERT_TRUE(Convert({gap}, out("plain.wav"), {}).finished);
    ASSERT_TRUE(Convert({gap}, out("synced.wav"), {{"async", "1"}}).finished);
    // Without async, the hole is ignored and 2 s of samples come out; with async 1 it is filled
    // with silence, giving 3 s.
    EXPECT_NEAR(WavSamples(out("plain.wav")).size() / 44100.0, 2.0, 0.01);
    EXPECT_NEAR(WavSamples(out("synced.wav")).size() / 44100.0, 3.0, 0.01);
}

// A loopback server that accepts connections and never answers.
TEST_F(TranscodeTest, OpeningAnInputGivesUpAfterTheTimeOut)
{
    // Port 0, from the zeroed addr, lets the kernel pick a free port; getsockname reads it back
    // for the URL. The kernel completes connections into the backlog, but nothing ever answers.
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(server, reinterpret_cast<sockaddr *>(&addr), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/clip.mp4";

    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    task.SetIOTimeout(300);
    const auto started = std::chrono::steady_clock::now();
    // Opening must fail well inside 5 s because of the I/O timeout set above.
    EXPECT_FALSE(task.OpenInputURL(url));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 5.0);
    // rfind(..., 0) == 0 checks that the error starts with the URL followed by ": ".
    EXPECT_EQ(task.LastError().rfind(url + ": ", 0), 0u) << task.LastError();
    ::close(server);
}

// The older x264 vocabulary must reach the encoder, not just be accepted:
// libx264 reports the settings it encodes with.
TEST_F(TranscodeTest, OlderX264OptionsReachTheEncoder)
{
    std::mutex m;
    std::string x264Settings;
    // With TriggerEventInMainThread off, OnLog may run on the converting thread, so x264Settings
    // is guarded by m. OnLog is cleared afterwards so later tests do not call into this frame.
    GetLogger().TriggerEventInMainThread = false;
    GetLogger().SetLogLevel(llInfo);
    GetLogger().OnLog = [&](const void *, std::uint32_t, TLogLevel, const std::string &text) {
        std::lock_guard<std::mutex> l(m);
        // libx264 logs one line starting its settings with "options: cabac=", and only that line
        // is kept.
        if (text.find("options: cabac=") != std::string::npos)
            x264Settings = text;
    };
    Options o = {{"vcodec", "libx264"}, {"acodec", "libfaac"}, {"an", "1"}};
    o.insert(o.end(), kX264Block.begin(), kX264Block.end());
    o.push_back({"flags2", "-dct8x8"});
    o.push_back({"me_method", "umh"});
    o.push_back({"directpred", "2"});
    Result r = Convert({H264AacMp4()}, out("x264.mp4"), o);
    GetLogger().OnLog = nullptr;
    ASSERT_TRUE(r.finished) << r.message;
    // Each token traces back to an old option, for example coder 0 gives cabac=0, flags2 -dct8x8
    // gives 8x8dct=0, and i_qfactor 0.71 gives ip_ratio=1.41, since 1 / 0.71 ≈ 1.408.
    for (const char *want : {"cabac=0", " ref=1 ", "deblock=1:0:0", "me=umh", "subme=5", "chroma_me=1", "trellis=2",
                             "8x8dct=0", "direct=2", "keyint_min=25", "scenecut=40", "crf=24.0",
                             "qpmin=10", "ip_ratio=1.41"})
        EXPECT_NE(x264Settings.find(want), std::string::npos) << want << " in " << x264Settings;
}

// A disk that fills up (here: a file size limit) must fail the task.
TEST_F(TranscodeTest, AnOutputThatCannotBeWrittenFailsTheTask)
{
    const std::string input = H264AacMp4();
    const std::string file = out("full.wav");
    // The file-size limit and the ignored SIGXFSZ apply only to the forked child, so the test
    // process keeps its own limits.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {32768, 32768};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Result r = Convert({input}, file, {{"acodec", "pcm_s16le"}, {"vn", "1"}});
        const bool ok = !r.finished && r.exception && r.message.find("File too large") != std::string::npos &&
                        r.terminates == 1 && !fs::exists(file); // a failed task leaves no half-written file
        if (!ok)
            fprintf(stderr, "finished=%d exception=%d message=%s left=%d\n", r.finished, r.exception,
                    r.message.c_str(), int(fs::exists(file)));
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // The child reports its result only through its exit status, which the parent checks after
    // waitpid.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the task did not fail with the file's error";
}

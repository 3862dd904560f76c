// SPDX-License-Identifier: GPL-3.0-or-later
// What the less common rows of the option table do to a conversion:
// looping, input sync, metadata and chapter maps, video statistics,
// subtitle encoding and video hook modules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "FFLoad.h"
#include "FFLog.h"
#include "FFmpeg.h"
#include "MediaFixtures.h"

namespace fs = std::filesystem;
using namespace quillor;
using namespace quillor::test;

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Standard output of a shell command.
std::string ShellOutput(const std::string &command)
{
    // fread with an explicit count keeps zero bytes, so binary output such as raw grey frames
    // arrives whole. The command's exit status is ignored, and a popen failure gives "".
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

std::string ReadFile(const std::string &path)
{
    // A missing or unreadable file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int VideoFrames(const std::string &path)
{
    // -count_frames makes ffprobe decode the first video stream and report the frames it read, and
    // csv=p=0 prints the bare number. atoi turns empty output into 0.
    return std::atoi(ShellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                         "-of csv=p=0 " +
                         ShellQuote(path))
                         .c_str());
}

// Each test gets its own folder under the quillor-rows- prefix; the engine libraries are loaded by
// EngineFolderTest::SetUp.
class OptionRowsTest : public EngineFolderTest {
protected:
    OptionRowsTest() : EngineFolderTest("quillor-rows-") {}
    void TearDown() override
    {
        // The logger is global and Logged's callback captures that call's locals by reference. The
        // callback is cleared here as well, in case a Logged call did not reach its own reset.
        GetLogger().OnLog = nullptr;
        EngineFolderTest::TearDown();
    }

    // Input options go before each input, output options before the
    // output. "" when the task finished, else its message.
    std::string Convert(const std::vector<std::string> &inputs, const std::string &output, const Options &options,
                        const Options &inputOptions = {}, TCustomFFmpeg::ProgressFn progress = nullptr)
    {
        TCustomFFmpeg task(20);
        task.SetStrictOptions(true);
        task.SetVerbosity(0);
        // The callback and a progress interval of 0 are set only when a caller passes a progress
        // function.
        if (progress) {
            task.OnProgress = progress;
            task.SetProgressInterval(0);
        }
        try {
            // The input options are handled again before every input, because opening an input
            // resets the settings of input scope.
            for (auto &in : inputs) {
                for (auto &[n, v] : inputOptions)
                    task.HandleOption(n, v);
                if (!task.OpenInputFile(in))
                    return task.LastError();
            }
            for (auto &[n, v] : options)
                task.HandleOption(n, v);
        } catch (const FFmpegException &e) {
            return e.message();
        }
        // OpenOutputFile returns the number of outputs opened so far (1, then 2 in another test),
        // so a value below 1 means this one failed.
        if (task.OpenOutputFile(output, false) < 1)
            return task.LastError();
        task.Start(false);
        // The outcome is read as soon as Start returns: "" when Finished, else the task's
        // exception message.
        return task.Finished() ? "" : task.ExceptionMsg();
    }

    // Engine log lines at the verbose level while f runs.
    std::vector<std::string> Logged(const std::function<void()> &f)
    {
        std::vector<std::string> lines;
        // The mutex guards the vector against log calls arriving from more than one thread.
        std::mutex m;
        GetLogger().TriggerEventInMainThread = false;
        GetLogger().SetLogLevel(llVerbose);
        // The verbose level is set so that the engine's notes about left-out or re-encoded streams
        // reach the callback.
        GetLogger().OnLog = [&](const void *, std::uint32_t, TLogLevel, const std::string &text) {
            std::lock_guard<std::mutex> l(m);
            lines.push_back(text);
        };
        f();
        // The callback refers to lines and m, which die when this call returns, so it is removed
        // before returning.
        GetLogger().OnLog = nullptr;
        return lines;
    }
};

} // namespace

// Without loop_input the still gives one frame. With it, the picture repeats until t=1 at r=25,
// which gives 25 frames. loop_output 0 asks players to repeat forever and writes the loop
// extension; -1 writes none.
TEST_F(OptionRowsTest, LoopInputRepeatsAPictureAndLoopOutputMarksAGif)
{
    const std::string once = out("once.avi"), looped = out("looped.avi");
    ASSERT_EQ(Convert({StillPng()}, once, {{"vcodec", "mpeg4"}, {"r", "25"}, {"t", "1"}}), "");
    ASSERT_EQ(Convert({StillPng()}, looped, {{"vcodec", "mpeg4"}, {"r", "25"}, {"t", "1"}}, {{"loop_input", "1"}}),
              "");
    EXPECT_EQ(VideoFrames(once), 1);
    EXPECT_EQ(VideoFrames(looped), 25);

    // a GIF that players repeat carries the application extension that says so
    const std::string forever = out("forever.gif"), single = out("single.gif");
    ASSERT_EQ(Convert({RotatedClip(0)}, forever, {{"loop_output", "0"}, {"t", "0.2"}}), "");
    ASSERT_EQ(Convert({RotatedClip(0)}, single, {{"loop_output", "-1"}, {"t", "0.2"}}), "");
    EXPECT_NE(ReadFile(forever).find("NETSCAPE2.0"), std::string::npos);
    EXPECT_EQ(ReadFile(single).find("NETSCAPE2.0"), std::string::npos);
}

// Two inputs, one encoded with an encoder that holds pictures back and one
// copied: by the outputs' times the first input is read on its own until
// the encoder gives something; by the inputs' times ("isync") they are
// read in turn from the start.
TEST_F(OptionRowsTest, InputSyncReadsByTheInputsTimes)
{
    // Records the FileIndex of every progress event in order, keeps the first 30 and counts those
    // from input 1, the MP3. Waiting on the holding encoder gives 0; reading in turn gives at
    // least 10.
    auto readOrder = [&](const char *isync) {
        std::vector<int> order;
        const std::string file = out(std::string("isync") + isync + ".mkv");
        EXPECT_EQ(Convert({H264AacMp4(), AudioOnlyMp3()}, file,
                          {{"map", "0:0"}, {"map", "1:0"}, {"vcodec", "libx264"}, {"acodec", "copy"},
                           {"isync", isync}},
                          {}, [&](TCustomFFmpeg *, const TTaskProgress &p) { order.push_back(p.FileIndex); }),
                  "");
        // resize never grows the vector here: a run with fewer than 30 events keeps them all.
        order.resize(std::min<size_t>(order.size(), 30));
        return int(std::count(order.begin(), order.end(), 1));
    };
    EXPECT_EQ(readOrder("0"), 0);
    EXPECT_GE(readOrder("1"), 10);
}

TEST_F(OptionRowsTest, MetadataAndChapterMaps)
{
    // Both chapters use TIMEBASE 1/1000, so END=2000 becomes end_time 2.000000 s in ffprobe's
    // output for chapter 1.
    const std::string meta = BytesFixture("chapters.txt", ";FFMETADATA1\n"
                                                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                                                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n");
    // map_chapters 1 takes the chapters from the metadata file. The global title is Global and the
    // video stream's title is Pictures, so each map case shows by the title where the tags went.
    const std::string input =
        MediaFixture("chaptered.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=2 -i " + ShellQuote(meta) +
                                          " -map 0:v -map_chapters 1 -c:v libx264 -preset ultrafast "
                                          "-metadata title=Global -metadata:s:v:0 title=Pictures");
    // Expected and absent entries are matched as substrings of ffprobe's flat text, where tag
    // values are quoted, for example format.tags.title="Global".
    const struct {
        const char *name;
        Options options;
        std::vector<std::string> expected; // ffprobe lines that must be there
        std::vector<std::string> absent;
    } cases[] = {
        {"chapters and global tags by default",
         {},
         {"format.tags.title=\"Global\"", "chapters.chapter.0.tags.title=\"One\"", "chapters.chapter.1.end_time=\"2.000000\""},
         {}},
        {"no chapters", {{"map_chapters", "0:-1"}}, {"format.tags.title=\"Global\""}, {"chapters.chapter.0"}},
        {"stream tags as the file's", {{"map_meta_data", "0:0,s0"}}, {"format.tags.title=\"Pictures\""}, {}},
        {"file tags as the stream's",
         {{"map_meta_data", "0,s0:0"}},
         {"streams.stream.0.tags.title=\"Global\"", "format.tags.title=\"Global\""},
         {}},
        {"one chapter's tags to another",
         {{"map_meta_data", "0,c1:0,c0"}},
         {"chapters.chapter.1.tags.title=\"One\""},
         {"chapters.chapter.0.tags.title"}},
        {"the task's own tags win", {{"metadata", "title=Mine"}}, {"format.tags.title=\"Mine\""}, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // an output never replaces a file: each case writes its own
        const std::string file = out("mapped-" + std::to_string(&c - cases) + ".mkv");
        ASSERT_EQ(Convert({input}, file, [&] {
                      // Video is copied first, then the case's own options are appended after it.
                      Options o = {{"vcodec", "copy"}};
                      o.insert(o.end(), c.options.begin(), c.options.end());
                      return o;
                  }()),
                  "");
        const std::string probe =
            ShellOutput("ffprobe -v error -show_format -show_streams -show_chapters -of flat " + ShellQuote(file));
        for (auto &line : c.expected)
            EXPECT_NE(probe.find(line), std::string::npos) << line << "\n" << probe;
        for (auto &line : c.absent)
            EXPECT_EQ(probe.find(line), std::string::npos) << line;
    }
    // A stream index past the input's streams and an unknown type letter are both rejected, each
    // with its own message.
    EXPECT_EQ(Convert({input}, out("bad.mkv"), {{"vcodec", "copy"}, {"map_meta_data", "0:0,s9"}}),
              "Invalid stream index 9 while processing metadata maps");
    EXPECT_EQ(Convert({input}, out("bad.mkv"), {{"vcodec", "copy"}, {"map_meta_data", "0:0,x1"}}),
              "Invalid metadata type x.");
}

TEST_F(OptionRowsTest, VideoStatisticsInAFileAndInTheProgressLine)
{
    const std::string stats = out("stats.log");
    std::vector<std::string> log = Logged([&] {
        // psnr and qphist make the encoder report PSNR and a quantiser histogram; vstats_file
        // writes one line per frame.
        EXPECT_EQ(Convert({RotatedClip(0)}, out("stats.avi"),
                          {{"vcodec", "mpeg4"}, {"an", "1"}, {"vstats_file", stats}, {"psnr", "1"}, {"qphist", "1"}}),
                  "");
    });
    std::istringstream lines(ReadFile(stats));
    std::string line;
    int count = 0;
    // Each line must hold the frame number, quantiser, PSNR, frame and stream sizes, time, bit
    // rates and picture type.
    const std::regex shape(R"(frame= +\d+ q= *[\d.]+ PSNR= +[\d.]+ f_size= +\d+ s_size= +\d+kB time= [\d.]+ )"
                           R"(br= +[\d.]+kbits/s avg_br= +[\d.]+kbits/s type= [IPB])");
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(std::regex_search(line, shape)) << line;
        if (count == 1) {
            // Only the first line is checked for type I, since a stream starts with a key frame.
            EXPECT_NE(line.find("type= I"), std::string::npos) << line;
        }
    }
    // The 1 s clip at 25 fps gives 25 pictures, so 25 lines.
    EXPECT_EQ(count, 25);

    // the last progress line: the histogram of the quantisers and the PSNR of all frames
    std::string last;
    for (auto &l : log)
        if (l.rfind("frame=", 0) == 0)
            last = l;
    // L followed by 32 hex digits is the quantiser histogram, followed by the per-plane and
    // overall PSNR.
    EXPECT_TRUE(std::regex_search(last, std::regex(R"(q= *[\d.]+ L[0-9A-F]{32} PSNR=Y:[\d.]+ U:[\d.]+ V:[\d.]+ \*:[\d.]+ size=)")))
        << last;

    // "vstats" alone names the file after the time, in the current folder
    const fs::path before = fs::current_path();
    fs::create_directories(dir_ / "here");
    // The working folder is changed so the file named by time lands in a folder that holds nothing
    // else. It is changed back before any check, and EXPECT failures do not return early.
    fs::current_path(dir_ / "here");
    EXPECT_EQ(Convert({RotatedClip(0)}, out("plain.avi"), {{"vcodec", "mpeg4"}, {"an", "1"}, {"vstats", "1"}}), "");
    fs::current_path(before);
    int files = 0;
    for (auto &e : fs::directory_iterator(dir_ / "here")) {
        ++files;
        // The name is vstats_ followed by six digits and .log.
        EXPECT_TRUE(std::regex_match(e.path().filename().string(), std::regex(R"(vstats_\d{6}\.log)")));
    }
    EXPECT_EQ(files, 1);
}

TEST_F(OptionRowsTest, SubtitlesAreEncodedAsAsked)
{
    auto text = [](const std::string &file) {
        // Extracts the first subtitle stream as SRT, so the source and each output can be compared
        // by text and times.
        return ShellOutput("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -map 0:s:0 -f srt -");
    };
    const std::string source = MkvWithSubtitle();
    ASSERT_NE(text(source).find("Hello"), std::string::npos);
    const struct {
        const char *file, *codec, *expected;
    } cases[] = {{"sub.mp4", "mov_text", "mov_text"}, {"sub.mkv", "ass", "ass"}, {"srt.mkv", "srt", "subrip"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string file = out(c.file);
        ASSERT_EQ(Convert({source}, file, {{"vcodec", "copy"}, {"acodec", "copy"}, {"scodec", c.codec}}), "");
        auto probe = ProbeWithFFprobe(file);
        // With video and audio copied in input order, the subtitle is stream 2.
        EXPECT_EQ(probe["streams.stream.2.codec_name"], c.expected);
        EXPECT_EQ(text(file), text(source)) << "same text at the same times";
    }
    // dvdsub is a picture codec and the source is text, so the conversion is refused with this
    // message.
    EXPECT_EQ(Convert({source}, out("pictures.mkv"), {{"vcodec", "copy"}, {"acodec", "copy"}, {"scodec", "dvdsub"}}),
              "Subtitle encoding currently only possible from text to text or bitmap to bitmap");
}

TEST_F(OptionRowsTest, AllStreamsGivesEveryTrackItsOwnStreamAndSaysWhatItEncodesInstead)
{
    const std::string source = MkvWithSubtitle(); // H.264, Vorbis, SubRip
    // Every track is asked to be copied. Where the container cannot hold a codec, allstreams
    // re-encodes it instead of failing.
    const Options copyAll = {{"vcodec", "copy"}, {"acodec", "copy"}, {"scodec", "copy"}, {"allstreams", "1"}};
    const struct {
        const char *file;
        std::vector<std::string> codecs;
        std::vector<std::string> said;
    } cases[] = {
        {"all.mkv", {"h264", "vorbis", "subrip"}, {}},
        // what MP4 cannot hold is encoded with its own codecs, and the log says so
        {"all.mp4",
         {"h264", "aac", "mov_text"},
         {"Input stream #0.1 (vorbis) cannot be kept as it is in mp4: it is encoded with aac",
          "Input stream #0.2 (subrip) cannot be kept as it is in mp4: it is encoded with mov_text"}},
        // WebM holds no H.264 and no SubRip: they are encoded with its own codecs too
        {"all.webm",
         {"vp9", "vorbis", "webvtt"},
         {"Input stream #0.0 (h264) cannot be kept as it is in webm: it is encoded with libvpx-vp9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = out(c.file);
        std::string result;
        // Each case runs inside Logged so that the notes about re-encoded streams can be found
        // among the log lines.
        const std::vector<std::string> lines = Logged([&] { result = Convert({source}, file, copyAll); });
        ASSERT_EQ(result, "");
        auto probe = ProbeWithFFprobe(file);
        // Streams are checked by position: the codecs list gives stream 0, 1 and 2 in the source's
        // order.
        for (size_t i = 0; i < c.codecs.size(); ++i)
            EXPECT_EQ(probe["streams.stream." + std::to_string(i) + ".codec_name"], c.codecs[i]) << i;
        for (const std::string &line : c.said)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // picture subtitles cannot become text: the track is left out, and said so
    const std::string file = out("text.mkv");
    std::string result;
    const std::vector<std::string> lines = Logged([&] {
        result = Convert({source}, file, {{"vcodec", "copy"}, {"acodec", "copy"}, {"scodec", "dvdsub"}, {"allstreams", "1"}});
    });
    ASSERT_EQ(result, "");
    // A left-out track leaves no stream 2 in ffprobe's output; the map's operator[] then gives "".
    EXPECT_EQ(ProbeWithFFprobe(file)["streams.stream.2.codec_name"], "");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Input stream #0.2 (subrip subtitles) is left out: dvdsub takes picture subtitles"),
              lines.end());
}

namespace {

// A hook module as a user would write one: paints every picture in one
// grey level, counts them, and writes the count to a file when released.
const char kHookSource[] = R"(
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
typedef struct QuillorHookPicture { uint8_t *data; int stride; int width, height; int bitsPerPixel; } QuillorHookPicture;
typedef struct { int grey; int frames; char report[512]; } Hook;
int Configure(void **ctx, int argc, char *argv[]) {
    if (argc != 3 || strcmp(argv[1], "fail") == 0) return -1;
    Hook *h = calloc(1, sizeof *h);
    h->grey = atoi(argv[1]);
    snprintf(h->report, sizeof h->report, "%s", argv[2]);
    *ctx = h;
    return 0;
}
void Process(void *ctx, QuillorHookPicture *p, int64_t pts) {
    Hook *h = ctx;
    (void)pts;
    for (int y = 0; y < p->height; ++y) memset(p->data + (size_t)y * p->stride, h->grey, (size_t)p->width * 3);
    ++h->frames;
}
#ifndef NO_RELEASE
void Release(void *ctx) {
    Hook *h = ctx;
    FILE *f = fopen(h->report, "w");
    if (f) { fprintf(f, "frames=%d", h->frames); fclose(f); }
    free(h);
}
#endif
)";

// Writes the hook source into the folder and builds it as a shared module with cc. defines lets a
// caller drop a symbol, as -DNO_RELEASE drops Release. Each call overwrites hook.c. A failed build
// is reported, but the module path is still returned.
std::string BuildHook(const fs::path &dir, const std::string &name, const std::string &defines = "")
{
    const fs::path source = dir / "hook.c";
    std::ofstream(source) << kHookSource;
    const std::string module = (dir / name).string();
    const std::string command = "cc -shared -fPIC " + defines + " -o " + ShellQuote(module) + " " +
                                ShellQuote(source.string());
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << command;
    return module;
}

} // namespace

TEST_F(OptionRowsTest, VideoHookModulesChangeThePictures)
{
    // The module's arguments are split on "|": argv[1] is the grey level and argv[2] the report
    // file. Configure takes exactly three arguments and refuses "fail".
    const std::string module = BuildHook(dir_, "grey.so");
    const std::string report = out("report.txt");
    const std::string file = out("hooked.avi");
    // qscale 2 keeps the encoding close enough for the grey check below.
    ASSERT_EQ(Convert({RotatedClip(0)}, file, {{"vcodec", "mpeg4"}, {"qscale", "2"}, {"vhook", module + "|200|" + report}}),
              "");
    // Release writes the count, so the report exists only after the task has released the module.
    // The count, 25, equals the clip's pictures.
    EXPECT_EQ(ReadFile(report), "frames=25") << "released with the task, after every picture";
    const std::string grey = ShellOutput("ffmpeg -nostdin -v error -i " + ShellQuote(file) +
                                 " -frames:v 1 -f rawvideo -pix_fmt gray -");
    // The gray pixel format gives one byte per pixel, so a 160x90 picture is 14400 bytes.
    ASSERT_EQ(grey.size(), 160u * 90u);
    // The first, middle and last pixels are sampled; the first lies in the former white box. A
    // tolerance of 6 allows for encoding loss.
    for (size_t i : {size_t(0), grey.size() / 2, grey.size() - 1}) // the white box is gone too
        EXPECT_NEAR(int(uint8_t(grey[i])), 200, 6) << i;

    // blanks separate the arguments when there is no "|"
    EXPECT_EQ(Convert({RotatedClip(0)}, out("blanks.avi"), {{"vcodec", "mpeg4"}, {"vhook", module + " 10 " + report}}),
              "");

    // Three ways to fail: a module that does not exist, Configure returning -1, and a module
    // without Release. The messages are compared by prefix, since the loader may add more text.
    const struct {
        std::string value, message;
    } failures[] = {
        {out("missing.so"), "Failed to add video hook function: " + out("missing.so")},
        {module + "|fail|x", "Failed to add video hook function: Failed to Configure " + module},
        {BuildHook(dir_, "norelease.so", "-DNO_RELEASE"),
         "Failed to add video hook function: " + out("norelease.so") + ": the module does not export \"Release\""},
    };
    for (auto &f : failures) {
        const std::string message = Convert({RotatedClip(0)}, out("failed.avi"), {{"vhook", f.value}});
        EXPECT_EQ(message.substr(0, f.message.size()), f.message);
    }
    // Hooks work on decoded pictures, so a copied video stream is refused.
    EXPECT_EQ(Convert({RotatedClip(0)}, out("copy.mp4"), {{"vcodec", "copy"}, {"vhook", module + "|1|" + report}}),
              "-vcodec copy and VideoHook are incompatible (frames are not decoded)");
}

// SPDX-License-Identifier: GPL-3.0-or-later
// quillor-cli convert --start / --end: the part of each file converted,
// by re-encoding presets, and the values it refuses.

#include "RunCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "MediaFixtures.h"

namespace fs = std::filesystem;
using quillor::test_support::CommandResult;
using quillor::test_support::runCommand;

namespace {

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class CliTrim : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("quillor-cli-trim-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // 6 s: 2 s red, 2 s green, 2 s blue
        colours_ = quillor::test::H264AacMp4();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    CommandResult convert(const std::vector<std::string> &options, const std::string &input)
    {
        std::vector<std::string> args = {QUILLOR_CLI, "convert"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"--out", (dir_ / "out").string(), input});
        return runCommand(args);
    }

    fs::path dir_;
    std::string colours_;
};

// The length of the first stream of a type in seconds, and its frame
// period (video: one picture; audio: one sample).
struct StreamLength {
    double seconds = -1;
    double frame = 0;
};

StreamLength lengthOf(const std::string &path, const std::string &type)
{
    const auto p = quillor::test::ProbeWithFFprobe(path);
    for (int i = 0; p.count("streams.stream." + std::to_string(i) + ".codec_type"); ++i) {
        const std::string s = "streams.stream." + std::to_string(i) + ".";
        if (p.at(s + "codec_type") != type)
            continue;
        StreamLength l;
        l.seconds = std::stod(p.at(s + "duration"));
        if (type == "video") {
            const std::string rate = p.at(s + "r_frame_rate");
            l.frame = std::stod(rate.substr(rate.find('/') + 1)) / std::stod(rate.substr(0, rate.find('/')));
        } else {
            l.frame = 1.0 / std::stod(p.at(s + "sample_rate"));
        }
        return l;
    }
    return {};
}

// Re-encoded, the output lasts end - start within one frame and starts at
// the start: the green half of the clip, not its red beginning.
TEST_F(CliTrim, ReEncodedPartsLastEndMinusStartWithinOneFrame)
{
    struct Case {
        const char *cls, *format, *preset, *extension, *type;
        const char *start, *end; // nullptr: not given
        double seconds;
    };
    const Case cases[] = {
        {"video", "MP4", "0", ".mp4", "video", "2.5", "0:00:04.5", 2.0}, // H.264 at 29.97 fps
        {"video", "MOV", "0", ".mov", "video", "00:00:02.500", "4.5", 2.0}, // H.264 at the input's 25 fps
        {"video", "MP4", "0", ".mp4", "video", "2.5", nullptr, 3.5},  // to the end of the file
        {"video", "MOV", "0", ".mov", "video", nullptr, "1,5", 1.5},  // from its beginning
        // sound to the sample: no whole codec frame of the source at either end
        {"video", "MOV", "0", ".mov", "audio", "2.5", "4.5", 2.0},
        {"audio", "WAV", "0", ".wav", "audio", "2.5", "4.5", 2.0},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "cut" + std::to_string(n++) + ".mp4";
        const fs::path input = dir_ / name;
        fs::copy_file(colours_, input);
        std::vector<std::string> options = {"--class", c.cls, "--format", c.format, "--preset", c.preset};
        if (c.start)
            options.insert(options.end(), {"--start", c.start});
        if (c.end)
            options.insert(options.end(), {"--end", c.end});
        const CommandResult r = convert(options, input.string());
        SCOPED_TRACE(std::string(c.format) + " " + (c.start ? c.start : "-") + ".." + (c.end ? c.end : "-"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string output = (dir_ / "out" / fs::path(name).replace_extension(c.extension)).string();
        const StreamLength l = lengthOf(output, c.type);
        EXPECT_NEAR(l.seconds, c.seconds, l.frame + 1e-3);
        if (std::string(c.format) != "WAV") {
            const std::vector<int> rgb = quillor::test::FirstPictureColour(output);
            EXPECT_EQ(quillor::test::Greenish(rgb), c.start != nullptr);
            EXPECT_EQ(quillor::test::Reddish(rgb), c.start == nullptr);
        }
    }
}

TEST_F(CliTrim, RefusesTimesThatAreNoTimesOrDoNotFit)
{
    const std::vector<std::string> avi = {"--class", "video", "--format", "AVI", "--preset", "3"};
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char *says;
    };
    const Case cases[] = {
        {{"--start", "1:75"}, 2, "--start takes seconds or h:mm:ss.ms, not \"1:75\""},
        {{"--end", "-3"}, 2, "--end takes seconds or h:mm:ss.ms"},
        {{"--end", "90s"}, 2, "--end takes seconds or h:mm:ss.ms, not \"90s\""},
        {{"--start", "4", "--end", "3"}, 2, "--end must come after --start"},
        {{"--start", "1", "--join"}, 2, "--start and --end cannot be used with --join"},
        // Checked against each file's duration: the file fails, with why.
        {{"--end", "9"}, 1, "the end (00:00:09.000) is past the end of the file (00:00:06.000)"},
        {{"--start", "0:00:06"}, 1, "the start (00:00:06.000) is not before the end of the file (00:00:06.000)"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> options = avi;
        options.insert(options.end(), c.options.begin(), c.options.end());
        const CommandResult r = convert(options, colours_);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE(contains(r.output, c.says)) << r.output;
        EXPECT_FALSE(fs::exists(dir_ / "out") && !fs::is_empty(dir_ / "out")) << r.output;
    }
}

} // namespace

// Copied, the cut begins at the key frame before the start, so nothing
// asked for is lost, and ends at the end: end - start plus less than one
// key-frame interval of the source (12 frames of 25 fps here), beginning
// in the green part.
TEST_F(CliTrim, CopiedPartsBeginAtTheKeyFrameBeforeTheStart)
{
    const double keyInterval = 12 / 25.0, frame = 1 / 25.0;
    const struct {
        const char *format, *preset, *extension;
    } cases[] = {{"MKV", "3", ".mkv"}, {"MP4", "24", ".mp4"}}; // "keep every stream", "keep streams"
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const std::string name = std::string("copy-") + c.format + ".mp4";
        const fs::path input = dir_ / name;
        fs::copy_file(colours_, input);
        const CommandResult r = convert(
            {"--class", "video", "--format", c.format, "--preset", c.preset, "--start", "2.5", "--end", "4.5"},
            input.string());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string output = (dir_ / "out" / fs::path(name).replace_extension(c.extension)).string();
        const auto p = quillor::test::ProbeWithFFprobe(output);
        ASSERT_TRUE(p.count("format.duration")) << output;
        const double seconds = std::stod(p.at("format.duration"));
        EXPECT_GE(seconds, 2.0 - frame);
        EXPECT_LE(seconds, 2.0 + keyInterval + frame);
        EXPECT_TRUE(quillor::test::Greenish(quillor::test::FirstPictureColour(output)));
    }
}

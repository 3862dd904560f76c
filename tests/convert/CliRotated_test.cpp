// SPDX-License-Identifier: GPL-3.0-or-later
// A phone clip (stored landscape, shown portrait through its display
// matrix) through real presets with quillor-cli: a size-keeping preset, a
// fixed-size one and a join all write upright pictures without a matrix.

#include "MediaFixtures.h"
#include "RunCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using quillor::test_support::CommandResult;
using quillor::test_support::runCommand;

namespace {

// Corner collects every bright corner in the order TL, TR, BL, BR, so a picture bright in two
// corners gives "TLBR", and none gives an empty string.
struct Shown {
    std::string size;   // "90x160"
    std::string aspect; // display aspect ratio, "9:16"
    bool matrix = true;
    std::string corner; // where the white box is: "TL", "TR", "BL", "BR"
};

// Reads ffprobe's flat key=value lines for the first video stream, then decodes its first picture
// as 8-bit grey, one byte per pixel at the stored size, and samples one point inset from each
// corner.
Shown Show(const fs::path &file)
{
    Shown s;
    const CommandResult probe = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_streams", "-of",
                                            "flat", file.string()},
                                           false);
    auto value = [&](const std::string &key) {
        const size_t at = probe.output.find("streams.stream.0." + key + "=");
        if (at == std::string::npos)
            return std::string();
        // The value runs from after the '=' to the line's end; quoted string values lose their
        // quotes.
        const size_t begin = probe.output.find('=', at) + 1, end = probe.output.find('\n', at);
        std::string v = probe.output.substr(begin, end - begin);
        if (v.size() >= 2 && v.front() == '"')
            v = v.substr(1, v.size() - 2);
        return v;
    };
    // A key that is missing gives an empty string, which atoi reads as 0, so the size becomes
    // "0x0".
    const int w = std::atoi(value("width").c_str()), h = std::atoi(value("height").c_str());
    s.size = std::to_string(w) + "x" + std::to_string(h);
    s.aspect = value("display_aspect_ratio");
    s.matrix = probe.output.find("Display Matrix") != std::string::npos;
    // the first picture, grey, at its stored size (the output has no matrix)
    const CommandResult grey = runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-frames:v", "1",
                                           "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                                          false);
    // A byte count other than w*h, or a picture under 8 pixels a side, leaves corner empty, so the
    // later "BL" check fails instead of reading outside the buffer.
    if (grey.output.size() != size_t(w) * h || w < 8 || h < 8)
        return s;
    auto at = [&](int x, int y) { return uint8_t(grey.output[size_t(y) * w + x]); };
    // For 90x160, m = 90/32 + 2 = 4, so the samples are (4,4), (85,4), (4,155) and (85,155),
    // inside the box and off the picture's edge.
    const int m = w / 32 + 2;
    if (at(m, m) > 128)
        s.corner += "TL";
    if (at(w - 1 - m, m) > 128)
        s.corner += "TR";
    if (at(m, h - 1 - m) > 128)
        s.corner += "BL";
    if (at(w - 1 - m, h - 1 - m) > 128)
        s.corner += "BR";
    return s;
}

class CliRotated : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(quillor::test::LoadEngineLibraries(&error)) << error;
        dir_ = fs::temp_directory_path() / ("quillor-cli-rotated-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

} // namespace

// An output with no matrix that shows its box at the bottom left in stored pixels has had the turn
// written into the picture itself.
TEST_F(CliRotated, PresetsAndJoinsWriteUprightPictures)
{
    // the mov "rotate" tag 90 is shown with the stored top-left corner at the bottom left
    const std::string clip = quillor::test::RotatedClip(90);
    const struct {
        const char *name, *format, *preset, *size, *aspect;
        bool join;
    } cases[] = {
        {"AVI keeps the size", "AVI", "3", "90x160", "", false},
        {"MP4 keeps the size", "MP4", "15", "90x160", "", false},
        {"AVI 320x240 fits the portrait picture", "AVI", "7", "320x240", "9:16", false},
        {"a join of two portrait clips", "MP4", "15", "90x160", "", true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder name joins format, preset and join, so each case gets its own folder.
        const fs::path out = dir_ / (std::string(c.format) + c.preset + (c.join ? "join" : ""));
        std::vector<std::string> args = {QUILLOR_CLI, "convert", "--class", "video", "--format", c.format,
                                         "--preset", c.preset, "--out", out.string(), clip};
        if (c.join) {
            args.push_back(clip);
            // Index 8 is "--out", so "--join" lands just after the preset value.
            args.insert(args.begin() + 8, "--join");
        }
        const CommandResult r = runCommand(args);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ASSERT_FALSE(fs::is_empty(out));
        // Only the first entry is read: each case writes one file to its folder, the join case one
        // merged file.
        const Shown shown = Show(fs::directory_iterator(out)->path());
        EXPECT_EQ(shown.size, c.size);
        // An empty aspect is not checked; the 320x240 case is stored landscape but must be shown
        // at 9:16.
        if (*c.aspect) {
            EXPECT_EQ(shown.aspect, c.aspect);
        }
        EXPECT_FALSE(shown.matrix) << "a player would turn it again";
        EXPECT_EQ(shown.corner, "BL");
    }
}

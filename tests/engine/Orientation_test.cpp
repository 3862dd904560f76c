// SPDX-License-Identifier: GPL-3.0-or-later
// Clips with a display matrix (phone videos) come out upright: through a
// size-keeping and a fixed-size conversion and a join, with no matrix left
// in the output; stream copy keeps the matrix; "autorotate" 0 keeps the
// pictures as stored. The ffmpeg command line, which turns such clips
// upright by default, is the reference for where the picture's marked
// corner must end up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FFDecode.h"
#include "FFLoad.h"
#include "FFOrientation.h"
#include "FFmpeg.h"
#include "MediaFixtures.h"

namespace fs = std::filesystem;
using namespace quillor;
using namespace quillor::test;

namespace {

// The first picture of a file as ffmpeg shows it: its size and the corner
// that holds the white box ("TL", "TR", "BL", "BR"; "" when none does).
struct Shown {
    int width = 0, height = 0;
    std::string corner;
    std::vector<unsigned char> grey;
    int at(int x, int y) const { return grey[size_t(y) * width + x]; }
};

Shown FirstPicture(const std::string &path)
{
    Shown s;
    const std::string command = "ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                                " -frames:v 1 -f image2pipe -c:v pgm -pix_fmt gray -";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return s;
    int maxValue = 0;
    if (std::fscanf(pipe, "P5 %d %d %d", &s.width, &s.height, &maxValue) != 3) {
        ::pclose(pipe);
        return s;
    }
    std::fgetc(pipe); // the one blank after the header
    std::vector<unsigned char> grey(size_t(s.width) * s.height);
    const size_t got = std::fread(grey.data(), 1, grey.size(), pipe);
    ::pclose(pipe);
    if (got != grey.size())
        return s;
    auto at = [&](int x, int y) { return grey[size_t(y) * s.width + x]; };
    const int m = 3; // inside the box, away from the coding's soft edges
    const struct {
        const char *name;
        int x, y;
    } corners[] = {{"TL", m, m}, {"TR", s.width - 1 - m, m}, {"BL", m, s.height - 1 - m},
                   {"BR", s.width - 1 - m, s.height - 1 - m}};
    for (auto &c : corners)
        if (at(c.x, c.y) > 128)
            s.corner += c.name;
    s.grey = std::move(grey);
    return s;
}

std::string Value(const std::map<std::string, std::string> &p, const std::string &key)
{
    auto it = p.find(key);
    return it == p.end() ? "" : it->second;
}

const std::string kMatrixType = "streams.stream.0.side_data_list.side_data.0.side_data_type";
const std::string kRotation = "streams.stream.0.side_data_list.side_data.0.rotation";

class OrientationTest : public EngineFolderTest {
protected:
    OrientationTest() : EngineFolderTest("quillor-orientation-") {}

    // Runs one task on this thread; the message of its failure, "" when it finished.
    std::string Convert(const std::vector<std::string> &inputs, const std::string &output,
                        const std::vector<std::pair<std::string, std::string>> &options, bool join = false,
                        const std::vector<std::pair<std::string, std::string>> &inputOptions = {})
    {
        TCustomFFmpeg task(20);
        task.SetStrictOptions(true);
        task.SetVerbosity(0);
        for (auto &in : inputs) {
            for (auto &[n, v] : inputOptions)
                task.HandleOption(n, v);
            if (!task.OpenInputFile(in))
                return task.LastError();
        }
        for (auto &[n, v] : options)
            task.HandleOption(n, v);
        if (task.OpenOutputFile(output, join) < 1)
            return task.LastError();
        if (join)
            task.SetupJoin();
        task.Start(false);
        return task.Finished() ? "" : "not finished: " + task.ExceptionMsg();
    }
};

} // namespace

TEST_F(OrientationTest, DisplayMatrixGivesTheTurnAndTheMirror)
{
    const int32_t one = 1 << 16, w = 1 << 30;
    // (a b; c d) maps a stored point (x, y) to (a*x + c*y, b*x + d*y)
    const struct {
        int32_t a, b, c, d;
        int rotation;
        bool hflip;
        const char *chain;
        const char *corner; // where the stored top-left pixel is shown (as the filters put it)
    } cases[] = {
        {one, 0, 0, one, 0, false, "", "TL"},
        {0, -one, one, 0, 270, false, "transpose=cclock", "BL"}, // what the mov "rotate" tag 90 stores
        {-one, 0, 0, -one, 180, false, "hflip,vflip", "BR"},
        {0, one, -one, 0, 90, false, "transpose=clock", "TR"},
        {-one, 0, 0, one, 0, true, "hflip", "TR"},
        {one, 0, 0, -one, 180, true, "vflip", "BL"},
        {0, one, one, 0, 270, true, "transpose=cclock_flip", "TL"}, // x and y exchanged
        {0, -one, -one, 0, 90, true, "transpose=clock_flip", "BR"},
        {56756, 32768, -32768, 56756, 0, false, "", "TL"}, // 30 degrees: the nearer quarter
        {0, 0, 0, 0, 0, false, "", "TL"},                  // unusable
    };
    for (auto &c : cases) {
        const int32_t m[9] = {c.a, c.b, 0, c.c, c.d, 0, 0, 0, w};
        TDisplayOrientation o = OrientationOfMatrix(m);
        SCOPED_TRACE(c.chain);
        EXPECT_EQ(o.Rotation, c.rotation);
        EXPECT_EQ(o.HFlip, c.hflip);
        EXPECT_EQ(o.FilterChain(), c.chain);

        // the thumbnail is turned the same way: a 4x2 bitmap, top-left pixel marked
        EngineBitmap b;
        b.resize(4, 2);
        b.row(0)[0] = 255;
        OrientBitmap(b, o);
        ASSERT_EQ(b.width, o.SwapsAxes() ? 2 : 4);
        const int right = b.width - 1, bottom = b.height - 1;
        std::string corner = b.row(0)[0]               ? "TL"
                             : b.row(0)[3 * right]      ? "TR"
                             : b.row(bottom)[0]         ? "BL"
                             : b.row(bottom)[3 * right] ? "BR"
                                                        : "";
        EXPECT_EQ(corner, c.corner);
    }
}

TEST_F(OrientationTest, ConversionsComeOutUpright)
{
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const std::string clip = RotatedClip(degrees);
        ASSERT_FALSE(clip.empty());
        const Shown reference = FirstPicture(clip); // ffmpeg turns it upright
        ASSERT_EQ(reference.corner.size(), 2u);
        const bool portrait = degrees != 180;
        ASSERT_EQ(reference.width, portrait ? 90 : 160);

        // size kept: the upright size
        const std::string kept = out("kept-" + std::to_string(degrees) + ".mp4");
        ASSERT_EQ(Convert({clip}, kept, {{"vcodec", "libx264"}, {"acodec", "aac"}}), "");
        Shown shown = FirstPicture(kept);
        EXPECT_EQ(shown.width, reference.width);
        EXPECT_EQ(shown.height, reference.height);
        EXPECT_EQ(shown.corner, reference.corner);
        auto probe = ProbeWithFFprobe(kept);
        EXPECT_EQ(Value(probe, kMatrixType), "") << "a player would turn it again";

        // a fixed frame: the upright picture fitted with its display aspect
        const std::string fixed = out("fixed-" + std::to_string(degrees) + ".avi");
        ASSERT_EQ(Convert({clip}, fixed, {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"s", "320x240"}}), "");
        probe = ProbeWithFFprobe(fixed);
        EXPECT_EQ(Value(probe, "streams.stream.0.width"), "320");
        EXPECT_EQ(Value(probe, "streams.stream.0.height"), "240");
        EXPECT_EQ(Value(probe, "streams.stream.0.display_aspect_ratio"), portrait ? "9:16" : "16:9");
        EXPECT_EQ(FirstPicture(fixed).corner, reference.corner);

        // a join of the clip with itself
        const std::string joined = out("joined-" + std::to_string(degrees) + ".mp4");
        ASSERT_EQ(Convert({clip, clip}, joined, {{"vcodec", "libx264"}, {"acodec", "aac"}}, true), "");
        shown = FirstPicture(joined);
        EXPECT_EQ(shown.width, reference.width);
        EXPECT_EQ(shown.corner, reference.corner);
        EXPECT_EQ(Value(ProbeWithFFprobe(joined), kMatrixType), "");
    }
}

TEST_F(OrientationTest, AJoinOfUprightAndTurnedClipsShowsBothUpright)
{
    // the second input is turned, the first is not: the graph is rebuilt
    // for the second although its stored size is the same
    const std::string joined = out("mixed.mp4");
    ASSERT_EQ(Convert({RotatedClip(0), RotatedClip(180)}, joined, {{"vcodec", "libx264"}, {"acodec", "aac"}}, true),
              "");
    const std::string tail = out("tail.mp4");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -ss 1.5 -i " + ShellQuote(joined) + " -frames:v 1 " +
                           ShellQuote(tail))
                              .c_str()),
              0);
    EXPECT_EQ(FirstPicture(joined).corner, "TL");
    EXPECT_EQ(FirstPicture(tail).corner, "BR");

    // a landscape clip after a portrait one keeps its shape: a band across
    // the middle of the portrait frame, black above and below
    const std::string portraitFirst = out("portrait-first.mp4");
    ASSERT_EQ(Convert({RotatedClip(270), RotatedClip(0)}, portraitFirst, {{"vcodec", "libx264"}, {"acodec", "aac"}},
                      true),
              "");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -ss 1.5 -i " + ShellQuote(portraitFirst) +
                           " -frames:v 1 " + ShellQuote(tail))
                              .c_str()),
              0);
    const Shown band = FirstPicture(tail);
    ASSERT_EQ(band.width, 90);
    ASSERT_EQ(band.height, 160);
    EXPECT_LT(band.at(5, 5), 40) << "black above the band";
    EXPECT_LT(band.at(45, 150), 40) << "black below the band";
    EXPECT_GT(band.at(5, 60), 128) << "the box at the band's top left";
    EXPECT_LT(band.at(45, 80), 40) << "the rest of the picture";
}

TEST_F(OrientationTest, StreamCopyKeepsTheMatrix)
{
    const std::string copied = out("copied.mp4");
    ASSERT_EQ(Convert({RotatedClip(90)}, copied, {{"vcodec", "copy"}, {"acodec", "copy"}}), "");
    auto probe = ProbeWithFFprobe(copied);
    EXPECT_EQ(Value(probe, kMatrixType), "Display Matrix");
    EXPECT_EQ(Value(probe, kRotation), Value(ProbeWithFFprobe(RotatedClip(90)), kRotation));
    EXPECT_EQ(Value(probe, "streams.stream.0.width"), "160");
}

TEST_F(OrientationTest, AutorotateOffKeepsThePicturesAsStored)
{
    const std::string stored = out("stored.mp4");
    ASSERT_EQ(Convert({RotatedClip(90)}, stored, {{"vcodec", "libx264"}, {"acodec", "aac"}}, false,
                      {{"autorotate", "0"}}),
              "");
    auto probe = ProbeWithFFprobe(stored);
    EXPECT_EQ(Value(probe, "streams.stream.0.width"), "160");
    EXPECT_EQ(Value(probe, "streams.stream.0.height"), "90");
    // the pictures are as stored, so the player still needs the matrix
    EXPECT_EQ(Value(probe, kRotation), Value(ProbeWithFFprobe(RotatedClip(90)), kRotation));
}
TEST_F(OrientationTest, SlicedUserFiltersGiveRealPictures)
{
    // filters that work in slices (hflip, transpose, yadif ...) once came
    // out blank
    const std::string mirrored = out("mirrored.mp4");
    ASSERT_EQ(Convert({RotatedClip(0)}, mirrored, {{"vcodec", "libx264"}, {"acodec", "aac"}, {"vf", "hflip"}}), "");
    EXPECT_EQ(FirstPicture(mirrored).corner, "TR");
}

namespace {

// Where the white box of a bitmap is ("TL" ...), as FirstPicture tells.
std::string BoxCorner(const EngineBitmap &b)
{
    const int m = 3;
    const struct {
        const char *name;
        int x, y;
    } corners[] = {{"TL", m, m}, {"TR", b.width - 1 - m, m}, {"BL", m, b.height - 1 - m},
                   {"BR", b.width - 1 - m, b.height - 1 - m}};
    std::string corner;
    for (auto &c : corners)
        if (b.row(c.y)[3 * c.x + 1] > 128)
            corner += c.name;
    return corner;
}

} // namespace

TEST_F(OrientationTest, ProbeShowsTheUprightSizeAndThumbnail)
{
    for (int degrees : {0, 90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const std::string clip = RotatedClip(degrees);
        const Shown reference = FirstPicture(clip);
        TFFDecoder probe;
        ASSERT_TRUE(probe.OpenMediaFile(clip)) << probe.LastError();
        TVideoStreamInfo info;
        probe.ReadVideoStreamInfo(-1, info);
        EXPECT_EQ(info.Width, 160); // the stored size stays what it was
        EXPECT_EQ(info.Height, 90);
        EXPECT_EQ(info.DisplayWidth, reference.width);
        EXPECT_EQ(info.DisplayHeight, reference.height);
        EXPECT_EQ(info.Rotation, degrees == 90 ? 270 : degrees == 270 ? 90 : degrees); // clockwise, as shown

        ASSERT_TRUE(probe.DecodeVideoPicture()) << probe.LastError();
        EngineBitmap thumbnail;
        ASSERT_TRUE(probe.PictureToBitmap(thumbnail));
        EXPECT_EQ(thumbnail.width, reference.width);
        EXPECT_EQ(thumbnail.height, reference.height);
        EXPECT_EQ(BoxCorner(thumbnail), reference.corner);

        // Made small in one step: the upright picture fits the box, its
        // aspect and its turn kept; a box larger than the picture keeps it.
        EngineBitmap small;
        ASSERT_TRUE(probe.PictureToBitmap(small, 64, 40));
        const bool upright = reference.width > reference.height;
        EXPECT_EQ(small.width, upright ? 64 : 22);
        EXPECT_EQ(small.height, upright ? 36 : 40);
        EXPECT_EQ(BoxCorner(small), reference.corner);
        ASSERT_TRUE(probe.PictureToBitmap(small, 400, 400));
        EXPECT_EQ(small.width, reference.width);
        EXPECT_EQ(small.height, reference.height);

        probe.Autorotate = false;
        ASSERT_TRUE(probe.PictureToBitmap(thumbnail));
        EXPECT_EQ(thumbnail.width, 160);
        EXPECT_EQ(BoxCorner(thumbnail), "TL");
    }
}

// The cover of an audio file is not read again after a seek: the
// thumbnail comes from the picture the demuxer keeps aside.
TEST_F(OrientationTest, AudioFileWithCoverHasItAsThumbnail)
{
    TFFDecoder probe;
    ASSERT_TRUE(probe.OpenMediaFile(Mp3WithCover())) << probe.LastError();
    ASSERT_GE(probe.FirstVideoStream(), 0);
    TFileStreamInfo file;
    probe.ReadFileStreamInfo(file);
    probe.SeekMedia(0, file.Duration / 2);
    for (int call = 0; call < 2; ++call) { // the second call gives the same picture
        ASSERT_TRUE(probe.DecodeVideoPicture(probe.FirstVideoStream())) << probe.LastError();
        EngineBitmap cover;
        ASSERT_TRUE(probe.PictureToBitmap(cover));
        ASSERT_EQ(cover.width, 64);
        ASSERT_EQ(cover.height, 48);
        const std::uint8_t *px = cover.row(24) + 3 * 32;
        EXPECT_GT(px[0], 200) << "blue";
        EXPECT_LT(px[1], 40);
        EXPECT_LT(px[2], 40);
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of odd and even sizes, in the pixel formats decoders give,
// through every place the engine has the scaler write a picture: the
// thumbnail, the pictures the hooks and the preview see, and the hooks'
// pictures written back. libswscale writes and reads whole SIMD blocks past
// the end of a row, inside the libraries, where the sanitizers do not look:
// the suite also runs this file under valgrind (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FFDecode.h"
#include "FFLoad.h"
#include "FFmpeg.h"
#include "MediaFixtures.h"
#include "transcode/PictureHooks.h"

using namespace quillor;
using namespace quillor::test;

namespace {

struct PictureSize {
    int width, height;
};

std::string SizeName(const PictureSize &s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// Stream 0 of each fixture is the BGR reference; the others hold the same
// picture in the formats decoders hand out.
const std::vector<std::string> kFormats = {"bgr24", "yuv420p", "yuv422p", "yuv444p", "yuv420p10le", "nv12",
                                           "rgb24", "bgra",    "rgba",    "pal8",    "gray"};

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool RunFFmpeg(const std::string &ffmpegArgs)
{
    return std::system(("ffmpeg -nostdin -v error -y " + ffmpegArgs).c_str()) == 0;
}

// The first picture of one stream, decoded by the libraries the way the
// transcoding task decodes it.
struct FrameFree {
    void operator()(AVFrame *f) const { ff().av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

FramePtr DecodeFirstPicture(const std::string &path, int stream)
{
    AVFormatContext *ic = nullptr;
    if (ff().avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    FramePtr frame(ff().av_frame_alloc());
    AVCodecContext *dec = nullptr;
    AVPacket *pkt = ff().av_packet_alloc();
    bool got = false;
    if (ff().avformat_find_stream_info(ic, nullptr) >= 0 && stream < int(ic->nb_streams)) {
        const AVCodecParameters *par = ic->streams[stream]->codecpar;
        dec = ff().avcodec_alloc_context3(ff().avcodec_find_decoder(par->codec_id));
        if (dec && ff().avcodec_parameters_to_context(dec, par) >= 0 && ff().avcodec_open2(dec, nullptr, nullptr) >= 0) {
            while (!got && ff().av_read_frame(ic, pkt) >= 0) {
                if (pkt->stream_index == stream && ff().avcodec_send_packet(dec, pkt) >= 0)
                    got = ff().avcodec_receive_frame(dec, frame.get()) >= 0;
                ff().av_packet_unref(pkt);
            }
            if (!got && ff().avcodec_send_packet(dec, nullptr) >= 0)
                got = ff().avcodec_receive_frame(dec, frame.get()) >= 0;
        }
    }
    ff().av_packet_free(&pkt);
    ff().avcodec_free_context(&dec);
    ff().avformat_close_input(&ic);
    return got ? std::move(frame) : nullptr;
}

// How far two BGR pictures of the same size differ: the largest and the
// mean difference of a byte.
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference Compare(const std::uint8_t *a, int strideA, const std::uint8_t *b, int strideB, int width, int height)
{
    Difference d;
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            const int diff = std::abs(int(a[std::size_t(y) * strideA + x]) - int(b[std::size_t(y) * strideB + x]));
            d.largest = std::max(d.largest, diff);
            sum += diff;
        }
    d.mean = sum / (double(width) * height * 3);
    return d;
}

class PictureBuffersTest : public EngineFolderTest, public ::testing::WithParamInterface<PictureSize> {
protected:
    PictureBuffersTest() : EngineFolderTest("quillor-pictures-") {}

    void SetUp() override
    {
        EngineFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        const PictureSize s = GetParam();
        // smooth ramps, so that chroma subsampling changes little
        std::string args = "-f lavfi -i \"nullsrc=s=" + SizeName(s) + ":d=1,geq=r='255*X/W':g='255*Y/H':b=128\"";
        for (std::size_t i = 0; i < kFormats.size(); ++i)
            args += " -map 0:v -pix_fmt:v:" + std::to_string(i) + " " + kFormats[i];
        fixture_ = out("pictures.nut");
        ASSERT_TRUE(RunFFmpeg(args + " -c:v rawvideo -frames:v 1 " + ShellQuote(fixture_)));
        // what the libraries' own conversion makes of every stream
        args = "-i " + ShellQuote(fixture_);
        for (std::size_t i = 0; i < kFormats.size(); ++i)
            args += " -map 0:v:" + std::to_string(i) + " -sws_flags bicubic -pix_fmt bgr24 -f rawvideo " +
                    ShellQuote(reference(int(i)));
        ASSERT_TRUE(RunFFmpeg(args));
    }

    std::string reference(int stream) const { return out("reference" + std::to_string(stream) + ".bgr"); }

    std::string fixture_;
};

// The thumbnail of every stream has the picture's size and the libraries'
// colours up to the last pixel of the last row.
TEST_P(PictureBuffersTest, ThumbnailsOfEveryFormat)
{
    const PictureSize s = GetParam();
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        SCOPED_TRACE(kFormats[i]);
        TFFDecoder probe;
        ASSERT_TRUE(probe.OpenMediaFile(fixture_)) << probe.LastError();
        ASSERT_TRUE(probe.DecodeVideoPicture(int(i))) << probe.LastError();
        EngineBitmap bitmap;
        ASSERT_TRUE(probe.PictureToBitmap(bitmap)) << probe.LastError();
        ASSERT_EQ(bitmap.width, s.width);
        ASSERT_EQ(bitmap.height, s.height);
        ASSERT_EQ(bitmap.stride % 4, 0);
        ASSERT_GE(bitmap.stride, s.width * 3);
        const std::string ref = ReadAll(reference(int(i)));
        ASSERT_EQ(ref.size(), std::size_t(s.width) * s.height * 3);
        const Difference d = Compare(bitmap.bits.data(), bitmap.stride,
                                     reinterpret_cast<const std::uint8_t *>(ref.data()), s.width * 3, s.width, s.height);
        EXPECT_LE(d.largest, 3);
        EXPECT_LE(d.mean, 1.0);
    }
}

// The hooks and the preview see the picture at every depth, may write
// every byte of its rows, and what they wrote goes back into the frame.
TEST_P(PictureBuffersTest, HookPicturesOfEveryFormatAndDepth)
{
    const PictureSize s = GetParam();
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        SCOPED_TRACE(kFormats[i]);
        FramePtr frame = DecodeFirstPicture(fixture_, int(i));
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->width, s.width);
        const std::string ref = ReadAll(reference(int(i)));
        for (const int bits : {8, 15, 16, 24, 32}) {
            SCOPED_TRACE("depth " + std::to_string(bits));
            const int bytes = bits == 15 ? 2 : bits / 8;
            transcode::PictureConverter converter;
            TTaskPicture &pic = converter.convert(frame.get(), bits);
            ASSERT_EQ(pic.Width, s.width);
            ASSERT_EQ(pic.Height, s.height);
            ASSERT_EQ(pic.BitsPixel, bits);
            ASSERT_GE(pic.Stride, s.width * bytes);
            ASSERT_EQ(pic.Stride % 4, 0);
            if (bits == 24) {
                // a cheaper filter than the thumbnail's: near, not equal
                const Difference d = Compare(pic.Data, pic.Stride, reinterpret_cast<const std::uint8_t *>(ref.data()),
                                             s.width * 3, s.width, s.height);
                EXPECT_LE(d.largest, 48);
                EXPECT_LE(d.mean, 3.0);
            }
            // the hook paints the whole picture mid-grey, byte by byte
            for (int y = 0; y < pic.Height; ++y)
                std::memset(pic.Data + std::size_t(y) * pic.Stride, 0x80, std::size_t(pic.Width) * bytes);
            FramePtr copy(ff().av_frame_alloc());
            ASSERT_TRUE(copy && ff().av_frame_ref(copy.get(), frame.get()) >= 0);
            converter.writeBack(copy.get(), bits);
            if (bits == 15 || bits == 16 || kFormats[i] == "pal8")
                continue; // not grey in those depths; no palette is made for a written-back picture
            const TTaskPicture &back = converter.convert(copy.get(), bits);
            int largest = 0;
            for (int y = 0; y < back.Height; ++y)
                for (int x = 0; x < back.Width * bytes; ++x)
                    if (bits != 32 || x % 4 != 3)
                        largest = std::max(largest, std::abs(back.Data[std::size_t(y) * back.Stride + x] - 0x80));
            EXPECT_LE(largest, 8);
        }
    }
}

const PictureSize kSizes[] = {{1, 1}, {3, 5}, {300, 300}, {426, 240}, {854, 480}, {1366, 768}, {4096, 3}};

INSTANTIATE_TEST_SUITE_P(Sizes, PictureBuffersTest, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<PictureSize> &info) { return SizeName(info.param); });


// Files as users add them: the thumbnail is the first picture (or the
// cover), as the libraries convert it.
struct RealFile {
    const char *name;
    const char *recipe;
    int width, height;
};

const RealFile kRealFiles[] = {
    {"240p.mp4", "-f lavfi -i testsrc=s=426x240:r=25:d=0.2 -c:v libx264 -preset ultrafast", 426, 240},
    {"300wide.mp4", "-f lavfi -i testsrc=s=300x168:r=25:d=0.2 -c:v libx264 -preset ultrafast", 300, 168},
    {"10bit.mkv", "-f lavfi -i testsrc=s=854x480:r=25:d=0.2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p10le",
     854, 480},
    {"422.mp4", "-f lavfi -i testsrc=s=1366x768:r=25:d=0.2 -c:v libx264 -preset ultrafast -pix_fmt yuv422p", 1366,
     768},
    {"cover300.mp3",
     "-f lavfi -i sine=d=1 -f lavfi -i testsrc=s=300x300:d=1 -map 0:a -map 1:v -c:a libmp3lame -c:v png "
     "-frames:v 1 -disposition:v attached_pic -id3v2_version 3",
     300, 300},
    {"odd.gif", "-f lavfi -i testsrc=s=301x31:r=10:d=0.3", 301, 31},
    {"odd.jpg", "-f lavfi -i testsrc=s=427x241:r=1:d=1 -frames:v 1", 427, 241},
};

class RealFileThumbnailTest : public EngineFolderTest {
protected:
    RealFileThumbnailTest() : EngineFolderTest("quillor-pictures-") {}
};

TEST_F(RealFileThumbnailTest, ThumbnailsOfCommonFiles)
{
    for (const RealFile &f : kRealFiles) {
        SCOPED_TRACE(f.name);
        const std::string file = MediaFixture(f.name, f.recipe);
        ASSERT_FALSE(file.empty());
        const std::string ref = out("reference.bgr");
        ASSERT_TRUE(RunFFmpeg("-i " + ShellQuote(file) + " -map 0:v:0 -frames:v 1 -sws_flags bicubic -pix_fmt bgr24 "
                        "-f rawvideo " + ShellQuote(ref)));
        TFFDecoder probe;
        ASSERT_TRUE(probe.OpenMediaFile(file)) << probe.LastError();
        ASSERT_TRUE(probe.DecodeVideoPicture()) << probe.LastError();
        EngineBitmap bitmap;
        ASSERT_TRUE(probe.PictureToBitmap(bitmap)) << probe.LastError();
        ASSERT_EQ(bitmap.width, f.width);
        ASSERT_EQ(bitmap.height, f.height);
        const std::string expected = ReadAll(ref);
        ASSERT_EQ(expected.size(), std::size_t(f.width) * f.height * 3);
        const Difference d = Compare(bitmap.bits.data(), bitmap.stride,
                                     reinterpret_cast<const std::uint8_t *>(expected.data()), f.width * 3, f.width,
                                     f.height);
        EXPECT_LE(d.largest, 3);
        EXPECT_LE(d.mean, 1.0);
    }
}

// A whole task on pictures of odd sizes: the input and output hooks and
// both previews get their pictures, and what the output hook paints is
// what the file holds. The encoder may round the size up to even numbers;
// the output side sees that size.
TEST_F(RealFileThumbnailTest, HooksAndPreviewsOfATask)
{
    struct Input {
        const char *name;
        const char *recipe;
        int width, height;
    };
    const Input inputs[] = {
        {"240p.mp4", kRealFiles[0].recipe, 426, 240},
        {"odd-nv12.nut", "-f lavfi -i testsrc=s=3x5:r=25:d=0.2 -pix_fmt nv12 -c:v rawvideo", 3, 5},
        {"odd.gif", kRealFiles[5].recipe, 301, 31},
    };
    for (const Input &input : inputs) {
        SCOPED_TRACE(input.name);
        int inputCalls = 0, outputCalls = 0, previewCalls = 0, windowCalls = 0;
        int outWidth = 0, outHeight = 0;
        auto sameAsOutput = [&](const TTaskPicture &pic) {
            EXPECT_EQ(pic.Width, outWidth);
            EXPECT_EQ(pic.Height, outHeight);
        };
        TCustomFFmpeg::SetPreviewWindowSink([&](TCustomFFmpeg *, const TTaskPicture &pic, int, int64_t) {
            sameAsOutput(pic);
            ++windowCalls;
            return true;
        });
        TCustomFFmpeg task(20);
        task.SetVerbosity(0);
        task.SetPreviewFlags(kPreviewWindow | kPreviewBitmap);
        task.OnVideoInputHook = [&](TCustomFFmpeg *, TTaskPicture &pic, int, int64_t, bool &update, bool &) {
            EXPECT_EQ(pic.Width, input.width);
            EXPECT_EQ(pic.Height, input.height);
            for (int y = 0; y < pic.Height; ++y)
                std::memset(pic.Data + std::size_t(y) * pic.Stride, 0x20, std::size_t(pic.Width) * 3);
            update = true;
            ++inputCalls;
        };
        task.OnVideoOutputHook = [&](TCustomFFmpeg *, TTaskPicture &pic, int, int64_t, bool &update, bool &) {
            if (outputCalls++ == 0) {
                outWidth = pic.Width;
                outHeight = pic.Height;
                EXPECT_GE(outWidth, input.width);
                EXPECT_LE(outWidth, input.width + 1);
                EXPECT_GE(outHeight, input.height);
                EXPECT_LE(outHeight, input.height + 1);
            }
            sameAsOutput(pic);
            for (int y = 0; y < pic.Height; ++y)
                std::memset(pic.Data + std::size_t(y) * pic.Stride, 0xFF, std::size_t(pic.Width) * 3);
            update = true;
        };
        task.OnPreviewBitmap = [&](TCustomFFmpeg *, const TTaskPicture &pic, int, int64_t) {
            sameAsOutput(pic);
            ++previewCalls;
        };
        const std::string file = MediaFixture(input.name, input.recipe);
        ASSERT_TRUE(task.OpenInputFile(file)) << task.LastError();
        task.HandleOption("vcodec", "rawvideo");
        task.HandleOption("pix_fmt", "bgr24");
        task.HandleOption("an", "");
        // Outputs never replace a file, so each input writes its own.
        const std::string output = out(std::string("hooked-") + input.name + ".nut");
        ASSERT_EQ(task.OpenOutputFile(output, false), 1) << task.LastError();
        task.Start(false);
        TCustomFFmpeg::SetPreviewWindowSink(nullptr);
        ASSERT_TRUE(task.Finished()) << task.ExceptionMsg();
        EXPECT_GT(inputCalls, 0);
        EXPECT_GT(outputCalls, 0);
        EXPECT_GT(previewCalls, 0);
        EXPECT_GT(windowCalls, 0);
        // every byte of the written pictures is the output hook's white
        const std::string raw = out(std::string("hooked-") + input.name + ".bgr");
        ASSERT_TRUE(RunFFmpeg("-i " + ShellQuote(output) + " -frames:v 1 -f rawvideo " + ShellQuote(raw)));
        const std::string bytes = ReadAll(raw);
        ASSERT_EQ(bytes.size(), std::size_t(outWidth) * outHeight * 3);
        EXPECT_EQ(bytes.find_first_not_of('\xFF'), std::string::npos);
    }
}

} // namespace

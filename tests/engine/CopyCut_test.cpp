// SPDX-License-Identifier: GPL-3.0-or-later
// A cut of a copied video starts at a key frame: the one at or before the
// start asked for, so nothing asked for is lost, and the log says where.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "FFLog.h"
#include "FFmpeg.h"
#include "TranscodeSupport.h"

namespace quillor::test {
namespace {

struct CutResult {
    bool finished = false;
    std::string message;
    std::vector<std::string> log;
};

// Reads the colour clip (2 s red, 2 s green, 2 s blue; a key frame every
// 0.48 s) from `start` µs for `length` seconds into `file`.
CutResult Cut(const std::string &file, int64_t start, const char *length, const Options &codecs)
{
    CutResult r;
    std::mutex m;
    GetLogger().TriggerEventInMainThread = false;
    GetLogger().SetLogLevel(llInfo);
    GetLogger().OnLog = [&](const void *, std::uint32_t, TLogLevel, const std::string &text) {
        std::lock_guard<std::mutex> l(m);
        r.log.push_back(text);
    };
    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    task.SetStartTime(start);
    EXPECT_TRUE(task.OpenInputFile(H264AacMp4())) << task.LastError();
    for (const auto &[name, value] : codecs)
        task.HandleOption(name, value);
    task.HandleOption("t", length);
    EXPECT_GE(task.OpenOutputFile(file, false), 1) << task.LastError();
    task.Start(false);
    r.finished = task.Finished();
    r.message = task.ExceptionMsg();
    GetLogger().OnLog = nullptr;
    return r;
}

bool Mentions(const std::vector<std::string> &lines, const std::string &part)
{
    for (const std::string &line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

class CopyCutTest : public EngineFolderTest {
protected:
    CopyCutTest() : EngineFolderTest("quillor-copycut-") {}
};

TEST_F(CopyCutTest, StartsAtTheKeyFrameBeforeTheStartAndEndsWhereAsked)
{
    // 2.2 s lies between the key frames at 1.92 s (still red) and 2.40 s
    // (green): the copy starts red, at 1.92 s, and still ends at 3.2 s.
    const std::string file = out("copied.mkv");
    const CutResult r = Cut(file, 2'200'000, "1", {{"vcodec", "copy"}, {"acodec", "copy"}});
    ASSERT_TRUE(r.finished) << r.message;
    EXPECT_TRUE(Reddish(FirstPictureColour(file)));
    const auto p = ProbeWithFFprobe(file);
    EXPECT_NEAR(Seconds(p, "format.duration"), 3.2 - 1.92, 0.1);
    EXPECT_TRUE(Mentions(r.log, "the cut starts at the key frame at 1.920 s, 0.280 s before the start asked for "
                                "(2.200 s)"));

    // Re-encoded, the same cut starts where asked: the green picture of
    // 2.2 s, and lasts the length asked for.
    const std::string encoded = out("encoded.mkv");
    const CutResult e = Cut(encoded, 2'200'000, "1", {{"vcodec", "mpeg4"}, {"acodec", "pcm_s16le"}});
    ASSERT_TRUE(e.finished) << e.message;
    EXPECT_TRUE(Greenish(FirstPictureColour(encoded)));
    EXPECT_NEAR(Seconds(ProbeWithFFprobe(encoded), "format.duration"), 1.0, 0.045);
    EXPECT_FALSE(Mentions(e.log, "key frame"));
}

TEST_F(CopyCutTest, AStartOnAKeyFrameIsKept)
{
    const std::string file = out("on-key.mkv");
    const CutResult r = Cut(file, 2'400'000, "1", {{"vcodec", "copy"}, {"acodec", "copy"}});
    ASSERT_TRUE(r.finished) << r.message;
    EXPECT_TRUE(Greenish(FirstPictureColour(file)));
    EXPECT_NEAR(Seconds(ProbeWithFFprobe(file), "format.duration"), 1.0, 0.1);
    EXPECT_FALSE(Mentions(r.log, "before the start asked for"));
}

} // namespace
} // namespace quillor::test

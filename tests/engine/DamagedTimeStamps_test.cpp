// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs whose time stamps jump: a damaged file never becomes hours of
// copied pictures and silence, and a real gap is still filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "FFmpeg.h"
#include "MediaFixtures.h"

namespace fs = std::filesystem;
using namespace quillor;
using namespace quillor::test;

namespace {

class DamagedTimeStampsTest : public EngineFolderTest {
protected:
    DamagedTimeStampsTest() : EngineFolderTest("quillor-stamps-") {}
};

// A 2 s FLV with sound, as a camera or a site would give it.
const char kFlvRecipe[] = "-f lavfi -i testsrc=s=320x240:r=25:d=2 -f lavfi -i sine=d=2:sample_rate=22050 "
                          "-c:v flv1 -c:a libmp3lame";

// Rewrites the time stamp of every audio and video tag of an FLV file:
// `stamp(n, ms)` gives the new time of the n-th such tag (from 1).
std::string PatchFlvTimes(const std::string &bytes, const std::function<uint32_t(int, uint32_t)> &stamp)
{
    std::string out = bytes;
    auto byte = [&](std::size_t i) { return uint32_t(uint8_t(out[i])); };
    if (out.size() < 13 || out.compare(0, 3, "FLV") != 0)
        return {};
    std::size_t pos = ((byte(5) << 24) | (byte(6) << 16) | (byte(7) << 8) | byte(8)) + 4;
    int n = 0;
    while (pos + 11 <= out.size()) {
        const uint32_t type = byte(pos) & 0x1F;
        const uint32_t size = (byte(pos + 1) << 16) | (byte(pos + 2) << 8) | byte(pos + 3);
        if (type == 8 || type == 9) {
            const uint32_t ms =
                (byte(pos + 4) << 16) | (byte(pos + 5) << 8) | byte(pos + 6) | (byte(pos + 7) << 24);
            const uint32_t patched = stamp(++n, ms);
            out[pos + 4] = char(patched >> 16);
            out[pos + 5] = char(patched >> 8);
            out[pos + 6] = char(patched);
            out[pos + 7] = char(patched >> 24);
        }
        pos += 11 + size + 4;
    }
    return out;
}

struct Outcome {
    bool finished = false;
    std::string message;
    double seconds = 0; // the output's length as ffprobe reads it
    std::uintmax_t bytes = 0;
    double runSeconds = 0;
};

// Converts to AVI (a constant frame rate: every gap is filled with
// copies); stops the task if it runs far beyond any sane length, so a
// regression fails instead of filling the disk.
Outcome ConvertToAvi(const std::string &input, const std::string &output)
{
    Outcome o;
    TCustomFFmpeg task(20);
    task.SetVerbosity(0);
    task.SetProgressInterval(100000);
    bool runaway = false;
    task.OnProgress = [&](TCustomFFmpeg *t, const TTaskProgress &p) {
        if (p.CurrentDuration > int64_t(1800) * 1000000 && !runaway) {
            runaway = true;
            t->Stop(false);
        }
    };
    EXPECT_TRUE(task.OpenInputFile(input)) << task.LastError();
    task.HandleOption("vcodec", "mpeg4");
    task.HandleOption("acodec", "libmp3lame");
    EXPECT_EQ(task.OpenOutputFile(output, false), 1) << task.LastError();
    const auto started = std::chrono::steady_clock::now();
    task.Start(false);
    o.runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(runaway) << "the output ran past half an hour";
    o.finished = task.Finished();
    o.message = task.ExceptionMsg();
    if (fs::exists(output)) {
        o.bytes = fs::file_size(output);
        const auto probe = ProbeWithFFprobe(output);
        const auto it = probe.find("format.duration");
        if (it != probe.end() && it->second != "N/A")
            o.seconds = std::stod(it->second);
    }
    return o;
}

struct StampCase {
    const char *name;
    std::function<uint32_t(int, uint32_t)> stamp;
    double shortest, longest; // seconds the output may last
};

TEST_F(DamagedTimeStampsTest, OutputStaysNearTheInputsLength)
{
    const std::string clip = MediaFixture("clip.flv", kFlvRecipe);
    std::ifstream in(clip, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Outcome plain = ConvertToAvi(clip, out("plain.avi"));
    ASSERT_TRUE(plain.finished) << plain.message;
    ASSERT_NEAR(plain.seconds, 2.0, 0.2);

    const StampCase cases[] = {
        // every tenth tag a minute further on, for good
        {"jumps_forward", [](int n, uint32_t ms) { return ms + uint32_t(n / 10) * 60000; }, 1.8, 3},
        // every tenth tag a quarter of an hour ahead, the next ones back
        {"spikes", [](int n, uint32_t ms) { return n % 10 ? ms : ms + 900000; }, 1.8, 3},
        // every fifth tag 3 s further on: each gap could be real, not all
        // of them in a 2 s file
        {"many_small_jumps", [](int n, uint32_t ms) { return ms + uint32_t(n / 5) * 3000; }, 1.8, 2 * 2.05 + 60 + 2},
        // every tag far from the one before
        {"every_tag", [](int n, uint32_t ms) { return ms + uint32_t(n % 7) * 400000; }, 1.5, 3},
    };
    for (const StampCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = out(std::string(c.name) + ".flv");
        std::ofstream(damaged, std::ios::binary) << PatchFlvTimes(bytes, c.stamp);
        const Outcome o = ConvertToAvi(damaged, out(std::string(c.name) + ".avi"));
        ASSERT_TRUE(o.finished) << o.message;
        EXPECT_GE(o.seconds, c.shortest);
        EXPECT_LE(o.seconds, c.longest);
        // copies cost little, so the bytes follow the length loosely
        EXPECT_LE(double(o.bytes), double(plain.bytes) * c.longest / 2 * 1.5);
        EXPECT_LT(o.runSeconds, 60);
    }
}

// A gap the file's own length accounts for is real: it is filled.
TEST_F(DamagedTimeStampsTest, ARealGapIsStillFilled)
{
    // one second of pictures, two seconds of nothing, one more second
    const std::string gap = MediaFixture("gap.flv", "-f lavfi -i testsrc=s=320x240:r=25:d=2 "
                                                    "-vf \"setpts='if(gte(T,1),PTS+2/TB,PTS)'\" -c:v flv1");
    const auto probe = ProbeWithFFprobe(gap);
    ASSERT_NEAR(std::stod(probe.at("format.duration")), 4.0, 0.2);
    const Outcome o = ConvertToAvi(gap, out("gap.avi"));
    ASSERT_TRUE(o.finished) << o.message;
    EXPECT_NEAR(o.seconds, 4.0, 0.2);
}

} // namespace

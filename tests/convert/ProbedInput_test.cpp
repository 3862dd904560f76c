// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>

#include "FFDecode.h"
#include "MediaFixtures.h"
#include "TaskBuilder.h"

using namespace quillor;

namespace {

// Fixture for tests that open real media files through the decoder; every test first loads the
// FFmpeg libraries.
class ProbedInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A load failure stops the test at once, because each later decoder call needs these
        // libraries.
        if (!test::LoadEngineLibraries(&error))
            FAIL() << "cannot load the FFmpeg libraries: " << error;
    }
};

} // namespace

// The lossless WMA preset takes the bit rate of the input's sound as the
// probe reports it; a file without sound leaves it to the library.
TEST_F(ProbedInputTest, FirstAudioBitRateReachesTheLosslessWmaPreset)
{
    const std::string withSound = test::Mpeg4Mp3Avi();
    const std::string silent =
        test::MediaFixture("silent.avi", "-f lavfi -i testsrc=size=64x48:rate=5:duration=1 -c:v mpeg4");
    ASSERT_FALSE(withSound.empty());
    ASSERT_FALSE(silent.empty());
    // The expected rate is ffprobe's bit rate for stream index 1, taken here as the fixture's
    // sound stream. It must be positive, or matching it would prove nothing.
    const int expected = std::atoi(test::ProbeWithFFprobe(withSound)["streams.stream.1.bit_rate"].c_str());
    ASSERT_GT(expected, 0);

    FormatSelection sel;
    sel.Class = 2;
    sel.FormatIndex[2] = FindFormatByName("WMA")->Index;
    sel.SetPresetOf(*FindFormatByName("WMA"), 4);
    // This folder does not exist, which is fine here: only the bit rate of the built options is
    // checked, never the output name.
    sel.OutputFolder = "/nonexistent-output-folder";
    OutputNames names;

    TFFDecoder probe;
    ASSERT_TRUE(probe.OpenMediaFile(withSound)) << probe.LastError();
    ProbedInput p = ProbedInputOf(probe);
    EXPECT_EQ(p.OpenedFileName, withSound);
    EXPECT_TRUE(p.ForcedFormatName.empty());
    EXPECT_EQ(p.FirstAudioBitRate, expected);
    EXPECT_EQ(BuildTaskOptions(sel, p, names).Output.AudioBitrate, expected);

    // The same decoder is reopened on a second file, so the probe result must describe the new
    // file and not keep the earlier bit rate.
    ASSERT_TRUE(probe.OpenMediaFile(silent)) << probe.LastError();
    p = ProbedInputOf(probe);
    // -1 stands for no sound, and the options pass it on unchanged.
    EXPECT_EQ(p.FirstAudioBitRate, -1);
    EXPECT_EQ(BuildTaskOptions(sel, p, names).Output.AudioBitrate, -1);
}

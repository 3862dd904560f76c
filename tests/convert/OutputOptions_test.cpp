// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Presets.h"
#include "TaskBuilder.h"

using namespace quillor;

namespace {

FormatSelection choose(const char *formatName, int preset)
{
    // Builds the selection a window would hold: the format's class, its index in that class's slot
    // of FormatIndex, and the preset as SetPresetOf records it; preset -1 is passed through as "no
    // preset".
    const OutputFormat *f = FindFormatByName(formatName);
    EXPECT_NE(f, nullptr) << formatName;
    FormatSelection sel;
    sel.Class = static_cast<std::uint8_t>(f->Class);
    sel.FormatIndex[sel.Class] = static_cast<std::uint8_t>(f->Index);
    sel.SetPresetOf(*f, preset);
    return sel;
}

// The fields a preset may set; "" and -1 mean "left at the default".
struct Expected {
    const char *format;
    int preset;
    bool disableVideo;
    std::string fileFormat, videoCodec, videoTag, videoPreset, frameSize, frameRate, aspect;
    int videoBitrate;
    std::string audioCodec;
    int channels, sampleRate, audioBitrate;
    std::string ext; // ExtOptions
    // The trailing fields have defaults so that most rows stop after ext; only the MPEG rows spell
    // out target, norm and the min, max and buffer rates.
    int target = 0, norm = 0, minRate = -1, maxRate = -1, bufferSize = -1;
};

// "WxH" and "N[/D]" or "N:D" as the tables are written in this file; ""
// is "not set".
TFrameSize sizeOf(const std::string &text)
{
    TFrameSize size;
    if (!text.empty()) {
        // Both sides must parse, so a typo such as "1280*720" in a row fails here instead of
        // silently comparing as zero.
        EXPECT_EQ(std::sscanf(text.c_str(), "%dx%d", &size.Width, &size.Height), 2) << text;
    }
    return size;
}

TRatio ratioOf(const std::string &text)
{
    TRatio ratio;
    // A lone number is a whole rate: "15" reads Num 15, sscanf returns 1 and Den becomes 1, giving
    // 15/1; "30000/1001" and "16:9" fill both terms; "" keeps the default TRatio, which is what an
    // unset output field is compared with.
    if (!text.empty() && std::sscanf(text.c_str(), "%d%*[/:]%d", &ratio.Num, &ratio.Den) == 1)
        ratio.Den = 1;
    return ratio;
}

// String copies of the shared option blocks, so rows can hold them in ext and ParseExtOptions can
// take them.
const std::string A(kOptionBlockA);
const std::string B(kOptionBlockB);

// One row per format and preset; the first MPEG row also sets target 0, norm 0, min and max
// 15000000 and buffer 6881000, the rest take the unset defaults.
const Expected kCases[] = {
    {"AVI", 0, false, "", "mpeg4", "XVID", "", "1280x720", "", "16:9", 4500000, "libmp3lame", 2, 44100, 192000, ""},
    {"AVI", 3, false, "", "mpeg4", "XVID", "", "", "", "", 1500000, "libmp3lame", 2, 44100, 192000, ""},
    {"AVI", 28, false, "", "rawvideo", "", "", "", "", "", -1, "pcm_s16le", 2, 44100, 1411000, ""},
    {"MP4", 5, false, "psp", "libx264", "", "", "848x480", "30000/1001", "16:9", 2600000, "libfaac", 2, 48000, 256000, B},
    {"FLV", 4, false, "", "", "", "", "276x144", "15", "", 480000, "", 1, 11025, 24000, ""},
    {"MPEG", 0, false, "", "mpeg2video", "", "", "1920x1080", "30000/1001", "4:3", 15000000, "mp2", 2, 48000, 224000, "",
     0, 0, 15000000, 15000000, 6881000},
    // Target presets leave codec and size to the target; their own audio
    // bit rate goes over the target's (which layer-2 audio cannot code).
    {"MPEG", 2, false, "", "", "", "", "", "30000/1001", "4:3", 4000000, "mp2", 2, 48000, 224000, "", 3, 2},
    {"MPEG", 13, false, "", "", "", "", "", "25", "4:3", 1150000, "mp2", 2, 44100, 224000, "", 1, 1},
    {"iPod", 8, false, "", "libx264", "", "", "320x240", "24", "", 1000000, "libfaac", 2, 44100, 128000, A},
    {"iPod", 9, false, "", "libx264", "", "", "320x240", "15", "", 500000, "libfaac", 2, 44100, 128000, A},
    {"BlackBerry", 0, false, "", "libx264", "", "libx264-default", "640x480", "30", "", 2500000, "libfaac", 2, 48000, 160000, ""},
    {"PSP", 2, false, "psp", "libx264", "", "", "368x208", "15", "", 500000, "libfaac", 2, 44100, 128000, B},
    // Audio files never carry a picture, even where the table names a video codec.
    {"OGG", 0, true, "", "libtheora", "", "", "", "", "", -1, "libvorbis", 1, 11025, -1, "aq=4.97"},
    {"WAV", 4, true, "", "", "", "", "", "", "", -1, "pcm_s16le", 2, 44100, -1, ""},
    {"M4A", 1, true, "", "", "", "", "", "", "", -1, "", 2, 44800, 256000, ""},
    {"FLAC", 8, true, "", "", "", "", "", "", "", -1, "flac", -1, -1, -1, "compression_level=8"},
    // No preset selected: only what the format sets for every preset.
    {"MP3", -1, true, "", "", "", "", "", "", "", -1, "libmp3lame", -1, -1, -1, ""},
    {"AVI", -1, false, "", "", "", "", "", "", "", -1, "", -1, -1, -1, ""},
    {"PSP", -1, false, "psp", "libx264", "", "", "", "", "", -1, "libfaac", -1, -1, -1, B},
    {"Android", 3, false, "", "libx264", "", "", "", "", "", -1, "libfaac", -1, -1, -1, A},
    {"OGG", 40, true, "", "libtheora", "", "", "", "", "", -1, "libvorbis", -1, -1, -1, ""},
    {"MobilePhone", -1, false, "", "", "", "", "", "", "", -1, "", -1, -1, -1, ""},
};

} // namespace

TEST(OutputOptions, PresetRowsBecomeOutputFields)
{
    for (const Expected &e : kCases) {
        SCOPED_TRACE(std::string(e.format) + " " + std::to_string(e.preset));
        // Every case uses the same output name, so FileName must come back unchanged and FileExt
        // must be the format's own extension.
        const TOutputOptions o = BuildOutputOptions(choose(e.format, e.preset), "/out/x");
        EXPECT_EQ(o.FileName, "/out/x");
        EXPECT_EQ(o.FileExt, FindFormatByName(e.format)->Extension);
        EXPECT_EQ(o.DisableVideo, e.disableVideo);
        EXPECT_EQ(o.FileFormat, e.fileFormat);
        EXPECT_EQ(o.VideoCodec, e.videoCodec);
        EXPECT_EQ(o.VideoTag, e.videoTag);
        EXPECT_EQ(o.VideoPreset, e.videoPreset);
        EXPECT_TRUE(o.FrameSize == sizeOf(e.frameSize)) << e.frameSize;
        EXPECT_TRUE(o.FrameRate == ratioOf(e.frameRate)) << e.frameRate;
        EXPECT_TRUE(o.AspectRatio == ratioOf(e.aspect)) << e.aspect;
        EXPECT_EQ(o.VideoBitrate, e.videoBitrate);
        EXPECT_EQ(o.VideoMinRate, e.minRate);
        EXPECT_EQ(o.VideoMaxRate, e.maxRate);
        EXPECT_EQ(o.VideoBufferSize, e.bufferSize);
        EXPECT_EQ(o.Target, e.target);
        EXPECT_EQ(o.NormType, e.norm);
        EXPECT_EQ(o.AudioCodec, e.audioCodec);
        EXPECT_EQ(o.AudioChannels, e.channels);
        EXPECT_EQ(o.AudioSampleRate, e.sampleRate);
        EXPECT_EQ(o.AudioBitrate, e.audioBitrate);
        // The audio bit rate overrides the target's exactly when the row names a target, so rows
        // without one expect false.
        EXPECT_EQ(o.AudioBitrateOverTarget, e.target != 0);
        EXPECT_EQ(o.ExtOptions, e.ext);
        // No preset row turns on joining; it is not a preset field.
        EXPECT_FALSE(o.Join);
    }
}

TEST(OutputOptions, ClassOrFormatOutOfRangeSetsOnlyTheClassWideField)
{
    FormatSelection sel = choose("MP3", 2);
    // Slot 2 is given index 9, which the expectations below treat as naming no format: only
    // DisableVideo, set for the whole class, is filled, and codec, extension and bit rate stay
    // empty or -1.
    sel.FormatIndex[2] = 9;
    TOutputOptions o = BuildOutputOptions(sel, "f");
    EXPECT_TRUE(o.DisableVideo);
    EXPECT_TRUE(o.AudioCodec.empty());
    EXPECT_TRUE(o.FileExt.empty());
    EXPECT_EQ(o.AudioBitrate, -1);

    // Class 3 is likewise treated as out of range, so not even the class-wide DisableVideo is set.
    sel.Class = 3;
    o = BuildOutputOptions(sel, "f");
    EXPECT_FALSE(o.DisableVideo);
    EXPECT_TRUE(o.AudioCodec.empty());
}

TEST(OutputOptions, LosslessWmaTakesTheInputsAudioBitRate)
{
    // The third argument is the input's audio bit rate; preset 4 copies it into the output when it
    // is positive.
    EXPECT_EQ(BuildOutputOptions(choose("WMA", 4), "f", 192000).AudioBitrate, 192000);
    // Unknown, or no audio stream at all: the library decides.
    EXPECT_EQ(BuildOutputOptions(choose("WMA", 4), "f", -1).AudioBitrate, -1);
    // Zero is treated like -1, so a file without sound does not ask for a 0 bit rate.
    EXPECT_EQ(BuildOutputOptions(choose("WMA", 4), "f", 0).AudioBitrate, -1);
    // Other presets keep their own rate.
    EXPECT_EQ(BuildOutputOptions(choose("WMA", 3), "f", 192000).AudioBitrate, 128000);
}

TEST(OutputOptions, OptionBlocksParseIntoTheirLines)
{
    // Block A ends with a CRLF line end and block B with none, so the parser is checked on both
    // endings.
    EXPECT_TRUE(kOptionBlockA.ends_with("i_qfactor=0.71\r\n"));
    EXPECT_TRUE(kOptionBlockB.ends_with("profile=main"));
    const auto a = ParseExtOptions(A);
    // 19 lines for A and 24 for B; a line end left in a value or an empty last entry would change
    // these counts.
    ASSERT_EQ(a.size(), 19u);
    EXPECT_EQ(a[0], TExtOption("flags", "+loop"));
    EXPECT_EQ(a[9], TExtOption("partitions", "+parti4x4+parti8x8+partp8x8"));
    EXPECT_EQ(a[13], TExtOption("profile", "baseline"));
    EXPECT_EQ(a[18], TExtOption("i_qfactor", "0.71"));
    const auto b = ParseExtOptions(B);
    ASSERT_EQ(b.size(), 24u);
    // Quotes inside a value are kept as written, not stripped.
    EXPECT_EQ(b[17], TExtOption("rc_eq", "'blurCplx^(1-qComp)'"));
    EXPECT_EQ(b[22], TExtOption("level", "21"));
    // the last line has no line end
    EXPECT_EQ(b[23], TExtOption("profile", "main"));
}

// Catches malformed table values before they reach the engine: sizes with
// even sides, rates and aspects with both terms, or none of them.
TEST(OutputOptions, EveryPresetHasWellFormedSizesAndRates)
{
    // Walks every preset of every format, not only the rows in kCases.
    for (const OutputFormat &f : AllFormats()) {
        for (int i = 0; i < f.PresetCount(); ++i) {
            SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(i));
            const TOutputOptions o = BuildOutputOptions(choose(std::string(f.Name).c_str(), i), "f");
            const TFrameSize size = o.FrameSize;
            // An unset size equals the default TFrameSize and is skipped; a set one needs both
            // sides set and even.
            if (!(size == TFrameSize{})) {
                EXPECT_TRUE(size.IsSet() && size.Width % 2 == 0 && size.Height % 2 == 0)
                    << size.Width << "x" << size.Height;
            }
            for (const TRatio &ratio : {o.FrameRate, o.AspectRatio}) {
                // A rate or aspect is either wholly unset or has both terms set; the check rejects
                // a half-filled ratio.
                if (!(ratio == TRatio{})) {
                    EXPECT_TRUE(ratio.IsSet()) << ratio.Num << "/" << ratio.Den;
                }
            }
            // -1 means the preset leaves the rate to the library; any named rate must be at least
            // 8000.
            if (o.AudioSampleRate != -1) {
                EXPECT_GE(o.AudioSampleRate, 8000);
            }
            // Only audio formats may drop the video stream; every other class keeps it for every
            // preset.
            if (f.Class != FormatClass::Audio) {
                EXPECT_FALSE(o.DisableVideo);
            }
        }
    }
}

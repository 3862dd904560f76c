// SPDX-License-Identifier: GPL-3.0-or-later
// The option table as data: every row is reached by its name and runs,
// the resets after opening a file restore what a row set, each row's
// setting is reset only by the files of its scope, and the encoder's
// records fill the settings of the rows that name their fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>

#include "FFOptionTable.h"
#include "MediaFixtures.h"

using namespace quillor;
using namespace quillor::test;

namespace {

// Builds 64 comma-separated values from 16 to 79, for example "16,17,...,79": a full 8x8 matrix
// for intra_matrix and inter_matrix.
std::string matrix()
{
    std::string m;
    for (int i = 0; i < 64; ++i)
        m += (i ? "," : "") + std::to_string(16 + i);
    return m;
}

// A value the row accepts and that moves its setting off the default.
std::string sampleValue(const OptionRow &row)
{
    static const std::map<std::string, std::string> special = {
        {"autorotate", "0"},     {"pass", "1"},          {"timestamp", "2020-01-02 03:04:05"},
        {"itsscale", "1:2"},     {"s", "320x240"},       {"aspect", "4:3"},
        {"pix_fmt", "yuv420p"},  {"r", "25"},            {"metadata", "title=x"},
        {"streamid", "0:33"},    {"vtag", "XVID"},       {"atag", "mp4a"},
        {"stag", "tx3g"},        {"intra_matrix", matrix()}, {"inter_matrix", matrix()},
        {"absf", "null"},        {"vbsf", "null"},       {"sbsf", "null"},
        {"b", "64k"},            {"vb", "64k"},          {"ab", "64k"},
        {"map", "0:0"},          {"map_meta_data", "0:0"}, {"map_chapters", "0:0"},
        {"target", "pal-dvd"},   {"loglevel", "info"},   {"sample_fmt", "s16"},
        {"rc_override", "0,10,2"}, {"vpre", "libx264-main"}, {"qscale", "2.5"},
    };
    // Rows listed by name need a value of their own shape. For example, s takes 320x240 and vtag
    // four characters; a value by kind alone would be rejected or change nothing.
    if (auto it = special.find(row.name); it != special.end())
        return it->second;
    switch (row.kind) {
    case OptionValueKind::Flag:
        return "1";
    case OptionValueKind::Integer:
    case OptionValueKind::Integer64:
        return "3";
    case OptionValueKind::Real:
        return "2.5";
    case OptionValueKind::Time:
        return "1.5";
    case OptionValueKind::Text:
    case OptionValueKind::Structured:
        return "x";
    // A row of kind None gets "", the value for a row that takes none.
    case OptionValueKind::None:
        break;
    }
    return "";
}

class OptionTableRowsTest : public EngineFolderTest {
protected:
    OptionTableRowsTest() : EngineFolderTest("quillor-table-rows-") {}
};

} // namespace

TEST_F(OptionTableRowsTest, EveryRowIsReachedByItsNameAndRuns)
{
    std::set<std::string> names;
    for (const OptionRow &row : OptionRows()) {
        SCOPED_TRACE(row.name);
        // insert returns false in .second for a name already seen, which catches a row declared
        // twice.
        EXPECT_TRUE(names.insert(row.name).second) << "declared twice";
        // FindOptionRow must return this very row, not an equal copy or another row of the same
        // name.
        EXPECT_EQ(FindOptionRow(row.name), &row);
        EXPECT_NE(std::string(row.help), "");

        // Whatever the row makes of its value, the library fallback never
        // sees the name.
        TCustomFFmpeg task(20);
        task.SetStrictOptions(true);
        std::string raised;
        try {
            task.HandleOption(row.name, sampleValue(row));
        } catch (const FFmpegException &e) {
            raised = e.message();
        }
        // rfind with position 0 tests only the start of the message. Other errors a sample value
        // raises are allowed, but none may come from the library fallback.
        EXPECT_EQ(raised.rfind("Unrecognized option", 0), std::string::npos) << raised;
        EXPECT_EQ(raised.rfind("Invalid value", 0), std::string::npos) << raised;
    }
    EXPECT_EQ(FindOptionRow("VN"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(FindOptionRow("g"), nullptr) << "a library option";
}

TEST_F(OptionTableRowsTest, ResetsRestoreWhatARowSetForTheFilesOfItsScope)
{
    const TaskOptionState defaults;
    int checked = 0;
    for (const OptionRow &row : OptionRows()) {
        // Rows without a reset keep their setting across files, so they are not checked here.
        if (!row.reset)
            continue;
        SCOPED_TRACE(row.name);
        TCustomFFmpeg owner(20);
        // Impl is driven directly so that row.apply and the resets can be checked on the raw
        // option state.
        TCustomFFmpeg::Impl task(&owner, 20);
        row.apply(task, sampleValue(row));
        const TaskOptionState set = task.opt;
        // A sample that leaves the defaults would let any reset pass, so such a row stops the
        // test.
        ASSERT_FALSE(set == defaults) << "the sample value changes nothing";

        TaskOptionState afterInput = set, afterOutput = set;
        ResetAfterInput(afterInput);
        ResetAfterOutput(afterOutput);
        // A NextFile row is reset by both an input and an output; other scopes are reset only by
        // their own kind, and the opposite reset must leave the setting alone.
        const bool byInput = row.scope == OptionScope::NextInput || row.scope == OptionScope::NextFile;
        const bool byOutput = row.scope == OptionScope::NextOutput || row.scope == OptionScope::NextFile;
        EXPECT_TRUE(afterInput == (byInput ? defaults : set)) << "reset after an input";
        EXPECT_TRUE(afterOutput == (byOutput ? defaults : set)) << "reset after an output";
        ++checked;
    }
    // Requiring more than 50 checks fails the test if most rows lose their reset or are skipped.
    EXPECT_GT(checked, 50);
}

// The resets at work: what one file was given does not reach the next.
TEST_F(OptionTableRowsTest, OpeningAFileUsesUpTheSettingsOfItsScope)
{
    TCustomFFmpeg task(20);
    task.SetStrictOptions(true);
    task.SetVerbosity(-1);
    // "f" mov and "vcodec" h264 apply only to the first input. The second, an AVI, would not open
    // if they reached it too.
    task.HandleOption("f", "mov");
    task.HandleOption("vcodec", "h264");
    ASSERT_TRUE(task.OpenInputFile(H264AacMp4())) << task.LastError();
    // "f" and "vcodec" went with the first input: the second is probed
    // and decoded as it is.
    ASSERT_TRUE(task.OpenInputFile(Mpeg4Mp3Avi())) << task.LastError();

    task.HandleOption("vcodec", "mpeg4");
    task.HandleOption("vn", "1");
    ASSERT_EQ(task.OpenOutputFile(out("first.avi"), false), 1) << task.LastError();
    // "vn" went with the first output: the second gets its video again
    // and, without "vcodec", the format's own encoder.
    ASSERT_EQ(task.OpenOutputFile(out("second.avi"), false), 2) << task.LastError();
    task.Start(false);
    ASSERT_TRUE(task.Finished()) << task.ExceptionMsg();
    // first.avi got vn, so its only stream is audio at index 0, and no stream 1 exists.
    EXPECT_EQ(ProbeWithFFprobe(out("first.avi")).count("streams.stream.1.codec_type"), 0u);
    EXPECT_EQ(ProbeWithFFprobe(out("first.avi"))["streams.stream.0.codec_type"], "audio");
    EXPECT_EQ(ProbeWithFFprobe(out("second.avi"))["streams.stream.0.codec_type"], "video");
}

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

struct Taken {
    TaskOptionState options;
    // totalDuration as left by the options, so "t" and TimeLength can be compared; -1 is only the
    // default.
    int64_t duration = -1;
};

template <class Fill> Taken take(Fill fill)
{
    TCustomFFmpeg owner(20);
    TCustomFFmpeg::Impl task(&owner, 20);
    // Strict mode, as in the tests that drive TCustomFFmpeg, so a rejected value throws instead of
    // passing.
    task.strict = true;
    fill(task);
    // totalDuration is read with load().
    return {task.opt, task.totalDuration.load()};
}

Taken byOutputRecord(const TOutputOptions &record)
{
    return take([&](TCustomFFmpeg::Impl &task) { TakeOutputRecord(task, record); });
}

Taken byLines(const Lines &lines)
{
    return take([&](TCustomFFmpeg::Impl &task) {
        for (const auto &[name, value] : lines)
            task.handleOption(name, value);
    });
}

TOutputOptions fullRecord()
{
    TOutputOptions o;
    InitOutputOptions(o);
    o.FileFormat = "avi";
    o.PacketSize = 2048;
    o.MuxRate = 10080000;
    o.MuxDelay = 0.7f;
    o.MuxPreload = 0.25f;
    o.DisableAudio = true;
    o.AudioVolume = 300;
    o.AudioChannels = 2;
    o.AudioSampleRate = 44100;
    o.AudioBitrate = 128000;
    o.AudioBitrateTolerance = 4000;
    o.AudioLanguage = "eng";
    o.AudioSync = 1;
    o.AudioTag = "mp4a";
    o.DisableVideo = true;
    o.FrameRate = {30000, 1001};
    o.FrameSize = {320, 240};
    o.AspectRatio = {4, 3};
    o.GopSize = 12;
    o.VideoBitrate = 800000;
    o.VideoMaxRate = 900000;
    o.VideoMinRate = 100000;
    o.VideoBitrateTolerance = 5000;
    o.VideoBufferSize = 327680;
    o.VideoSync = 1;
    o.VideoTag = "XVID";
    o.VideoLanguage = "ger";
    o.DisableSubtitle = true;
    o.SubtitleLanguage = "fre";
    o.InputSync = true;
    o.CopyTimestamps = true;
    // The record's times are in microseconds: 1500000 and 5000000 match the lines "ss" 1.5 and "t"
    // 5.
    o.TimeStart = 1500000;
    o.TimeLength = 5000000;
    o.StreamInfo.Year = 2001;
    o.StreamInfo.Track = 3;
    o.StreamInfo.Title = "T";
    // A value holding "=" checks that only the first "=" of a metadata line splits name from
    // value.
    o.StreamInfo.Album = "A=B";
    return o;
}

} // namespace

// The record's fields go into the settings that the rows naming them fill:
// the task ends up as the matching typed-in lines would leave it.
TEST_F(OptionTableRowsTest, OutputRecordFillsWhatItsLinesWould)
{
    struct Case {
        const char *what;
        TOutputOptions record;
        Lines lines;
    };
    TOutputOptions defaults;
    InitOutputOptions(defaults);
    TOutputOptions targeted = fullRecord();
    // Target 3 is left for the encoder to apply, so the expected lines for targeted records hold
    // no "vb" or "ab".
    targeted.Target = 3; // the target itself is the encoder's to apply
    TOutputOptions overTarget = targeted;
    overTarget.AudioBitrateOverTarget = true;
    const Lines fullLines = {
        {"f", "avi"},          {"packetsize", "2048"}, {"muxrate", "10080000"}, {"muxdelay", "0.7"},
        {"muxpreload", "0.25"}, {"an", "1"},           {"vol", "300"},          {"ac", "2"},
        {"ar", "44100"},       {"ab", "128000"},      {"abt", "4000"},         {"alang", "eng"},
        {"async", "1"},        {"atag", "mp4a"},      {"vn", "1"},             {"r", "30000/1001"},
        {"aspect", "4:3"},     {"s", "320x240"},      {"g", "12"},           {"vb", "800000"},        {"maxrate", "900000"},
        {"minrate", "100000"}, {"bt", "5000"},        {"bufsize", "327680"},   {"vsync", "1"},
        {"vtag", "XVID"},      {"vlang", "ger"},      {"sn", "1"},             {"slang", "fre"},
        {"isync", "1"},        {"copyts", "1"},       {"ss", "1.5"},           {"t", "5"},
        {"metadata", "year=2001"}, {"metadata", "track=3"}, {"metadata", "title=T"}, {"metadata", "album=A=B"},
    };
    Lines targetLines, overTargetLines;
    // targetLines drop both bit rates. overTargetLines keep "ab", since AudioBitrateOverTarget
    // lets the record's audio rate win over the target's.
    for (const auto &line : fullLines) {
        if (line.first != "vb" && line.first != "ab")
            targetLines.push_back(line);
        if (line.first != "vb")
            overTargetLines.push_back(line);
    }
    const Case cases[] = {
        {"every field set", fullRecord(), fullLines},
        {"nothing set: only the settings that are always applied", defaults,
         {{"async", "0"}, {"vsync", "-1"}, {"isync", "0"}}},
        {"a target keeps its own bit rates", targeted, targetLines},
        {"the record's audio rate over the target's", overTarget, overTargetLines},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Taken typed = byOutputRecord(c.record);
        const Taken typedIn = byLines(c.lines);
        EXPECT_TRUE(typed.options == typedIn.options);
        // The library option maps are also checked one by one, so that a mismatch prints their
        // contents.
        EXPECT_EQ(typed.options.libOptions, typedIn.options.libOptions);
        EXPECT_EQ(typed.options.formatLibOptions, typedIn.options.formatLibOptions);
        EXPECT_EQ(typed.duration, typedIn.duration);
    }

    TOutputOptions badTag = defaults;
    // A three-letter tag is rejected, and TakeOutputRecord throws FFmpegException as the line
    // would.
    badTag.VideoTag = "XVI";
    EXPECT_THROW(byOutputRecord(badTag), FFmpegException);
}

TEST_F(OptionTableRowsTest, InputRecordFillsWhatItsLinesWould)
{
    TInputOptions in;
    InitInputOptions(in);
    auto byRecord = [](const TInputOptions &record) {
        return take([&](TCustomFFmpeg::Impl &task) { TakeInputRecord(task, record); });
    };
    // A record with nothing set leaves the state equal to a fresh TaskOptionState.
    EXPECT_TRUE(byRecord(in).options == TaskOptionState{}) << "nothing set";
    in.FileFormat = "avi";
    // -2500000 µs matches the line "ss" -2.5, and ProgramID 0 still counts as set.
    in.TimeStart = -2500000;
    in.ProgramID = 0;
    EXPECT_TRUE(byRecord(in).options == byLines({{"f", "avi"}, {"ss", "-2.5"}, {"programid", "0"}}).options);
}

// The stored date is local standard time; the output's stamp is UTC.
TEST_F(OptionTableRowsTest, RecordingTimeStampIsLocalStandardTimeTurnedIntoUtc)
{
    const char *oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    // "UTC-2" is POSIX notation for two hours ahead of UTC; tzset makes the C library read it.
    setenv("TZ", "UTC-2", 1); // two hours east of UTC, no daylight saving
    tzset();
    auto stampOf = [](double days) {
        TOutputOptions o;
        InitOutputOptions(o);
        o.StreamInfo.Timestamp = days;
        return byOutputRecord(o).options.recTimestamp;
    };
    // 25569.5 is taken as noon of 1970-01-01 local time, which at UTC+2 is 10:00 UTC, that is
    // 36000 s after the epoch.
    EXPECT_EQ(stampOf(25569.5), byLines({{"timestamp", "1970-01-01 10:00:00Z"}}).options.recTimestamp); // noon there
    EXPECT_EQ(stampOf(25569.5), 36000);
    // -1 means no stamp, so the state keeps its default.
    EXPECT_EQ(stampOf(-1.0), TaskOptionState{}.recTimestamp) << "none";
    const int64_t before = std::time(nullptr);
    // 0 means the current time; reading time() before and after bounds the result.
    const int64_t now = stampOf(0.0); // 0 is now
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::time(nullptr));
    // TZ is restored at the end, and non-fatal EXPECT failures still reach it; tzset makes the C
    // library reread it.
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

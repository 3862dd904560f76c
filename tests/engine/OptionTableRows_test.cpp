// SPDX-License-Identifier: GPL-3.0-or-later
// The option table as data: every row is reached by its name and runs,
// the resets after opening a file restore what a row set, and each row's
// setting is reset only by the files of its scope.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "FFOptionTable.h"
#include "MediaFixtures.h"

using namespace quillor;
using namespace quillor::test;

namespace {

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
        EXPECT_TRUE(names.insert(row.name).second) << "declared twice";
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
        if (!row.reset)
            continue;
        SCOPED_TRACE(row.name);
        TCustomFFmpeg owner(20);
        TCustomFFmpeg::Impl task(&owner, 20);
        row.apply(task, sampleValue(row));
        const TaskOptionState set = task.opt;
        ASSERT_FALSE(set == defaults) << "the sample value changes nothing";

        TaskOptionState afterInput = set, afterOutput = set;
        ResetAfterInput(afterInput);
        ResetAfterOutput(afterOutput);
        const bool byInput = row.scope == OptionScope::NextInput || row.scope == OptionScope::NextFile;
        const bool byOutput = row.scope == OptionScope::NextOutput || row.scope == OptionScope::NextFile;
        EXPECT_TRUE(afterInput == (byInput ? defaults : set)) << "reset after an input";
        EXPECT_TRUE(afterOutput == (byOutput ? defaults : set)) << "reset after an output";
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

// The resets at work: what one file was given does not reach the next.
TEST_F(OptionTableRowsTest, OpeningAFileUsesUpTheSettingsOfItsScope)
{
    TCustomFFmpeg task(20);
    task.SetStrictOptions(true);
    task.SetVerbosity(-1);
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
    EXPECT_EQ(ProbeWithFFprobe(out("first.avi")).count("streams.stream.1.codec_type"), 0u);
    EXPECT_EQ(ProbeWithFFprobe(out("first.avi"))["streams.stream.0.codec_type"], "audio");
    EXPECT_EQ(ProbeWithFFprobe(out("second.avi"))["streams.stream.0.codec_type"], "video");
}

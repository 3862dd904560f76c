// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TaskBuilder.h"

using namespace quillor;
namespace fs = std::filesystem;

namespace {

// Creates a fresh folder under the system temporary folder. The destructor removes the folder with
// everything in it, so each case starts from an empty output folder.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "quillor-builder-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the pattern in place and returns it, so the pattern has
        // to be a writable buffer.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const std::string &path() const { return path_; }
    // Writes a one-byte file so that its name counts as taken, and returns the full path.
    std::string touch(const std::string &name) const
    {
        const std::string p = path_ + "/" + name;
        std::ofstream(p) << "x";
        return p;
    }

private:
    std::string path_;
};

// Builds a selection for one named output format. The format's class chooses which slot of
// FormatIndex gets the format's index, and the preset number is stored for that format.
FormatSelection choose(const char *formatName, int preset, const std::string &folder)
{
    const OutputFormat *f = FindFormatByName(formatName);
    FormatSelection sel;
    sel.Class = static_cast<std::uint8_t>(f->Class);
    sel.FormatIndex[sel.Class] = static_cast<std::uint8_t>(f->Index);
    sel.SetPresetOf(*f, preset);
    sel.OutputFolder = folder;
    return sel;
}

// A probe result made by hand. An audio bit rate of -1 stands for an input without sound, as in
// the silent file of the ProbedInput test.
ProbedInput probed(const std::string &path, int audioBitRate = -1)
{
    ProbedInput p;
    p.OpenedFileName = path;
    p.FirstAudioBitRate = audioBitRate;
    return p;
}

} // namespace

TEST(TaskOptions, OutputIsNamedAfterTheInputInTheOutputFolder)
{
    TempFolder out;
    OutputNames names;
    // The folder /in does not need to exist. Only the input's stem "clip" goes into the output
    // name, followed by the chosen format's extension.
    const TaskOptions t = BuildTaskOptions(choose("MP3", 2, out.path()), probed("/in/clip.avi"), names);
    EXPECT_EQ(t.Output.FileName, out.path() + "/clip.mp3");
    EXPECT_EQ(t.Output.AudioCodec, "libmp3lame");
    EXPECT_EQ(t.Output.AudioBitrate, 256000);
    EXPECT_EQ(t.Input.FileName, "/in/clip.avi");
    EXPECT_TRUE(t.Input.FileFormat.empty());
    // No trim was asked for, so the input gets kNoPts as its start, which means no seek.
    EXPECT_EQ(t.Input.TimeStart, kNoPts);
}

TEST(TaskOptions, OutputNamesNeverReplaceAFile)
{
    const auto repeat = [](const std::string &piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // Names at the file system's limit of 255 bytes.
    const std::string ascii = repeat("a", 251);    // + ".avi"
    // "映" takes 3 bytes in UTF-8, so 83 of them plus "a" make 250 bytes, and 254 bytes with
    // ".mp4".
    const std::string cjk = repeat("映", 83) + "a"; // 250 bytes, + ".mp4"
    struct Case {
        std::string input;                // file name of the input
        std::vector<std::string> present; // files already in the output folder
        const char *format;
        std::string output;
    };
    // Worked lengths for the long cases. The output name may use 255 - 6 = 249 bytes. With ".avi"
    // that leaves a stem of 245 bytes, and 249 - 4 - 3 = 242 bytes with "(1)". ".flac" leaves 244.
    // For the CJK input the stem may use 245 bytes, so whole characters stop at 81 (243 bytes),
    // and that name is taken. With "(1)" the stem may use 242 bytes, which holds 80 characters
    // (240 bytes).
    const Case cases[] = {
        {"clip.avi", {}, "MP3", "clip.mp3"},
        {"clip.avi", {"clip.mp3"}, "MP3", "clip(1).mp3"},
        {"clip.avi", {"clip.mp3", "clip(1).mp3"}, "MP3", "clip(2).mp3"},
        {"my.holiday.v2.mkv", {}, "iPod", "my.holiday.v2.mp4"},
        {"clip", {}, "FLAC", "clip.flac"},
        {"100% done.avi", {"100% done.wav"}, "WAV", "100% done(1).wav"},
        // A name that is only an extension keeps a visible stem; a hidden
        // input with a stem of its own stays as its owner named it.
        {".mp4", {}, "AVI", "mp4.avi"},
        {".mp4", {"mp4.avi"}, "AVI", "mp4(1).avi"},
        {".holiday.mp4", {}, "AVI", ".holiday.avi"},
        // Too long for the folder: the stem is cut, never the extension,
        // the number or a character. An output name keeps 6 bytes free for
        // the hidden name it is written under (".NAME.part"): 249 bytes.
        {ascii + ".avi", {}, "AVI", repeat("a", 245) + ".avi"},
        {ascii + ".avi", {repeat("a", 245) + ".avi"}, "AVI", repeat("a", 242) + "(1).avi"},
        {ascii + ".avi", {}, "FLAC", repeat("a", 244) + ".flac"},
        {cjk + ".mp4", {repeat("映", 81) + ".mp4"}, "MP4", repeat("映", 80) + "(1).mp4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        // Each case gets its own folder, so files made for one case never take a name in another.
        TempFolder out;
        for (const std::string &p : c.present)
            out.touch(p);
        // Each case also gets its own OutputNames, because names handed out earlier in a run count
        // as taken.
        OutputNames names;
        const TaskOptions t =
            BuildTaskOptions(choose(c.format, 0, out.path() + "/"), probed("/in/" + c.input), names);
        EXPECT_EQ(t.Output.FileName, out.path() + "/" + c.output);
        // The file system takes the name.
        EXPECT_TRUE(std::ofstream(t.Output.FileName).good());
    }
}

TEST(TaskOptions, ConvertingIntoTheInputsOwnFolderKeepsTheInput)
{
    TempFolder folder;
    const std::string input = folder.touch("clip.mp4");
    OutputNames names;
    const TaskOptions t = BuildTaskOptions(choose("MP4", 3, folder.path()), probed(input), names);
    // The input itself lies in the output folder as clip.mp4, so that name is taken and the output
    // gets "(1)".
    EXPECT_EQ(t.Output.FileName, folder.path() + "/clip(1).mp4");
}

// Two inputs of one run that map to one output name must not write the
// same file: the later task would replace the earlier one's output.
TEST(TaskOptions, InputsOfOneRunGetDistinctOutputs)
{
    TempFolder out;
    OutputNames names;
    const FormatSelection sel = choose("MP4", 3, out.path());
    // a.avi and a.mkv come from different folders but both map to a.mp4. Nothing is written to the
    // folder, so the second input gets a(1).mp4 only because names remembers what this run has
    // handed out.
    const std::string a = BuildTaskOptions(sel, probed("/in/a.avi"), names).Output.FileName;
    const std::string b = BuildTaskOptions(sel, probed("/other/a.mkv"), names).Output.FileName;
    const std::string c = BuildTaskOptions(sel, probed("/in/b.avi"), names).Output.FileName;
    EXPECT_EQ(a, out.path() + "/a.mp4");
    EXPECT_EQ(b, out.path() + "/a(1).mp4");
    EXPECT_EQ(c, out.path() + "/b.mp4");

    // A new run starts over.
    OutputNames next;
    // The fresh OutputNames holds none of the earlier run's names, and the folder is still empty,
    // so a.mp4 is free again.
    EXPECT_EQ(BuildTaskOptions(sel, probed("/in/a.avi"), next).Output.FileName, out.path() + "/a.mp4");
}

TEST(TaskOptions, LosslessWmaUsesTheProbedAudioBitRate)
{
    TempFolder out;
    OutputNames names;
    const FormatSelection sel = choose("WMA", 4, out.path());
    // The probed rate 705600 is used as given, and -1 stays -1 instead of being replaced by a
    // default.
    EXPECT_EQ(BuildTaskOptions(sel, probed("/in/a.flac", 705600), names).Output.AudioBitrate, 705600);
    EXPECT_EQ(BuildTaskOptions(sel, probed("/in/silent.avi", -1), names).Output.AudioBitrate, -1);
}

TEST(TaskOptions, OriginalAudioIsNamedAfterTheCodecOfTheSound)
{
    TempFolder out;
    OutputNames names;
    // With this Opus preset the sound is copied unchanged and video is dropped. The output
    // extension therefore follows the probed sound codec, as the cases below show.
    const FormatSelection sel = choose("Opus", 4, out.path());
    auto withSound = [](const std::string &path, const std::string &codec) {
        ProbedInput p = probed(path);
        p.FirstAudioCodec = codec;
        return p;
    };
    const struct {
        const char *input, *codec, *output;
    } cases[] = {
        {"/in/a.mp4", "aac", "a.m4a"},
        {"/in/a.mkv", "aac", "a(1).m4a"}, // claimed by the first of the run
        {"/in/b.webm", "vorbis", "b.ogg"},
        {"/in/c.ts", "ac3", "c.ac3"},
        {"/in/d.mov", "pcm_s16be", "d.mka"},  // no file type of its own
        {"/in/silent.avi", "", "silent.mka"}, // no sound: the task fails with the engine's reason
    };
    // All cases share one names object, which is why the second "a" input is numbered.
    for (const auto &c : cases) {
        const TaskOptions t = BuildTaskOptions(sel, withSound(c.input, c.codec), names);
        EXPECT_EQ(t.Output.FileName, out.path() + "/" + c.output) << c.input;
        EXPECT_EQ(t.Output.AudioCodec, "copy");
        EXPECT_TRUE(t.Output.DisableVideo);
    }
    // a join probes nothing: the one file type that takes any sound
    EXPECT_EQ(JoinOutputPath(sel, names), out.path() + "/Output_Merge.mka");
}

TEST(TaskOptions, DurationTexts)
{
    // Microseconds become hours:minutes:seconds.milliseconds. 59999999 gives .999, so the fraction
    // is cut, not rounded. 3723500000 is 1 h 2 min 3.5 s, and 360000000000 shows that hours can go
    // past two digits.
    const std::pair<int64_t, const char *> cases[] = {
        {0, "00:00:00.000"},
        {59999999, "00:00:59.999"},
        {3723500000LL, "01:02:03.500"},
        {2400000000LL, "00:40:00.000"},
        {360000000000LL, "100:00:00.000"},
    };
    for (const auto &[us, text] : cases)
        EXPECT_EQ(FormatDurationText(us), text);
}

namespace {

// Records what the join builder asks of the encoder; failures on demand.
struct FakeEncoder {
    std::vector<std::string> inputs;
    std::string output;
    TOutputOptions outputOptions;
    bool haveTask = false;
    std::string failInput;   // AddTask / AddInputFile of this path fails
    bool failOutput = false;
    int removed = 0;
    std::string lastError;

    // Only task 0 can exist, so the count is 0 or 1.
    int TaskCount() const { return haveTask ? 1 : 0; }
    int AddTask(const std::string &file, TInputOptions &options)
    {
        // The builder must pass input options without a file name set; the file comes in as its
        // own argument.
        EXPECT_TRUE(options.FileName.empty());
        // A failing path sets the error text that the builder copies into its log line.
        if (file == failInput) {
            lastError = file + ": could not find codec parameters";
            return -1;
        }
        haveTask = true;
        inputs.push_back(file);
        return 0;
    }
    bool AddInputFile(int task, const std::string &file, TInputOptions &options)
    {
        EXPECT_EQ(task, 0);
        // Adding a later file to task 0 goes through the same check as making the task, so any
        // input, first or not, can be made to fail.
        return AddTask(file, options) >= 0;
    }
    bool SetOutputFile(int task, const std::string &file, TOutputOptions &options)
    {
        EXPECT_EQ(task, 0);
        if (failOutput) {
            lastError = "Could not open output";
            return false;
        }
        output = file;
        outputOptions = options;
        return true;
    }
    // Counts removals so a test can tell whether the builder dropped a task whose output could not
    // be set.
    void RemoveTask(int task)
    {
        EXPECT_EQ(task, 0);
        EXPECT_TRUE(haveTask);
        haveTask = false;
        ++removed;
    }
    std::string LastError() const { return lastError; }
};

// Each entry holds path, duration in microseconds, width, height and aspect, as the rows of the
// join tests show. The mp3 has a duration of 0, which counts as unknown, and a size of -1x-1.
const std::vector<JoinInput> kThreeInputs = {
    {"/in/a.avi", 3000000, 640, 360, 16.0 / 9.0},
    {"/in/b.mp3", 0, -1, -1, 0},
    {"/in/long.mkv", 2400000000LL, 720, 576, 1.25},
};

} // namespace

TEST(JoinTask, AllInputsGoIntoOneTaskWithOneOutput)
{
    TempFolder out;
    // Output_Merge.mp4 already exists, so the join output has to take "(1)".
    out.touch("Output_Merge.mp4");
    FakeEncoder enc;
    OutputNames names;
    // Worked total: 3000000 + 0 + 2400000000 = 2403000000 microseconds. 2400000000 is more than
    // 2147483647.
    const JoinResult r = BuildJoinTask(enc, choose("MP4", 3, out.path()), kThreeInputs, names);

    EXPECT_EQ(enc.inputs, (std::vector<std::string>{"/in/a.avi", "/in/b.mp3", "/in/long.mkv"}));
    EXPECT_EQ(enc.TaskCount(), 1);
    EXPECT_TRUE(r.OutputSet);
    EXPECT_EQ(enc.output, out.path() + "/Output_Merge(1).mp4");
    EXPECT_TRUE(enc.outputOptions.Join);
    EXPECT_EQ(enc.outputOptions.VideoCodec, "libx264");
    // Durations above the 32-bit range count in full; unknown ones not at all.
    EXPECT_EQ(r.TotalDurationUs, 2403000000LL);

    ASSERT_EQ(r.Rows.size(), 3u);
    EXPECT_EQ(r.Rows[0].Caption, "a.avi");
    EXPECT_EQ(r.Rows[0].DurationText, "00:00:03.000");
    EXPECT_EQ(r.Rows[0].SizeText, "640x360");
    EXPECT_EQ(r.Rows[1].DurationText, "Duration is not preseted");
    EXPECT_EQ(r.Rows[1].SizeText, "-1x-1");
    EXPECT_EQ(r.Rows[2].DurationText, "00:40:00.000");
    EXPECT_EQ(r.Rows[2].AspectText, "1.25");
    EXPECT_EQ(r.Rows[2].OutputPath, enc.output);
    // Each input that is added logs one line, and no error line appears.
    EXPECT_EQ(r.LogLines, std::vector<std::string>(3, "File has been added to convert list."));
}

TEST(JoinTask, AFailingInputIsLoggedAndLeftOut)
{
    TempFolder out;
    FakeEncoder enc;
    enc.failInput = "/in/a.avi"; // the first: the task is made by the second
    OutputNames names;
    const JoinResult r = BuildJoinTask(enc, choose("MP3", 2, out.path()), kThreeInputs, names);
    EXPECT_EQ(enc.inputs, (std::vector<std::string>{"/in/b.mp3", "/in/long.mkv"}));
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0].Caption, "b.mp3");
    // Three lines: the error for a.avi, then one "added" line for each of the other two.
    ASSERT_EQ(r.LogLines.size(), 3u);
    EXPECT_EQ(r.LogLines[0], "Adding file error: /in/a.avi: could not find codec parameters");
    // Only inputs that were added count toward the total, here 0 + 2400000000.
    EXPECT_EQ(r.TotalDurationUs, 2400000000LL);
    EXPECT_TRUE(r.OutputSet);
}

TEST(JoinTask, AnOutputThatCannotBeSetRemovesTheTask)
{
    TempFolder out;
    FakeEncoder enc;
    enc.failOutput = true;
    OutputNames names;
    const JoinResult r = BuildJoinTask(enc, choose("AVI", 3, out.path()), kThreeInputs, names);
    EXPECT_FALSE(r.OutputSet);
    // All three inputs were added before setting the output failed. The one task is removed, and
    // the error ends up as the last log line.
    EXPECT_EQ(enc.removed, 1);
    EXPECT_EQ(enc.TaskCount(), 0);
    EXPECT_EQ(r.LogLines.back(), "Cannot do convert, error: Could not open output");
}

TEST(JoinTask, NoTaskWhenEveryInputFails)
{
    TempFolder out;
    FakeEncoder enc;
    OutputNames names;
    enc.failInput = "/in/only.avi";
    // The only JoinInput gives just a path, so its other fields keep their defaults.
    const JoinResult r = BuildJoinTask(enc, choose("AVI", 3, out.path()), {{"/in/only.avi"}}, names);
    EXPECT_FALSE(r.OutputSet);
    EXPECT_EQ(enc.removed, 0); // there is no task 0 to remove
    EXPECT_TRUE(r.Rows.empty());
    // The single log line is the error from adding the only file.
    EXPECT_EQ(r.LogLines.size(), 1u);
}

TEST(JoinTask, LosslessWmaLeavesTheBitRateToTheLibrary)
{
    TempFolder out;
    FakeEncoder enc;
    OutputNames names;
    // A join probes no single input, so lossless WMA leaves the bit rate at -1. Video is dropped,
    // and the merge output takes the .wma extension.
    BuildJoinTask(enc, choose("WMA", 4, out.path()), kThreeInputs, names);
    EXPECT_EQ(enc.outputOptions.AudioBitrate, -1);
    EXPECT_TRUE(enc.outputOptions.DisableVideo);
    EXPECT_EQ(enc.output, out.path() + "/Output_Merge.wma");
}

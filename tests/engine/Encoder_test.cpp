// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder's task list and how the option records reach its tasks,
// driven through real tasks on small clips.

#include "EncoderFixture.h"
#include "OutputReservation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace quillor;
using namespace quillor::encoder_test;
using namespace std::chrono_literals;

// Records what the encoder hands its tasks instead of applying it: the
// text lines, stream choices and frame sizes by name, a record as
// "(record)" where it is taken in.
class RecordingEncoder : public TFFEncoder {
public:
    // Each text line, stream choice, frame size and record marker, in the order the task got them;
    // tests compare the whole list, so the order is part of what is checked.
    std::vector<TExtOption> options;
    // Copies of every input record a task took in, read back to check that its fields arrived
    // unchanged.
    std::vector<TInputOptions> inputRecords;
    // Copies of every output record a task took in, for the same check on the output side.
    std::vector<TOutputOptions> outputRecords;

protected:
    // Overrides only the hooks through which the encoder hands over settings, so a test sees those
    // settings without opening any codec or format.
    class RecordingTask : public TFFmpeg {
    public:
        // Passes the owner and the per-task file limit on to TFFmpeg; the owner pointer is kept so
        // that each hook can append to the owner's lists.
        explicit RecordingTask(RecordingEncoder *owner) : TFFmpeg(owner, kMaxFilesPerTask), owner_(owner) {}
        void SetOption(const std::string &name, const std::string &value) override
        {
            owner_->options.emplace_back(name, value);
        }
        void ApplyInputRecord(const TInputOptions &record) override
        {
            // The "(record)" marker shows where the record came in relative to the text lines
            // around it, which a separate list of records alone could not show.
            owner_->options.emplace_back("(record)", "");
            owner_->inputRecords.push_back(record);
        }
        void ApplyOutputRecord(const TOutputOptions &record) override
        {
            owner_->options.emplace_back("(record)", "");
            owner_->outputRecords.push_back(record);
        }
        void ApplyStreamChoice(TStreamChoice choice, const std::string &value) override
        {
            // Logged under the name StreamChoiceOption gives for the choice, so a stream choice
            // reads like any other option line in the expected lists.
            owner_->options.emplace_back(StreamChoiceOption(choice), value);
        }
        void ApplyFrameSize(TFrameSize size) override
        {
            // Logged as the "s" option with width x height; for example {320, 240} gives
            // "320x240", as the output record test expects.
            owner_->options.emplace_back("s", std::to_string(size.Width) + "x" + std::to_string(size.Height));
        }

    private:
        // Not owned here: it points at the encoder that created the task.
        RecordingEncoder *owner_;
    };
    // With this override the encoder builds recording tasks, so AddTask and SetOutputFile run
    // their usual option handling but only record the results.
    std::unique_ptr<TFFmpeg> CreateTask() override { return std::make_unique<RecordingTask>(this); }
};

TEST_F(EncoderTest, InputRecordGoesInAfterItsLinesWithCodecLinesButNoStreamLines)
{
    RecordingEncoder encoder;
    TInputOptions in;
    InitInputOptions(in);
    in.FileFormat = "avi";
    in.TimeStart = 2000000;
    in.ProgramID = 1;
    // Of these lines only "Threads" (lowercased to "threads") and "acodec" reach an input task;
    // the vf, newaudio and vpre lines never appear in the expected list.
    in.ExtOptions = "Threads=2\r\nvf=scale=1:1\r\nacodec=mp3\r\nnewaudio=\r\nvpre=default";
    ASSERT_EQ(encoder.AddTask(makeClip("a1.avi", 1).string(), in), 0) << encoder.LastError();
    // The record comes after the text lines, so those lines are applied first.
    const std::vector<TExtOption> expected = {{"threads", "2"}, {"acodec", "mp3"}, {"(record)", ""}};
    EXPECT_EQ(encoder.options, expected);
    ASSERT_EQ(encoder.inputRecords.size(), 1u);
    // The time and program fields are taken from the copied record, since the option lines do not
    // carry them.
    EXPECT_EQ(encoder.inputRecords[0].TimeStart, 2000000);
    EXPECT_EQ(encoder.inputRecords[0].ProgramID, 1);
}

TEST_F(EncoderTest, OutputRecordGoesInBetweenItsLinesAndTheFrameSettings)
{
    RecordingEncoder encoder;
    ASSERT_EQ(encoder.AddTask(makeClip("a1.avi", 1).string()), 0) << encoder.LastError();
    TOutputOptions o;
    InitOutputOptions(o);
    o.FileFormat = "avi";
    o.AudioCodec = "libmp3lame";
    o.VideoCodec = "mpeg4";
    o.FrameSize = {320, 240};
    o.VideoBitrate = 800000;
    // The trailing "\r\n" yields no empty option, and the vcodec and newvideo lines are held back
    // until the output is open.
    o.ExtOptions = "flags=+loop\r\nvcodec=libxvid\r\nnewvideo=\r\nqmin=10\r\n";
    const fs::path output = g_dir / "mapped.avi";
    ASSERT_TRUE(encoder.SetOutputFile(0, output.string(), o)) << encoder.LastError();

    // The record's own AudioCodec and VideoCodec fields come first as codec lines, then the
    // remaining text lines, then the record, then the deferred extra-stream settings.
    const std::vector<TExtOption> expected = {
        {"acodec", "libmp3lame"}, {"vcodec", "mpeg4"},
        {"flags", "+loop"},       {"qmin", "10"},
        {"(record)", ""},
        // After the output is open: the extra video stream takes the
        // pending codec and the record's size.
        {"vcodec", "libxvid"},    {"s", "320x240"},
        {"vf", ""},               {"newvideo", ""},
    };
    EXPECT_EQ(encoder.options, expected);
    ASSERT_EQ(encoder.outputRecords.size(), 1u);
    EXPECT_EQ(encoder.outputRecords[0].VideoBitrate, 800000);
    // SetOutputFile writes the file name it was given into the task's stored output record.
    EXPECT_EQ(encoder.Task(0)->OutputOptions(0).FileName, output.string());
}

TEST_F(EncoderTest, FirstCodecLineBecomesTheDefaultAndIsConsumedByTheExtraStream)
{
    RecordingEncoder encoder;
    ASSERT_EQ(encoder.AddTask(makeClip("a1.avi", 1).string()), 0) << encoder.LastError();
    TOutputOptions o;
    InitOutputOptions(o);
    // No codec is set in the record's fields here, so the first vcodec line has to serve as the
    // default.
    o.ExtOptions = "vcodec=mpeg4\r\nvcodec=libxvid\r\nnewvideo=";
    ASSERT_TRUE(encoder.SetOutputFile(0, (g_dir / "pending.avi").string(), o)) << encoder.LastError();
    std::vector<TExtOption> codecs;
    for (const auto &option : encoder.options)
        if (option.first == "vcodec" || option.first == "newvideo")
            codecs.push_back(option);
    // Only mpeg4 reaches the task, twice: once as the default and once for the extra stream. The
    // libxvid line never shows up.
    const std::vector<TExtOption> expected = {{"vcodec", "mpeg4"}, {"vcodec", "mpeg4"}, {"newvideo", ""}};
    EXPECT_EQ(codecs, expected);
}

TEST_F(EncoderTest, RecordingTimeStampIsTakenByTheOutput)
{
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(makeClip("a1.avi", 1).string()), 0) << encoder.LastError();
    TOutputOptions o = smallOutput(g_dir / "stamped-real.mkv");
    // A fractional timestamp must not make SetOutputFile fail on a real encoder; success is all
    // that this test checks.
    o.StreamInfo.Timestamp = 40000.25;
    EXPECT_TRUE(encoder.SetOutputFile(0, o.FileName, o)) << encoder.LastError();
}

TEST(EncoderProperties, DefaultsAndProgressIntervalFloor)
{
    TFFEncoder encoder;
    EXPECT_EQ(encoder.Version(), "3.9");
    EXPECT_FALSE(encoder.Preview());
    EXPECT_FALSE(encoder.PreviewBitmap());
    EXPECT_TRUE(encoder.TriggerEventInMainThread);
    EXPECT_EQ(encoder.ProgressInterval(), 500);
    // Pairs of value set and value read back: anything under 100, including 0 and negatives, reads
    // as 100, while 100 and larger values are kept as given.
    const std::pair<int, int> cases[] = {{50, 100}, {100, 100}, {101, 101}, {0, 100}, {-7, 100}, {2000, 2000}};
    for (const auto &[set, read] : cases) {
        encoder.SetProgressInterval(set);
        EXPECT_EQ(encoder.ProgressInterval(), read) << "set " << set;
    }
}

TEST_F(EncoderTest, AddTaskFailuresLeaveNoTaskAndExplainThemselves)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);

    const fs::path missing = g_dir / "no-such-file.avi";
    // A missing input returns -1 and puts the file name into LastError.
    EXPECT_EQ(encoder.AddTask(missing.string()), -1);
    EXPECT_NE(encoder.LastError().find("no-such-file.avi"), std::string::npos) << encoder.LastError();

    TInputOptions bad;
    InitInputOptions(bad);
    bad.ExtOptions = "no_such_option_anywhere=1";
    // An option no library knows makes AddTask fail and name the option, and, like the missing
    // file, it leaves no task behind (checked on the next lines).
    EXPECT_EQ(encoder.AddTask(makeClip("a1.avi", 1).string(), bad), -1);
    EXPECT_NE(encoder.LastError().find("no_such_option_anywhere"), std::string::npos) << encoder.LastError();
    EXPECT_EQ(encoder.TaskCount(), 0);

    // An output nobody can write: the task stays for the caller to remove,
    // and removing a task that never ran reports nothing.
    const int index = encoder.AddTask(makeClip("a1.avi", 1).string());
    ASSERT_EQ(index, 0) << encoder.LastError();
    TOutputOptions out = smallOutput(g_dir / "out.qqq");
    // The ".qqq" extension matches no output format. Unlike a failed AddTask, this failure keeps
    // the task, so TaskCount stays 1 until RemoveTask.
    EXPECT_FALSE(encoder.SetOutputFile(index, (g_dir / "out.qqq").string(), out));
    EXPECT_NE(encoder.LastError().find("Unable to find a suitable output format for"), std::string::npos)
        << encoder.LastError();
    EXPECT_EQ(encoder.TaskCount(), 1);
    encoder.RemoveTask(index);
    EXPECT_EQ(encoder.TaskCount(), 0);
    // Gives any end event that might still be on its way time to arrive before checking that none
    // came.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(events.endOrder().empty());
}

TEST_F(EncoderTest, InputRecordGetsTheFileNameAndTwentyInputsAreTheLimit)
{
    TFFEncoder encoder;
    const fs::path clip = makeClip("a1.avi", 1);
    TInputOptions in;
    InitInputOptions(in);
    ASSERT_EQ(encoder.AddTask(clip.string(), in), 0) << encoder.LastError();
    // AddTask writes the input's path into the record passed by reference as well as into the
    // task's own copy.
    EXPECT_EQ(in.FileName, clip.string());
    EXPECT_EQ(encoder.Task(0)->InputOptions(0).FileName, clip.string());
    // The loop starts at 1 because AddTask already added the first input, so it fills the task up
    // to kMaxFilesPerTask inputs; the next one is refused.
    for (int i = 1; i < TFFEncoder::kMaxFilesPerTask; ++i)
        ASSERT_TRUE(encoder.AddInputFile(0, clip.string())) << i << ": " << encoder.LastError();
    EXPECT_FALSE(encoder.AddInputFile(0, clip.string()));
    EXPECT_EQ(encoder.LastError(), "max input files 20 reached");
}

TEST_F(EncoderTest, ListOperationsRefuseWhileWorkingUntilClearTasks)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    const fs::path clip = makeClip("a1.avi", 1);
    addTask(encoder, clip, g_dir / "working.avi");
    // Even though everything has ended, the encoder refuses changes to its list until ClearTasks.
    encoder.StartTask(0); // the run has ended when this returns
    ASSERT_TRUE(encoder.AllEnded());

    TOutputOptions out = smallOutput(g_dir / "x.avi");
    const std::pair<const char *, std::function<void()>> operations[] = {
        {"AddTask", [&] { encoder.AddTask(clip.string()); }},
        {"AddInputFile", [&] { encoder.AddInputFile(0, clip.string()); }},
        {"SetOutputFile", [&] { encoder.SetOutputFile(0, (g_dir / "x.avi").string(), out); }},
        {"RemoveTask", [&] { encoder.RemoveTask(0); }},
        {"StartTask", [&] { encoder.StartTask(1); }},
    };
    // Each refusal throws TFFEncoderBusy with text built from the operation's name, for example
    // "Cannot RemoveTask while working.".
    for (const auto &[name, call] : operations) {
        try {
            call();
            ADD_FAILURE() << name << " did not refuse";
        } catch (const TFFEncoderBusy &e) {
            EXPECT_EQ(std::string(e.what()), std::string("Cannot ") + name + " while working.");
        }
    }
    // Still one task: the refused AddTask added nothing and the refused RemoveTask removed
    // nothing.
    EXPECT_EQ(encoder.TaskCount(), 1);
    encoder.ClearTasks();
    EXPECT_EQ(encoder.TaskCount(), 0);
    // Only ClearTasks ends the working state, after which AddTask is accepted again and gives
    // index 0.
    EXPECT_FALSE(encoder.Working());
    EXPECT_EQ(encoder.AddTask(clip.string()), 0) << encoder.LastError();
}

// A waiting task holds no file and has created none; a task writes under a
// hidden name and gives the file its final name at its end. A name that
// another program took after the task was set up (its file finished, or
// its hidden file being written) is left alone: the output gets the next
// free name and the end report says which.
TEST_F(EncoderTest, WaitingTasksHoldNothingAndOutputsNeverReplace)
{
    const fs::path dir = g_dir / "names";
    fs::create_directories(dir);
    // Counts this process's open descriptors through /proc/self/fd; the listing's own descriptor
    // is counted in both measurements, so it cancels out.
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openFiles();
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    for (const char *name : {"plain.avi", "taken.avi", "held.avi"})
        addTask(encoder, makeClip("a1.avi", 1), dir / name);
    EXPECT_TRUE(fs::is_empty(dir)) << "nothing is created before a task starts";
    // Waiting tasks hold no open file, but for the first two inputs, which
    // stay open so that a short run does not analyse its files twice.
    EXPECT_LE(openFiles(), before + 2) << "waiting tasks hold more than two open files";

    // another program's finished file and another program's file in writing
    std::ofstream(dir / "taken.avi") << "theirs";
    // Holds "held.avi" the way another writer would while a task is already set up to write there.
    OutputReservation other;
    ASSERT_TRUE(other.Reserve((dir / "held.avi").string())) << other.LastError();

    encoder.StartTask(0);
    // Three task ends, plus the end report that closes the whole run.
    ASSERT_EQ(events.ends.size(), 4u);
    // Each name already in use gets "(1)" before its extension, and the end report gives the name
    // that was actually used.
    const std::string expected[] = {"plain.avi", "taken(1).avi", "held(1).avi"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_TRUE(events.ends[i].Finished) << events.ends[i].ExceptionMsg;
        EXPECT_EQ(events.ends[i].OutputFileName, (dir / expected[i]).string());
        // Each input clip is one second long, so more than half a second shows a real encode
        // rather than an empty file.
        EXPECT_GT(probeDuration(dir / expected[i]), 0.5);
    }
    std::ifstream theirs(dir / "taken.avi");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
    other.Discard();
    // Once the reservation is discarded, no hidden name starting with "." may remain in the
    // folder.
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    encoder.ClearTasks();
}

TEST_F(EncoderTest, JoinWritesAllInputsIntoOneFile)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    // The long interval keeps progress events few; the test needs only at least one, with the
    // total duration.
    encoder.SetProgressInterval(600000);
    const fs::path inputs[] = {makeClip("a1.avi", 1), makeClip("a2.avi", 2), makeClip("a3.avi", 3)};
    ASSERT_EQ(encoder.AddTask(inputs[0].string()), 0) << encoder.LastError();
    ASSERT_TRUE(encoder.AddInputFile(0, inputs[1].string())) << encoder.LastError();
    ASSERT_TRUE(encoder.AddInputFile(0, inputs[2].string())) << encoder.LastError();
    const fs::path output = g_dir / "joined.mkv";
    TOutputOptions out = smallOutput(output);
    out.Join = true;
    ASSERT_TRUE(encoder.SetOutputFile(0, output.string(), out)) << encoder.LastError();
    encoder.StartTask(0);

    ASSERT_EQ(events.endOrder(), (std::vector<int>{0, -1}));
    EXPECT_TRUE(events.ends[0].Finished) << events.ends[0].ExceptionMsg;
    ASSERT_FALSE(events.progress.empty());
    // The three clips last 1 + 2 + 3 seconds, so the total is 6,000,000 microseconds, give or take
    // 150,000.
    EXPECT_NEAR(events.progress.back().TotalDuration, 6000000, 150000);
    EXPECT_NEAR(probeDuration(output), 6.0, 0.25);
}

TEST_F(EncoderTest, ExtraVideoStreamTakesThePendingCodec)
{
    TFFEncoder encoder;
    Recorder events;
    events.attach(encoder);
    ASSERT_EQ(encoder.AddTask(makeClip("a1.avi", 1).string()), 0) << encoder.LastError();
    const fs::path output = g_dir / "two-video.mkv";
    TOutputOptions out = smallOutput(output);
    out.ExtOptions = "vcodec=mpeg2video\r\nnewvideo=";
    ASSERT_TRUE(encoder.SetOutputFile(0, output.string(), out)) << encoder.LastError();
    encoder.StartTask(0);
    ASSERT_EQ(events.endOrder(), (std::vector<int>{0, -1}));
    EXPECT_TRUE(events.ends[0].Finished) << events.ends[0].ExceptionMsg;
    // The first video stream keeps the output's codec, and the stream added by "newvideo" takes
    // the pending mpeg2video line.
    EXPECT_EQ(probeVideoCodecs(output), "mpeg4,mpeg2video");
}

TEST_F(EncoderTest, DiscTargetTakesTheChosenNormOrTheFallback)
{
    struct Case {
        int normType;
        int normDefault;
        int inputRate;
        int height;
    };
    // A 15 fps input tells no norm, so detection falls back to NormDefault.
    const Case cases[] = {{1, 2, 15, 576}, {2, 1, 15, 480}, {0, 1, 15, 576}, {0, 2, 15, 480}, {0, 2, 25, 576}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "norm " << c.normType << " fallback " << c.normDefault << " rate "
                                          << c.inputRate);
        TFFEncoder encoder;
        Recorder events;
        events.attach(encoder);
        const fs::path input = makeClip("r" + std::to_string(c.inputRate) + ".avi", 1, "160x120", c.inputRate);
        ASSERT_EQ(encoder.AddTask(input.string()), 0) << encoder.LastError();
        // The case's offset in the array names its output, from disc0.mpg to disc4.mpg, so no run
        // finds an earlier file in place.
        const fs::path output = g_dir / ("disc" + std::to_string(&c - cases) + ".mpg");
        TOutputOptions out;
        InitOutputOptions(out);
        out.Target = 3;
        out.NormType = c.normType;
        out.NormDefault = c.normDefault;
        out.AudioBitrate = 64000; // ignored under a target
        ASSERT_TRUE(encoder.SetOutputFile(0, output.string(), out)) << encoder.LastError();
        encoder.StartTask(0);
        ASSERT_EQ(events.endOrder(), (std::vector<int>{0, -1}));
        EXPECT_TRUE(events.ends[0].Finished) << events.ends[0].ExceptionMsg;
        EXPECT_EQ(probeVideoHeight(output), c.height);
    }
}

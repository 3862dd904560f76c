// SPDX-License-Identifier: GPL-3.0-or-later
// The task's option handler: the table's rows, its error texts, the
// library fallback and the presets. No media is converted here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "FFLoad.h"
#include "FFLog.h"
#include "FFPresets.h"
#include "FFmpeg.h"
#include "MediaFixtures.h"

namespace fs = std::filesystem;
using namespace quillor;
using namespace quillor::test;

namespace {

class OptionTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // The libraries must load before any task is made; an ASSERT in SetUp stops the test and
        // prints the loader's error text.
        ASSERT_TRUE(LoadEngineLibraries(&error)) << error;
        // With this off, the tests expect OnLog to have run by the time HandleOption returns,
        // because Logged checks log_ right after the call.
        GetLogger().TriggerEventInMainThread = false;
        // Debug level lets the info and warning messages through, since the tests look for both.
        GetLogger().SetLogLevel(llDebug);
        // log_ is guarded by logMutex_ because it is written here and read or cleared from the
        // test body.
        GetLogger().OnLog = [this](const void *, std::uint32_t, TLogLevel level, const std::string &text) {
            std::lock_guard<std::mutex> l(logMutex_);
            log_.emplace_back(level, text);
        };
        task_ = std::make_unique<TCustomFFmpeg>(20);
        // With strict handling, an unknown name raises "Unrecognized option"; the second test
        // turns this off to see the other outcome.
        task_->SetStrictOptions(true);
    }
    // The logger is global and outlives the fixture, so the callback that captures this is dropped
    // here.
    void TearDown() override { GetLogger().OnLog = nullptr; }

    // Matching is by substring, so a test may give part of a message. Any message logged earlier
    // in the test also counts.
    bool Logged(TLogLevel level, const std::string &text)
    {
        std::lock_guard<std::mutex> l(logMutex_);
        for (auto &[lv, t] : log_)
            if (lv == level && t.find(text) != std::string::npos)
                return true;
        return false;
    }

    // The message the handler raises, or "" when it accepts the pair.
    std::string Raised(const std::string &name, const std::string &value)
    {
        // Only exceptions derived from std::exception become text; anything else leaves the test
        // and fails it.
        try {
            task_->HandleOption(name, value);
        } catch (const std::exception &e) {
            return e.what();
        }
        return "";
    }

    // The 20 given in SetUp is the stream limit the itsscale rows meet as MAX_STREAMS(20).
    std::unique_ptr<TCustomFFmpeg> task_;
    std::mutex logMutex_;
    std::vector<std::pair<TLogLevel, std::string>> log_;
};

// One table line: an option name, its value, and the exact text the handler must raise.
struct Row {
    const char *name;
    const char *value;
    const char *raised; // "" = accepted
};

} // namespace

// All rows run in order on the one task, so settings accepted in earlier rows stay in place for
// later ones.
TEST_F(OptionTableTest, RowsAcceptGoodValuesAndRaiseTheirTexts)
{
    // Some rows sit at a boundary. fs takes a value above 32 bits. itsscale index 19 is accepted
    // but 20 is not. qscale 255 passes but 0 and 255.5 fail. The last group shows names the table
    // leaves to the library, whose errors have a different wording.
    const Row rows[] = {
        // flags: "0" is false, any other text (the empty one too) is true
        {"vn", "", ""},
        {"shortest", "0", ""},
        {"copyts", "yes", ""},
        // integers
        {"threads", "4", ""},
        {"vsync", "x1", "'x1' is not a valid integer value"},
        {"fs", "12345678901", ""},
        // times
        {"t", "00:01:02.5", ""},
        {"ss", "90", ""},
        {"t", "ab:cd", "Invalid duration specification for t: ab:cd"},
        {"itsoffset", "1:x", "Invalid duration specification for itsoffset: 1:x"},
        {"timestamp", "not a date", "Invalid date specification for timestamp: not a date"},
        {"itsscale", "20:1.5", "stream index over MAX_STREAMS(20)"},
        {"itsscale", "19:1.5", ""},
        // video
        {"r", "30000/1001", ""},
        {"r", "fast", "Incorrect frame rate"},
        {"s", "320x240", ""},
        {"s", "big", "Incorrect frame size"},
        {"aspect", "16:9", ""},
        {"aspect", "1.7777", ""},
        {"aspect", "4:0", "Incorrect aspect ratio specification."},
        {"pix_fmt", "nosuch", "Unknown pixel format requested: nosuch"},
        {"sample_fmt", "nosuch", "Invalid sample format \"nosuch\""},
        {"cropleft", "10", "Removed, use the crop filter instead"},
        {"padcolor", "000000", "Removed, use the pad filter instead"},
        {"qscale", "0", "qscale must be > 0.0 and <= 255"},
        {"qscale", "255", ""},
        {"qscale", "255.5", "qscale must be > 0.0 and <= 255"},
        {"pass", "3", "pass number can be only 1 or 2"},
        {"vtag", "XVID", ""},
        {"vtag", "123", ""},
        {"vtag", "DIVX5", "tag parameter must be 4 chars or int value"},
        {"intra_matrix", "1,2,3", "Syntax error in matrix \"1,2,3\" at coeff 2"},
        {"streamid", "0:33", ""},
        {"streamid", "a=b", "Invalid value \"a=b\" for option \"streamid\", required syntax is \"index:value\""},
        {"metadata", "title", "Missing ="},
        {"metadata", "=x", "wrong parameter of metadata"},
        {"metadata", "title=A=B", ""},
        {"vbsf", "h264_mp4toannexb", ""},
        {"absf", "nosuch_bsf=1", "Unknown bitstream filter nosuch_bsf"},
        {"newvideo", "", "At least one output file must be specified"},
        {"target", "pal-laserdisc", "Unknown target type"},
        // the library fallback
        {"g", "250", ""},
        {"maxrate", "4M", ""},
        {"bufsize", "nonsense", "Invalid value \"nonsense\" for option \"bufsize\""},
        {"compression_level", "5", ""},
        {"packetsize", "2324", ""},
        {"muxrate", "1411200", ""},
        {"crf", "24", ""},
        {"no_such_option", "1", "Unrecognized option \"no_such_option\""},
    };
    // Streaming name=value into the failure message tells which row failed.
    for (const Row &r : rows)
        EXPECT_EQ(Raised(r.name, r.value), r.raised) << r.name << "=" << r.value;
}

TEST_F(OptionTableTest, IgnoredNamesAreLoggedAndUnknownNamesPassWithoutStrictHandling)
{
    // "y" is accepted and ignored, and the ignoring is logged at info level.
    EXPECT_EQ(Raised("y", ""), "");
    EXPECT_TRUE(Logged(llInfo, "Do nothing: option - y"));
    // Once strict handling is off, the same unknown name that raises in the table passes silently.
    task_->SetStrictOptions(false);
    EXPECT_EQ(Raised("no_such_option", "1"), "");
}

TEST_F(OptionTableTest, BitRateBelowOneThousandWarnsAboutUnits)
{
    // 128 is accepted, but being below 1000 it earns a warning about units.
    EXPECT_EQ(Raised("b", "128"), "");
    EXPECT_TRUE(Logged(llWarning, "It takes bits/s as argument, not kbits/s"));
    EXPECT_EQ(Raised("ab", "64k"), "");
    // A value that is not a number raises the same wording as the library-fallback rows.
    EXPECT_EQ(Raised("vb", "x"), "Invalid value \"x\" for option \"vb\"");
}

TEST_F(OptionTableTest, PresetsComeFromTheTableByNameOrEncoderAndFromFiles)
{
    // Lookup ignores case, as the upper-case name shows.
    EXPECT_EQ(BuiltinPresets().size(), 36u);
    ASSERT_NE(FindBuiltinPreset("LIBX264-DEFAULT"), nullptr);
    EXPECT_NE(std::string(FindBuiltinPreset("libx264-main")->Text).find("flags2=-dct8x8"), std::string::npos);

    // Once libx264 is the video encoder, the short name "default" is found in either case, and a
    // full table name works as well.
    EXPECT_EQ(Raised("vcodec", "libx264"), "");
    EXPECT_EQ(Raised("vpre", "default"), "");
    EXPECT_EQ(Raised("vpre", "DEFAULT"), "");
    EXPECT_EQ(Raised("vpre", "libx264-baseline"), "");
    EXPECT_EQ(Raised("vpre", "nosuch"), "Preset \"nosuch\" not found");

    // The process id in the name keeps parallel test runs from sharing a file.
    const fs::path file = fs::temp_directory_path() / ("quillor-preset-" + std::to_string(::getpid()) + ".txt");
    {
        // CRLF line ends, a comment line and a blank line must all be accepted.
        std::ofstream(file) << "# comment\r\n\r\ng=12\r\nbf=2\r\n";
    }
    EXPECT_EQ(Raised("fpre", file.string()), "");
    {
        // An empty value is a syntax error, and the path is put in front of the text.
        std::ofstream(file) << "g=\n";
    }
    EXPECT_EQ(Raised("fpre", file.string()), file.string() + ": Invalid syntax: \"g=\"");
    {
        std::ofstream(file) << "nosuch=1\n";
    }
    // An unknown name gives the handler's own message, then CRLF, then the file-level message with
    // the parsed pair.
    EXPECT_EQ(Raised("fpre", file.string()),
              "Unrecognized option \"nosuch\"\r\n" + file.string() +
                  ": Invalid option or argument: \"nosuch=1\", parsed as \"nosuch\" = \"1\"");
    fs::remove(file);
}

TEST_F(OptionTableTest, OutputFileErrors)
{
    EXPECT_FALSE(task_->OpenInputFile("/nonexistent/quillor.mp4"));
    EXPECT_NE(task_->LastError().find("/nonexistent/quillor.mp4: "), std::string::npos);
    // There is no forced format here and the extension is unknown, so -1 is returned and the text
    // is kept in LastError.
    EXPECT_EQ(task_->OpenOutputFile("/tmp/quillor-no-format.xyzzy", false), -1);
    EXPECT_EQ(task_->LastError(), "Unable to find a suitable output format for '/tmp/quillor-no-format.xyzzy'");
    // The forced name applies to the next output open and makes it fail even for a known
    // extension.
    task_->HandleOption("f", "nosuchformat");
    EXPECT_EQ(task_->OpenOutputFile("/tmp/x.mp4", false), -1);
    EXPECT_EQ(task_->LastError(), "Requested output format 'nosuchformat' is not a suitable output format");
}

namespace {

// Replaces one entry of the library binding table for a scope, so that a
// library call fails on demand (allocation failures cannot be caused
// with real files).
template <class Fn> class SymbolSwap {
public:
    // The slot is held by reference and its old value saved; the destructor puts it back even when
    // an ASSERT leaves the test early. Copying is deleted so the restore happens once.
    SymbolSwap(Fn &slot, Fn replacement) : slot_(slot), saved_(slot) { slot_ = replacement; }
    ~SymbolSwap() { slot_ = saved_; }
    SymbolSwap(const SymbolSwap &) = delete;
    SymbolSwap &operator=(const SymbolSwap &) = delete;

private:
    Fn &slot_;
    Fn saved_;
};

// ff() hands out a const table, and writing through this reference changes the entries the engine
// calls.
FFSymbols &bindings() { return const_cast<FFSymbols &>(ff()); }

} // namespace

// Open operations report every failure through their result and
// LastError; none of them throws.
TEST_F(OptionTableTest, OpenFailuresReturnAResultAndKeepTheText)
{
    const std::string input = H264AacMp4();
    const std::string output = (fs::temp_directory_path() / ("quillor-open-" + std::to_string(::getpid()) + ".mp4")).string();

    // A forced input format that does not exist makes the open fail with a result, not a throw.
    task_->HandleOption("f", "nosuchformat");
    bool opened = true;
    EXPECT_NO_THROW(opened = task_->OpenInputFile(input));
    EXPECT_FALSE(opened);
    EXPECT_EQ(task_->LastError(), "Unknown input format: \"nosuchformat\"");
    // the forced name went with the failed open: the next input is probed
    EXPECT_TRUE(task_->OpenInputFile(input)) << task_->LastError();

    {
        // The unary + turns the captureless lambda into a plain function pointer, so both
        // constructor arguments deduce the same Fn.
        SymbolSwap swap(bindings().avformat_alloc_context, +[]() -> AVFormatContext * { return nullptr; });
        EXPECT_NO_THROW(opened = task_->OpenInputFile(input));
        EXPECT_FALSE(opened);
        EXPECT_EQ(task_->LastError(), "avformat_alloc_context failed");
    }
    {
        // The output allocator failure sets the context to null and returns ENOMEM; the text
        // reported matches the input allocation failure.
        SymbolSwap swap(bindings().avformat_alloc_output_context2,
                        +[](AVFormatContext **ctx, const AVOutputFormat *, const char *, const char *) {
                            *ctx = nullptr;
                            return AVERROR(ENOMEM);
                        });
        int result = 0;
        EXPECT_NO_THROW(result = task_->OpenOutputFile(output, false));
        EXPECT_EQ(result, -1);
        EXPECT_EQ(task_->LastError(), "avformat_alloc_context failed");
    }
    // Only the second, successful input open counts, and the failed output open leaves no file
    // behind.
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(task_->InputCount(), 1);
    EXPECT_EQ(task_->OutputCount(), 0);
}

// An input whose streams cannot be analysed is refused whatever the
// verbosity; verbosity only decides whether the refusal is logged.
TEST_F(OptionTableTest, FailedStreamAnalysisRefusesTheInputAtEveryVerbosity)
{
    const std::string input = H264AacMp4();
    // Every open in the loop sees stream analysis fail.
    SymbolSwap swap(bindings().avformat_find_stream_info,
                    +[](AVFormatContext *, AVDictionary **) { return AVERROR_INVALIDDATA; });
    // Verbosity -1 keeps the refusal out of the log; 0 and 1 log it at info level.
    const struct {
        int verbosity;
        bool logged;
    } cases[] = {{-1, false}, {0, true}, {1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.verbosity);
        {
            // Clearing the log makes each case's Logged check see only its own messages.
            std::lock_guard<std::mutex> l(logMutex_);
            log_.clear();
        }
        // A fresh task for each case, separate from task_, so each verbosity starts clean.
        TCustomFFmpeg task(20);
        task.SetVerbosity(c.verbosity);
        EXPECT_FALSE(task.OpenInputFile(input));
        EXPECT_EQ(task.LastError(), input + ": could not find codec parameters");
        EXPECT_EQ(task.InputCount(), 0);
        EXPECT_EQ(Logged(llInfo, "could not find codec parameters"), c.logged);
    }
}

TEST_F(OptionTableTest, ConstructionLimitsAndStartWithoutFiles)
{
    // A limit of 0 and a limit of 513 are both refused by the constructor.
    EXPECT_THROW(TCustomFFmpeg(0), std::invalid_argument);
    EXPECT_THROW(TCustomFFmpeg(513), std::invalid_argument);
    int ends = 0;
    // Starting with no output ends the task at once. OnTerminate runs once, with the exception
    // flag set and Finished false.
    task_->OnTerminate = [&](TCustomFFmpeg *t) {
        ++ends;
        EXPECT_TRUE(t->Exception());
        EXPECT_FALSE(t->Finished());
        EXPECT_EQ(t->ExceptionMsg(), "At least one output file must be specified");
    };
    EXPECT_EQ(task_->Start(true), nullptr);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(task_->Ended());
    // A second Start neither runs the task nor calls OnTerminate again.
    EXPECT_EQ(task_->Start(false), nullptr); // an ended task never runs again
    EXPECT_EQ(ends, 1);
}

TEST_F(OptionTableTest, StoppingATaskThatNeverStartedReportsItsEndOnce)
{
    int ends = 0;
    bool finished = true;
    task_->OnTerminate = [&](TCustomFFmpeg *t) {
        ++ends;
        finished = t->Finished();
    };
    // Stopping a task that never started reports its end once; the second Stop adds no call.
    task_->Stop(true);
    task_->Stop(true);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(finished);
}

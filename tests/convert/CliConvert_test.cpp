// SPDX-License-Identifier: GPL-3.0-or-later
// quillor-cli convert end to end: arguments, separate and joined tasks,
// failures and the exit code.

#include "RunCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using quillor::test_support::CommandResult;
using quillor::test_support::runCommand;

namespace {

// Each test works in its own temporary folder, named by process id and test name. SetUp clears
// leftovers from an earlier run before making in/. TearDown removes the folder with an error_code,
// so a failed removal does not throw.
class CliConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("quillor-cli-convert-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "in");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Makes a test input with ffmpeg's lavfi sources: a 160x120, 25 fps test picture and a 440 Hz
    // tone, both `seconds` long, stored as MPEG-4 video with 16-bit PCM sound. A failure is only
    // recorded, so the path is returned either way.
    std::string clip(const std::string &name, int seconds)
    {
        const std::string path = (dir_ / "in" / name).string();
        const std::string d = std::to_string(seconds);
        const CommandResult made = runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc=size=160x120:rate=25:duration=" + d, "-f", "lavfi", "-i",
                                               "sine=frequency=440:sample_rate=44100:duration=" + d, "-c:v",
                                               "mpeg4", "-c:a", "pcm_s16le", path});
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return path;
    }

    // args is taken by value, so putting the binary path and the "convert" subcommand in front
    // leaves the caller's vector alone.
    CommandResult convert(std::vector<std::string> args)
    {
        args.insert(args.begin(), {QUILLOR_CLI, "convert"});
        return runCommand(args);
    }

    // Asks ffprobe for the container duration as a bare number. It returns -1 when the probe fails
    // or its text does not parse, so EXPECT_NEAR against any positive length fails.
    double duration(const fs::path &path)
    {
        const CommandResult probe = runCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                                "csv=p=0", path.string()},
                                               false);
        try {
            return probe.exitCode == 0 ? std::stod(probe.output) : -1.0;
        } catch (const std::exception &) {
            return -1.0; // "N/A" or nothing
        }
    }

    fs::path dir_;
};

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(CliConvert, ConvertsEveryInputAndNamesTheOutputs)
{
    const std::string a = clip("a.avi", 1);
    const std::string b = clip("b.avi", 1);
    const fs::path out = dir_ / "out";
    const CommandResult r = convert({"--class", "video", "--format", "avi", "--preset", "7", "--out", out.string(), a, b});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "output: " + (out / "a.avi").string())) << r.output;
    EXPECT_TRUE(contains(r.output, "output: " + (out / "b.avi").string())) << r.output;
    // The run must print a progress line with exactly this prefix.
    EXPECT_TRUE(contains(r.output, "progress: task 1 file -1 ")) << r.output;
    // 1-second clips, allowed 0.2 s of drift.
    EXPECT_NEAR(duration(out / "a.avi"), 1.0, 0.2);
    EXPECT_NEAR(duration(out / "b.avi"), 1.0, 0.2);
}

// --jobs N converts N files at once: with one, every task's reports come
// after the last one of the task before; with two, the short second file
// is done (its last report printed) while the long first one still runs,
// whatever the machine's speed. Either way every output is there, and 0
// (automatic) and a count above the number of files work too.
TEST_F(CliConvert, JobsSetHowManyFilesConvertAtOnce)
{
    // Video-only inputs at 640x480, larger than clip's, so the 8-second file takes clearly longer
    // to convert than the 1-second ones.
    const auto make = [&](const char *name, int seconds) {
        const std::string path = (dir_ / "in" / name).string();
        const CommandResult made = runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc=size=640x480:rate=25:duration=" + std::to_string(seconds),
                                               "-c:v", "mpeg4", "-q:v", "3", path});
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return path;
    };
    const struct {
        const char *name;
        int seconds;
    } files[] = {{"a.avi", 8}, {"b.avi", 1}, {"c.avi", 1}};
    std::vector<std::string> inputs;
    for (const auto &f : files)
        inputs.push_back(make(f.name, f.seconds));
    // Stop before converting if any input could not be made.
    ASSERT_FALSE(HasFailure());
    struct Case {
        const char *jobs;
        bool overlapExpected;
    } cases[] = {{"1", false}, {"2", true}, {"0", false}, {"7", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("--jobs ") + c.jobs);
        // Each case writes to its own folder, so the output checks see only that run's files.
        const fs::path out = dir_ / (std::string("out") + c.jobs);
        std::vector<std::string> args = {"--class", "video", "--format", "avi", "--preset", "3",
                                         "--jobs",  c.jobs,  "--out",    out.string()};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const CommandResult r = convert(args);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // The task of each progress line, in the order printed.
        std::vector<int> order;
        // The task number starts right after the 15-character prefix "progress: task ", and atoi
        // reads its digits.
        for (std::size_t at = r.output.find("progress: task "); at != std::string::npos;
             at = r.output.find("progress: task ", at + 1))
            order.push_back(std::atoi(r.output.c_str() + at + 15));
        // Overlap means some line's task is lower than the line before it. For example, the order
        // 0,0,1,0 has 1 followed by 0.
        bool overlapped = false;
        for (std::size_t i = 1; i < order.size(); ++i)
            overlapped |= order[i] < order[i - 1];
        if (std::string(c.jobs) == "1") {
            EXPECT_FALSE(overlapped) << r.output;
        }
        if (c.overlapExpected) {
            EXPECT_TRUE(overlapped) << r.output;
        }
        for (const auto &f : files) {
            EXPECT_TRUE(contains(r.output, "output: " + (out / f.name).string())) << r.output;
            // Each output must be about as long as its input, within 0.3 s.
            EXPECT_NEAR(duration(out / f.name), f.seconds, 0.3) << f.name;
        }
    }
}

TEST_F(CliConvert, JoinMakesOneOutputAsLongAsAllInputs)
{
    // 1 + 2 + 1 seconds, so the joined output should last about 4 s.
    const std::vector<std::string> inputs = {clip("a.avi", 1), clip("b.avi", 2), clip("c.avi", 1)};
    const fs::path out = dir_ / "out";
    std::vector<std::string> args = {"--class", "video", "--format", "MP4", "--preset", "2", "--join", "--out",
                                     out.string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const CommandResult r = convert(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const fs::path joined = out / "Output_Merge.mp4";
    EXPECT_TRUE(contains(r.output, "output: " + joined.string())) << r.output;
    EXPECT_NEAR(duration(joined), 4.0, 0.3);
    // The output folder must hold only the joined file, with no output per input.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

// The unreadable input comes first, so the good one must still be converted after the failure. The
// run as a whole then exits 1.
TEST_F(CliConvert, AnUnreadableInputFailsTheRunButNotTheOthers)
{
    const std::string good = clip("good.avi", 1);
    const fs::path bad = dir_ / "in" / "bad.avi";
    std::ofstream(bad) << "not a media file";
    const fs::path out = dir_ / "out";
    const CommandResult r =
        convert({"--class", "audio", "--format", "mp3", "--preset", "2", "--out", out.string(), bad.string(), good});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(contains(r.output, "File load error: ")) << r.output;
    EXPECT_TRUE(contains(r.output, "bad.avi")) << r.output;
    EXPECT_TRUE(contains(r.output, "output: " + (out / "good.mp3").string())) << r.output;
    EXPECT_TRUE(fs::exists(out / "good.mp3"));
}

// An input whose name already fills the file system's 255 bytes converts
// into a name cut at its stem, both when the output's extension is longer
// and when the output needs "(1)" beside the input. The output's name
// leaves room for the hidden name it is written under (".name.part", 6
// bytes more).
TEST_F(CliConvert, AnInputNameAtTheLimitStillConverts)
{
    // 80 ASCII bytes plus 57 three-byte characters (171 bytes) give a 251-byte stem.
    const std::string stem = std::string(80, 'x') + [] {
        std::string cjk;
        for (int i = 0; i < 57; ++i)
            cjk += "映"; // 171 bytes
        return cjk;
    }();
    const std::string input = clip(stem + ".avi", 1); // 80 + 171 + 4 = 255 bytes
    const fs::path in = dir_ / "in";
    // the stem in at most `bytes`, cut between its 3-byte characters
    auto cut = [&](std::size_t bytes) { return stem.substr(0, 80 + (bytes - 80) / 3 * 3); };
    // 255 minus the 6 bytes of the hidden ".name.part" form leaves 249.
    const std::size_t room = 255 - 6;
    const struct {
        const char *className, *format, *preset;
        fs::path folder;
        std::string output;
    } cases[] = {
        {"audio", "FLAC", "0", dir_ / "out", cut(room - 5) + ".flac"},
        {"video", "AVI", "7", in, cut(room - 4) + ".avi"},
        {"video", "AVI", "7", in, cut(room - 7) + "(1).avi"}, // the one before is there now
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const CommandResult r =
            convert({"--class", c.className, "--format", c.format, "--preset", c.preset, "--out", c.folder.string(), input});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(contains(r.output, "output: " + (c.folder / c.output).string())) << r.output;
        EXPECT_NEAR(duration(c.folder / c.output), 1.0, 0.2);
    }
}

// Each case breaks one rule: an unknown format, a format outside its class, a preset out of range
// or not a number, an unknown class, no --out, no input, an unknown option, a bad or out-of-range
// --jobs, or --jobs with no value. x.avi is never created, so exit code 2 must come from checking
// the arguments alone.
TEST_F(CliConvert, BadArgumentsAreRefusedBeforeAnyWork)
{
    const std::string in = (dir_ / "in" / "x.avi").string();
    const std::string out = (dir_ / "out").string();
    const std::vector<std::vector<std::string>> cases = {
        {"--class", "video", "--format", "NoSuchFormat", "--preset", "0", "--out", out, in},
        {"--class", "audio", "--format", "MP4", "--preset", "0", "--out", out, in},
        {"--class", "video", "--format", "MP4", "--preset", "999", "--out", out, in},
        {"--class", "video", "--format", "MP4", "--preset", "x", "--out", out, in},
        {"--class", "cinema", "--format", "MP4", "--preset", "0", "--out", out, in},
        {"--class", "video", "--format", "MP4", "--preset", "0", in},
        {"--class", "video", "--format", "MP4", "--preset", "0", "--out", out},
        {"--class", "video", "--format", "MP4", "--preset", "0", "--out", out, "--bogus", in},
        {"--class", "video", "--format", "MP4", "--preset", "0", "--jobs", "two", "--out", out, in},
        {"--class", "video", "--format", "MP4", "--preset", "0", "--jobs", "-1", "--out", out, in},
        {"--class", "video", "--format", "MP4", "--preset", "0", "--jobs", "65", "--out", out, in},
        {"--class", "video", "--format", "MP4", "--preset", "0", "--out", out, in, "--jobs"},
    };
    for (const auto &args : cases) {
        const CommandResult r = convert(args);
        std::string line;
        for (const auto &a : args)
            line += a + " ";
        EXPECT_EQ(r.exitCode, 2) << line << "\n" << r.output;
    }
    // No case may create the output folder.
    EXPECT_FALSE(fs::exists(out));
}

} // namespace

// Ctrl-C at any moment, from the first instant of the set-up to the middle
// of the run: the command stops like the window's Cancel, ends by itself
// (not by the signal) and leaves no empty output.
TEST_F(CliConvert, AnInterruptAtAnyMomentStopsCleanly)
{
    // 30 inputs in all: the first clip and 29 copies. "c" + the last two digits of 100 + i gives
    // c01 to c29.
    const std::string first = clip("c00.avi", 1);
    std::vector<std::string> inputs = {first};
    for (int i = 1; i < 30; ++i) {
        const fs::path copy = dir_ / "in" / ("c" + std::to_string(100 + i).substr(1) + ".avi");
        fs::copy_file(first, copy);
        inputs.push_back(copy.string());
    }
    // The delays run from an interrupt during start-up to one in the middle of the run.
    for (const int delayMs : {0, 5, 20, 60, 150, 400}) {
        SCOPED_TRACE("interrupt after " + std::to_string(delayMs) + " ms");
        const fs::path out = dir_ / ("out" + std::to_string(delayMs));
        std::vector<std::string> args = {QUILLOR_CLI, "convert", "--class", "video", "--format", "avi",
                                         "--preset", "7", "--out", out.string()};
        args.insert(args.end(), inputs.begin(), inputs.end());
        // The child blocks the signal until the command takes it over: an
        // interrupt that comes before the program's first instruction waits
        // for it instead of ending the child.
        int execed[2];
        // With O_CLOEXEC the child's write end closes when execv succeeds. If execv fails, _exit
        // closes it too. Either way the parent's read then sees end of file.
        ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A blocked signal stays blocked across execv and stays pending until the program
            // unblocks it.
            sigset_t block;
            sigemptyset(&block);
            sigaddset(&block, SIGINT);
            sigprocmask(SIG_BLOCK, &block, nullptr);
            // Output goes to /dev/null so 30 conversions' reports do not fill the test log.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            // The char pointers point into args' strings, which stay alive until execv replaces
            // the process.
            std::vector<char *> argv;
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(execed[1]);
        char none;
        while (::read(execed[0], &none, 1) > 0) {
        } // closed by the exec
        ::close(execed[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGINT);
        int status = 0;
        // Polls with WNOHANG for up to 60 s. On timeout it kills the child with SIGKILL and reaps
        // it before failing.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                FAIL() << "the command did not end after the interrupt";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The command must end through a normal exit with status 1, not by the signal.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::error_code ec;
        // The error_code form lets an output folder that was never made count as empty instead of
        // throwing. Every file left must be non-empty and must probe to a positive length.
        for (const auto &entry : fs::directory_iterator(out, ec)) {
            EXPECT_GT(entry.file_size(), 0u) << entry.path();
            EXPECT_GT(duration(entry.path()), 0.0) << entry.path() << " does not play";
        }
    }
}

// A preset that wants sound, on a picture without sound: the file gets the
// streams the input has where the format allows it, and where it does not
// the output is refused clearly and nothing is left behind.
TEST_F(CliConvert, APresetWantingSoundOnASilentInput)
{
    // A picture with no sound track at all.
    const std::string silent = (dir_ / "in" / "silent.avi").string();
    const CommandResult made = runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4", silent});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const struct {
        const char *className, *format, *preset, *output;
        bool made;
    } cases[] = {
        {"video", "avi", "7", "silent.avi", true},
        {"video", "MP4", "2", "silent.mp4", true},
        {"device", "PSP", "0", "silent.mp4", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.preset);
        const fs::path out = dir_ / (std::string("out-") + c.format + c.preset);
        const CommandResult r =
            convert({"--class", c.className, "--format", c.format, "--preset", c.preset, "--out", out.string(), silent});
        if (c.made) {
            ASSERT_EQ(r.exitCode, 0) << r.output;
            EXPECT_GT(duration(out / c.output), 0.5);
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.output;
            EXPECT_TRUE(contains(r.output, "The PSP format needs one video and one audio stream, and the input has "
                                           "no sound"))
                << r.output;
            EXPECT_FALSE(fs::exists(out / c.output));
        }
    }
}

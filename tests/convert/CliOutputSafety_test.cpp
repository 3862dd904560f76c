// SPDX-License-Identifier: GPL-3.0-or-later
// quillor-cli convert where things go wrong around the files: a hard kill
// in the middle of a run, inputs that are not files, a file-size limit and
// a small limit of open files.

#include "RunCommand.h"
#include "TasksAtOnce.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using quillor::test_support::CommandResult;
using quillor::test_support::runCommand;

namespace {

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class CliOutputSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("quillor-cli-safety-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "in");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string clip(const std::string &name, const std::string &size, double seconds)
    {
        const std::string path = (dir_ / "in" / name).string();
        const std::string d = std::to_string(seconds);
        const CommandResult made = runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc=size=" + size + ":rate=25:duration=" + d, "-f", "lavfi",
                                               "-i", "sine=frequency=440:sample_rate=44100:duration=" + d, "-c:v",
                                               "mpeg4", "-c:a", "pcm_s16le", path});
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return path;
    }

    // The inputs: `count` copies of one clip.
    std::vector<std::string> copies(const std::string &first, int count)
    {
        std::vector<std::string> inputs = {first};
        for (int i = 1; i < count; ++i) {
            const fs::path copy = dir_ / "in" / ("c" + std::to_string(10000 + i).substr(1) + ".avi");
            fs::copy_file(first, copy);
            inputs.push_back(copy.string());
        }
        return inputs;
    }

    static std::vector<std::string> convertArgs(const std::string &className, const std::string &format,
                                                const std::string &preset, const fs::path &out,
                                                const std::vector<std::string> &inputs)
    {
        // Every run is bounded: a program that hangs is ended.
        std::vector<std::string> args = {"timeout", "-s", "KILL", "300", QUILLOR_CLI, "convert", "--class",
                                         className, "--format", format, "--preset", preset, "--out", out.string()};
        args.insert(args.end(), inputs.begin(), inputs.end());
        return args;
    }

    // The whole file decodes without an error.
    static bool decodes(const fs::path &file)
    {
        const CommandResult r =
            runCommand({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", file.string(), "-f", "null", "-"});
        return r.exitCode == 0 && r.output.empty();
    }

    fs::path dir_;
};

// kill -9 (what an out-of-memory kill or a power cut does to the program)
// at random moments of a six-input run: every file under a final name
// plays, none is empty, and at most the running task's hidden file is
// left, which the next run takes over instead of writing "name(1)".
TEST_F(CliOutputSafety, AHardKillLeavesNoBrokenFileUnderAFinalName)
{
    const std::vector<std::string> inputs = copies(clip("k.avi", "320x240", 3), 6);

    // One whole run tells how long a run lasts.
    const auto started = std::chrono::steady_clock::now();
    const CommandResult full = runCommand(convertArgs("video", "MP4", "2", dir_ / "full", inputs));
    const auto runMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(full.exitCode, 0) << full.output;

    const unsigned seed = static_cast<unsigned>(std::random_device{}());
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, runMs);
    for (int round = 0; round < 6; ++round) {
        const long delayMs = round == 0 ? 0 : moment(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill after " + std::to_string(delayMs) + " of " +
                     std::to_string(runMs) + " ms");
        const fs::path out = dir_ / ("out" + std::to_string(round));
        std::vector<std::string> args = convertArgs("video", "MP4", "2", out, inputs);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            std::vector<char *> argv;
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            // straight to the program, so that the kill reaches it
            ::execv(QUILLOR_CLI, argv.data() + 4);
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        std::set<std::string> finals, leftovers;
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(out, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".")) {
                EXPECT_TRUE(name.ends_with(".part")) << name;
                leftovers.insert(name.substr(1, name.size() - 6));
                continue;
            }
            finals.insert(name);
            EXPECT_GT(entry.file_size(), 0u) << name;
            EXPECT_TRUE(decodes(entry.path())) << name << " does not decode";
        }
        // One hidden file at most for every file that was converting when
        // the kill came: the run converts one per core.
        EXPECT_LE(leftovers.size(), static_cast<std::size_t>(quillor::AutomaticTasksAtOnce(int(inputs.size()))));

        // The same run again: the leftover's name is used, not skipped, and
        // nothing hidden stays.
        const CommandResult again = runCommand(args);
        ASSERT_EQ(again.exitCode, 0) << again.output;
        std::size_t count = 0;
        for (const auto &entry : fs::directory_iterator(out)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
            ++count;
        }
        EXPECT_EQ(count, finals.size() + inputs.size());
        for (const std::string &name : leftovers) {
            EXPECT_TRUE(contains(again.output, "output: " + (out / name).string())) << again.output;
            EXPECT_TRUE(decodes(out / name)) << name;
        }
    }
}

// Inputs that are no files: refused with their reason before anything
// opens them (a FIFO would block the open for good), and the run goes on.
TEST_F(CliOutputSafety, InputsThatAreNotFilesAreRefusedAndTheRunGoesOn)
{
    const std::string good = clip("good.avi", "160x120", 1);
    const fs::path fifo = dir_ / "in" / "fifo.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path device = dir_ / "in" / "zero.mp4";
    fs::create_symlink("/dev/zero", device);
    const fs::path socketPath = dir_ / "in" / "socket.mp4";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    const fs::path out = dir_ / "out";
    const CommandResult r = runCommand(
        convertArgs("audio", "WAV", "0", out, {fifo.string(), device.string(), socketPath.string(), good}));
    ::close(sock);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const struct {
        const fs::path &input;
        const char *reason;
    } cases[] = {{fifo, "is a FIFO"}, {device, "is a device"}, {socketPath, "is a socket"}};
    for (const auto &c : cases)
        EXPECT_TRUE(contains(r.output, c.input.string() + ": " + c.reason)) << r.output;
    EXPECT_TRUE(contains(r.output, "output: " + (out / "good.wav").string())) << r.output;
    EXPECT_TRUE(decodes(out / "good.wav"));
}

// A file-size limit (ulimit -f) is an ordinary write error: the task
// fails with its reason, the program ends by itself and nothing is left.
TEST_F(CliOutputSafety, AFileSizeLimitFailsTheTaskCleanly)
{
    const std::string input = clip("big.avi", "320x240", 4);
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const CommandResult r = runCommand(convertArgs("audio", "WAV", "0", out, {input}), true, [] {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(contains(r.output, "File too large")) << r.output;
    EXPECT_TRUE(fs::is_empty(out));
}

// Many inputs under a small limit of open files: a waiting task holds no
// file, so every one of them converts.
TEST_F(CliOutputSafety, ManyInputsConvertUnderASmallOpenFileLimit)
{
    const std::string first = (dir_ / "in" / "t.wav").string();
    const CommandResult made = runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=8000:duration=0.05", first});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::vector<std::string> inputs = copies(first, 600);
    const fs::path out = dir_ / "out";
    const CommandResult r = runCommand(convertArgs("audio", "WAV", "0", out, inputs), true, [] {
        const rlimit limit{128, 128};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
    EXPECT_FALSE(contains(r.output, "Too many open files"));
    std::size_t count = 0;
    for (const auto &entry : fs::directory_iterator(out)) {
        EXPECT_GT(entry.file_size(), 44u) << entry.path();
        ++count;
    }
    EXPECT_EQ(count, inputs.size());
}

} // namespace

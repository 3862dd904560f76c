// SPDX-License-Identifier: GPL-3.0-or-later
// quillor-cli convert: the window's conversion run without the window.
//
//   quillor-cli convert --class video|device|audio --format NAME --preset N
//                       [--join] [--jobs N] [--start T] [--end T] --out DIR FILE...
//
// --start and --end cut every FILE to that part (seconds or h:mm:ss.ms); a
// file they do not fit is reported as failed and gets no output.
//
// Tasks are built exactly as the window builds them (the same builders and
// the same encoder calls), run on worker threads, --jobs N of them at once
// (0, the default: one per core, and a task whose encoder fills the cores
// by itself alone, as the window's "Automatic"), and reported as lines on
// standard output:
//   progress: task 0 file 0 42% frame=120 fps=60 size=123456 time=4.00s
//   output: /path/of/the/output.mp4
//   failed: /path/of/the/output.mp4: message
// Names are printed with their control characters as escapes (\n, \x1b,
// ...), so that no name can split a line or drive the terminal.
// The exit code is 0 when every input was converted, 1 when any input could
// not be opened or any task failed or was stopped, 2 on bad arguments.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <malloc.h>
#include <unistd.h>
#include <vector>

#include "CliCommands.h"
#include "CliInterrupt.h"
#include "CliProgramFolder.h"
#include "CliReport.h"
#include "Catalogue.h"
#include "FFDecode.h"
#include "FFEncode.h"
#include "MainThreadQueue.h"
#include "TaskBuilder.h"
#include "TrimRange.h"
#include "TasksAtOnce.h"
#include "Utf8Text.h"

namespace quillor::cli {
namespace {

constexpr char kUsage[] =
    "usage: quillor-cli convert --class video|device|audio --format NAME --preset N [--join] [--jobs N] [--start T] [--end T]\n"
    "                           --out DIR FILE...\n";

struct ConvertArgs {
    std::string className;
    std::string formatName;
    int preset = -1;
    bool join = false;
    TrimRange trim;
    int jobs = 0; // 0: automatic
    std::string outDir;
    std::vector<std::string> files;
};

bool parseInt(const std::string &text, int &value)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    value = std::stoi(text);
    return true;
}

// Empty on success, else the complaint.
std::string parseArgs(const std::vector<std::string> &args, ConvertArgs &out)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&](std::string &into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        if (a == "--class") {
            if (!value(out.className))
                return "--class needs a value";
        } else if (a == "--format") {
            if (!value(out.formatName))
                return "--format needs a value";
        } else if (a == "--preset") {
            std::string text;
            if (!value(text) || !parseInt(text, out.preset))
                return "--preset needs a number";
        } else if (a == "--jobs") {
            std::string text;
            if (!value(text) || !parseInt(text, out.jobs) || out.jobs > 64)
                return "--jobs needs a number from 0 (automatic) to 64";
        } else if (a == "--out") {
            if (!value(out.outDir))
                return "--out needs a folder";
        } else if (a == "--start" || a == "--end") {
            std::string text;
            if (!value(text))
                return a + " needs a time";
            const std::optional<std::int64_t> us = ParseTimeText(text);
            if (!us)
                return a + " takes seconds or h:mm:ss.ms, not \"" + text + "\"";
            (a == "--start" ? out.trim.StartUs : out.trim.EndUs) = *us;
        } else if (a == "--join") {
            out.join = true;
        } else if (a == "--") {
            out.files.insert(out.files.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else {
            out.files.push_back(a);
        }
    }
    if (out.className.empty() || out.formatName.empty() || out.preset < 0 || out.outDir.empty())
        return "--class, --format, --preset and --out are required";
    if (out.files.empty())
        return "no input files";
    if (out.join && out.trim.IsSet())
        return "--start and --end cannot be used with --join";
    if (out.trim.EndUs >= 0 && out.trim.EndUs <= out.trim.Start())
        return "--end must come after --start";
    return {};
}

// "lib" beside the program, else "../lib", else the normal search.
bool loadLibraries(TFFEncoder &encoder)
{
    if (encoder.LibrariesLoaded())
        return true;
    const std::filesystem::path folder = ProgramFolder();
    for (const auto &candidate : {folder / "lib", folder / ".." / "lib"}) {
        std::error_code ec;
        if (std::filesystem::is_directory(candidate, ec) && encoder.LoadLibraries(candidate.string()))
            return true;
    }
    return encoder.LoadLibraries(std::string());
}

// What the run reports, written from terminate threads.
struct RunResults {
    std::mutex mutex;
    std::vector<TTerminateInfo> ends; // by task index
    bool runEnded = false;
};

std::string joinPaths(const std::vector<std::string> &paths)
{
    std::string all;
    for (const auto &p : paths)
        all += (all.empty() ? "" : ", ") + p;
    return all;
}

// The inputs the join task refused, and a refused output, as failure
// events: the log lines say why, but a script reading the events would
// see only fewer files. The first loop of the build writes one line per
// input, in their order; a line after those is about the output.
void reportJoinRefusals(const std::vector<JoinInput> &inputs, const JoinResult &joined)
{
    const std::string output = joined.Rows.empty() ? std::string() : joined.Rows.front().OutputPath;
    for (std::size_t k = 0; k < joined.LogLines.size(); ++k) {
        const std::string &line = joined.LogLines[k];
        if (k < inputs.size() && line.rfind(kJoinAddErrorPrefix, 0) == 0)
            report().failure(-1, inputs[k].Path, line, std::string());
        else if (k >= inputs.size() && line.rfind(kJoinOutputErrorPrefix, 0) == 0)
            report().failure(-1, output, line, std::string());
    }
}

} // namespace

int convert(const std::vector<std::string> &args)
{
    ConvertArgs a;
    if (const std::string problem = parseArgs(args, a); !problem.empty()) {
        std::fprintf(stderr, "quillor-cli convert: %s\n%s", PrintableText(problem).c_str(), kUsage);
        return 2;
    }
    const auto formatClass = ParseFormatClass(a.className);
    if (!formatClass) {
        std::fprintf(stderr, "quillor-cli convert: unknown class \"%s\"\n", PrintableText(a.className).c_str());
        return 2;
    }
    const OutputFormat *format = FindFormatByName(a.formatName);
    if (!format || format->Class != *formatClass) {
        std::fprintf(stderr, "quillor-cli convert: no format \"%s\" in class %s\n",
                     PrintableText(a.formatName).c_str(),
                     std::string(FormatClassName(int(*formatClass))).c_str());
        return 2;
    }
    if (a.preset >= format->PresetCount()) {
        std::fprintf(stderr, "quillor-cli convert: format %s has presets 0 to %d\n",
                     std::string(format->Name).c_str(), format->PresetCount() - 1);
        return 2;
    }

    FormatSelection selection;
    selection.Class = static_cast<std::uint8_t>(*formatClass);
    selection.FormatIndex[selection.Class] = static_cast<std::uint8_t>(format->Index);
    selection.SetPresetOf(*format, a.preset);
    {
        std::error_code ec;
        std::filesystem::create_directories(a.outDir, ec);
        if (!std::filesystem::is_directory(a.outDir)) {
            std::fprintf(stderr, "quillor-cli convert: cannot create the folder %s\n",
                         PrintableText(a.outDir).c_str());
            return 1;
        }
        selection.OutputFolder = std::filesystem::absolute(a.outDir).string();
    }

    MainThreadQueue &queue = MainThreadQueue::instance();
    queue.bindToCurrentThread();

    TFFEncoder encoder;
    if (!loadLibraries(encoder)) {
        std::fprintf(stderr, "quillor-cli convert: %s\n", PrintableText(encoder.LastError()).c_str());
        return 1;
    }

    bool inputFailed = false;
    std::vector<std::string> outputs; // by task index
    OutputNames names;
    TFFDecoder &probe = *encoder.Decoder();

    if (a.join) {
        std::vector<JoinInput> inputs;
        for (const std::string &file : a.files) {
            if (InterruptRequested())
                break;
            if (!probe.OpenMediaFile(file, "")) {
                const std::string line = kFileLoadErrorPrefix + probe.LastError();
                std::fprintf(stderr, "%s\n", PrintableText(line).c_str());
                report().failure(-1, file, line, std::string());
                inputFailed = true;
                continue;
            }
            JoinInput input;
            input.Path = probe.OpenedFileName();
            TFileStreamInfo fileInfo;
            probe.ReadFileStreamInfo(fileInfo);
            input.DurationUs = fileInfo.Duration > 0 ? fileInfo.Duration : 0;
            if (probe.FirstVideoStream() >= 0) {
                TVideoStreamInfo video;
                probe.ReadVideoStreamInfo(-1, video);
                input.Width = video.Width;
                input.Height = video.Height;
                input.AspectRatio = video.DisplayAspectRatio;
            }
            probe.CloseMediaFile();
            inputs.push_back(input);
        }
        const JoinResult joined =
            InterruptRequested() ? JoinResult{} : BuildJoinTask(encoder, selection, inputs, names);
        for (const std::string &line : joined.LogLines)
            std::fprintf(stderr, "%s\n", PrintableText(line).c_str());
        reportJoinRefusals(inputs, joined);
        if (joined.Rows.size() != inputs.size())
            inputFailed = true;
        if (joined.OutputSet)
            outputs.push_back(joined.Rows.empty() ? std::string() : joined.Rows.front().OutputPath);
    } else {
        for (const std::string &file : a.files) {
            if (InterruptRequested())
                break;
            const PlannedTask plan = PlanSeparateTask(encoder, selection, file, names, a.trim);
            if (plan.Added) {
                outputs.push_back(plan.Options.Output.FileName);
                if (a.jobs == 0 &&
                    FillsCores(LoadOf(plan.Options.Output, plan.VideoWidth, plan.VideoHeight, plan.DurationUs)))
                    encoder.SetRunAlone(plan.TaskIndex, true);
            } else {
                std::fprintf(stderr, "%s\n", PrintableText(plan.LogLine).c_str());
                report().failure(-1, file, plan.LogLine, std::string());
                inputFailed = true;
            }
        }
    }

    const int taskCount = encoder.TaskCount();
    RunResults results;
    results.ends.resize(taskCount);
    encoder.OnProgress = [&outputs, taskCount](TFFEncoder *, TProgressInfo *p) {
        // an output may run a little past the input's stated length
        const long long percent =
            p->TotalDuration > 0 ? std::clamp<long long>(p->CurrentDuration * 100 / p->TotalDuration, 0, 100) : -1;
        char line[256];
        if (percent >= 0)
            std::snprintf(line, sizeof line, "progress: task %d file %d %lld%% frame=%d fps=%d size=%lld time=%.2fs",
                          p->TaskIndex, p->FileIndex, percent, p->FrameNumber, p->FPS,
                          static_cast<long long>(p->CurrentSize), p->CurrentDuration / 1e6);
        else
            std::snprintf(line, sizeof line, "progress: task %d file %d N/A frame=%d fps=%d size=%lld time=%.2fs",
                          p->TaskIndex, p->FileIndex, p->FrameNumber, p->FPS,
                          static_cast<long long>(p->CurrentSize), p->CurrentDuration / 1e6);
        ProgressReport r;
        r.index = p->TaskIndex;
        r.count = taskCount;
        if (p->TaskIndex >= 0 && p->TaskIndex < int(outputs.size()))
            r.item = outputs[p->TaskIndex];
        r.percent = p->TotalDuration > 0 ? std::min(100.0, p->CurrentDuration * 100.0 / p->TotalDuration) : -1;
        r.done = p->CurrentDuration / 1e6;
        r.total = p->TotalDuration > 0 ? p->TotalDuration / 1e6 : -1;
        report().progress(r, line);
    };
    encoder.OnTerminate = [&results](TFFEncoder *, const TTerminateInfo &info) {
        std::lock_guard lock(results.mutex);
        if (info.TaskIndex < 0)
            results.runEnded = true;
        else if (info.TaskIndex < int(results.ends.size()))
            results.ends[info.TaskIndex] = info;
    };

    // An interrupt during the set-up ends the run before it starts: no
    // task runs, and clearing them below takes their still empty outputs
    // with them.
    if (InterruptRequested()) {
        std::fprintf(stderr, "quillor-cli convert: stopping\n");
    } else {
        // Probing the inputs and opening the tasks decoded a few pictures
        // on this thread and left their memory free in its heap; the run
        // allocates on its own threads, so that memory would only sit in
        // the peak until the end.
        ::malloc_trim(0);
        encoder.StartTask(a.join ? 1 : a.jobs > 0 ? a.jobs : AutomaticTasksAtOnce(taskCount));
        bool stopping = false;
        for (;;) {
            const bool ended = queue.serveUntil(
                [&] {
                    std::lock_guard lock(results.mutex);
                    return results.runEnded;
                },
                std::chrono::milliseconds(100));
            if (ended)
                break;
            if (InterruptRequested() && !stopping) {
                stopping = true;
                std::fprintf(stderr, "quillor-cli convert: stopping\n");
                encoder.Stop(true);
            }
        }
    }

    bool taskFailed = false;
    int succeeded = 0;
    {
        std::lock_guard lock(results.mutex);
        for (int i = 0; i < taskCount; ++i) {
            const TTerminateInfo &end = results.ends[i];
            // The name the output got in the end (the next free one when
            // another program took it while the task ran).
            const std::string path = !end.OutputFileName.empty() ? end.OutputFileName
                                     : i < int(outputs.size())    ? outputs[i]
                                                                  : std::string();
            if (end.Finished && !end.Exception) {
                ++succeeded;
                report().output(i, path, "output: " + path);
            } else {
                taskFailed = true;
                const std::string reason = end.Exception ? end.ExceptionMsg : "stopped before its end";
                report().failure(i, path, reason, "failed: " + path + ": " + reason);
            }
        }
    }
    report().runEnd(taskCount, succeeded);
    encoder.ClearTasks();
    if (taskCount == 0)
        std::fprintf(stderr, "quillor-cli convert: nothing to convert (%s)\n",
                     PrintableText(joinPaths(a.files)).c_str());
    return inputFailed || taskFailed || taskCount == 0 || InterruptRequested() ? 1 : 0;
}

} // namespace quillor::cli

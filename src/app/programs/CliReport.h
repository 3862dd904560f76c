// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How quillor-cli tells what a run does. Three forms:
//   lines     (standard output is a file or a pipe) each command's own plain
//             lines, one per event, as scripts have always read them, with
//             control characters shown as escapes (\n, \x1b, ...);
//   terminal  (standard output is a terminal) one progress line that is
//             redrawn in place with percent, speed and time left, and the
//             plain lines of outputs, failures and the end above it;
//   json      (--json) one JSON object per line for every event:
//     {"event":"progress","index":0,"count":2,"item":"...","percent":42.5,
//      "time":4.2,"duration":10,"speed":2.1,"speed_unit":"x","time_left":2.7}
//     {"event":"output","index":0,"path":"..."}
//     {"event":"failure","index":1,"item":"...","reason":"..."}
//     {"event":"end","total":2,"succeeded":1,"failed":1}
//   Figures that are not known are null.
//
// The commands call one process-wide reporter, set up by main from the
// options and the kind of standard output.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace quillor::cli {

enum class ReportMode { Lines, Terminal, Json };

// One progress report of a task (convert) or an entry (download).
struct ProgressReport {
    int index = 0;          // task or entry, from 0
    int count = 0;          // tasks or entries in the run; 0 when not known
    std::string item;       // what is being made or fetched
    double percent = -1;    // 0..100, below 0 when not known
    // Convert: seconds of media done and in all; download: bytes.
    double done = -1;
    double total = -1;
    // Units of `done` per second; below 0: worked out from the time since
    // the item's first report.
    double speed = -1;
    // Seconds; below 0: worked out from the speed.
    double secondsLeft = -1;
    // A segmented download: whole segments fetched and in all; below 0
    // when the item is not one.
    int segments = -1;
    int segmentsTotal = -1;
};

class Reporter {
public:
    Reporter();
    // `unit` names what `done` counts: "s" (media seconds, speed shown as
    // a multiple of real time) or "B" (bytes, speed in bytes per second).
    void setMode(ReportMode mode) { mode_ = mode; }
    ReportMode mode() const { return mode_; }
    void setStream(std::FILE *out) { out_ = out; }
    void setUnit(const char *unit) { unit_ = unit; }
    // Seam for tests: the clock, in seconds.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // JSON when asked for, else terminal or lines by what `out` is.
    static ReportMode choose(bool json, std::FILE *out);

    // Each takes the plain line the command prints in the lines form
    // (empty: nothing is printed there).
    void progress(ProgressReport report, const std::string &plainLine = {});
    void output(int index, const std::string &path, const std::string &plainLine);
    void failure(int index, const std::string &item, const std::string &reason, const std::string &plainLine);
    void runEnd(int total, int succeeded, const std::string &plainLine = {});

private:
    void plain(const std::string &line);
    void clearProgressLine();
    double now() const;

    ReportMode mode_ = ReportMode::Lines;
    std::FILE *out_ = stdout;
    std::string unit_ = "s";
    std::function<double()> clock_;
    // The item being reported and when it began: the time of the event
    // before its first report (the previous item's last one, or the start).
    int item_ = -1;
    bool started_ = false;
    double itemStart_ = 0;
    double lastEvent_ = -1;
    double lastDraw_ = -1;
    bool lineShown_ = false;
};

// The reporter of this process.
Reporter &report();

// JSON text of `text`, with quotes. Control characters (DEL and C1 too)
// are escaped; a byte that is not UTF-8 becomes U+FFFD, since JSON has no
// way to carry it.
std::string jsonString(const std::string &text);

// "00:01:05"; "--:--:--" when not known.
std::string clockText(double seconds);

} // namespace quillor::cli

namespace quillor {
class TDownloadRun;
}

namespace quillor::cli {
// Reports the progress and the failed entries of a download run (its
// saved files and its end are reported by the command).
void reportDownloadRun(TDownloadRun &run);
} // namespace quillor::cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliReport.h"

#include <cmath>
#include <unistd.h>

#include "Utf8Text.h"

namespace quillor::cli {

namespace {

// A figure, or null when not known.
std::string jsonNumber(double value)
{
    // A negative or non-finite figure stands for "not known", so it is written as JSON null rather
    // than as a number.
    if (value < 0 || !std::isfinite(value))
        return "null";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    // Trailing zeros say nothing.
    std::string text = buf;
    // The %.3f format always leaves a decimal point, so trimming zeros stops there. For example,
    // "42.500" becomes "42.5", and "10.000" becomes "10." before the next step drops the dot.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string speedText(double speed, const std::string &unit)
{
    // A negative speed is unknown. Bytes switch to MB/s at 1048576 B/s, so 2097152 gives "2.00
    // MB/s" and 512000 gives "500.00 KB/s". Any other unit is a multiple of real time, such as
    // "2.10x".
    if (speed < 0)
        return "--";
    char buf[64];
    if (unit == "B") {
        if (speed >= 1048576)
            std::snprintf(buf, sizeof buf, "%.2f MB/s", speed / 1048576);
        else
            std::snprintf(buf, sizeof buf, "%.2f KB/s", speed / 1024);
    } else {
        std::snprintf(buf, sizeof buf, "%.2fx", speed);
    }
    return buf;
}

} // namespace

Reporter &report()
{
    // A function-local static is built on the first call, and every later call returns that same
    // reporter.
    static Reporter reporter;
    return reporter;
}

ReportMode Reporter::choose(bool json, std::FILE *out)
{
    if (json)
        return ReportMode::Json;
    // Without --json, a terminal gets the redrawn line, while a file or pipe gets plain lines.
    return ::isatty(::fileno(out)) ? ReportMode::Terminal : ReportMode::Lines;
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    const auto unicodeEscape = [&](unsigned code) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", code);
        out += buf;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = Utf8CharLength(text, pos);
        // A zero length means the byte at pos starts no valid character. Advancing one byte turns
        // each such byte into its own U+FFFD.
        if (length == 0) {
            // JSON text is Unicode: a byte of a name that is not UTF-8 has
            // no spelling in it, and a raw one would make the whole line
            // unreadable to a JSON reader.
            unicodeEscape(0xFFFD);
            ++pos;
            continue;
        }
        const char32_t c = Utf8CodePoint(text, pos, length);
        switch (c) {
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        default:
            // DEL and C1 are valid in JSON but would still reach a terminal
            // that shows the line; escaped, they keep their value.
            if (IsControlCharacter(c))
                unicodeEscape(static_cast<unsigned>(c));
            else
                out.append(text, pos, length);
        }
        pos += length;
    }
    return out + "\"";
}

std::string clockText(double seconds)
{
    if (seconds < 0 || !std::isfinite(seconds))
        return "--:--:--";
    // The seconds are rounded to the nearest whole one, so 65.4 gives "00:01:05". Hours do not
    // wrap, so 360000 s gives "100:00:00".
    const long long s = std::llround(seconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    return buf;
}

Reporter::Reporter()
{
    // The first item's start is measured from when the reporter was built.
    lastEvent_ = now();
}

double Reporter::now() const
{
    // A set clock fully replaces the steady clock, which wall-clock changes cannot move.
    if (clock_)
        return clock_();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Reporter::progress(ProgressReport r, const std::string &plainLine)
{
    const double t = now();
    // An item begins at its first report or when the index changes. Its start is the previous
    // event's time, so any gap between two items counts toward the new one.
    if (!started_ || r.index != item_) {
        itemStart_ = lastEvent_ >= 0 ? lastEvent_ : t;
        item_ = r.index;
        started_ = true;
    }
    lastEvent_ = t;
    const double elapsed = t - itemStart_;
    // The derived speed is the average since the item began. For example, 4.2 s done in 2 s gives
    // 2.1. Then with a total of 10, time left is (10 - 4.2) / 2.1 ≈ 2.76 s, clamped at 0 if done
    // passes total.
    if (r.speed < 0 && r.done >= 0 && elapsed > 0)
        r.speed = r.done / elapsed;
    if (r.secondsLeft < 0 && r.speed > 0 && r.total >= 0 && r.done >= 0)
        r.secondsLeft = std::max(0.0, (r.total - r.done) / r.speed);

    switch (mode_) {
    case ReportMode::Lines:
        // The lines form prints only the command's own line, and the derived figures go unused.
        plain(plainLine);
        return;
    case ReportMode::Json: {
        const std::string segments =
            r.segmentsTotal >= 0 ? ",\"segments\":" + std::to_string(r.segments) +
                                       ",\"segments_total\":" + std::to_string(r.segmentsTotal)
                                 : std::string();
        // Key names follow the unit: "B" gives bytes and size, any other unit gives time and
        // duration.
        std::fprintf(out_,
                     "{\"event\":\"progress\",\"index\":%d,\"count\":%d,\"item\":%s,\"percent\":%s,"
                     "\"%s\":%s,\"%s\":%s,\"speed\":%s,\"speed_unit\":%s,\"time_left\":%s%s}\n",
                     r.index, r.count, jsonString(r.item).c_str(), jsonNumber(r.percent).c_str(),
                     unit_ == "B" ? "bytes" : "time", jsonNumber(r.done).c_str(),
                     unit_ == "B" ? "size" : "duration", jsonNumber(r.total).c_str(), jsonNumber(r.speed).c_str(),
                     jsonString(unit_ == "B" ? "B/s" : "x").c_str(), jsonNumber(r.secondsLeft).c_str(),
                     segments.c_str());
        // Each event is flushed so that a reader on a pipe sees it at once.
        std::fflush(out_);
        return;
    }
    case ReportMode::Terminal: {
        // A redraw ten times a second is as fast as anyone reads.
        if (lineShown_ && t - lastDraw_ < 0.1 && r.percent < 100)
            return;
        lastDraw_ = t;
        // The position is shown from 1, so index 0 of 2 prints "1/2 ".
        std::string where = r.count > 0 ? std::to_string(r.index + 1) + "/" + std::to_string(r.count) + " " : "";
        char percent[16] = "  ?%";
        if (r.percent >= 0)
            std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(r.percent));
        std::string name = r.item;
        const auto slash = name.find_last_of('/');
        // Only the last path component is shown, to keep the line short.
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        if (r.segmentsTotal >= 0)
            where += std::to_string(r.segments) + "/" + std::to_string(r.segmentsTotal) + " segments ";
        // "\r\033[K" returns to the line start and erases it, so each redraw replaces the last.
        // With no newline, the line stays open until clearProgressLine.
        std::fprintf(out_, "\r\033[K%s%s  %s  %s left  %s", where.c_str(), percent,
                     speedText(r.speed, unit_).c_str(), clockText(r.secondsLeft).c_str(),
                     PrintableText(name).c_str());
        std::fflush(out_);
        lineShown_ = true;
        return;
    }
    }
}

void Reporter::output(int index, const std::string &path, const std::string &plainLine)
{
    if (mode_ == ReportMode::Json) {
        std::fprintf(out_, "{\"event\":\"output\",\"index\":%d,\"path\":%s}\n", index, jsonString(path).c_str());
        std::fflush(out_);
        return;
    }
    // Outside JSON, plain erases any progress line before printing, so the line lands above a
    // later redraw.
    plain(plainLine);
}

void Reporter::failure(int index, const std::string &item, const std::string &reason, const std::string &plainLine)
{
    if (mode_ == ReportMode::Json) {
        std::fprintf(out_, "{\"event\":\"failure\",\"index\":%d,\"item\":%s,\"reason\":%s}\n", index,
                     jsonString(item).c_str(), jsonString(reason).c_str());
        std::fflush(out_);
        return;
    }
    plain(plainLine);
}

void Reporter::runEnd(int total, int succeeded, const std::string &plainLine)
{
    if (mode_ == ReportMode::Json) {
        // The failed count is derived as total minus succeeded.
        std::fprintf(out_, "{\"event\":\"end\",\"total\":%d,\"succeeded\":%d,\"failed\":%d}\n", total, succeeded,
                     total - succeeded);
        std::fflush(out_);
        return;
    }
    clearProgressLine();
    plain(plainLine);
}

void Reporter::plain(const std::string &line)
{
    // The progress line is erased even for an empty line, so runEnd with no text still leaves the
    // terminal clean.
    clearProgressLine();
    if (line.empty())
        return;
    // The lines carry names of files and titles of videos, which may hold
    // anything: a line break or a terminal's escape sequence is shown, not
    // obeyed.
    std::fprintf(out_, "%s\n", PrintableText(line).c_str());
    std::fflush(out_);
}

void Reporter::clearProgressLine()
{
    // Clearing only happens in terminal mode after a draw. Resetting lineShown_ makes a second
    // clear write nothing.
    if (mode_ == ReportMode::Terminal && lineShown_) {
        std::fputs("\r\033[K", out_);
        lineShown_ = false;
    }
}

} // namespace quillor::cli

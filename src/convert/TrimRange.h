// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The part of an input the user wants: a start and an end time.
//
// A trim becomes the input's start position (a seek before reading) and
// the output's recording length (end - start); everything that measures a
// task (the task list's durations, the overall bar, the time left) counts
// that length instead of the whole input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillor {

struct TaskOptions;

struct TrimRange {
    // Microseconds from the input's beginning; -1 when not set (the start
    // of the file, the end of the file).
    std::int64_t StartUs = -1;
    std::int64_t EndUs = -1;

    bool IsSet() const { return StartUs > 0 || EndUs >= 0; }
    std::int64_t Start() const { return StartUs > 0 ? StartUs : 0; }
    // What is left of an input of `durationUs` (<= 0 unknown): the trimmed
    // length, or 0 when not known.
    std::int64_t LengthOf(std::int64_t durationUs) const;
    bool operator==(const TrimRange &) const = default;
};

// A time as a person types it: seconds ("90", "12.5") or h:mm:ss /
// m:ss with an optional fraction ("1:02:03.250", "2:30"). A comma may
// stand for the decimal point. Surrounding blanks are ignored; anything
// else (signs, units, minutes or seconds of 60 and more after a colon,
// more than six decimals) is refused with nullopt.
std::optional<std::int64_t> ParseTimeText(std::string_view text);

// "hh:mm:ss.mmm" as the list shows durations, the form ParseTimeText
// reads back.
std::string TimeTextOf(std::int64_t us);

// Why the trim cannot be applied to an input of `durationUs` (<= 0 when
// the probe could not tell, which leaves only start < end to check);
// empty when it can.
std::string TrimProblem(const TrimRange &trim, std::int64_t durationUs);

// Sets the task's start position and recording length from the trim.
void ApplyTrim(TaskOptions &task, const TrimRange &trim);

} // namespace quillor

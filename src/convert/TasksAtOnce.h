// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How many tasks of a run of separate files convert at once.
//
// Most encoders work on one core (LAME, WMA, MP2, FLAC, MPEG-4 part 2,
// WMV, MJPEG, MPEG-2), and a short file spends much of its time opening,
// analysing and finishing, which no encoder spreads over the cores: such
// tasks run one per core. An encoder that spreads one picture's work over
// every core by itself (x264 and its kind at HD sizes) gains nothing from
// company and only doubles the memory, so its tasks run alone.

#include <cstdint>
#include <string>

#include "FFTaskOptions.h"

namespace quillor {

// What a task asks of the machine.
struct TaskLoad {
    std::string VideoCodec;     // the video encoder; empty when no picture is encoded
    int Width = 0, Height = 0;  // the encoded picture; 0 unknown
    std::int64_t DurationUs = 0; // the input's length; <= 0 unknown
};

// The load of a task with these output options whose input has a picture
// of inputWidth x inputHeight (<= 0: none or unknown).
TaskLoad LoadOf(const TOutputOptions &output, int inputWidth, int inputHeight, std::int64_t durationUs);

// The task's encoder keeps every core busy by itself.
bool FillsCores(const TaskLoad &load);

// The "Automatic" count: one task per core, no more than there are tasks,
// at least one. `cores` <= 0 asks the machine.
int AutomaticTasksAtOnce(int taskCount, int cores = 0);

// The highest count the window offers besides "Automatic".
inline constexpr int kMaxTasksAtOnce = 8;

} // namespace quillor

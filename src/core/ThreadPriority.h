// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scheduling hint for worker threads: the transcoding tasks and the HTTP
// workers take the same seven steps.
//
// Normal threads on Linux share one scheduling class; their nice value is
// the only per-thread weight an unprivileged program can move. Each step has
// a nice value; raising a thread above normal needs CAP_SYS_NICE, so callers
// that never ask for privileges use only the lowering half of the table.

namespace quillor {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Nice value of each priority, and the way back (values that are not in the
// table read as tpNormal).
int threadPriorityToNice(TThreadPriority priority);
TThreadPriority niceToThreadPriority(int nice);

// The nice value for a thread that may only be lowered: the priorities above
// normal read as normal (0).
int loweringNice(TThreadPriority priority);

} // namespace quillor

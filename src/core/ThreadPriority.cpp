// SPDX-License-Identifier: GPL-3.0-or-later
#include "ThreadPriority.h"

#include <algorithm>

namespace quillor {

namespace {

// Each priority maps to one nice value, and both lookups scan this table.
constexpr struct {
    TThreadPriority priority;
    int nice;
} kPriorityTable[] = {
    {TThreadPriority::tpIdle, 19},     {TThreadPriority::tpLowest, 10},
    {TThreadPriority::tpLower, 5},     {TThreadPriority::tpNormal, 0},
    {TThreadPriority::tpHigher, -5},   {TThreadPriority::tpHighest, -10},
    {TThreadPriority::tpTimeCritical, -20},
};

} // namespace

int threadPriorityToNice(TThreadPriority priority)
{
    for (const auto &row : kPriorityTable)
        if (row.priority == priority)
            return row.nice;
    // A priority missing from the table maps to nice 0.
    return 0;
}

TThreadPriority niceToThreadPriority(int nice)
{
    for (const auto &row : kPriorityTable)
        if (row.nice == nice)
            return row.priority;
    // Only exact matches count: nice 3 gives tpNormal, not the nearest entry, tpLower.
    return TThreadPriority::tpNormal;
}

int loweringNice(TThreadPriority priority)
{
    // Priorities above normal are clamped to 0, so tpHigher gives 0 and tpIdle gives 19; the
    // result never raises a thread above normal.
    return std::max(0, threadPriorityToNice(priority));
}

} // namespace quillor

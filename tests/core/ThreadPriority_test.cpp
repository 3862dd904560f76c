// SPDX-License-Identifier: GPL-3.0-or-later
#include "ThreadPriority.h"

#include <gtest/gtest.h>

using namespace quillor;

// The worker threads of both sides take their nice values from one table:
// net's threads follow it both ways, the engine's tasks only downwards.
TEST(ThreadPriority, NiceValuesBothWaysAndLoweringOnly)
{
    const struct {
        TThreadPriority priority;
        int nice;
        int lowering;
    } rows[] = {
        {TThreadPriority::tpIdle, 19, 19},     {TThreadPriority::tpLowest, 10, 10},
        {TThreadPriority::tpLower, 5, 5},      {TThreadPriority::tpNormal, 0, 0},
        {TThreadPriority::tpHigher, -5, 0},    {TThreadPriority::tpHighest, -10, 0},
        {TThreadPriority::tpTimeCritical, -20, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.nice);
        EXPECT_EQ(threadPriorityToNice(row.priority), row.nice);
        EXPECT_EQ(niceToThreadPriority(row.nice), row.priority);
        EXPECT_EQ(loweringNice(row.priority), row.lowering);
    }
    // A nice value set from outside that is not a step reads as normal.
    EXPECT_EQ(niceToThreadPriority(3), TThreadPriority::tpNormal);
}

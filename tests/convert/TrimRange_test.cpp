// SPDX-License-Identifier: GPL-3.0-or-later
// Start and end times: the texts a person types, the checks against a
// file's duration, and the task options a trim becomes.

#include "TrimRange.h"

#include <gtest/gtest.h>

#include "TaskBuilder.h"

namespace quillor {
namespace {

constexpr std::int64_t kSecond = 1000000;

TEST(TrimTimeText, ReadsSecondsAndClockTimes)
{
    struct Case {
        const char *text;
        std::int64_t us;
    };
    const Case cases[] = {
        {"0", 0},
        {"90", 90 * kSecond},
        {"12.5", 12 * kSecond + 500000},
        {"12,5", 12 * kSecond + 500000}, // the decimal comma of many languages
        {"0.000001", 1},
        {"  7  ", 7 * kSecond},
        {"2:30", 150 * kSecond},
        {"01:02:03", 3723 * kSecond},
        {"1:02:03.250", 3723 * kSecond + 250000},
        {"100:00:00", 360000 * kSecond}, // hours are not limited
        {"0:0:5", 5 * kSecond},
        {"3600", 3600 * kSecond}, // seconds alone may pass a minute
    };
    for (const Case &c : cases) {
        const auto us = ParseTimeText(c.text);
        ASSERT_TRUE(us.has_value()) << c.text;
        EXPECT_EQ(*us, c.us) << c.text;
    }
}

TEST(TrimTimeText, RefusesWhatIsNotATime)
{
    for (const char *text : {"", " ", "-5", "+5", "5s", "1e3", "abc", "1:60", "1:00:60", "1:2:3:4", ":30", "2:",
                             "1::3", "5.", ".5", "1.2.3", "1.1234567", "0x10", "1:-3", "9999999999", "1 2"})
        EXPECT_FALSE(ParseTimeText(text).has_value()) << '"' << text << '"';
}

TEST(TrimTimeText, WritesWhatItReadsBack)
{
    for (std::int64_t us : {std::int64_t(0), 999 * std::int64_t(1000), 3723 * kSecond + 250000, 360000 * kSecond}) {
        const std::string text = TimeTextOf(us);
        EXPECT_EQ(ParseTimeText(text), us) << text;
    }
    EXPECT_EQ(TimeTextOf(3723 * kSecond + 250000), "01:02:03.250");
}

TEST(TrimCheck, AgainstTheDuration)
{
    const std::int64_t duration = 10 * kSecond;
    struct Case {
        TrimRange trim;
        std::int64_t duration;
        const char *problem; // a part of the reason; nullptr when it fits
    };
    const Case cases[] = {
        {{2 * kSecond, 5 * kSecond}, duration, nullptr},
        {{-1, duration}, duration, nullptr},         // to the very end
        {{2 * kSecond, -1}, duration, nullptr},      // from the start to the end of the file
        {{5 * kSecond, 5 * kSecond}, duration, "must come after the start"},
        {{6 * kSecond, 5 * kSecond}, duration, "must come after the start"},
        {{-1, 0}, duration, "must come after the start"},
        {{duration, -1}, duration, "is not before the end of the file (00:00:10.000)"},
        {{-1, duration + 1000}, duration, "is past the end of the file (00:00:10.000)"},
        // A file of unknown length is only checked for the order.
        {{50 * kSecond, 60 * kSecond}, 0, nullptr},
        {{60 * kSecond, 50 * kSecond}, 0, "must come after the start"},
    };
    for (const Case &c : cases) {
        const std::string problem = TrimProblem(c.trim, c.duration);
        if (!c.problem)
            EXPECT_EQ(problem, "") << c.trim.StartUs << ".." << c.trim.EndUs;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

TEST(TrimCheck, LengthAndOptionsOfATask)
{
    struct Case {
        TrimRange trim;
        std::int64_t length;      // of a 10 s input
        std::int64_t inputStart;  // kNoPts: no seek
        std::int64_t outputLength; // kNoPts: to the end
    };
    const Case cases[] = {
        {{}, 10 * kSecond, kNoPts, kNoPts},
        {{2 * kSecond, 5 * kSecond}, 3 * kSecond, 2 * kSecond, 3 * kSecond},
        {{2 * kSecond, -1}, 8 * kSecond, 2 * kSecond, kNoPts},
        {{-1, 4 * kSecond}, 4 * kSecond, kNoPts, 4 * kSecond},
    };
    for (const Case &c : cases) {
        TaskOptions task;
        InitInputOptions(task.Input);
        InitOutputOptions(task.Output);
        ApplyTrim(task, c.trim);
        EXPECT_EQ(c.trim.LengthOf(10 * kSecond), c.length);
        EXPECT_EQ(task.Input.TimeStart, c.inputStart);
        EXPECT_EQ(task.Output.TimeLength, c.outputLength);
        EXPECT_EQ(task.Output.TimeStart, kNoPts); // a seek, not decoding up to the start
    }
    EXPECT_EQ((TrimRange{3 * kSecond, -1}).LengthOf(0), 0); // unknown stays unknown
}

} // namespace
} // namespace quillor

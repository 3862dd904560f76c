// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrimRange.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "TaskBuilder.h"

namespace quillor {

namespace {

// A run of digits of at most `maxDigits`; false when empty or longer (the
// limit keeps the arithmetic far from overflowing).
bool digitsOf(std::string_view text, std::size_t maxDigits, std::int64_t &value)
{
    // Both the size and the digit check refuse the text, so an empty run, one of more than
    // `maxDigits` digits, or any non-digit returns false; `value` may then hold a partial number.
    if (text.empty() || text.size() > maxDigits)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        // With at most nine digits the value stays below 10^9, so multiplying by 10 cannot
        // overflow int64.
        value = value * 10 + (c - '0');
    }
    return true;
}

std::string_view trimmed(std::string_view text)
{
    // The cast to unsigned char keeps std::isspace defined for bytes above 127, such as UTF-8 lead
    // bytes.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace

// A set end takes precedence over the duration: start 10 s with end 5 s gives 0, not a negative
// length.
std::int64_t TrimRange::LengthOf(std::int64_t durationUs) const
{
    if (EndUs >= 0)
        return EndUs > Start() ? EndUs - Start() : 0;
    // Without an end, the remaining length depends on knowing the duration, so an unknown duration
    // (<= 0) gives 0.
    if (durationUs <= 0)
        return 0;
    return durationUs > Start() ? durationUs - Start() : 0;
}

std::optional<std::int64_t> ParseTimeText(std::string_view text)
{
    text = trimmed(text);
    // the fraction of a second
    std::int64_t fractionUs = 0;
    // The first '.' or ',' starts the fraction, so "1.2.3" fails because the fraction "2.3" holds
    // a non-digit, and "12." fails because its fraction is empty.
    if (const std::size_t dot = text.find_first_of(".,"); dot != std::string_view::npos) {
        const std::string_view fraction = text.substr(dot + 1);
        std::int64_t digits = 0;
        if (!digitsOf(fraction, 6, digits))
            return std::nullopt;
        fractionUs = digits;
        // The digits are padded on the right to microseconds: "250" (three digits) becomes 250 *
        // 1000 = 250000, and "5" becomes 500000.
        for (std::size_t k = fraction.size(); k < 6; ++k)
            fractionUs *= 10;
        text = text.substr(0, dot);
    }
    std::vector<std::string_view> fields;
    // Splitting on every colon gives at least one field; an empty text or "2::30" yields an empty
    // field that digitsOf refuses.
    for (;;) {
        const std::size_t colon = text.find(':');
        fields.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    if (fields.size() > 3)
        return std::nullopt;
    std::int64_t seconds = 0;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const bool leading = k == 0;
        std::int64_t value = 0;
        // The leading field may be large (seconds alone, or hours); those
        // after a colon are minutes or seconds of two digits at most.
        if (!digitsOf(fields[k], leading ? 9 : 2, value))
            return std::nullopt;
        if (!leading && value >= 60)
            return std::nullopt;
        // "1:02:03.250" folds as 1, then 1*60+2 = 62, then 62*60+3 = 3723 seconds; the result is
        // 3723250000. Nine leading digits read as hours still stay below the int64 limit after the
        // multiplication by 1000000.
        seconds = seconds * 60 + value;
    }
    return seconds * 1000000 + fractionUs;
}

std::string TimeTextOf(std::int64_t us)
{
    // Negative times print as zero.
    if (us < 0)
        us = 0;
    const std::int64_t seconds = us / 1000000;
    char text[48];
    // 3723250000 µs gives 3723 s, so hours 1, minutes 62 % 60 = 2, seconds 3 and 250 ms:
    // "01:02:03.250". Hours do not wrap, and microseconds below a millisecond are dropped.
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64, seconds / 3600,
                  (seconds / 60) % 60, seconds % 60, (us % 1000000) / 1000);
    return text;
}

std::string TrimProblem(const TrimRange &trim, std::int64_t durationUs)
{
    const bool known = durationUs > 0;
    // This check is made first and needs no duration, so it still applies when the probe gave
    // none.
    if (trim.EndUs >= 0 && trim.EndUs <= trim.Start())
        return "the end (" + TimeTextOf(trim.EndUs) + ") must come after the start (" + TimeTextOf(trim.Start()) +
               ")";
    if (known && trim.Start() >= durationUs)
        return "the start (" + TimeTextOf(trim.Start()) + ") is not before the end of the file (" +
               TimeTextOf(durationUs) + ")";
    // An end equal to the duration is accepted, because only an end strictly past the file is
    // refused.
    if (known && trim.EndUs > durationUs)
        return "the end (" + TimeTextOf(trim.EndUs) + ") is past the end of the file (" + TimeTextOf(durationUs) +
               ")";
    return {};
}

void ApplyTrim(TaskOptions &task, const TrimRange &trim)
{
    // A start of 0 or -1 leaves the task's own start position untouched.
    if (trim.StartUs > 0)
        task.Input.TimeStart = trim.StartUs;
    if (trim.EndUs >= 0)
        task.Output.TimeLength = trim.EndUs - trim.Start();
}

} // namespace quillor

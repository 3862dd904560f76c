// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Durations and clock spans as the pages and the logs show them.

#include <QString>

#include <cstdint>

namespace quillor {

QString FormatHMS(std::int64_t seconds);              // "01:02:05"; hours unlimited
QString FormatDurationUs(std::int64_t microseconds);  // "01:02:03.500"
QString FormatClockSpan(double days);                 // "h:nn:ss" of the time-of-day part

} // namespace quillor

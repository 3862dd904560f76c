// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimeText.h"

#include <cmath>

namespace quillor {

QString FormatHMS(std::int64_t seconds)
{
    // %.2lld pads each part to at least two digits: 3725 seconds gives "01:02:05".
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>((seconds % 3600) / 60), static_cast<long long>(seconds % 60));
}

QString FormatDurationUs(std::int64_t us)
{
    const long long s = us / 1000000;
    // The last field is milliseconds: 3723500000 us gives s = 3723 and "01:02:03.500".
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.3lld", s / 60 / 60, (s / 60) % 60, s % 60,
                             static_cast<long long>((us % 1000000) * 1000 / 1000000));
}

QString FormatClockSpan(double days)
{
    constexpr long long kMsPerDay = 24LL * 60 * 60 * 1000;
    if (!std::isfinite(days))
        return QStringLiteral("0:00:00");
    // Only the fraction of a day counts: 1.75 days gives 64800000 ms, "18:00:00". The modulo turns
    // a fraction that rounds up to a whole day into "0:00:00".
    long long ms = std::llround(std::fabs(days - std::trunc(days)) * kMsPerDay) % kMsPerDay;
    const long long h = ms / 3600000;
    const long long n = (ms / 60000) % 60;
    const long long s = (ms / 1000) % 60;
    return QString::asprintf("%lld:%02lld:%02lld", h, n, s);
}

} // namespace quillor

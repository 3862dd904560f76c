// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpProgress.h"

#include <cmath>

namespace quillor {

HttpProgress computeHttpProgress(std::int64_t bytesRead, std::int64_t dataSize,
                                 std::int64_t resumeOffset, std::int64_t elapsedMs)
{
    HttpProgress p;
    // The whole length counts bytes already held from a resumed part: with dataSize 900,
    // resumeOffset 100 and bytesRead 400, the result is 500 * 100 / 1000 = 50 percent.
    const double whole = static_cast<double>(dataSize + resumeOffset);
    if (whole > 0) {
        const double percent = std::round(static_cast<double>(bytesRead + resumeOffset) * 100.0 / whole);
        // A server that sends more than it announced must not wrap the byte.
        p.percentsDone = static_cast<std::uint8_t>(percent > 100 ? 100 : (percent < 0 ? 0 : percent));
    }
    p.elapsedTime = static_cast<std::int32_t>(elapsedMs / 1000);
    // With no announced size or nothing read yet there is no estimate, so the time left is the
    // negative of the elapsed seconds.
    if (dataSize == 0 || bytesRead == 0)
        p.estimatedTimeLeft = -p.elapsedTime;
    else
        p.estimatedTimeLeft = static_cast<std::int32_t>(
            std::llround(static_cast<double>(dataSize) / static_cast<double>(bytesRead) * p.elapsedTime)) -
            p.elapsedTime;
    const double kb = static_cast<double>(bytesRead) / 1024.0;
    // Kilobytes per whole second; in the first second, elapsedTime is 0 and the rate is simply the
    // kilobytes read.
    p.transferRate = static_cast<float>(p.elapsedTime != 0 ? kb / p.elapsedTime : kb);
    return p;
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadView.h"

#include "QualityPreference.h"

namespace quillor {

namespace {

// Shown for every optional line that has no value yet.
const QString kNothingYet = QStringLiteral("...");

QString speedText(double kb)
{
    return QString::number(kb, 'f', 2) + QStringLiteral(" KB/s");
}

QString percentText(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

} // namespace

// Only Failed carries the reason, in parentheses: Failed with "HTTP 404" gives "Failed. (HTTP
// 404)"; the reason is ignored for every other status.
QString DownloadStatusText(DownloadStatus status, const QString &reason)
{
    const char *text = kStatusWaiting;
    switch (status) {
    case DownloadStatus::Waiting: text = kStatusWaiting; break;
    case DownloadStatus::GettingUrls: text = kStatusGettingUrls; break;
    case DownloadStatus::Analyzed: text = kStatusAnalyzed; break;
    case DownloadStatus::Downloading: text = kStatusDownloading; break;
    case DownloadStatus::Finished: text = kStatusFinished; break;
    case DownloadStatus::Failed: text = kStatusFailed; break;
    }
    QString result = QString::fromLatin1(text);
    if (status == DownloadStatus::Failed)
        result += QStringLiteral(" (") + reason + QLatin1Char(')');
    return result;
}

QString FormatDownloadSize(std::int64_t bytes)
{
    // Megabytes of 1048576 bytes with two decimals and no space: 1572864 bytes gives "1.50MB".
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 2) + QStringLiteral("MB");
}

double DownloadSpeedKB(std::int64_t bytesRead, std::int32_t elapsedSeconds)
{
    double kb = static_cast<double>(bytesRead) / 1024.0;
    // Divides only when a second has passed, so at 0 s the whole count is the rate: 2048 bytes
    // gives 2.0, while 24576 bytes over 2 s gives 12.0.
    if (elapsedSeconds != 0)
        kb /= elapsedSeconds;
    return kb;
}

QString FormatDownloadSpeed(std::int64_t bytesRead, std::int32_t elapsedSeconds)
{
    return speedText(DownloadSpeedKB(bytesRead, elapsedSeconds));
}

QString FormatDownloadTime(std::int64_t seconds)
{
    // Hours are not wrapped at a day: 3665 s gives "01:01:05" and 90000 s gives "25:00:00".
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>((seconds % 3600) / 60), static_cast<long long>(seconds % 60));
}

QString DownloadRow::SizeText() const
{
    // A size of 0 means not yet known, so it shows as "0 KB" rather than "0.00MB".
    return Size != 0 ? FormatDownloadSize(Size) : QStringLiteral("0 KB");
}

QString DownloadRow::SpeedText() const
{
    return Speed ? speedText(*Speed) : QStringLiteral("0 KB/s");
}

QString DownloadRow::ProgressText() const
{
    return percentText(Percent);
}

QString DownloadRow::UrlText() const
{
    return Url ? *Url : kNothingYet;
}

QString DownloadRunState::CurrentFileText() const
{
    return CurrentFile ? *CurrentFile : kNothingYet;
}

QString DownloadRunState::StatusText() const
{
    // An unset line shows "..."; a set zero is different, an ElapsedSeconds of 0 shows "00:00:00".
    return Status ? DownloadStatusText(*Status, Reason) : kNothingYet;
}

QString DownloadRunState::SpeedText() const
{
    return Speed ? speedText(*Speed) : kNothingYet;
}

QString DownloadRunState::ElapsedText() const
{
    return ElapsedSeconds ? FormatDownloadTime(*ElapsedSeconds) : kNothingYet;
}

QString DownloadRunState::TimeLeftText() const
{
    return TimeLeftSeconds ? FormatDownloadTime(*TimeLeftSeconds) : kNothingYet;
}

QString DownloadRunState::QualityText() const
{
    if (!Quality)
        return kNothingYet;
    // A format of a link outside the service is named by its own label.
    if (FailedQuality.isEmpty())
        return Quality->startsWith(QLatin1Char('[')) ? LongLabel(*Quality) : *Quality;
    // Right after a failure both short labels are shown, with no widening: "[HQ22] failed, try
    // next: [HQ18]".
    return FailedQuality + QStringLiteral(" failed, try next: ") + *Quality;
}

QString DownloadRunState::PercentText() const
{
    return percentText(Percent);
}

} // namespace quillor

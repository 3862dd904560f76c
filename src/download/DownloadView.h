// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a download run shows, as values: one record per link and the state
// of the link in work. The run keeps both and tells a DownloadRunView when
// they change; the window renders them into its widgets, quillor-cli and
// the tests read them.
//
// The texts the records give (StatusText(), SizeText(), ...) are the
// English ones the rows and the log have always shown; "..." stands for a
// line that has nothing to show yet.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillor {

// Status texts of a link.
inline constexpr char kStatusWaiting[] = "Waiting...";
inline constexpr char kStatusGettingUrls[] = "Getting YouTube URLs, please wait...";
inline constexpr char kStatusAnalyzed[] = "Analyzing finished, ready to download...";
inline constexpr char kStatusDownloading[] = "Downloading...";
inline constexpr char kStatusFinished[] = "Finish.";
inline constexpr char kStatusFailed[] = "Failed.";

enum class DownloadStatus { Waiting, GettingUrls, Analyzed, Downloading, Finished, Failed };

// "Downloading...", or "Failed. (HTTP 404)" with the short reason of a
// failure.
QString DownloadStatusText(DownloadStatus status, const QString &reason = QString());

// "0.00" formatting of the size and speed texts, and the time text.
QString FormatDownloadSize(std::int64_t bytes);           // "1.50MB"
QString FormatDownloadSpeed(std::int64_t bytesRead, std::int32_t elapsedSeconds); // "12.00 KB/s"
QString FormatDownloadTime(std::int64_t seconds);         // "00:01:05"
// KB per second as FormatDownloadSpeed shows it: the whole count within
// the first second.
double DownloadSpeedKB(std::int64_t bytesRead, std::int32_t elapsedSeconds);

// One link of the run.
struct DownloadRow {
    QString Name;                 // the link, then the video's title
    DownloadStatus Status = DownloadStatus::Waiting;
    QString Reason;               // with Failed: "HTTP 404", "no stream", "too slow", ...
    std::int64_t Size = 0;        // bytes of the body being fetched; 0 while unknown
    std::optional<double> Speed;  // KB per second
    int Percent = 0;
    std::optional<QString> Url;   // the information document's address, once known
    // A segmented stream (HLS, DASH): whole segments fetched and in all.
    int SegmentsDone = 0;
    int SegmentsTotal = 0;

    QString StatusText() const { return DownloadStatusText(Status, Reason); }
    QString SizeText() const;     // "0 KB" while unknown
    QString SpeedText() const;    // "0 KB/s" before the first figures
    QString ProgressText() const; // "42%", "42% (12/30)" for a segmented stream
    QString UrlText() const;      // "..." while unknown
};

// The link in work and the run's progress. Every line keeps its last value
// until the next one comes (a new link does not blank them); the end of a
// run clears them all.
struct DownloadRunState {
    std::optional<QString> CurrentFile; // the link, then the video's title
    std::optional<DownloadStatus> Status;
    QString Reason;                     // with Failed
    std::optional<double> Speed;        // KB per second
    std::optional<std::int64_t> ElapsedSeconds;
    std::optional<std::int64_t> TimeLeftSeconds;
    // The quality being tried (its short label) and, right after an
    // attempt failed, the one that failed.
    std::optional<QString> Quality;
    QString FailedQuality;
    int Percent = 0;                    // of the body being fetched

    QString CurrentFileText() const;
    QString StatusText() const;
    QString SpeedText() const;
    QString ElapsedText() const;
    QString TimeLeftText() const;
    // "[HQ22] - (MP4(H.264), 1280 x 720, Stereo 44KHz AAC)", or
    // "[HQ22] failed, try next: [HQ18]".
    QString QualityText() const;
    QString PercentText() const;        // "42%"
};

// Told by the run as its records change, on the run's thread.
class DownloadRunView {
public:
    virtual ~DownloadRunView() = default;
    // A run starts over these links, all of them waiting.
    virtual void linksReset(const QList<DownloadRow> &rows) = 0;
    virtual void linkChanged(int index, const DownloadRow &row) = 0;
    virtual void stateChanged(const DownloadRunState &state) = 0;
};

} // namespace quillor

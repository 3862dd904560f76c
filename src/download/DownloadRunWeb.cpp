// SPDX-License-Identifier: GPL-3.0-or-later
// The download run's side for links that are not the video service's: the
// web downloader does the work, the run keeps its rows, counts and state.
#include "DownloadRun.h"

#include "WebDownload.h"

namespace quillor {

// Wires each event of the web downloader into the current row, the state and the run's signals.
// The handlers return early unless running_ is set, so late events from a finished or cancelled
// run change nothing, and the rows_ size check keeps current_ a valid index before a row is
// touched.
void TDownloadRun::connectWeb()
{
    TWebDownload &web = *web_;
    connect(&web, &TWebDownload::step, this, [this](const QString &message) {
        if (running_ && current_ < rows_.size())
            emit stepReported(current_, rows_[current_].Name + QStringLiteral(": ") + message);
    });
    connect(&web, &TWebDownload::titleKnown, this, [this](const QString &title) {
        if (!running_ || current_ >= rows_.size())
            return;
        // The page's title replaces the link as the row's name; later step lines and the file name
        // use it.
        rows_[current_].Name = title;
        state_.CurrentFile = title;
        changeState();
        changeRow(current_);
    });
    connect(&web, &TWebDownload::lookingUp, this, [this](qint64 dataSize, qint64 bytesRead, int elapsed) {
        if (running_)
            UpdateRow(DownloadStatus::GettingUrls, QString(), dataSize, 0, 0, 0, DownloadSpeedKB(bytesRead, elapsed));
    });
    // A new format is about to be fetched: the percentage is zeroed and the clock restarted, so
    // elapsed time and speed count from this attempt rather than the one that failed.
    connect(&web, &TWebDownload::attempting, this, [this](const QString &label, const QString &failedLabel) {
        if (!running_)
            return;
        state_.Quality = label;
        state_.FailedQuality = failedLabel;
        state_.Percent = 0;
        startFetchClock();
        changeState();
    });
    connect(&web, &TWebDownload::progress, this,
            [this](qint64 dataSize, qint64 bytesRead, int elapsed, int timeLeft, int percent) {
                if (!running_)
                    return;
                // The first progress of an attempt drops the failed label, so QualityText stops
                // showing "failed, try next" once data flows.
                state_.FailedQuality.clear();
                UpdateRow(DownloadStatus::Downloading, QString(), dataSize, timeLeft, elapsed, percent,
                          DownloadSpeedKB(bytesRead, elapsed));
            });
    // A saved file counts the entry as succeeded, just like a stream saved for the service's own
    // links, then moves on.
    connect(&web, &TWebDownload::saved, this, [this](const QString &path) {
        if (!running_)
            return;
        saved_ << path;
        emit fileSaved(path);
        UpdateRow(DownloadStatus::Finished);
        ++succeeded_;
        NextItem();
    });
    connect(&web, &TWebDownload::failed, this, [this](const QString &reason, const QString &shortForm) {
        if (!running_)
            return;
        reportFailure(reason, shortForm);
        ItemFailed();
    });
    // An aborted web download ends the run with the summary instead of going on to the next entry.
    connect(&web, &TWebDownload::aborted, this, [this] { ShowDownloadSummary(); });
}

void TDownloadRun::StartWebRetrieval(const QString &link)
{
    UpdateRow(DownloadStatus::GettingUrls);
    rows_[current_].Url = link.trimmed();
    changeRow(current_);
    // The naming routines are handed over before Start, since the downloader names the file
    // itself.
    web_->Sanitize = naming_.Sanitize;
    web_->Unique = naming_.Unique;
    // Started before the request, so the elapsed time also covers the time spent connecting.
    startFetchClock();
    web_->Start(link, folder_, preference_);
}

} // namespace quillor

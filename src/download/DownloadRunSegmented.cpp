// SPDX-License-Identifier: GPL-3.0-or-later
// The download run's path for HLS playlists and DASH manifests: the stream
// table comes from the document, the user's quality order picks the variant
// by height, and the segmented fetch saves it under the link's name.
#include "DownloadRun.h"

#include "SegmentedDownload.h"
#include "VideoFileName.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace quillor {

namespace {

// The picture height of an attempt's quality: the last number of the
// kind's picture size ("1280 x 720" gives 720); the default stream's 240.
int attemptHeight(const QualityPreference &preference, int attempt)
{
    if (attempt <= 0 || attempt > 8)
        return 240;
    const QualityKind *kind = QualityKindOf(preference.Places[static_cast<std::size_t>(attempt - 1)]);
    if (!kind)
        return 240;
    static const QRegularExpression lastNumber(QStringLiteral("(\\d+)\\s*$"));
    return lastNumber.match(QString::fromLatin1(kind->Video)).captured(1).toInt();
}

// The name a stream link gives its file: the playlist's own name, or its
// folder's when the name says nothing ("index.m3u8", "master.m3u8").
QString streamTitle(const QUrl &url)
{
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    static const QStringList kGeneric{"index", "master", "playlist", "manifest", "stream", "main", "video", "prog_index"};
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        QString name = parts[i];
        if (i == parts.size() - 1)
            name = name.section(QLatin1Char('.'), 0, -2).isEmpty() ? name : name.section(QLatin1Char('.'), 0, -2);
        if (!kGeneric.contains(name.toLower()))
            return name;
    }
    return url.host();
}

} // namespace

void TDownloadRun::later(std::function<void()> fn)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation = generation_, fn = std::move(fn)] {
            if (running_ && generation == generation_)
                fn();
        },
        Qt::QueuedConnection);
}

void TDownloadRun::setUpSegmented()
{
    segmented_ = new TSegmentedDownload(this);
    connect(segmented_, &TSegmentedDownload::tableReady, this, [this] {
        if (running_)
            later([this] { SegmentedTableReady(); });
    });
    connect(segmented_, &TSegmentedDownload::saved, this, [this](const QString &path) {
        if (running_)
            SegmentedSaved(path);
    });
    connect(segmented_, &TSegmentedDownload::failed, this, [this](const QString &reason) {
        if (running_)
            SegmentedFailed(reason);
    });
    connect(segmented_, &TSegmentedDownload::note, this, [this](const QString &line) {
        if (running_ && current_ < rows_.size())
            emit failureReason(current_, rows_[current_].Name + QStringLiteral(": ") + line);
    });
    connect(segmented_, &TSegmentedDownload::progress, this,
            [this](int done, int total, qint64 bytes, double bytesPerSecond) {
                if (!running_ || current_ >= rows_.size())
                    return;
                DownloadRow &row = rows_[current_];
                row.SegmentsDone = done;
                row.SegmentsTotal = total;
                const int percent = total > 0 ? done * 100 / total : 0;
                // A percentage of 0 would leave the last entry's figure.
                row.Percent = percent;
                state_.Percent = percent;
                const double seconds = fetchClock_.isValid() ? fetchClock_.elapsed() / 1000.0 : 0;
                UpdateRow(DownloadStatus::Downloading, QString(), bytes, 0, static_cast<std::int32_t>(seconds),
                          percent, bytesPerSecond / 1024.0);
                emit segmentProgress(current_, done, total, bytes, bytesPerSecond);
            });
}

void TDownloadRun::StartSegmented(const QString &link, const QString &pageTitle)
{
    segmentedLink_ = link.trimmed();
    segmentedTried_.clear();
    const QString title = CleanVideoTitle(pageTitle.isEmpty() ? streamTitle(QUrl(segmentedLink_)) : pageTitle);
    rows_[current_].Name = title;
    rows_[current_].Url = segmentedLink_;
    state_.CurrentFile = title;
    changeState();
    UpdateRow(DownloadStatus::GettingUrls);
    startFetchClock();
    segmented_->Load(QUrl(segmentedLink_));
}

void TDownloadRun::SegmentedTableReady()
{
    if (endIfCancelled())
        return;
    UpdateRow(DownloadStatus::Analyzed);
    setProgress(0);
    attempt_ = preference_.FirstAttempt();
    FetchSegmentedVariant();
}

void TDownloadRun::FetchSegmentedVariant()
{
    // The variant closest to the attempt's height; with a preference the
    // later places lead to other variants when one fails.
    const QList<SegmentedVariant> &variants = segmented_->Variants();
    int index = -1;
    while (attempt_ < 9) {
        index = PickVariant(variants, attemptHeight(preference_, attempt_));
        if (index >= 0 && !segmentedTried_.contains(index))
            break;
        if (!preference_.Prefer) {
            index = -1;
            break;
        }
        ++attempt_;
        index = -1;
    }
    if (index < 0) {
        ItemFailed();
        return;
    }
    segmentedTried_ << index;
    state_.Quality = variants[index].Describe();
    state_.FailedQuality.clear();
    changeState();
    const QString title = rows_[current_].Name;
    const QString base = VideoFileBaseName(title, QString());
    // Named after the link too, so two streams of one name never share
    // their parts, and the same link finds its parts again after a restart.
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(segmentedLink_.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    const QString work = QDir(folder_).filePath(QStringLiteral(".%1.%2").arg(base, tag));
    startFetchClock();
    segmented_->Fetch(index, work, [this, base](const QString &extension) {
        QString name = naming_.Sanitize ? naming_.Sanitize(base + extension) : base + extension;
        return QDir(folder_).filePath(naming_.Unique ? naming_.Unique(name, folder_) : name);
    });
}

void TDownloadRun::SegmentedSaved(const QString &path)
{
    saved_ << path;
    emit fileSaved(path);
    UpdateRow(DownloadStatus::Finished);
    ++succeeded_;
    NextItem();
}

void TDownloadRun::SegmentedFailed(const QString &reason)
{
    if (endIfCancelled())
        return;
    reportFailure(reason, ShortFailureReason(reason));
    const bool another = preference_.Prefer && segmented_->Variants().size() > segmentedTried_.size();
    if (another && !segmentedTried_.isEmpty()) {
        ++attempt_;
        later([this] { FetchSegmentedVariant(); });
        return;
    }
    ItemFailed();
}

} // namespace quillor

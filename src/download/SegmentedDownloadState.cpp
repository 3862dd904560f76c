// SPDX-License-Identifier: GPL-3.0-or-later
// What a segmented fetch leaves for the next run to continue from: which
// stream it is and how far it got.
#include "SegmentedDownload.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace quillor {

QString TSegmentedDownload::identity() const
{
    if (chosen_ < 0 || chosen_ >= variants_.size())
        return QString();
    const SegmentedVariant &v = variants_[chosen_];
    QStringList parts{source_.toString(), v.Playlist.toString(), v.AudioPlaylist.toString()};
    if (sourceIsDash_) {
        parts << (v.DashVideo >= 0 ? dash_.Representations[v.DashVideo].Id : QString())
              << (v.DashAudio >= 0 ? dash_.Representations[v.DashAudio].Id : QString());
    }
    for (const SegmentTrack &t : tracks_)
        parts << QString::number(t.Pieces.size());
    return parts.join(QLatin1Char('|'));
}

// The state file: a first line that names what is fetched (identity()),
// then a line each time a segment is whole, saying how far the fetch has
// got; the last whole line counts. A line is one small append: replacing
// the file for every segment (written beside, renamed over) made ext4 write
// the new file out at each rename, and the next request waited for it.
// Nothing is synced to disk, as the parts it describes are not either (a
// power cut costs a fresh start, not a broken file); a line cut short is
// ignored.
namespace {

constexpr qint64 kStateReadLimit = 1024 * 1024;
// The file is started afresh once its progress lines pass this much.
constexpr qint64 kStateGrowth = 64 * 1024;

} // namespace

bool TSegmentedDownload::restoreState()
{
    QFile f(workBase_ + QStringLiteral(".state"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> lines = f.read(kStateReadLimit).split('\n');
    lines.removeLast(); // what follows the last line break is not a whole line
    if (lines.size() < 2 ||
        QJsonDocument::fromJson(lines.first()).object().value(QStringLiteral("identity")).toString() != identity())
        return false;
    QJsonObject state;
    for (qsizetype i = lines.size() - 1; i > 0 && state.isEmpty(); --i)
        state = QJsonDocument::fromJson(lines[i]).object();
    const int track = state.value(QStringLiteral("track")).toInt(-1);
    const int piece = state.value(QStringLiteral("piece")).toInt(-1);
    const QJsonArray bytes = state.value(QStringLiteral("bytes")).toArray();
    if (track < 0 || track >= tracks_.size() || piece < 0 || piece > tracks_[track].Pieces.size() ||
        bytes.size() != track + 1)
        return false;
    std::int64_t before = 0;
    for (int t = 0; t <= track; ++t) {
        const auto held = static_cast<std::int64_t>(bytes[t].toDouble(-1));
        if (held < 0 || QFileInfo(partName(workBase_, t)).size() < held)
            return false;
        if (t < track)
            before += held;
        else
            trackBytes_ = held;
    }
    track_ = track;
    piece_ = piece;
    doneBytes_ = before;
    skipped_ = state.value(QStringLiteral("skipped")).toInt();
    return true;
}

void TSegmentedDownload::saveState()
{
    QJsonArray bytes;
    for (int t = 0; t < track_; ++t)
        bytes << static_cast<double>(QFileInfo(partName(workBase_, t)).size());
    bytes << static_cast<double>(trackBytes_);
    const QJsonObject progress{{QStringLiteral("track"), track_},
                               {QStringLiteral("piece"), piece_},
                               {QStringLiteral("bytes"), bytes},
                               {QStringLiteral("skipped"), skipped_}};
    const QByteArray line = QJsonDocument(progress).toJson(QJsonDocument::Compact) + '\n';
    if (state_ && state_->size() < stateRestartAt_ && state_->write(line) == line.size())
        return;

    // The first line of this fetch, or a file grown long: a new file,
    // written beside and renamed over the old one, so a kill never leaves
    // it without its first line.
    state_.reset();
    const QByteArray head =
        QJsonDocument(QJsonObject{{QStringLiteral("identity"), identity()}}).toJson(QJsonDocument::Compact) + '\n';
    const QString path = workBase_ + QStringLiteral(".state");
    QFile f(path + QStringLiteral(".new"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const bool written = f.write(head + line) == head.size() + line.size();
    f.close();
    if (!written || std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        f.remove();
        return;
    }
    auto state = std::make_unique<QFile>(path);
    if (state->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        stateRestartAt_ = head.size() + line.size() + kStateGrowth;
        state_ = std::move(state);
    }
}

} // namespace quillor

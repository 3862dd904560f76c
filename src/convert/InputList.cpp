// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputList.h"

#include "FFDecode.h"
#include "FFmpeg.h"

namespace quillor {

// A negative duration means the probe could not tell and shows the unknown text; zero and every
// positive value are formatted by FormatDurationText.
QString DurationTextOf(std::int64_t us)
{
    if (us < 0)
        return QString::fromLatin1(kDurationUnknownText);
    return QString::fromStdString(FormatDurationText(us));
}

QString BitRateTextOf(std::int64_t bitsPerSecond)
{
    if (bitsPerSecond < 1)
        return QStringLiteral("Bit rate is not preseted");
    // The division is on integers and truncates, so 128999 bit/s reads "128 Kbps" and 999 bit/s
    // reads "0 Kbps"; only values below 1 get the not-preseted text.
    return QStringLiteral("%1 Kbps").arg(bitsPerSecond / 1000);
}

namespace {

// Fills one row from a file the probe already holds open; opening and closing stay with
// ProbeMediaFile, which also catches any FFmpegException thrown by the probe calls here.
MediaFileInfo describeOpenFile(TFFDecoder &probe, const QString &path, int boxWidth, int boxHeight)
{
    MediaFileInfo row;
    row.FullName = path;
    const int video = probe.FirstVideoStream();

    TFileStreamInfo file;
    // The stream info is read before the seek because the seek target is half its duration: a
    // 10,000,000 µs file seeks to 5,000,000, and a zero or unknown duration seeks to 0.
    probe.ReadFileStreamInfo(file);
    if (video < 0) {
        row.AudioOnly = true;
    } else {
        // The thumbnail is the picture in the middle of the file.
        probe.SeekMedia(0, file.Duration > 0 ? file.Duration / 2 : 0, /*onePicture=*/true);
        // When no picture decodes, Thumbnail stays empty and the row is still listed with its
        // other values.
        if (probe.DecodeVideoPicture(video))
            probe.PictureToBitmap(row.Thumbnail, boxWidth, boxHeight);
    }

    row.DurationText = QStringLiteral("Duration: ") + DurationTextOf(file.Duration);
    // A negative duration shows the unknown text but stores 0, so sums of RealDuration over rows
    // never go below zero.
    row.RealDuration = file.Duration > 0 ? file.Duration : 0;

    if (video >= 0) {
        TVideoStreamInfo v;
        probe.ReadVideoStreamInfo(video, v);
        row.BitrateText = QStringLiteral("Bit rate: ") + BitRateTextOf(v.BitRate);
        // the size a player shows (a portrait phone clip stays portrait)
        row.DimensionText = QStringLiteral("Dimension: %1 x %2").arg(v.DisplayWidth).arg(v.DisplayHeight);
        row.Width = v.Width;
        row.Height = v.Height;
        row.AspectRatio = v.DisplayAspectRatio;
        row.DisplayWidth = v.DisplayWidth;
        row.DisplayHeight = v.DisplayHeight;
    } else {
        TAudioStreamInfo a;
        // Without any audio stream `a` keeps its default values, and the two texts below are built
        // from those.
        if (probe.FirstAudioStream() >= 0)
            probe.ReadAudioStreamInfo(probe.FirstAudioStream(), a);
        row.BitrateText = QStringLiteral("Audio Bit rate: ") + BitRateTextOf(a.BitRate);
        // The name people know the codec by, not the decoder's own long one.
        row.DimensionText = QStringLiteral("Audio Encoder: ") + QString::fromStdString(a.CodecShortName);
    }
    return row;
}

} // namespace

ProbeOutcome ProbeMediaFile(TFFDecoder &probe, const QString &path, int boxWidth, int boxHeight)
{
    ProbeOutcome outcome;
    bool opened = false;
    // Only a thrown FFmpegException is fatal for the batch; a false return is an error of this one
    // file.
    try {
        opened = probe.OpenMediaFile(path.toStdString(), std::string());
    } catch (const FFmpegException &e) {
        // Without the libraries no other file can be opened either.
        outcome.Error = QString::fromStdString(e.message());
        outcome.Fatal = true;
        return outcome;
    }
    if (!opened) {
        outcome.Error = QString::fromStdString(probe.LastError());
        return outcome;
    }
    // Opened is set only after describeOpenFile returns, so a throw while describing leaves Opened
    // false with the error text, and the file is still closed below.
    try {
        outcome.Row = describeOpenFile(probe, path, boxWidth, boxHeight);
        outcome.Opened = true;
    } catch (const FFmpegException &e) {
        outcome.Error = QString::fromStdString(e.message());
    }
    probe.CloseMediaFile();
    return outcome;
}

// Probes with the default box of 0 by 0, so these thumbnails keep the picture's size. A fatal
// outcome returns at once: rows already appended stay and the remaining paths are not tried.
AddFilesResult InputList::AddMediaFiles(TFFDecoder &probe, const QStringList &paths,
                                        const std::function<void(int row)> &rowAdded)
{
    AddFilesResult result;
    for (const QString &path : paths) {
        ProbeOutcome outcome = ProbeMediaFile(probe, path);
        if (outcome.Fatal) {
            result.FatalError = outcome.Error;
            return result;
        }
        if (!outcome.Opened) {
            result.LogLines << QString::fromLatin1(kFileLoadErrorPrefix) + outcome.Error;
            result.Failed << outcome.Error;
            continue;
        }
        // Append signals the insertion before rowAdded runs, so the view already knows the row at
        // Count() - 1 that the callback receives.
        Append(std::move(outcome.Row));
        ++result.Added;
        if (rowAdded)
            rowAdded(Count() - 1);
    }
    return result;
}

int InputList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant InputList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const MediaFileInfo &row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case FullNameRole:
        return row.FullName;
    case DurationTextRole:
        return row.DurationText;
    case BitrateTextRole:
        return row.BitrateText;
    case DimensionTextRole:
        return row.DimensionText;
    case RealDurationRole:
        return QVariant::fromValue<qint64>(row.RealDuration);
    case WidthRole:
        return row.Width;
    case HeightRole:
        return row.Height;
    case AspectRatioRole:
        return row.AspectRatio;
    case DisplayWidthRole:
        return row.DisplayWidth;
    case DisplayHeightRole:
        return row.DisplayHeight;
    case AudioOnlyRole:
        return row.AudioOnly;
    default:
        return QVariant();
    }
}

void InputList::Append(MediaFileInfo row)
{
    // The new row goes at the end, so first and last are both the old Count().
    beginInsertRows(QModelIndex(), Count(), Count());
    rows_.push_back(std::move(row));
    endInsertRows();
}

void InputList::Clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int InputList::Delete(int row)
{
    if (row < 0 || row >= Count())
        return -1;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    if (rows_.empty())
        return -1;
    // With 3 rows, deleting row 0 returns 0 (the row that moved up) and deleting row 2 returns 1,
    // the new last row.
    return row < Count() ? row : Count() - 1;
}

bool InputList::SetTrim(int row, const TrimRange &trim, std::string *problem)
{
    if (row < 0 || row >= Count())
        return false;
    // TrimProblem judges the trim against the row's RealDuration; an empty text means it fits.
    // `problem` is written on success too, then with the empty text.
    const std::string why = TrimProblem(trim, rows_[row].RealDuration);
    if (problem)
        *problem = why;
    if (!why.empty())
        return false;
    rows_[row].Trim = trim;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
    return true;
}

bool InputList::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count())
        return false;
    if (from == to)
        return true;
    // The model names the place before which the row lands, counted
    // before it is taken out.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    // Moving row 1 to 3 among 5 rows tells the model destination 4; the row is taken out first,
    // then inserted at 3, where it lands once the rows after it have shifted up.
    MediaFileInfo row = std::move(rows_[from]);
    rows_.erase(rows_.begin() + from);
    rows_.insert(rows_.begin() + to, std::move(row));
    endMoveRows();
    return true;
}

InputActionStates InputList::ActionStates(int count, int selected)
{
    InputActionStates s;
    // A selection of -1 or of any index outside 0..count-1 counts as none, which leaves only Clear
    // possibly enabled; with count 3 and row 2 selected, MoveDown is false.
    const bool hasSelection = selected >= 0 && selected < count;
    s.Delete = hasSelection;
    s.Clear = count > 0;
    s.MoveUp = hasSelection && selected > 0;
    s.MoveDown = hasSelection && selected < count - 1;
    s.Play = hasSelection;
    return s;
}

std::vector<JoinInput> InputList::JoinInputs() const
{
    std::vector<JoinInput> inputs;
    for (const MediaFileInfo &row : rows_) {
        JoinInput in;
        in.Path = row.FullName.toStdString();
        in.DurationUs = row.RealDuration;
        in.Width = row.Width;
        in.Height = row.Height;
        in.AspectRatio = row.AspectRatio;
        inputs.push_back(in);
    }
    return inputs;
}

} // namespace quillor

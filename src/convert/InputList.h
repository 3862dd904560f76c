// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ordered list of files to convert, without widgets.
//
// Every file is opened with the media probe before it is listed; a file
// the probe cannot open is not listed but collected for the failed-files
// dialog. The list is the item model the window's grid shows (one slide a
// row, drawn from the roles below); the conversion run reads the full
// path, the duration and the picture values from the same rows.

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

#include "EngineBitmap.h"
#include "TaskBuilder.h"
#include "TrimRange.h"

namespace quillor {

class TFFDecoder;


// One row of the input list.
struct MediaFileInfo {
    EngineBitmap Thumbnail;     // the middle picture of a video; empty when it could not be decoded
    bool AudioOnly = false;     // no video stream: the window shows the audio icon
    QString DurationText;       // "Duration: ..."
    QString BitrateText;        // "Bit rate: ..." or "Audio Bit rate: ..."
    QString DimensionText;      // "Dimension: W x H" or "Audio Encoder: codec"
    QString FullName;           // the path as added
    std::int64_t RealDuration = 0; // microseconds; 0 when the probe cannot tell
    int Width = -1;             // coded picture size; -1 without video
    int Height = -1;
    double AspectRatio = -1;    // display aspect ratio; -1 without video
    int DisplayWidth = -1;      // the size a player shows (rotation applied); -1 without video
    int DisplayHeight = -1;
    TrimRange Trim;             // the part to convert; unset: the whole file
};

// "hh:mm:ss.zzz" or "Duration is not preseted" for a negative duration.
QString DurationTextOf(std::int64_t microseconds);
// "%d Kbps" of bit/s, or "Bit rate is not preseted" below 1.
QString BitRateTextOf(std::int64_t bitsPerSecond);

struct AddFilesResult {
    int Added = 0;
    QStringList Failed;   // the probe's error text of each file it could not open
    QStringList LogLines; // for the log window
    // The libraries are missing: the rest of the batch was not tried.
    QString FatalError;
};

// What probing one file gave: its row, or the probe's error text (which
// names the file). `Fatal` when the libraries are missing, so no other
// file can be opened either.
struct ProbeOutcome {
    bool Opened = false;
    MediaFileInfo Row;
    QString Error;
    bool Fatal = false;
};
// Opens the file with `probe`, reads its values and makes its thumbnail,
// then closes it again. With a box (width and height above 0) the
// thumbnail is scaled down to fit it as it is made; else it keeps the
// picture's size.
ProbeOutcome ProbeMediaFile(TFFDecoder &probe, const QString &path, int boxWidth = 0, int boxHeight = 0);

// The box the list shows thumbnails in; a batch probe makes them this small.
inline constexpr int kListThumbnailWidth = 128;
inline constexpr int kListThumbnailHeight = 88;

// Which of the list's actions can be used.
struct InputActionStates {
    bool Delete = false, Clear = false, MoveUp = false, MoveDown = false, Play = false;
};

class InputList : public QAbstractListModel {
    Q_OBJECT
public:
    // What a row gives besides its display text (the full path).
    enum Role {
        FullNameRole = Qt::UserRole + 1, // QString, the path as added
        DurationTextRole,                // QString, "Duration: ..."
        BitrateTextRole,                 // QString, "Bit rate: ..." or "Audio Bit rate: ..."
        DimensionTextRole,               // QString, "Dimension: ..." or "Audio Encoder: ..."
        RealDurationRole,                // qint64 microseconds; 0 when unknown
        WidthRole,                       // int; -1 without video
        HeightRole,                      // int; -1 without video
        AspectRatioRole,                 // double display aspect; -1 without video
        DisplayWidthRole,                // int, the shown size; -1 without video
        DisplayHeightRole,               // int; -1 without video
        AudioOnlyRole,                   // bool: no video stream
    };

    explicit InputList(QObject *parent = nullptr)
        : QAbstractListModel(parent)
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int Count() const { return static_cast<int>(rows_.size()); }
    const MediaFileInfo &Row(int index) const { return rows_.at(index); }

    // Probes `paths` in order and appends a row for each file the probe
    // opens. `rowAdded` runs after every appended row (the window shows it
    // at once and keeps painting).
    AddFilesResult AddMediaFiles(TFFDecoder &probe, const QStringList &paths,
                                 const std::function<void(int row)> &rowAdded = {});

    // Appends a row probed elsewhere (see BatchProbe).
    void Append(MediaFileInfo row);

    // Removes a row; returns the row to select next (the same position, or
    // the new last row), -1 when the list is empty.
    int Delete(int row);
    void Clear();
    // Sets the part of the row's file to convert; false when `row` is out
    // of range or the trim does not fit the file (`problem` says why).
    bool SetTrim(int row, const TrimRange &trim, std::string *problem = nullptr);
    // Moves the row at `from` to position `to`; false when either is out of range.
    bool Move(int from, int to);

    static InputActionStates ActionStates(int count, int selected);

    // The rows as join mode reads them.
    std::vector<JoinInput> JoinInputs() const;

private:
    std::vector<MediaFileInfo> rows_;
};

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a segmented stream (an HLS playlist or a DASH manifest) offers and
// what fetching one of its renditions takes, independent of the format it
// came from: a table of variants to choose from, and for the chosen one a
// track per file to fetch (video, or video and a separate audio), each a
// list of pieces fetched in order and appended to that track's file.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace quillor {

// Limits on what a playlist or manifest may make us do. A document beyond
// them is refused instead of being followed.
inline constexpr std::int64_t kSegmentDocumentLimit = 8ll * 1024 * 1024;
inline constexpr int kSegmentCountLimit = 100000;

// One rendition a user could choose, as the stream table lists it.
struct SegmentedVariant {
    int Width = 0;
    int Height = 0;           // 0 when the document does not say
    std::int64_t Bandwidth = 0; // bits per second, 0 when unknown
    QString Codecs;
    // HLS: the media playlist of the variant and the one of its separate
    // audio rendition (empty when the audio is in the variant's segments).
    QUrl Playlist;
    QUrl AudioPlaylist;
    // DASH: the representations (indexes into DashManifest::Representations),
    // -1 when there is none.
    int DashVideo = -1;
    int DashAudio = -1;

    // "1280x720 2.50 Mbit/s avc1.64001f,mp4a.40.2"
    QString Describe() const;
};

struct SegmentKey {
    QUrl Url; // an AES-128 key of 16 bytes
};

struct SegmentPiece {
    QUrl Url;
    // A byte range of the resource; Length -1 means the whole resource.
    std::int64_t RangeStart = 0;
    std::int64_t RangeLength = -1;
    int Key = -1;  // index into SegmentTrack::Keys; -1 = not encrypted
    QByteArray Iv; // 16 bytes when Key >= 0
    bool Init = false; // an initialisation section (HLS map, DASH init)
    double Duration = 0;
};

struct SegmentTrack {
    QList<SegmentPiece> Pieces;
    QList<SegmentKey> Keys;
    // Pieces that are media segments, not initialisation sections.
    int MediaCount() const;
};

// The variant whose height is closest to `wantedHeight` (a tie goes to
// the larger one, then to the higher bit rate); without any height the
// highest bit rate; `wantedHeight` 0 asks for the best. -1 when empty.
int PickVariant(const QList<SegmentedVariant> &variants, int wantedHeight);

// What a link or an answer is, by its name or content type.
enum class SegmentedKind { None, Hls, Dash };
SegmentedKind SegmentedKindOf(const QUrl &url, const QString &contentType = QString());
// By the document's first bytes (after a byte order mark and white space).
SegmentedKind SegmentedKindOfText(const QByteArray &text);

} // namespace quillor

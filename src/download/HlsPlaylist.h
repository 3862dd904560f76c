// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HLS playlists as text: a master playlist becomes the variants of the
// stream table, a media playlist the pieces of one track (segments with
// their keys, byte ranges and initialisation sections).
//
// Only what can be fetched and remuxed without help from a licence server
// is accepted: AES-128 whole-segment encryption with a key of our own
// fetching. SAMPLE-AES (and any key format other than the plain one) is
// DRM and is refused with its reason.

#include "SegmentPlan.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace quillor {

struct HlsMaster {
    QList<SegmentedVariant> Variants;
};

struct HlsMedia {
    SegmentTrack Track;
    bool EndList = false;   // false: a live playlist (what is listed now)
    bool Discontinuous = false;
};

// Both return false with the reason in *error. `base` is the playlist's own
// address; every address inside is resolved against it.
bool ParseHlsMaster(const QByteArray &text, const QUrl &base, HlsMaster &out, QString *error);
bool ParseHlsMedia(const QByteArray &text, const QUrl &base, HlsMedia &out, QString *error);
// True when the text is a master playlist (it lists variants).
bool IsHlsMaster(const QByteArray &text);

// The attribute list of a tag ("BANDWIDTH=1280000,CODECS=\"a,b\""), by
// name; quoted values lose their quotes.
QList<QPair<QString, QString>> ParseHlsAttributes(const QString &list);

} // namespace quillor

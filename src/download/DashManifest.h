// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Static DASH manifests: every video and audio representation of the first
// period with the pieces that make its file (SegmentTemplate with $Number$
// or $Time$ and SegmentTimeline, SegmentList, SegmentBase or a bare
// BaseURL). Live (dynamic) manifests and representations under
// ContentProtection are refused with their reason.

#include "SegmentPlan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace quillor {

struct DashRepresentation {
    enum Kind { Video, Audio, Muxed };
    Kind Type = Video;
    QString Id;
    int Width = 0;
    int Height = 0;
    std::int64_t Bandwidth = 0;
    QString Codecs;
    SegmentTrack Track;
};

struct DashManifest {
    QList<DashRepresentation> Representations;
};

// False with the reason in *error. `base` is the manifest's own address.
bool ParseDashManifest(const QByteArray &text, const QUrl &base, DashManifest &out, QString *error);

// The stream table of a manifest: one variant per video (or muxed)
// representation, each with the audio representation of the highest bit
// rate when the video has no sound of its own; an audio-only manifest
// gives one variant per audio representation.
QList<SegmentedVariant> DashVariants(const DashManifest &manifest);

// "PT1H2M3.5S" in seconds; -1 when it is not such a duration.
double ParseIsoDuration(const QString &text);

// A SegmentTemplate address with $RepresentationID$, $Number$, $Time$,
// $Bandwidth$ (each with an optional %0Nd width) and $$ filled in.
QString ExpandDashTemplate(const QString &pattern, const QString &id, std::int64_t number, std::int64_t time,
                           std::int64_t bandwidth);

} // namespace quillor

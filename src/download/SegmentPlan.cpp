// SPDX-License-Identifier: GPL-3.0-or-later
#include "SegmentPlan.h"

#include <cstdlib>

namespace quillor {

// 1280x720 at 2500000 with codecs "avc1" gives "1280x720 2.50 Mbit/s avc1". A height alone gives
// "720p", and nothing known gives "unknown quality".
QString SegmentedVariant::Describe() const
{
    QStringList parts;
    if (Width > 0 && Height > 0)
        parts << QStringLiteral("%1x%2").arg(Width).arg(Height);
    else if (Height > 0)
        parts << QStringLiteral("%1p").arg(Height);
    if (Bandwidth > 0)
        parts << QStringLiteral("%1 Mbit/s").arg(double(Bandwidth) / 1e6, 0, 'f', 2);
    if (!Codecs.isEmpty())
        parts << Codecs;
    return parts.isEmpty() ? QStringLiteral("unknown quality") : parts.join(QLatin1Char(' '));
}

// Initialisation sections are not counted; only media segments are.
int SegmentTrack::MediaCount() const
{
    int n = 0;
    for (const SegmentPiece &p : Pieces)
        n += p.Init ? 0 : 1;
    return n;
}

// Returns -1 for an empty list. Ties keep the earlier variant. With wantedHeight 720, a 480
// variant (off by 240) beats a 1080 one (off by 360). Without a wanted height, the tallest wins,
// then the higher bandwidth.
int PickVariant(const QList<SegmentedVariant> &variants, int wantedHeight)
{
    int best = -1;
    const auto better = [&](const SegmentedVariant &a, const SegmentedVariant &b) {
        if (wantedHeight > 0 && a.Height > 0 && b.Height > 0) {
            const int da = std::abs(a.Height - wantedHeight), db = std::abs(b.Height - wantedHeight);
            if (da != db)
                return da < db;
        }
        // A known height beats an unknown one when a height is asked for.
        if (wantedHeight > 0 && (a.Height > 0) != (b.Height > 0))
            return a.Height > 0;
        if (a.Height != b.Height)
            return a.Height > b.Height;
        return a.Bandwidth > b.Bandwidth;
    };
    for (int i = 0; i < variants.size(); ++i)
        if (best < 0 || better(variants[i], variants[best]))
            best = i;
    return best;
}

SegmentedKind SegmentedKindOf(const QUrl &url, const QString &contentType)
{
    // Parameters after ';' are dropped and case is ignored, so "Application/X-MpegURL;
    // charset=utf-8" is HLS.
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type == QLatin1String("application/vnd.apple.mpegurl") || type == QLatin1String("application/x-mpegurl") ||
        type == QLatin1String("audio/mpegurl") || type == QLatin1String("audio/x-mpegurl"))
        return SegmentedKind::Hls;
    if (type == QLatin1String("application/dash+xml"))
        return SegmentedKind::Dash;
    // The path's extension is consulted only when the content type settles nothing; the query is
    // not part of the path.
    const QString path = url.path().toLower();
    if (path.endsWith(QLatin1String(".m3u8")))
        return SegmentedKind::Hls;
    if (path.endsWith(QLatin1String(".mpd")))
        return SegmentedKind::Dash;
    return SegmentedKind::None;
}

SegmentedKind SegmentedKindOfText(const QByteArray &text)
{
    // Only the first 4096 bytes are examined, without a UTF-8 byte-order mark or leading
    // whitespace.
    QByteArray head = text.left(4096);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed();
    if (head.startsWith("#EXTM3U"))
        return SegmentedKind::Hls;
    // An XML declaration or comments may come before the root element.
    qsizetype at = 0;
    while ((at = head.indexOf('<', at)) >= 0) {
        // Declarations, comments and doctypes are passed over by searching again from the next
        // character.
        if (head.mid(at, 2) == "<?" || head.mid(at, 2) == "<!") {
            ++at;
            continue;
        }
        const QByteArray name = head.mid(at + 1, 40);
        // The first other element decides: "<MPD" or a prefixed "<dash:MPD" within 40 bytes is
        // DASH, and anything else is not.
        return (name.startsWith("MPD") || name.contains(":MPD")) ? SegmentedKind::Dash : SegmentedKind::None;
    }
    return SegmentedKind::None;
}

} // namespace quillor

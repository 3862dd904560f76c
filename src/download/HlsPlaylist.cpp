// SPDX-License-Identifier: GPL-3.0-or-later
#include "HlsPlaylist.h"

#include <QHash>
#include <QStringList>

#include <cctype>

namespace quillor {

namespace {

// Returns the value of the first attribute whose name matches exactly, with case counted. A
// missing attribute gives an empty string, so callers cannot tell an absent attribute from an
// empty one.
QString attribute(const QList<QPair<QString, QString>> &list, const char *name)
{
    for (const auto &a : list)
        if (a.first == QLatin1String(name))
            return a.second;
    return QString();
}

// The lines of a playlist without their line ends; false when it does not
// start as one.
bool playlistLines(const QByteArray &text, QStringList &lines, QString *error)
{
    // Invalid UTF-8 is converted, not rejected; only the "#EXTM3U" test below decides whether the
    // text is taken as a playlist.
    QString all = QString::fromUtf8(text);
    // A leading byte-order mark would otherwise stop the first line from starting with "#EXTM3U".
    if (all.startsWith(QChar(0xFEFF)))
        all.remove(0, 1);
    // Trimming each piece also drops a trailing '\r', so CRLF text gives the same lines. Blank
    // lines are dropped, so indices into lines count only non-empty lines.
    for (QString line : all.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    // Both parsers start their loops at index 1 because index 0 is known from here to be the
    // header line.
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("#EXTM3U"))) {
        if (error)
            *error = QStringLiteral("not an HLS playlist");
        return false;
    }
    return true;
}

// Everything after the first colon: "#EXTINF:4.0,title" gives "4.0,title". A line without a colon
// gives an empty string.
QString tagValue(const QString &line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : line.mid(colon + 1);
}

// Matches the whole tag name only. "#EXT-X-MEDIA" matches "#EXT-X-MEDIA" and
// "#EXT-X-MEDIA:TYPE=AUDIO" but not "#EXT-X-MEDIA-SEQUENCE:5", so the parsers can test tags in any
// order.
bool isTag(const QString &line, const char *tag)
{
    const QLatin1String t(tag);
    return line.startsWith(t) && (line.size() == t.size() || line.at(t.size()) == QLatin1Char(':'));
}

// "n[@o]" into length and start; a missing start is -1.
bool parseByteRange(const QString &text, std::int64_t &length, std::int64_t &start)
{
    // "1000@200" gives length 1000 and start 200, and "1000" gives length 1000 and start -1. "0",
    // "-5", "abc" and "1@2@3" fail. length is assigned before the checks, so the caller's variable
    // can change even when the call fails.
    bool ok = false;
    const QStringList parts = text.split(QLatin1Char('@'));
    length = parts.value(0).trimmed().toLongLong(&ok);
    if (!ok || length <= 0 || parts.size() > 2)
        return false;
    start = -1;
    if (parts.size() == 2) {
        start = parts[1].trimmed().toLongLong(&ok);
        if (!ok || start < 0)
            return false;
    }
    return true;
}

// A 128-bit big-endian number: the default IV of a segment is its media
// sequence number.
QByteArray sequenceIv(std::int64_t sequence)
{
    // Only the low 8 of the 16 bytes are filled, and the top 8 stay zero. For example, sequence
    // 258 (0x102) gives iv[14] = 0x01 and iv[15] = 0x02.
    QByteArray iv(16, '\0');
    for (int i = 0; i < 8; ++i)
        iv[15 - i] = static_cast<char>((static_cast<std::uint64_t>(sequence) >> (8 * i)) & 0xff);
    return iv;
}

bool parseIv(const QString &text, QByteArray &iv)
{
    // "0x1F" loses its prefix and becomes "1F". It fails if nothing is left after the prefix or if
    // more than 32 digits remain.
    QString hex = text;
    if (hex.startsWith(QLatin1String("0x")) || hex.startsWith(QLatin1String("0X")))
        hex = hex.mid(2);
    if (hex.isEmpty() || hex.size() > 32)
        return false;
    // Each character must be an ASCII hex digit. The second test keeps characters above 0x7f out,
    // whatever the locale's isxdigit accepts for their Latin-1 byte.
    for (const QChar c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
            return false;
    // Left padding reads a short IV as a number: "1F" becomes 30 zeros then "1F", so the result is
    // 15 zero bytes then 0x1F.
    hex = QString(32 - hex.size(), QLatin1Char('0')) + hex;
    iv = QByteArray::fromHex(hex.toLatin1());
    return iv.size() == 16;
}

// Why a key method cannot be saved; empty when it can (NONE, AES-128 with
// the plain key format).
QString unsupportedKey(const QString &method, const QString &keyFormat)
{
    // The accepted cases are tested first, so the later AES-128 test only sees key formats other
    // than empty or "identity".
    if (method == QLatin1String("NONE"))
        return QString();
    if (method == QLatin1String("AES-128") &&
        (keyFormat.isEmpty() || keyFormat == QLatin1String("identity")))
        return QString();
    // Any method starting with "SAMPLE-AES" is refused as DRM. An empty or unrecognised METHOD
    // reaches the last message.
    if (method.startsWith(QLatin1String("SAMPLE-AES")))
        return QStringLiteral("the stream is protected by DRM (%1); it cannot be saved").arg(method);
    if (method == QLatin1String("AES-128"))
        return QStringLiteral("the stream is protected by DRM (key format %1); it cannot be saved").arg(keyFormat);
    return QStringLiteral("the stream uses an unknown encryption (%1); it cannot be saved").arg(method);
}

} // namespace

// Walks name=value pairs left to right. For "BANDWIDTH=1280000,CODECS=\"a,b\"", the first value
// ends at the comma. The second starts with a quote, so it runs to the closing quote and keeps its
// inner comma, giving a,b. Text with no further '=' ends the walk. Duplicate names are kept in
// order, and attribute() returns the first.
QList<QPair<QString, QString>> ParseHlsAttributes(const QString &list)
{
    QList<QPair<QString, QString>> out;
    qsizetype i = 0;
    const qsizetype n = list.size();
    while (i < n) {
        const qsizetype eq = list.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString name = list.mid(i, eq - i).trimmed();
        QString value;
        i = eq + 1;
        if (i < n && list.at(i) == QLatin1Char('"')) {
            // An unclosed quote makes the rest of the list the value.
            const qsizetype close = list.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? n : close;
            value = list.mid(i + 1, end - i - 1);
            i = end + 1;
            // Anything between the closing quote and the next comma is skipped.
            const qsizetype comma = list.indexOf(QLatin1Char(','), i);
            i = comma < 0 ? n : comma + 1;
        } else {
            const qsizetype comma = list.indexOf(QLatin1Char(','), i);
            const qsizetype end = comma < 0 ? n : comma;
            // Unquoted values are trimmed; quoted values keep their inner spaces.
            value = list.mid(i, end - i).trimmed();
            i = end + 1;
        }
        out.append({name, value});
    }
    return out;
}

// Needs no parsing: the tag text anywhere in the bytes counts, even before the header is checked.
bool IsHlsMaster(const QByteArray &text)
{
    return text.contains("#EXT-X-STREAM-INF");
}

bool ParseHlsMaster(const QByteArray &text, const QUrl &base, HlsMaster &out, QString *error)
{
    // Reset first so that a failed parse never leaves variants from an earlier call in out.
    out = HlsMaster{};
    QStringList lines;
    if (!playlistLines(text, lines, error))
        return false;
    // Audio renditions by group: the default one with an address wins.
    QHash<QString, QUrl> audio;
    // Whether the address stored for a group came from a DEFAULT=YES entry.
    QHash<QString, bool> audioIsDefault;
    // Variants are built only after every line is read. This way an AUDIO group defined by an
    // #EXT-X-MEDIA line after the #EXT-X-STREAM-INF that names it still gets its address.
    QList<QPair<QList<QPair<QString, QString>>, QString>> streams;
    for (int i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (isTag(line, "#EXT-X-MEDIA")) {
            const auto a = ParseHlsAttributes(tagValue(line));
            // Renditions without a URI are ignored. A group whose entries all lack one leaves its
            // variants' AudioPlaylist empty.
            if (attribute(a, "TYPE") != QLatin1String("AUDIO") || attribute(a, "URI").isEmpty())
                continue;
            const QString group = attribute(a, "GROUP-ID");
            const bool isDefault = attribute(a, "DEFAULT") == QLatin1String("YES");
            // The first entry of a group is kept until a default one comes. With A (not default),
            // then B (DEFAULT=YES), then C (DEFAULT=YES), A is stored, B replaces it, and C is
            // ignored.
            if (!audio.contains(group) || (isDefault && !audioIsDefault.value(group))) {
                audio[group] = base.resolved(QUrl(attribute(a, "URI")));
                audioIsDefault[group] = isDefault;
            }
        } else if (isTag(line, "#EXT-X-SESSION-KEY")) {
            const auto a = ParseHlsAttributes(tagValue(line));
            // One session key the downloader cannot use fails the whole master playlist, before
            // any variant is chosen.
            const QString why = unsupportedKey(attribute(a, "METHOD"), attribute(a, "KEYFORMAT"));
            if (!why.isEmpty()) {
                if (error)
                    *error = why;
                return false;
            }
        } else if (isTag(line, "#EXT-X-STREAM-INF")) {
            const auto a = ParseHlsAttributes(tagValue(line));
            // The address is the next line that is not a tag or comment.
            int j = i + 1;
            // Tags and comments between #EXT-X-STREAM-INF and its address are skipped.
            while (j < lines.size() && lines[j].startsWith(QLatin1Char('#')))
                ++j;
            // A stream entry with no address after it ends the scan; the streams already collected
            // are kept.
            if (j >= lines.size())
                break;
            streams.append({a, lines[j]});
            // The scan continues after the address line.
            i = j;
        }
        // The number of variants is capped with the same limit as segments.
        if (streams.size() > kSegmentCountLimit) {
            if (error)
                *error = QStringLiteral("the playlist lists too many variants");
            return false;
        }
    }
    for (const auto &s : streams) {
        SegmentedVariant v;
        const auto &a = s.first;
        // A missing or malformed BANDWIDTH gives 0, which Describe and PickVariant treat as
        // unknown.
        v.Bandwidth = attribute(a, "BANDWIDTH").toLongLong();
        // "1280x720" gives 1280 and 720. Any other shape leaves Width and Height untouched.
        const QStringList size = attribute(a, "RESOLUTION").split(QLatin1Char('x'));
        if (size.size() == 2) {
            v.Width = size[0].toInt();
            v.Height = size[1].toInt();
        }
        v.Codecs = attribute(a, "CODECS");
        v.Playlist = base.resolved(QUrl(s.second));
        const QString group = attribute(a, "AUDIO");
        if (!group.isEmpty())
            v.AudioPlaylist = audio.value(group);
        out.Variants << v;
    }
    if (out.Variants.isEmpty()) {
        if (error)
            *error = QStringLiteral("the playlist lists no variants");
        return false;
    }
    return true;
}

bool ParseHlsMedia(const QByteArray &text, const QUrl &base, HlsMedia &out, QString *error)
{
    // Reset first so that a failed parse never leaves pieces from an earlier call in out.
    out = HlsMedia{};
    QStringList lines;
    if (!playlistLines(text, lines, error))
        return false;
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // State gathered from tags waits here until the next address line uses it. Key, explicit IV
    // and map stay in force across segments; duration, discontinuity and range apply to one
    // segment only.
    std::int64_t sequence = 0;
    // Index into out.Track.Keys of the key in force; -1 means the segments are not encrypted.
    int key = -1;
    QByteArray explicitIv;
    // haveMap: an initialisation section has been seen. mapPending: it has not been emitted yet.
    // Each #EXT-X-MAP sets both, so its section is emitted once, before the next segment.
    bool haveMap = false, mapPending = false;
    SegmentPiece map;
    double duration = 0;
    bool discontinuity = false;
    // nextRangeStart is where a range without "@o" begins, just after the previous ranged segment.
    // "#EXT-X-BYTERANGE:1000@0" then "#EXT-X-BYTERANGE:500" give bytes 0..999, then 1000..1499.
    std::int64_t rangeLength = -1, rangeStart = -1, nextRangeStart = 0;
    int media = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // Any line that is not a tag is a segment address. Everything gathered since the previous
        // segment is attached to it, and the per-segment state is reset.
        if (!line.startsWith(QLatin1Char('#'))) {
            if (++media > kSegmentCountLimit)
                return fail(QStringLiteral("the playlist lists more than %1 segments").arg(kSegmentCountLimit));
            // The default IV uses this segment's sequence number, which is only incremented
            // afterwards. An explicit IV holds for every segment until the next #EXT-X-KEY.
            const QByteArray iv = explicitIv.isEmpty() ? sequenceIv(sequence) : explicitIv;
            // The initialisation section goes in just before its first segment, with the key and
            // IV in force for that segment.
            if (mapPending && haveMap) {
                SegmentPiece m = map;
                m.Key = key;
                m.Iv = key >= 0 ? iv : QByteArray();
                out.Track.Pieces << m;
                mapPending = false;
            }
            SegmentPiece p;
            p.Url = base.resolved(QUrl(line));
            p.Duration = duration;
            // rangeLength is positive only when an #EXT-X-BYTERANGE came before this address. A
            // start of -1 continues from the previous ranged segment.
            if (rangeLength > 0) {
                p.RangeStart = rangeStart >= 0 ? rangeStart : nextRangeStart;
                p.RangeLength = rangeLength;
                nextRangeStart = p.RangeStart + rangeLength;
            }
            p.Key = key;
            if (key >= 0)
                p.Iv = iv;
            out.Track.Pieces << p;
            // Set once any segment follows an #EXT-X-DISCONTINUITY, and never cleared.
            out.Discontinuous = out.Discontinuous || discontinuity;
            ++sequence;
            duration = 0;
            discontinuity = false;
            rangeLength = rangeStart = -1;
        } else if (isTag(line, "#EXT-X-STREAM-INF")) {
            // A master playlist given here is refused instead of being read as segments.
            return fail(QStringLiteral("a master playlist where a media playlist was expected"));
        } else if (isTag(line, "#EXT-X-MEDIA-SEQUENCE")) {
            // A malformed number gives sequence 0.
            sequence = tagValue(line).toLongLong();
        } else if (isTag(line, "#EXTINF")) {
            // "#EXTINF:9.009,title" gives 9.009; the title is dropped.
            duration = tagValue(line).section(QLatin1Char(','), 0, 0).toDouble();
        } else if (isTag(line, "#EXT-X-BYTERANGE")) {
            if (!parseByteRange(tagValue(line), rangeLength, rangeStart))
                return fail(QStringLiteral("the playlist has a bad byte range: %1").arg(line));
        } else if (isTag(line, "#EXT-X-DISCONTINUITY")) {
            discontinuity = true;
        } else if (isTag(line, "#EXT-X-ENDLIST")) {
            out.EndList = true;
        } else if (isTag(line, "#EXT-X-KEY")) {
            const auto a = ParseHlsAttributes(tagValue(line));
            const QString method = attribute(a, "METHOD");
            const QString why = unsupportedKey(method, attribute(a, "KEYFORMAT"));
            if (!why.isEmpty())
                return fail(why);
            // A key tag without IV falls back to sequence-number IVs, even when an earlier key had
            // an explicit one.
            explicitIv.clear();
            if (method == QLatin1String("NONE")) {
                key = -1;
                continue;
            }
            const QString uri = attribute(a, "URI");
            if (uri.isEmpty())
                return fail(QStringLiteral("the playlist names an AES-128 key without its address"));
            if (!attribute(a, "IV").isEmpty() && !parseIv(attribute(a, "IV"), explicitIv))
                return fail(QStringLiteral("the playlist has a bad IV: %1").arg(attribute(a, "IV")));
            const QUrl url = base.resolved(QUrl(uri));
            key = -1;
            // Keys are kept once per resolved address, so segments sharing a key share its index.
            for (int k = 0; k < out.Track.Keys.size(); ++k)
                if (out.Track.Keys[k].Url == url)
                    key = k;
            if (key < 0) {
                // A new entry holds only the key's address.
                out.Track.Keys << SegmentKey{url};
                key = static_cast<int>(out.Track.Keys.size()) - 1;
            }
        } else if (isTag(line, "#EXT-X-MAP")) {
            const auto a = ParseHlsAttributes(tagValue(line));
            if (attribute(a, "URI").isEmpty())
                return fail(QStringLiteral("the playlist has an initialisation section without its address"));
            // A new map replaces the previous one entirely, including its byte range.
            map = SegmentPiece{};
            map.Init = true;
            map.Url = base.resolved(QUrl(attribute(a, "URI")));
            const QString range = attribute(a, "BYTERANGE");
            if (!range.isEmpty()) {
                std::int64_t length = -1, start = -1;
                if (!parseByteRange(range, length, start))
                    return fail(QStringLiteral("the playlist has a bad byte range: %1").arg(line));
                // A map range without "@o" starts at 0, unlike segment ranges, which continue from
                // the previous segment.
                map.RangeStart = start < 0 ? 0 : start;
                map.RangeLength = length;
            }
            haveMap = mapPending = true;
        }
    }
    // A playlist with tags but no segment address fails, live or not.
    if (media == 0)
        return fail(QStringLiteral("the playlist lists no segments"));
    return true;
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebLinks.h"

#include "QualityPreference.h"
#include "StreamMap.h"
#include "WinHTTP.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quillor {

namespace {

// Extensions that mark an address or a file name as audio or video when the server's type is
// generic. They are compared with what extensionOf returns, which is lower-case, so the list is
// kept lower-case too.
const char *const kMediaExtensions[] = {"mp4", "m4v", "m4a", "mov", "webm", "mkv", "mka", "flv", "avi", "wmv",
                                        "wma", "mp3", "ogg", "oga", "ogv", "opus", "wav", "flac", "aac", "3gp",
                                        "ts", "mpg", "mpeg"};

// The extension of an address's last segment, or of a bare file name.
QString extensionOf(const QString &url)
{
    const QString name = url.contains(QLatin1String("://")) ? LastPathSegment(url) : url;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The last dot decides, so "a.tar.gz" gives "gz". A name without a dot, or one ending in a
    // dot, gives an empty extension, which matches nothing.
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Attributes of one tag: lower-case names, decoded values.
QList<QPair<QString, QString>> attributesOf(const QString &tag)
{
    // Matches a name, optional spaces around "=", and then one of three values: double-quoted
    // (group 2), single-quoted (group 3), or bare up to white space, a quote or ">" (group 4). An
    // attribute without "=", such as "controls", never matches and never appears in the list.
    static const QRegularExpression attribute(
        QStringLiteral("([a-zA-Z_:][-a-zA-Z0-9_:.]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"));
    QList<QPair<QString, QString>> out;
    auto it = attribute.globalMatch(tag);
    while (it.hasNext()) {
        const auto m = it.next();
        // capturedStart tells which alternative matched. An empty quoted value and an unmatched
        // group both read as an empty string, so the text alone cannot tell them apart.
        QString value = m.captured(2);
        if (m.capturedStart(3) >= 0)
            value = m.captured(3);
        else if (m.capturedStart(4) >= 0)
            value = m.captured(4);
        // Names are lower-cased so that lookups by "property", "content" or "src" ignore the
        // page's case. Repeated attributes are all kept, in page order.
        out.append({m.captured(1).toLower(), HtmlDecode(value).trimmed()});
    }
    return out;
}

// Returns the first attribute of that name, so a repeated attribute's first value wins. The result
// is empty when the attribute is absent, and callers treat that as missing.
QString attribute(const QList<QPair<QString, QString>> &attributes, const QString &name)
{
    for (const auto &a : attributes)
        if (a.first == name)
            return a.second;
    return QString();
}

// Every VideoObject's contentUrl under value, depth first.
void collectContentUrls(const QJsonValue &value, QStringList &out, int depth = 0)
{
    // Nesting deeper than 16 arrays or objects is ignored, which bounds the recursion on whatever
    // JSON a page carries.
    if (depth > 16)
        return;
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectContentUrls(v, out, depth + 1);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject o = value.toObject();
    const QJsonValue type = o.value(QStringLiteral("@type"));
    // "@type" may be a single string or an array of types; either one holding "VideoObject"
    // counts.
    const bool video = type.toString() == QLatin1String("VideoObject") ||
                       type.toArray().contains(QJsonValue(QStringLiteral("VideoObject")));
    // The address is taken only when it is a string. The object's children are still searched
    // afterwards, so a VideoObject nested inside another one adds its address after its parent's.
    if (video && o.value(QStringLiteral("contentUrl")).isString())
        out << o.value(QStringLiteral("contentUrl")).toString();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isObject() || it.value().isArray())
            collectContentUrls(it.value(), out, depth + 1);
}

} // namespace

bool IsWebLink(const QString &link)
{
    // Surrounding spaces are trimmed first. Strict mode refuses malformed text, and any user info
    // ("name@host") refuses the link.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // An address of this machine or the user's network is never fetched:
    // refused here already, it is not a link anything could download.
    return hostMayBePublic(url.host(QUrl::FullyEncoded).toStdString());
}

WebContent ClassifyWebContent(const QString &contentType, const QString &url)
{
    // Only the media type before any ";" parameters counts, lower-cased. "Video/MP4; codecs=avc1"
    // becomes "video/mp4" and so Media.
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type == QLatin1String("application/vnd.apple.mpegurl") || type == QLatin1String("application/x-mpegurl") ||
        type == QLatin1String("audio/mpegurl") || type == QLatin1String("audio/x-mpegurl"))
        return WebContent::Hls;
    if (type == QLatin1String("application/dash+xml"))
        return WebContent::Dash;
    // A video or audio type is Media before the name is looked at, whatever the address ends in.
    if (type.startsWith(QLatin1String("video/")) || type.startsWith(QLatin1String("audio/")))
        return WebContent::Media;
    // A server that names no type, or only says "bytes", leaves the name
    // to tell; a page is a page whatever its address ends in.
    const bool generic = type.isEmpty() || type == QLatin1String("application/octet-stream") ||
                         type == QLatin1String("binary/octet-stream") ||
                         type == QLatin1String("application/x-download");
    if (!generic)
        return WebContent::Other;
    // Reached only for generic types. With "application/octet-stream", ".../index.m3u8" gives Hls,
    // ".../a.mkv" gives Media, and any other ending gives Other.
    const QString ext = extensionOf(url);
    if (ext == QLatin1String("m3u8"))
        return WebContent::Hls;
    if (ext == QLatin1String("mpd"))
        return WebContent::Dash;
    for (const char *e : kMediaExtensions)
        if (ext == QLatin1String(e))
            return WebContent::Media;
    return WebContent::Other;
}

QString FileNameFromDisposition(const QString &field)
{
    // Matches the extended form filename*=charset'language'value. Group 1 is the charset and group
    // 2 the percent-encoded value up to ";" or white space. The field must start there or follow a
    // ";".
    static const QRegularExpression extended(
        QStringLiteral("(?:^|;)\\s*filename\\*\\s*=\\s*([-a-zA-Z0-9_]+)'[^']*'([^;\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches a quoted value with backslash escapes (group 1) or a bare value up to ";" (group 2).
    static const QRegularExpression plain(
        QStringLiteral("(?:^|;)\\s*filename\\s*=\\s*(?:\"((?:[^\"\\\\]|\\\\.)*)\"|([^;]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString name;
    // The extended form is tried first, so it wins when both forms are present. For example,
    // filename*=UTF-8''caf%C3%A9.mp4 gives "café.mp4". Any charset other than UTF-8 is read as
    // Latin-1.
    if (const auto m = extended.match(field); m.hasMatch()) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(m.captured(2).toLatin1());
        name = m.captured(1).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ? QString::fromUtf8(bytes)
                                                                                        : QString::fromLatin1(bytes);
    } else if (const auto p = plain.match(field); p.hasMatch()) {
        // A quoted name keeps its inner spaces; a bare one is trimmed.
        name = p.capturedStart(1) >= 0 ? p.captured(1) : p.captured(2).trimmed();
        // Drops the backslash before any character, so "a\"b" becomes a"b. An escaped backslash
        // becomes a single one, and the cut below then treats it as a separator.
        name.replace(QRegularExpression(QStringLiteral("\\\\(.)")), QStringLiteral("\\1"));
    }
    // A server names a file, never a place: only what follows the last
    // separator of either kind is taken.
    name = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
    // "." and ".." would name the folder or its parent, so they give an empty name, as an absent
    // or unparsable field does.
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

QString LastPathSegment(const QString &url)
{
    // Percent escapes are decoded ("%20" becomes a space), and the query is not part of the path.
    // A path ending in "/" gives an empty segment.
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    return path.section(QLatin1Char('/'), -1);
}

QString HeaderField(const QString &rawHeaders, const QString &name)
{
    QString value;
    // Splits on both CRLF and bare LF line ends.
    const QStringList lines = rawHeaders.split(QRegularExpression(QStringLiteral("\r?\n")));
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A status line has no colon and is skipped. Every matching line overwrites the value, so
        // after a redirect the last response's field is the one returned. The name is compared
        // without regard to case.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            value = line.mid(colon + 1).trimmed();
    }
    return value;
}

PageVideo FindPageVideo(const QString &html, const QString &pageUrl)
{
    // Tags are found by pattern, not by parsing. Each match runs from the tag name to the first
    // ">".
    static const QRegularExpression metaTag(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mediaTag(QStringLiteral("<(?:video|source)\\b[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Only a title without markup inside it matches: the text may hold no "<".
    static const QRegularExpression titleTag(QStringLiteral("<title\\b[^>]*>([^<]*)</title>"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The lazy body ends each match at its own closing tag. DotMatchesEverything lets a body span
    // lines.
    static const QRegularExpression jsonLd(
        QStringLiteral("<script\\b[^>]*type\\s*=\\s*[\"']application/ld\\+json[\"'][^>]*>(.*?)</script>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);

    // Ranked: a secure address before a plain one, what the page declares
    // for sharing before what its player happens to show.
    static const char *const kMetaRank[] = {"og:video:secure_url", "og:video", "og:video:url",
                                            "twitter:player:stream"};
    // One list per rank, so every og:video:secure_url address comes before any og:video one,
    // whatever their order on the page.
    QStringList ranked[std::size(kMetaRank)];
    QString ogTitle;
    auto metas = metaTag.globalMatch(html);
    while (metas.hasNext()) {
        const auto attributes = attributesOf(metas.next().captured(0));
        QString key = attribute(attributes, QStringLiteral("property"));
        if (key.isEmpty())
            key = attribute(attributes, QStringLiteral("name"));
        key = key.toLower();
        const QString content = attribute(attributes, QStringLiteral("content"));
        // Empty content is skipped before the title is considered, so the first non-empty og:title
        // wins.
        if (content.isEmpty())
            continue;
        if (key == QLatin1String("og:title") && ogTitle.isEmpty())
            ogTitle = content;
        for (std::size_t r = 0; r < std::size(kMetaRank); ++r)
            if (key == QLatin1String(kMetaRank[r]))
                ranked[r] << content;
    }
    // Final order: the meta ranks in turn, then video and source src values in page order, then
    // JSON-LD contentUrls.
    QStringList found;
    for (const QStringList &r : ranked)
        found << r;
    auto media = mediaTag.globalMatch(html);
    while (media.hasNext()) {
        const QString src = attribute(attributesOf(media.next().captured(0)), QStringLiteral("src"));
        if (!src.isEmpty())
            found << src;
    }
    auto scripts = jsonLd.globalMatch(html);
    while (scripts.hasNext()) {
        // Each script is parsed on its own. Invalid JSON gives a null document whose empty object
        // adds nothing.
        const QJsonDocument doc = QJsonDocument::fromJson(scripts.next().captured(1).trimmed().toUtf8());
        collectContentUrls(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), found);
    }

    PageVideo page;
    const QUrl base(pageUrl);
    for (const QString &address : std::as_const(found)) {
        const QString absolute = base.resolved(QUrl(address)).toString(QUrl::FullyEncoded);
        if (IsWebLink(absolute) && !page.Addresses.contains(absolute))
            page.Addresses << absolute;
    }
    page.Title = ogTitle;
    // Falls back to the decoded <title> with its white space collapsed. The title is empty when
    // the page has neither.
    if (page.Title.isEmpty())
        page.Title = HtmlDecode(titleTag.match(html).captured(1)).simplified();
    return page;
}

bool WebFormat::Segmented() const
{
    // "m3u8" and "m3u8_native", anything containing "dash" (such as "http_dash_segments"), "f4m"
    // and "ism" count as segmented. "http" and "https" do not.
    return Protocol.startsWith(QLatin1String("m3u8")) || Protocol.contains(QLatin1String("dash")) ||
           Protocol == QLatin1String("f4m") || Protocol == QLatin1String("ism");
}

QString WebVariant::Label() const
{
    // A height of 720 with Id "137" paired with audio "140" gives "720p [137+140]". Height 0
    // without an Id gives "single file".
    QString label = Main.Height > 0 ? QStringLiteral("%1p").arg(Main.Height) : QStringLiteral("single file");
    if (!Main.Id.isEmpty())
        label += QStringLiteral(" [%1%2]").arg(Main.Id, Paired() ? QLatin1Char('+') + Audio.Id : QString());
    return label;
}

bool ParseExtractorJson(const QByteArray &json, ExtractorInfo &info, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // A valid JSON array also fails here, with "not a JSON object". A text that did not parse
    // reports the parser's message instead.
    if (!doc.isObject()) {
        error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                             : QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject o = doc.object();
    info.Title = o.value(QStringLiteral("title")).toString();
    info.Id = o.value(QStringLiteral("id")).toString();
    QJsonArray formats = o.value(QStringLiteral("formats")).toArray();
    // A description without a format list names its one download itself.
    if (formats.isEmpty() && o.value(QStringLiteral("url")).isString())
        formats.append(o);
    for (const QJsonValue &v : std::as_const(formats)) {
        const QJsonObject f = v.toObject();
        WebFormat format;
        format.Id = f.value(QStringLiteral("format_id")).toString();
        format.Url = f.value(QStringLiteral("url")).toString();
        format.Protocol = f.value(QStringLiteral("protocol")).toString();
        format.Ext = f.value(QStringLiteral("ext")).toString();
        // A missing or negative height becomes 0, and a missing bit rate becomes 0 (unknown).
        format.Height = std::max(0, f.value(QStringLiteral("height")).toInt());
        format.Bitrate = std::max(0.0, f.value(QStringLiteral("tbr")).toDouble());
        // "none" says the stream is absent; a missing field says nothing.
        format.HasVideo = f.value(QStringLiteral("vcodec")).toString() != QLatin1String("none");
        // A format stating neither codec counts as having both video and audio.
        format.HasAudio = f.value(QStringLiteral("acodec")).toString() != QLatin1String("none");
        const QJsonObject headers = f.value(QStringLiteral("http_headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            const QByteArray name = it.key().toUtf8(), value = it.value().toString().toUtf8();
            // One field per line: a name or value that would start another
            // header is not passed on.
            if (name.isEmpty() || name.contains(':') || name.contains('\r') || name.contains('\n') ||
                value.contains('\r') || value.contains('\n'))
                continue;
            format.Headers.append({name, value});
        }
        // A format whose address fails IsWebLink, or that has neither stream, is dropped here.
        // Every kept format therefore has a fetchable public address.
        if (IsWebLink(format.Url) && (format.HasVideo || format.HasAudio))
            info.Formats << format;
    }
    if (info.Formats.isEmpty()) {
        error = QStringLiteral("no downloadable format listed");
        return false;
    }
    return true;
}

QList<WebVariant> VariantsOf(const QList<WebFormat> &formats)
{
    QList<WebVariant> variants;
    const WebFormat *bestAudio = nullptr;
    // The best audio is audio-only, unsegmented and has the highest bit rate. The comparison is
    // strict, so on equal rates the first listed wins. The pointer stays valid because formats is
    // not changed afterwards.
    for (const WebFormat &f : formats)
        if (!f.HasVideo && f.HasAudio && !f.Segmented() && (!bestAudio || f.Bitrate > bestAudio->Bitrate))
            bestAudio = &f;
    // A combined format becomes a variant even when segmented. A video-only format is used only
    // when it is unsegmented and some audio exists; otherwise it is dropped.
    for (const WebFormat &f : formats) {
        if (f.HasVideo && f.HasAudio)
            variants.append({f, {}});
        else if (f.HasVideo && bestAudio && !f.Segmented())
            variants.append({f, *bestAudio});
    }
    // Only sound on offer: that is what there is to download.
    if (variants.isEmpty() && bestAudio)
        variants.append({*bestAudio, {}});
    return variants;
}

int HeightOfItag(int itag)
{
    // Any code outside these nine gives 0. VariantAttemptOrder then wants height 0, which the
    // shortest variants are closest to.
    switch (itag) {
    case 37: return 1080;
    case 22: return 720;
    case 35: return 480;
    case 18: case 34: case 6: return 360;
    case 5: return 240;
    case 13: case 17: return 144;
    default: return 0;
    }
}

QList<int> VariantAttemptOrder(const QList<WebVariant> &variants, const QualityPreference &preference)
{
    QList<int> heights;
    // With Prefer, each place whose value QualityKindOf knows adds one wanted height, in order.
    // Unknown values are skipped.
    if (preference.Prefer) {
        for (std::uint8_t value : preference.Places)
            if (const QualityKind *kind = QualityKindOf(value))
                heights << HeightOfItag(kind->Itag);
    } else {
        // Without Prefer, the only wanted height is that of the first code in StreamTable::kItags.
        heights << HeightOfItag(StreamTable::kItags[0]);
    }
    QList<int> order;
    for (int wanted : std::as_const(heights)) {
        int best = -1;
        for (int i = 0; i < variants.size(); ++i) {
            if (best < 0) {
                best = i;
                continue;
            }
            const WebVariant &a = variants[i], &b = variants[best];
            const int da = std::abs(a.Height() - wanted), db = std::abs(b.Height() - wanted);
            const double ra = a.Main.Bitrate + a.Audio.Bitrate, rb = b.Main.Bitrate + b.Audio.Bitrate;
            // The closest height wins, then the higher combined bit rate, then the taller variant.
            // On a full tie the earlier index stays. For example, wanting 600 from 720 and 480
            // gives distance 120 for both, so the bit rate decides.
            if (da < db || (da == db && (ra > rb || (ra == rb && a.Height() > b.Height()))))
                best = i;
        }
        // A variant already chosen is not added again, and no runner-up replaces it. The order can
        // therefore be shorter than the list of heights, and a variant closest to no wanted height
        // is never tried. With no variants the order is empty.
        if (best >= 0 && !order.contains(best))
            order << best;
    }
    return order;
}

} // namespace quillor

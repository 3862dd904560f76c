// SPDX-License-Identifier: GPL-3.0-or-later
#include "DashManifest.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>
#include <vector>

namespace quillor {

namespace {

// Elements of a manifest beyond this are refused: a manifest is a few
// hundred of them, a timeline a few thousand.
constexpr int kElementLimit = 200000;

// One parsed XML element with its attributes and text in document order; the lookups below compare
// local names only, so namespace prefixes play no part.
struct Node {
    QString name; // local name
    QList<QPair<QString, QString>> attributes;
    QString text;
    std::vector<std::unique_ptr<Node>> children;

    QString attr(const char *key) const
    {
        for (const auto &a : attributes)
            if (a.first == QLatin1String(key))
                return a.second;
        return QString();
    }
    bool has(const char *key) const
    {
        for (const auto &a : attributes)
            if (a.first == QLatin1String(key))
                return true;
        return false;
    }
    // The first child of that name, or null; `all` gives every one of them in order.
    const Node *child(const char *key) const
    {
        for (const auto &c : children)
            if (c->name == QLatin1String(key))
                return c.get();
        return nullptr;
    }
    QList<const Node *> all(const char *key) const
    {
        QList<const Node *> out;
        for (const auto &c : children)
            if (c->name == QLatin1String(key))
                out << c.get();
        return out;
    }
};

// Builds the tree with an explicit stack of open elements, so nesting depth costs no call stack;
// every start element counts against kElementLimit before it is stored.
bool readTree(const QByteArray &text, std::unique_ptr<Node> &root, QString *error)
{
    QXmlStreamReader xml(text);
    std::vector<Node *> stack;
    int count = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (++count > kElementLimit) {
                if (error)
                    *error = QStringLiteral("the manifest is too large");
                return false;
            }
            auto node = std::make_unique<Node>();
            node->name = xml.name().toString();
            for (const QXmlStreamAttribute &a : xml.attributes())
                node->attributes.append({a.name().toString(), a.value().toString()});
            // The raw pointer stays valid after the move: the Node lives on the heap, and the
            // parent's vector holds only its owner.
            Node *raw = node.get();
            if (stack.empty()) {
                // A second top-level element ends the read, and the first tree is kept.
                if (root) {
                    break;
                }
                root = std::move(node);
            } else {
                stack.back()->children.push_back(std::move(node));
            }
            stack.push_back(raw);
        } else if (xml.isEndElement()) {
            if (!stack.empty())
                stack.pop_back();
        } else if (xml.isCharacters() && !stack.empty()) {
            // Character runs are appended, so text split by child elements or entities is joined
            // into one string.
            stack.back()->text += xml.text();
        }
    }
    // A document without any element fails here too, with the reader's message.
    if (xml.hasError() || !root) {
        if (error)
            *error = QStringLiteral("the manifest is not valid XML: %1").arg(xml.errorString());
        return false;
    }
    return true;
}

// Resolves the element's first BaseURL against the outer address; without one the outer address
// passes through unchanged.
QUrl withBase(const QUrl &base, const Node *node)
{
    const Node *b = node ? node->child("BaseURL") : nullptr;
    return b ? base.resolved(QUrl(b->text.trimmed())) : base;
}

// A SegmentTemplate's settings, the inner levels overriding the outer.
struct Template {
    QString media, initialization;
    std::int64_t startNumber = 1, timescale = 1, duration = 0;
    const Node *timeline = nullptr;
    bool present = false;

    // Called outer to inner: each attribute present replaces the earlier value, and a missing one
    // leaves it. A timescale of 0 or below becomes 1, so the divisions in templatePieces never
    // divide by zero.
    void merge(const Node *t)
    {
        if (!t)
            return;
        present = true;
        if (t->has("media"))
            media = t->attr("media");
        if (t->has("initialization"))
            initialization = t->attr("initialization");
        if (t->has("startNumber"))
            startNumber = t->attr("startNumber").toLongLong();
        if (t->has("timescale"))
            timescale = std::max<std::int64_t>(1, t->attr("timescale").toLongLong());
        if (t->has("duration"))
            duration = t->attr("duration").toLongLong();
        if (const Node *tl = t->child("SegmentTimeline"))
            timeline = tl;
    }
};

// An inclusive "first-last" byte range: "100-199" gives RangeStart 100 and RangeLength 100. A
// negative start, an end before the start or a missing half is refused.
bool parseRange(const QString &text, SegmentPiece &piece)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    bool ok1 = false, ok2 = false;
    if (parts.size() != 2)
        return false;
    const std::int64_t a = parts[0].toLongLong(&ok1), b = parts[1].toLongLong(&ok2);
    if (!ok1 || !ok2 || a < 0 || b < a)
        return false;
    piece.RangeStart = a;
    piece.RangeLength = b - a + 1;
    return true;
}

// A codec string counts as audio when it starts with one of these prefixes, so "mp4a.40.2" matches
// "mp4a".
bool isAudioCodec(const QString &codec)
{
    static const char *const kAudio[] = {"mp4a", "ac-3", "ec-3", "opus", "vorbis", "flac", "mp3", "dtsc", "alac"};
    for (const char *a : kAudio)
        if (codec.trimmed().startsWith(QLatin1String(a)))
            return true;
    return false;
}

struct Context {
    QUrl base;
    // Seconds of the period; ParseIsoDuration gives -1 for a missing or bad duration, so any value
    // of 0 or below means unknown.
    double periodSeconds = -1;
    QString *error = nullptr;
    bool fail(const QString &why)
    {
        if (error)
            *error = why;
        return false;
    }
};

// Appends the optional initialization piece, then one media piece per segment, taken either from
// the timeline or from a fixed duration over the period. Each address is the expanded pattern
// resolved against the representation's base.
bool templatePieces(Context &cx, const Template &t, const DashRepresentation &rep, SegmentTrack &track)
{
    const auto url = [&](const QString &pattern, std::int64_t number, std::int64_t time) {
        return cx.base.resolved(QUrl(ExpandDashTemplate(pattern, rep.Id, number, time, rep.Bandwidth)));
    };
    if (!t.initialization.isEmpty()) {
        SegmentPiece init;
        init.Init = true;
        // The initialization address is expanded with the start number and time 0.
        init.Url = url(t.initialization, t.startNumber, 0);
        track.Pieces << init;
    }
    if (t.media.isEmpty())
        return cx.fail(QStringLiteral("a segment template without its media address"));
    std::int64_t number = t.startNumber;
    const auto add = [&](std::int64_t time, std::int64_t duration) {
        // The size includes the initialization piece; once it exceeds kSegmentCountLimit no
        // further piece is added and the caller fails with tooMany.
        if (track.Pieces.size() > kSegmentCountLimit)
            return false;
        SegmentPiece p;
        p.Url = url(t.media, number++, time);
        p.Duration = double(duration) / double(t.timescale);
        track.Pieces << p;
        return true;
    };
    const QString tooMany = QStringLiteral("the manifest lists more than %1 segments").arg(kSegmentCountLimit);
    if (t.timeline) {
        std::int64_t time = 0;
        const QList<const Node *> entries = t.timeline->all("S");
        for (int i = 0; i < entries.size(); ++i) {
            const Node *s = entries[i];
            // An entry without its own t starts where the previous one ended, since `time` carries
            // over; a missing r reads as 0, which gives one segment.
            if (s->has("t"))
                time = s->attr("t").toLongLong();
            const std::int64_t d = s->attr("d").toLongLong();
            std::int64_t r = s->attr("r").toLongLong();
            if (d <= 0)
                return cx.fail(QStringLiteral("a segment timeline entry without a duration"));
            if (r < 0) {
                // Repeats up to the next entry's start or the period's end.
                std::int64_t end = -1;
                if (i + 1 < entries.size() && entries[i + 1]->has("t"))
                    end = entries[i + 1]->attr("t").toLongLong();
                else if (cx.periodSeconds > 0)
                    end = static_cast<std::int64_t>(std::llround(cx.periodSeconds * double(t.timescale)));
                if (end < 0)
                    return cx.fail(QStringLiteral("an open segment timeline in a manifest without a duration"));
                // The repeat count is ceil((end − time) / d) − 1. With time 0, d 2000 and end
                // 9000, (9000 + 1999) / 2000 = 5, so r = 4 and five segments start at 0, 2000,
                // 4000, 6000 and 8000.
                r = (end - time + d - 1) / d - 1;
            }
            // Refused before the loop so a huge r cannot spin; the check inside add still bounds
            // the total over all entries.
            if (r >= kSegmentCountLimit)
                return cx.fail(tooMany);
            for (std::int64_t k = 0; k <= r; ++k) {
                if (!add(time, d))
                    return cx.fail(tooMany);
                time += d;
            }
        }
        return true;
    }
    if (t.duration <= 0)
        return cx.fail(QStringLiteral("a segment template with neither a duration nor a timeline"));
    if (cx.periodSeconds <= 0)
        return cx.fail(QStringLiteral("a segment template in a manifest without a duration"));
    // Segment count over the period, rounded up: 10 s at timescale 1000 with duration 4000 gives
    // 2.5, so 3. The 1e-6 keeps an exact multiple that floating point lands just above, such as
    // 3.0000000001, from becoming 4.
    const double segments = std::ceil(cx.periodSeconds * double(t.timescale) / double(t.duration) - 1e-6);
    if (segments > kSegmentCountLimit)
        return cx.fail(tooMany);
    // Times are k × duration counted from 0, and numbers run on from startNumber inside add.
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(segments); ++k)
        if (!add(k * t.duration, t.duration))
            return cx.fail(tooMany);
    return true;
}

bool listPieces(Context &cx, const Node *list, SegmentTrack &track)
{
    if (const Node *init = list->child("Initialization")) {
        SegmentPiece p;
        p.Init = true;
        // Without sourceURL the piece points at the representation's own address, narrowed by its
        // range when one is given.
        p.Url = init->has("sourceURL") ? cx.base.resolved(QUrl(init->attr("sourceURL"))) : cx.base;
        if (init->has("range") && !parseRange(init->attr("range"), p))
            return cx.fail(QStringLiteral("a bad byte range in the manifest: %1").arg(init->attr("range")));
        track.Pieces << p;
    }
    for (const Node *s : list->all("SegmentURL")) {
        if (track.Pieces.size() > kSegmentCountLimit)
            return cx.fail(QStringLiteral("the manifest lists more than %1 segments").arg(kSegmentCountLimit));
        SegmentPiece p;
        p.Url = s->has("media") ? cx.base.resolved(QUrl(s->attr("media"))) : cx.base;
        if (s->has("mediaRange") && !parseRange(s->attr("mediaRange"), p))
            return cx.fail(QStringLiteral("a bad byte range in the manifest: %1").arg(s->attr("mediaRange")));
        track.Pieces << p;
    }
    if (track.MediaCount() == 0)
        return cx.fail(QStringLiteral("a segment list without segments"));
    return true;
}

} // namespace

double ParseIsoDuration(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^P(?:(\\d+(?:\\.\\d+)?)Y)?(?:(\\d+(?:\\.\\d+)?)M)?(?:(\\d+(?:\\.\\d+)?)D)?"
        "(?:T(?:(\\d+(?:\\.\\d+)?)H)?(?:(\\d+(?:\\.\\d+)?)M)?(?:(\\d+(?:\\.\\d+)?)S)?)?$"));
    const auto m = re.match(text.trimmed());
    // The pattern lets every part be absent, so "P" and a bare trailing T would match with nothing
    // in them; both are refused here.
    if (!m.hasMatch() || text.trimmed() == QLatin1String("P") || text.trimmed().endsWith(QLatin1Char('T')))
        return -1;
    // Years count as 365 days and months as 30. "PT1H2M3.5S" gives 3600 + 120 + 3.5 = 3723.5.
    static const double kScale[] = {365.0 * 86400, 30.0 * 86400, 86400, 3600, 60, 1};
    double seconds = 0;
    for (int i = 0; i < 6; ++i)
        seconds += m.captured(i + 1).toDouble() * kScale[i];
    return seconds;
}

QString ExpandDashTemplate(const QString &pattern, const QString &id, std::int64_t number, std::int64_t time,
                           std::int64_t bandwidth)
{
    // The empty alternative makes "$$" a match, written back as a single $; a $ that starts no
    // known tag is left in the text untouched.
    static const QRegularExpression re(QStringLiteral("\\$(RepresentationID|Number|Time|Bandwidth|)(%0(\\d+)d)?\\$"));
    QString out;
    qsizetype at = 0;
    auto it = re.globalMatch(pattern);
    while (it.hasNext()) {
        const auto m = it.next();
        out += pattern.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        // Width is 0 without a format, which pads nothing: $Number%05d$ with 42 gives 00042, and
        // $Number$ gives 42.
        const int width = m.captured(3).toInt();
        if (name.isEmpty())
            out += QLatin1Char('$');
        else if (name == QLatin1String("RepresentationID"))
            out += id;
        else {
            const std::int64_t value =
                name == QLatin1String("Number") ? number : name == QLatin1String("Time") ? time : bandwidth;
            out += QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
        }
    }
    out += pattern.mid(at);
    return out;
}

// Resolves the address chain of manifest, MPD, Period, AdaptationSet and Representation through
// their BaseURL elements, and reads only the first Period. A failure while building pieces ends
// the whole parse; representations of no known kind are skipped.
bool ParseDashManifest(const QByteArray &text, const QUrl &base, DashManifest &out, QString *error)
{
    // Reset first, so nothing from an earlier manifest stays in `out`.
    out = DashManifest{};
    std::unique_ptr<Node> root;
    if (!readTree(text, root, error))
        return false;
    Context cx;
    cx.error = error;
    if (root->name != QLatin1String("MPD"))
        return cx.fail(QStringLiteral("not a DASH manifest"));
    if (root->attr("type") == QLatin1String("dynamic"))
        return cx.fail(QStringLiteral("a live DASH stream; only finished ones can be saved"));
    const Node *period = root->child("Period");
    if (!period)
        return cx.fail(QStringLiteral("the manifest has no period"));
    cx.periodSeconds = period->has("duration") ? ParseIsoDuration(period->attr("duration"))
                                               : ParseIsoDuration(root->attr("mediaPresentationDuration"));
    const QUrl periodBase = withBase(withBase(base, root.get()), period);
    bool protectedSeen = false;
    for (const Node *set : period->all("AdaptationSet")) {
        const QUrl setBase = withBase(periodBase, set);
        for (const Node *rep : set->all("Representation")) {
            // Protection on the set or on the representation skips it; the DRM message is given
            // only when nothing else could be kept.
            if (set->child("ContentProtection") || rep->child("ContentProtection")) {
                protectedSeen = true;
                continue;
            }
            // Attributes of the representation override those of its AdaptationSet; the id and the
            // bandwidth are read from the representation alone.
            const auto pick = [&](const char *key) { return rep->has(key) ? rep->attr(key) : set->attr(key); };
            const QString mime = pick("mimeType");
            const QString content = set->attr("contentType");
            DashRepresentation r;
            r.Id = rep->attr("id");
            r.Bandwidth = rep->attr("bandwidth").toLongLong();
            r.Width = pick("width").toInt();
            r.Height = pick("height").toInt();
            r.Codecs = pick("codecs");
            if (mime.startsWith(QLatin1String("audio/")) || content == QLatin1String("audio"))
                r.Type = DashRepresentation::Audio;
            else if (mime.startsWith(QLatin1String("video/")) || content == QLatin1String("video"))
                r.Type = DashRepresentation::Video;
            else
                continue; // subtitles, pictures
            // A video codec list that also names an audio codec, as in "avc1.64001f,mp4a.40.2",
            // marks a stream that already carries sound.
            if (r.Type == DashRepresentation::Video && r.Codecs.contains(QLatin1Char(','))) {
                for (const QString &c : r.Codecs.split(QLatin1Char(',')))
                    if (isAudioCodec(c))
                        r.Type = DashRepresentation::Muxed;
            }
            // cx.base is set per representation and is what templatePieces and listPieces resolve
            // against.
            cx.base = withBase(setBase, rep);
            Template t;
            // Template levels are merged, inner over outer; a SegmentList is not merged, and the
            // representation's own list replaces the set's.
            t.merge(period->child("SegmentTemplate"));
            t.merge(set->child("SegmentTemplate"));
            t.merge(rep->child("SegmentTemplate"));
            const Node *list = rep->child("SegmentList") ? rep->child("SegmentList") : set->child("SegmentList");
            bool ok = true;
            // A template anywhere in the chain wins over a list.
            if (t.present)
                ok = templatePieces(cx, t, r, r.Track);
            else if (list)
                ok = listPieces(cx, list, r.Track);
            else {
                // SegmentBase or a bare BaseURL: the representation is one
                // file, fetched whole.
                SegmentPiece whole;
                whole.Url = cx.base;
                r.Track.Pieces << whole;
            }
            if (!ok)
                return false;
            out.Representations << r;
        }
    }
    if (out.Representations.isEmpty())
        return cx.fail(protectedSeen ? QStringLiteral("the stream is protected by DRM; it cannot be saved")
                                     : QStringLiteral("the manifest offers no video or audio"));
    return true;
}

// Picks the audio representation of highest bandwidth, the first one on a tie, then builds the
// table in manifest order.
QList<SegmentedVariant> DashVariants(const DashManifest &manifest)
{
    QList<SegmentedVariant> out;
    int bestAudio = -1;
    bool anyVideo = false;
    for (int i = 0; i < manifest.Representations.size(); ++i) {
        const DashRepresentation &r = manifest.Representations[i];
        if (r.Type == DashRepresentation::Audio) {
            if (bestAudio < 0 || r.Bandwidth > manifest.Representations[bestAudio].Bandwidth)
                bestAudio = i;
        } else {
            anyVideo = true;
        }
    }
    for (int i = 0; i < manifest.Representations.size(); ++i) {
        const DashRepresentation &r = manifest.Representations[i];
        // When there is any video or muxed representation, audio appears only as the partner of
        // each video row.
        if (anyVideo && r.Type == DashRepresentation::Audio)
            continue;
        SegmentedVariant v;
        v.Width = r.Width;
        v.Height = r.Height;
        v.Bandwidth = r.Bandwidth;
        v.Codecs = r.Codecs;
        if (r.Type == DashRepresentation::Audio) {
            v.DashAudio = i;
        } else {
            v.DashVideo = i;
            // Only plain video gets the partner audio, with its bandwidth added and its codecs
            // appended after a comma; muxed streams keep their own figures.
            if (r.Type == DashRepresentation::Video && bestAudio >= 0) {
                v.DashAudio = bestAudio;
                v.Bandwidth += manifest.Representations[bestAudio].Bandwidth;
                v.Codecs += QLatin1Char(',') + manifest.Representations[bestAudio].Codecs;
            }
        }
        out << v;
    }
    return out;
}

} // namespace quillor

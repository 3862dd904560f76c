// SPDX-License-Identifier: GPL-3.0-or-later
// HLS playlists and DASH manifests read into variants and pieces: the IV
// and byte-range rules, initialisation sections, the template forms, and
// what is refused (DRM, live manifests, runaway documents).
#include "DashManifest.h"
#include "HlsPlaylist.h"
#include "VideoLinks.h"

#include <gtest/gtest.h>

using namespace quillor;

namespace {

const QUrl kBase("http://media.example.com/show/index.m3u8");

// IVs compare as 32 lowercase hex digits so a failure shows readable bytes.
QString hex(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex());
}

TEST(HlsPlaylist, MasterListsVariantsWithTheirAudioRendition)
{
    // The text mixes edge cases: a CRLF line end, a comment between a stream tag and its address,
    // an I-frame stream that is not a variant, and an audio group whose DEFAULT=YES rendition is
    // not its first.
    const QByteArray text = "#EXTM3U\n"
                            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",URI=\"audio/en.m3u8\"\n"
                            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"de\",DEFAULT=YES,URI=\"audio/de.m3u8\"\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\"\n"
                            "low/index.m3u8\n"
                            "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000,URI=\"iframes.m3u8\"\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720,AUDIO=\"aud\"\r\n"
                            "# a comment between tag and address\n"
                            "https://cdn.example.net/hi.m3u8\n";
    HlsMaster master;
    QString error;
    ASSERT_TRUE(ParseHlsMaster(text, kBase, master, &error)) << error.toStdString();
    // Two variants: the I-frame stream tag is not counted.
    ASSERT_EQ(master.Variants.size(), 2);
    const SegmentedVariant &low = master.Variants[0], &hi = master.Variants[1];
    EXPECT_EQ(low.Height, 360);
    EXPECT_EQ(low.Bandwidth, 800000);
    EXPECT_EQ(low.Codecs, "avc1.4d401e,mp4a.40.2"); // the comma inside quotes stays
    EXPECT_EQ(low.Playlist, QUrl("http://media.example.com/show/low/index.m3u8"));
    // low names no AUDIO group, so it gets no audio playlist.
    EXPECT_TRUE(low.AudioPlaylist.isEmpty());
    EXPECT_EQ(hi.Width, 1280);
    EXPECT_EQ(hi.Playlist, QUrl("https://cdn.example.net/hi.m3u8"));
    // Of the group's two renditions the DEFAULT=YES one, de, is taken, resolved against the
    // master's address.
    EXPECT_EQ(hi.AudioPlaylist, QUrl("http://media.example.com/show/audio/de.m3u8"));
}

TEST(HlsPlaylist, MediaPlaylistKeysRangesAndMaps)
{
    // Trace: the sequence starts at 7, so main.mp4, main.mp4, a.ts, b.ts, c.ts and d.ts are 7 to
    // 12; the two maps add two Init pieces, giving 8 pieces for 6 media segments.
    const QByteArray text = "#EXTM3U\n"
                            "#EXT-X-MEDIA-SEQUENCE:7\n"
                            "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"700@0\"\n"
                            "#EXTINF:4.0,\n"
                            "#EXT-X-BYTERANGE:1000@700\n"
                            "main.mp4\n"
                            "#EXTINF:4.0,\n"
                            "#EXT-X-BYTERANGE:500\n"
                            "main.mp4\n"
                            "#EXT-X-KEY:METHOD=AES-128,URI=\"k1.bin\"\n"
                            "#EXTINF:4.0,\n"
                            "a.ts\n"
                            "#EXT-X-KEY:METHOD=AES-128,URI=\"k2.bin\",IV=0x0102\n"
                            "#EXT-X-DISCONTINUITY\n"
                            "#EXTINF:4.0,\n"
                            "b.ts\n"
                            "#EXT-X-KEY:METHOD=AES-128,URI=\"k1.bin\"\n"
                            "#EXT-X-MAP:URI=\"init2.mp4\"\n"
                            "#EXTINF:3.5,\n"
                            "c.ts\n"
                            "#EXT-X-KEY:METHOD=NONE\n"
                            "#EXTINF:4.0,\n"
                            "d.ts\n"
                            "#EXT-X-ENDLIST\n";
    HlsMedia media;
    QString error;
    ASSERT_TRUE(ParseHlsMedia(text, kBase, media, &error)) << error.toStdString();
    EXPECT_TRUE(media.EndList);
    // Set by the one DISCONTINUITY tag before b.ts.
    EXPECT_TRUE(media.Discontinuous);
    const auto &p = media.Track.Pieces;
    ASSERT_EQ(p.size(), 8);
    EXPECT_EQ(media.Track.MediaCount(), 6);
    // The first map comes once, before the first segment.
    EXPECT_TRUE(p[0].Init);
    EXPECT_EQ(p[0].RangeStart, 0);
    EXPECT_EQ(p[0].RangeLength, 700);
    // The first segment's range 1000@700 starts right after the 700-byte map.
    EXPECT_EQ(p[1].RangeStart, 700);
    // A range without offset follows the previous one.
    EXPECT_EQ(p[2].RangeStart, 1700);
    EXPECT_EQ(p[2].RangeLength, 500);
    EXPECT_EQ(p[2].Key, -1);
    // Without IV the segment's media sequence number is the IV (7, 8, 9...).
    EXPECT_EQ(p[3].Url, QUrl("http://media.example.com/show/a.ts"));
    EXPECT_EQ(p[3].RangeLength, -1);
    // k1.bin is key 0, the first key named.
    EXPECT_EQ(p[3].Key, 0);
    EXPECT_EQ(hex(p[3].Iv), "00000000000000000000000000000009");
    // k2.bin becomes key 1; its explicit IV 0x0102 is left-padded to 16 bytes.
    EXPECT_EQ(p[4].Key, 1);
    EXPECT_EQ(hex(p[4].Iv), "00000000000000000000000000000102");
    // A key named again is the same key; a new tag forgets the old IV.
    ASSERT_TRUE(p[5].Init);
    EXPECT_EQ(p[5].Url, QUrl("http://media.example.com/show/init2.mp4"));
    // The map tag after the third key tag carries that key, so this Init piece has key 0 too.
    EXPECT_EQ(p[5].Key, 0);
    EXPECT_EQ(p[6].Key, 0);
    // c.ts is sequence 11, 0x0b, because the k1.bin tag gives no IV of its own.
    EXPECT_EQ(hex(p[6].Iv), "0000000000000000000000000000000b");
    EXPECT_DOUBLE_EQ(p[6].Duration, 3.5);
    // METHOD=NONE clears the key: no key index and no IV.
    EXPECT_EQ(p[7].Key, -1);
    EXPECT_TRUE(p[7].Iv.isEmpty());
    // Only two distinct key addresses, so two keys despite three AES-128 tags.
    EXPECT_EQ(media.Track.Keys.size(), 2);
}

TEST(HlsPlaylist, RefusedPlaylists)
{
    // Each text must be refused with an error containing its reason phrase; the phrase is a
    // substring, so "DRM (key format" matches a longer message.
    const struct {
        const char *name;
        QByteArray text;
        const char *reason;
    } cases[] = {
        {"sample-aes", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://x\"\n#EXTINF:4,\na.ts\n", "DRM (SAMPLE-AES)"},
        {"key format", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
                       "#EXTINF:4,\na.ts\n",
         "DRM (key format"},
        {"unknown method", "#EXTM3U\n#EXT-X-KEY:METHOD=ROT13,URI=\"k\"\n#EXTINF:4,\na.ts\n", "unknown encryption"},
        {"key without address", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128\n#EXTINF:4,\na.ts\n", "without its address"},
        {"bad IV", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0xZZ\n#EXTINF:4,\na.ts\n", "bad IV"},
        {"bad range", "#EXTM3U\n#EXTINF:4,\n#EXT-X-BYTERANGE:-5\na.ts\n", "bad byte range"},
        {"no segments", "#EXTM3U\n#EXT-X-ENDLIST\n", "no segments"},
        {"not a playlist", "<html>hello</html>", "not an HLS playlist"},
        {"master as media", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nx.m3u8\n", "master playlist"},
    };
    for (const auto &c : cases) {
        HlsMedia media;
        QString error;
        EXPECT_FALSE(ParseHlsMedia(c.text, kBase, media, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
    }
    // A master is refused for DRM already from a session key, before its variants are read.
    HlsMaster master;
    QString error;
    EXPECT_FALSE(ParseHlsMaster("#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\"\n"
                                "#EXT-X-STREAM-INF:BANDWIDTH=1\nx.m3u8\n",
                                kBase, master, &error));
    EXPECT_TRUE(error.contains("DRM")) << error.toStdString();
}

TEST(HlsPlaylist, SegmentCountIsCapped)
{
    // The loop runs kSegmentCountLimit + 1 times, one segment over the limit.
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i <= kSegmentCountLimit; ++i)
        text += "#EXTINF:1,\ns.ts\n";
    HlsMedia media;
    QString error;
    EXPECT_FALSE(ParseHlsMedia(text, kBase, media, &error));
    EXPECT_TRUE(error.contains("more than")) << error.toStdString();
}

TEST(SegmentPlan, PickVariantByHeight)
{
    const auto v = [](int h, std::int64_t bw) {
        SegmentedVariant s;
        s.Height = h;
        s.Bandwidth = bw;
        return s;
    };
    // Indexes: 0 is 360 lines, 1 and 2 are 720 at 2500 and 3000, 3 is 1080, and 4 has no height
    // but the highest bit rate.
    const QList<SegmentedVariant> table{v(360, 800), v(720, 2500), v(720, 3000), v(1080, 5000), v(0, 9000)};
    // Traced: 720 takes 2, the faster of the two 720 variants; 480 is 120 from 360 and 240 from
    // 720, so 0; 540 is 180 from both and takes the taller, 2; 2160 and 0 take the tallest, 3; the
    // heightless 4 is never chosen while heights exist.
    const struct {
        int wanted;
        int index;
    } cases[] = {{720, 2}, {480, 0}, {600, 2}, {540, 2}, {2160, 3}, {240, 0}, {0, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(PickVariant(table, c.wanted), c.index) << "wanted " << c.wanted;
    EXPECT_EQ(PickVariant({v(0, 100), v(0, 900)}, 720), 1); // no heights: the best bit rate
    // An empty table has no index.
    EXPECT_EQ(PickVariant({}, 720), -1);
}

TEST(SegmentPlan, KindByNameTypeAndText)
{
    // The extension counts in any case, and a query string is ignored.
    EXPECT_EQ(SegmentedKindOf(QUrl("https://x.org/a/master.M3U8?token=1")), SegmentedKind::Hls);
    EXPECT_EQ(SegmentedKindOf(QUrl("https://x.org/a/manifest.mpd")), SegmentedKind::Dash);
    // A content type decides when the name does not, with parameters after ";" ignored.
    EXPECT_EQ(SegmentedKindOf(QUrl("https://x.org/play?id=1"), "application/x-mpegURL; charset=utf-8"),
              SegmentedKind::Hls);
    EXPECT_EQ(SegmentedKindOf(QUrl("https://x.org/play?id=1"), "application/dash+xml"), SegmentedKind::Dash);
    // A video/mp4 address is neither kind.
    EXPECT_EQ(SegmentedKindOf(QUrl("https://x.org/a.mp4"), "video/mp4"), SegmentedKind::None);
    // Text detection skips a UTF-8 byte-order mark and leading spaces, and an XML prolog and
    // comment before the MPD root; the word MPD inside HTML does not count.
    EXPECT_EQ(SegmentedKindOfText("\xEF\xBB\xBF  #EXTM3U\n"), SegmentedKind::Hls);
    EXPECT_EQ(SegmentedKindOfText("<?xml version=\"1.0\"?>\n<!-- x -->\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\">"),
              SegmentedKind::Dash);
    EXPECT_EQ(SegmentedKindOfText("<html><body>MPD</body></html>"), SegmentedKind::None);
}

TEST(SegmentPlan, LinkListTakesPlaylistAndManifestLinks)
{
    // A link is taken only with an http or https scheme in any case, a host, and a path ending in
    // .m3u8 or .mpd; spaces around it are trimmed and a query after the path is allowed, but .m3u8
    // in the query or before another extension is not.
    const struct {
        const char *link;
        bool taken;
    } cases[] = {
        {"https://cdn.example.org/live/master.m3u8?token=a%20b", true},
        {"HTTP://cdn.example.org/v/stream.MPD", true},
        {"  https://cdn.example.org/a.m3u8  ", true},
        {"ftp://cdn.example.org/a.m3u8", false},
        {"cdn.example.org/a.m3u8", false},
        {"https:///a.m3u8", false},
        {"https://cdn.example.org/a.m3u8.html", false},
        {"https://cdn.example.org/page?file=a.m3u8", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsVideoLink(QString::fromLatin1(c.link)), c.taken) << c.link;
}

const QUrl kMpd("http://media.example.com/v/manifest.mpd");

// Wraps body in a static MPD with one Period; attributes defaults to a 10 s duration, and passing
// an empty string leaves the presentation without one.
QByteArray mpd(const QByteArray &body, const QByteArray &attributes = "mediaPresentationDuration=\"PT10S\"")
{
    return "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" " + attributes +
           ">\n<Period>\n" + body + "\n</Period>\n</MPD>\n";
}

// Flattens a track to its addresses, marking Init pieces with "init:" so order and kind compare in
// one list.
QStringList urls(const SegmentTrack &track)
{
    QStringList out;
    for (const SegmentPiece &p : track.Pieces)
        out << (p.Init ? "init:" : "") + p.Url.toString();
    return out;
}

TEST(DashManifest, TemplateWithNumbersAndSeparateAudio)
{
    // Template trace: duration 4000 at timescale 1000 is 4 s; ceil(10 / 4) = 3 segments numbered
    // from startNumber 3, formatted by %03d as 003, 004, 005, under the BaseURL media/.
    const QByteArray text = mpd(
        "<BaseURL>media/</BaseURL>\n"
        "<AdaptationSet mimeType=\"video/mp4\">\n"
        "  <SegmentTemplate timescale=\"1000\" duration=\"4000\" startNumber=\"3\"\n"
        "     initialization=\"$RepresentationID$/init.mp4\" media=\"$RepresentationID$/$Number%03d$.m4s\"/>\n"
        "  <Representation id=\"v360\" bandwidth=\"800000\" width=\"640\" height=\"360\" codecs=\"avc1.4d401e\"/>\n"
        "  <Representation id=\"v720\" bandwidth=\"2500000\" width=\"1280\" height=\"720\" codecs=\"avc1.64001f\"/>\n"
        "</AdaptationSet>\n"
        "<AdaptationSet contentType=\"audio\" mimeType=\"audio/mp4\">\n"
        "  <Representation id=\"a64\" bandwidth=\"64000\" codecs=\"mp4a.40.5\"><BaseURL>a64.mp4</BaseURL>\n"
        "    <SegmentBase indexRange=\"0-100\"/></Representation>\n"
        "  <Representation id=\"a128\" bandwidth=\"128000\" codecs=\"mp4a.40.2\"><BaseURL>a128.mp4</BaseURL>\n"
        "  </Representation>\n"
        "</AdaptationSet>\n"
        "<AdaptationSet mimeType=\"text/vtt\"><Representation id=\"sub\" bandwidth=\"1\"/></AdaptationSet>");
    DashManifest m;
    QString error;
    ASSERT_TRUE(ParseDashManifest(text, kMpd, m, &error)) << error.toStdString();
    // Four representations are kept, two video and two audio; the text/vtt set is dropped.
    ASSERT_EQ(m.Representations.size(), 4);
    // 10 s in 4 s segments: three, the last one short.
    EXPECT_EQ(urls(m.Representations[1].Track),
              QStringList({"init:http://media.example.com/v/media/v720/init.mp4",
                           "http://media.example.com/v/media/v720/003.m4s",
                           "http://media.example.com/v/media/v720/004.m4s",
                           "http://media.example.com/v/media/v720/005.m4s"}));
    // a128 has only a BaseURL, so its track is the whole file as one piece, with no init.
    EXPECT_EQ(urls(m.Representations[3].Track), QStringList({"http://media.example.com/v/media/a128.mp4"}));

    const QList<SegmentedVariant> variants = DashVariants(m);
    ASSERT_EQ(variants.size(), 2); // the videos, each with the best audio
    EXPECT_EQ(variants[1].Height, 720);
    EXPECT_EQ(variants[1].DashVideo, 1);
    EXPECT_EQ(variants[1].DashAudio, 3);
    // The bandwidths add up: 2500000 for v720 plus 128000 for a128, the faster audio at index 3,
    // gives 2628000.
    EXPECT_EQ(variants[1].Bandwidth, 2628000);
}

TEST(DashManifest, TimelineWithTimesAndRepeats)
{
    // Timeline trace at timescale 10: t=5 d=20 r=1 gives times 5 and 25; the next S continues at
    // 45; r=-1 from 100 repeats in steps of 20 while below 150, the 15 s end, so 100, 120, 140.
    // $Number$ counts from 1 with no startNumber.
    const QByteArray text =
        mpd("<AdaptationSet mimeType=\"video/mp4\" codecs=\"avc1.64001f,mp4a.40.2\">\n"
            "<SegmentTemplate timescale=\"10\" media=\"s-$Time$-$Number$.m4s\" initialization=\"i.mp4\">\n"
            "<SegmentTimeline><S t=\"5\" d=\"20\" r=\"1\"/><S d=\"10\"/><S t=\"100\" d=\"20\" r=\"-1\"/>"
            "</SegmentTimeline></SegmentTemplate>\n"
            "<Representation id=\"r\" bandwidth=\"1\"/></AdaptationSet>",
            "mediaPresentationDuration=\"PT0H0M15S\"");
    DashManifest m;
    QString error;
    ASSERT_TRUE(ParseDashManifest(text, kMpd, m, &error)) << error.toStdString();
    ASSERT_EQ(m.Representations.size(), 1);
    // Codecs listing both video and audio make the representation Muxed.
    EXPECT_EQ(m.Representations[0].Type, DashRepresentation::Muxed);
    // r=-1 repeats up to the end of the 15 s period: 100, 120, 140.
    EXPECT_EQ(urls(m.Representations[0].Track),
              QStringList({"init:http://media.example.com/v/i.mp4", "http://media.example.com/v/s-5-1.m4s",
                           "http://media.example.com/v/s-25-2.m4s", "http://media.example.com/v/s-45-3.m4s",
                           "http://media.example.com/v/s-100-4.m4s", "http://media.example.com/v/s-120-5.m4s",
                           "http://media.example.com/v/s-140-6.m4s"}));
    // Muxed: no separate audio is joined to it.
    EXPECT_EQ(DashVariants(m).value(0).DashAudio, -1);
}

TEST(DashManifest, SegmentListWithRanges)
{
    // Ranges are inclusive: 0-99 is 100 bytes from 0 and 100-199 is 100 bytes from 100. The
    // Initialization and the range-only SegmentURL take the BaseURL address; b.mp4 resolves
    // against that BaseURL, not the manifest.
    const QByteArray text = mpd("<AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"a\" bandwidth=\"1\">"
                                "<BaseURL>http://cdn.example.org/a.mp4</BaseURL>"
                                "<SegmentList><Initialization range=\"0-99\"/>"
                                "<SegmentURL mediaRange=\"100-199\"/><SegmentURL media=\"b.mp4\"/>"
                                "</SegmentList></Representation></AdaptationSet>");
    DashManifest m;
    QString error;
    ASSERT_TRUE(ParseDashManifest(text, kMpd, m, &error)) << error.toStdString();
    const auto &p = m.Representations.value(0).Track.Pieces;
    ASSERT_EQ(p.size(), 3);
    EXPECT_TRUE(p[0].Init);
    EXPECT_EQ(p[0].Url, QUrl("http://cdn.example.org/a.mp4"));
    EXPECT_EQ(p[0].RangeLength, 100);
    EXPECT_EQ(p[1].RangeStart, 100);
    EXPECT_EQ(p[1].RangeLength, 100);
    EXPECT_EQ(p[2].Url, QUrl("http://cdn.example.org/b.mp4"));
    // No mediaRange means the whole file, shown as length -1.
    EXPECT_EQ(p[2].RangeLength, -1);
    // Audio only: one variant per audio representation.
    EXPECT_EQ(DashVariants(m).value(0).DashAudio, 0);
}

TEST(DashManifest, RefusedManifests)
{
    // One plain video set, used inside the live case, which has no mpd() wrapper.
    const QByteArray video = "<AdaptationSet mimeType=\"video/mp4\"><Representation id=\"v\" bandwidth=\"1\"/>"
                             "</AdaptationSet>";
    // Reasons: a dynamic type; ContentProtection; unclosed XML; no Period; a template with neither
    // duration nor timeline; an endless r=-1 with no presentation duration (attributes empty); 1
    // ms segments over 10000 s, ten million pieces; only subtitles.
    const struct {
        const char *name;
        QByteArray text;
        const char *reason;
    } cases[] = {
        {"live", "<MPD type=\"dynamic\"><Period>" + video + "</Period></MPD>", "live"},
        {"drm", mpd("<AdaptationSet mimeType=\"video/mp4\"><ContentProtection schemeIdUri=\"urn:x\"/>"
                    "<Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet>"),
         "DRM"},
        {"not xml", "<MPD><Period>", "not valid XML"},
        {"no period", "<MPD type=\"static\"/>", "no period"},
        {"template without duration", mpd("<AdaptationSet mimeType=\"video/mp4\"><SegmentTemplate media=\"$Number$\"/>"
                                          "<Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet>"),
         "neither a duration"},
        {"open timeline without duration",
         mpd("<AdaptationSet mimeType=\"video/mp4\"><SegmentTemplate media=\"$Time$\"><SegmentTimeline>"
             "<S d=\"1\" r=\"-1\"/></SegmentTimeline></SegmentTemplate>"
             "<Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet>",
             ""),
         "without a duration"},
        {"too many segments", mpd("<AdaptationSet mimeType=\"video/mp4\"><SegmentTemplate media=\"$Number$\" "
                                  "duration=\"1\" timescale=\"1000\"/>"
                                  "<Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet>",
                                  "mediaPresentationDuration=\"PT10000S\""),
         "more than"},
        {"nothing playable", mpd("<AdaptationSet mimeType=\"text/vtt\"><Representation id=\"s\"/></AdaptationSet>"),
         "no video or audio"},
    };
    for (const auto &c : cases) {
        DashManifest m;
        QString error;
        EXPECT_FALSE(ParseDashManifest(c.text, kMpd, m, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
    }
}

TEST(DashManifest, DurationsAndTemplates)
{
    // ISO 8601 durations: 1 h + 2 min + 3.5 s = 3723.5, and a day counts 86400 s.
    EXPECT_DOUBLE_EQ(ParseIsoDuration("PT1H2M3.5S"), 3723.5);
    EXPECT_DOUBLE_EQ(ParseIsoDuration("P1DT1S"), 86401);
    EXPECT_DOUBLE_EQ(ParseIsoDuration("PT0S"), 0);
    // Empty, designator-only, a missing P, an unknown unit and a number-less S all give a negative
    // result.
    for (const char *bad : {"", "P", "PT", "1H", "PT1X", "PTS"})
        EXPECT_LT(ParseIsoDuration(bad), 0) << bad;
    // Arguments are id, number, time and bandwidth: %05d pads 42 to 00042 and $$ is a literal $.
    EXPECT_EQ(ExpandDashTemplate("$RepresentationID$/$Number%05d$-$Time$-$Bandwidth$$$.m4s", "v1", 42, 9000, 128),
              "v1/00042-9000-128$.m4s");
    // An unknown identifier stays as written.
    EXPECT_EQ(ExpandDashTemplate("$Unknown$", "v", 1, 0, 0), "$Unknown$");
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// What links, answers and pages outside the video service are read as, and
// which of an extractor's formats the quality order takes.
#include "QualityPreference.h"
#include "VideoLinks.h"
#include "WebLinks.h"

#include <gtest/gtest.h>

using namespace quillor;

TEST(WebLinks, WhichLinksAreFetched)
{
    const struct {
        const char *link;
        bool web;
    } cases[] = {
        {"https://media.example/talk.mp4", true},
        {"http://example.org/watch/42?x=1", true},
        {"ftp://example.org/a.mp4", false},
        {"file:///etc/passwd", false},
        {"example.org/a.mp4", false},
        {"http://user@example.org/a.mp4", false},
        // This machine and the user's network are never fetched, in any
        // spelling of their addresses.
        {"http://127.0.0.1/a.mp4", false},
        {"http://2130706433/a.mp4", false},
        {"http://[::1]/a.mp4", false},
        {"http://localhost:8080/a.mp4", false},
        {"http://media.localhost/a.mp4", false},
        {"http://192.168.1.10/a.mp4", false},
        {"http://10.0.0.1/a.mp4", false},
    };
    // Only http and https links with a host and no user part are taken. Every loopback or private
    // address is refused, including a bare integer host, IPv6 loopback and any name under
    // localhost.
    for (const auto &c : cases)
        EXPECT_EQ(IsWebLink(c.link), c.web) << c.link;

    // The link list takes what the chain can try and still refuses the rest.
    TVideoLinkList list;
    QStringList refused;
    // Answering true keeps the paste going, so both bad lines are reported.
    list.OnRefused = [&](const QString &m) {
        refused << m;
        return true;
    };
    list.Paste("https://media.example/talk.mp4\nhttp://localhost/x.mp4\nnot a link");
    EXPECT_EQ(list.Links(), QStringList{"https://media.example/talk.mp4"});
    ASSERT_EQ(refused.size(), 2);
    // The localhost line is refused with the ordinary not-a-video-link text.
    EXPECT_TRUE(refused[0].endsWith(kNotVideoLinkText));
}

TEST(WebLinks, ContentKindByTypeThenByName)
{
    // The content type decides first, ignoring parameters after ';'. An empty or octet-stream type
    // falls back to the address's extension, case-insensitive and without its query. text/html is
    // never taken as media.
    const struct {
        const char *type, *url;
        WebContent kind;
    } cases[] = {
        {"video/mp4", "http://a/x", WebContent::Media},
        {"audio/mpeg; charset=binary", "http://a/x", WebContent::Media},
        {"application/vnd.apple.mpegurl", "http://a/x.mp4", WebContent::Hls},
        {"audio/x-mpegurl", "http://a/x", WebContent::Hls},
        {"application/dash+xml", "http://a/x", WebContent::Dash},
        {"application/octet-stream", "http://a/talk.MP4?sig=1", WebContent::Media},
        {"", "http://a/list.m3u8", WebContent::Hls},
        {"binary/octet-stream", "http://a/m.mpd", WebContent::Dash},
        {"application/octet-stream", "http://a/setup.exe", WebContent::Other},
        // A page is a page, whatever its address ends in.
        {"text/html", "http://a/talk.mp4", WebContent::Other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClassifyWebContent(c.type, c.url), c.kind) << c.type << " " << c.url;
}

TEST(WebLinks, FileNamesFromTheAnswer)
{
    // filename* is percent-decoded as UTF-8 and wins over filename, and backslash escapes inside
    // quotes are undone. Path parts with either slash are dropped, and ".." or no name at all
    // gives an empty result.
    const struct {
        const char *field, *name;
    } cases[] = {
        {"attachment; filename=\"Talk 1.mp4\"", "Talk 1.mp4"},
        {"attachment; filename=plain.webm", "plain.webm"},
        {"attachment; filename*=UTF-8''%C3%9Cber%20uns.mp4; filename=\"fallback.mp4\"", "Über uns.mp4"},
        {"inline; filename=\"a \\\"quoted\\\" b.mp4\"", "a \"quoted\" b.mp4"},
        // A server names a file, never a place.
        {"attachment; filename=\"../../.bashrc\"", ".bashrc"},
        {"attachment; filename=\"..\\\\..\\\\evil.mp4\"", "evil.mp4"},
        {"attachment; filename=\"..\"", ""},
        {"attachment", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileNameFromDisposition(QString::fromUtf8(c.field)), QString::fromUtf8(c.name)) << c.field;
    // Percent escapes are decoded and the query is dropped.
    EXPECT_EQ(LastPathSegment("http://a/dir/My%20Talk.mp4?x=1"), "My Talk.mp4");
    // The field is read from the last response block after a redirect, matching its name without
    // regard to case.
    EXPECT_EQ(HeaderField("HTTP/1.1 302 Found\r\nETag: \"old\"\r\n\r\nHTTP/1.1 200 OK\r\netag: \"new\"\r\n", "ETag"),
              "\"new\"");
}

TEST(WebLinks, PagesAnnounceTheirVideo)
{
    // The title's entities are decoded, and the localhost video is left out. The expected order
    // is: the secure og:video, the relative og:video resolved against the page, the player stream,
    // the inline video and its source, and the address from the JSON-LD last.
    const QString page = R"(<html><head><title>Fallback &amp; title</title>
<meta property="og:title" content="Our &quot;Talk&quot;">
<meta content="/media/talk.mp4" property="og:video">
<meta property='og:video:secure_url' content='https://cdn.example/talk.mp4'>
<meta name="twitter:player:stream" content="https://cdn.example/stream.mp4">
<script type="application/ld+json">{"@graph":[{"@type":"VideoObject","contentUrl":"https://cdn.example/ld.mp4"}]}</script>
</head><body><video controls src="v/inline.webm"><source src="https://cdn.example/source.mp4" type="video/mp4"></video>
<video src="http://localhost/secret.mp4"></video></body></html>)";
    const PageVideo v = FindPageVideo(page, "https://site.example/talks/1");
    EXPECT_EQ(v.Title, "Our \"Talk\"");
    EXPECT_EQ(v.Addresses, (QStringList{"https://cdn.example/talk.mp4", "https://site.example/media/talk.mp4",
                                        "https://cdn.example/stream.mp4", "https://site.example/talks/v/inline.webm",
                                        "https://cdn.example/source.mp4", "https://cdn.example/ld.mp4"}));
    // With no og:title the <title> text is used, trimmed.
    EXPECT_EQ(FindPageVideo("<title> Plain </title><p>nothing</p>", "http://a/").Title, "Plain");
    EXPECT_TRUE(FindPageVideo("<title>x</title>", "http://a/").Addresses.isEmpty());
}

namespace {

// A progressive format per height, each its own address.
QByteArray formatsJson(const QList<int> &heights)
{
    // Each format's tbr equals its height; chop removes the trailing comma before the list is
    // closed.
    QByteArray formats;
    for (int h : heights)
        formats += QStringLiteral(R"({"format_id":"p%1","url":"https://cdn.example/%1.mp4","ext":"mp4",)"
                                  R"("protocol":"https","height":%1,"vcodec":"avc1","acodec":"mp4a","tbr":%1},)")
                       .arg(h)
                       .toUtf8();
    formats.chop(1);
    return R"({"id":"x","title":"T","formats":[)" + formats + "]}";
}

QList<int> chosenHeights(const QByteArray &json, const QualityPreference &p)
{
    ExtractorInfo info;
    QString error;
    // A failed parse is reported but the helper goes on, returning no heights.
    EXPECT_TRUE(ParseExtractorJson(json, info, error)) << error.toStdString();
    const QList<WebVariant> variants = VariantsOf(info.Formats);
    QList<int> heights;
    // The attempt order holds indexes into variants, mapped here to heights.
    for (int i : VariantAttemptOrder(variants, p))
        heights << variants[i].Height();
    return heights;
}

} // namespace

TEST(WebLinks, QualityOrderPicksTheClosestHeights)
{
    QualityPreference p; // [HQ18] 360, [HQ35] 480, [HQ22] 720, [HQ6] 360, [HQ13] 144, ...
    EXPECT_EQ(chosenHeights(formatsJson({1080, 720, 240}), p), (QList<int>{240, 720, 1080}));
    // 360 matches exactly. 480 then goes to 720, the nearer of those left (240 against 336), and
    // 720 is already taken. 144 matches next, and 1080, wanted by no place, comes last.
    EXPECT_EQ(chosenHeights(formatsJson({144, 360, 720, 1080}), p), (QList<int>{360, 720, 144, 1080}));
    p.Places = QualityPreference::kBestAvailableOrder; // [HQ37] first
    EXPECT_EQ(chosenHeights(formatsJson({360, 1080, 720}), p).value(0), 1080);
    // Without "prefer" only the default stream's height counts.
    p.Prefer = false;
    // Only the 360 variant is tried; 1080 is never attempted.
    EXPECT_EQ(chosenHeights(formatsJson({1080, 360}), p), QList<int>{360});
}

TEST(WebLinks, ExtractorFormatsBecomeVariants)
{
    // The input holds two audio-only formats, one video-only format with headers, an HLS format,
    // and two 480 formats whose addresses are not web links.
    const QByteArray json = R"({"id":"abc","title":"Clip","formats":[
      {"format_id":"a1","url":"https://cdn.example/a1.m4a","ext":"m4a","vcodec":"none","acodec":"mp4a","tbr":64},
      {"format_id":"a2","url":"https://cdn.example/a2.m4a","ext":"m4a","vcodec":"none","acodec":"mp4a","tbr":128},
      {"format_id":"v7","url":"https://cdn.example/v7.mp4","ext":"mp4","vcodec":"avc1","acodec":"none","height":720,
       "http_headers":{"Referer":"https://site.example/","X-Bad":"a\r\nInjected: yes"}},
      {"format_id":"hls","url":"https://cdn.example/x.m3u8","protocol":"m3u8_native","height":1080},
      {"format_id":"bad","url":"file:///etc/passwd","height":480},
      {"format_id":"local","url":"http://127.0.0.1/x.mp4","height":480}]})";
    ExtractorInfo info;
    QString error;
    ASSERT_TRUE(ParseExtractorJson(json, info, error)) << error.toStdString();
    EXPECT_EQ(info.Title, "Clip");
    ASSERT_EQ(info.Formats.size(), 4); // no file: or loopback address
    const QList<WebVariant> variants = VariantsOf(info.Formats);
    // Audio-only formats become no variant of their own: the video is paired with the 128 tbr
    // audio, and the HLS format stands alone.
    ASSERT_EQ(variants.size(), 2);
    EXPECT_EQ(variants[0].Main.Id, "v7");
    EXPECT_EQ(variants[0].Audio.Id, "a2"); // the better sound
    EXPECT_EQ(variants[0].Main.Headers.size(), 1); // a header that would start another is dropped
    EXPECT_TRUE(variants[1].Main.Segmented());

    // An empty input, a top-level array, an empty format list and malformed JSON are each refused.
    for (const char *bad : {"", "[]", "{\"title\":\"x\",\"formats\":[]}", "{not json"}) {
        ExtractorInfo none;
        EXPECT_FALSE(ParseExtractorJson(bad, none, error)) << bad;
    }
}

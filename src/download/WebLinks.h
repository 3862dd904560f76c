// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Links outside the video service: what a web address, a response or a
// page says about the video behind it, and how the formats an external
// extractor lists become the variants a run tries. Plain functions over
// text; the fetching is WebDownload's.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace quillor {

struct QualityPreference;

// An http or https address with a host and without a user name, whose
// host is not written as an address of this machine or a private network:
// the only kind of link the general chain ever fetches.
bool IsWebLink(const QString &link);

// What a response (or an address, by its name) holds.
enum class WebContent { Other, Media, Hls, Dash };
// contentType is the Content-Type field (parameters allowed), url the
// address it came from or the file name it gave. A generic binary type
// falls back to the name.
WebContent ClassifyWebContent(const QString &contentType, const QString &url);

// The file name a Content-Disposition field gives (filename* in UTF-8 or
// Latin-1 first, then filename); only the last path component, empty when
// there is none.
QString FileNameFromDisposition(const QString &field);
// The decoded last path segment of an address ("" for "/" alone).
QString LastPathSegment(const QString &url);
// The value of the last field called name in raw response headers (as
// TWinHTTP::RawHeaders gives them, several responses possibly in a row).
QString HeaderField(const QString &rawHeaders, const QString &name);

// What a page announces: the addresses of its video, best guess first,
// resolved against the page's address, and its title (decoded).
struct PageVideo {
    QStringList Addresses;
    QString Title;
};
PageVideo FindPageVideo(const QString &html, const QString &pageUrl);

// One format an extractor lists, or one single-file download.
struct WebFormat {
    QString Id;
    QString Url;
    QString Protocol; // "http", "https", "m3u8_native", "http_dash_segments", ...
    QString Ext;
    int Height = 0;
    double Bitrate = 0; // kbit/s, 0 unknown
    bool HasVideo = true;
    bool HasAudio = true;
    QList<QPair<QByteArray, QByteArray>> Headers;
    // Only through the segmented downloader.
    bool Segmented() const;
};

// A thing to download: one format, or a video-only and an audio-only
// format to be put together without re-encoding.
struct WebVariant {
    WebFormat Main;
    WebFormat Audio; // Url empty: Main is the whole thing
    bool Paired() const { return !Audio.Url.isEmpty(); }
    int Height() const { return Main.Height; }
    QString Label() const;
};

// The extractor's answer: title and formats. False with error set when
// the text is not one video's description.
struct ExtractorInfo {
    QString Title;
    QString Id;
    QList<WebFormat> Formats;
};
bool ParseExtractorJson(const QByteArray &json, ExtractorInfo &info, QString &error);

// The variants a list of formats offers: every format with both video and
// audio, and every video-only format paired with the best audio-only one
// (by bit rate). Formats without an address are left out.
QList<WebVariant> VariantsOf(const QList<WebFormat> &formats);

// The height a quality code stands for (0 for codes we do not know): the
// itags 37, 22, 35, 18, 34, 6, 5, 13, 17 of the service's table.
int HeightOfItag(int itag);
// The order in which the variants are tried: for each choice of the
// preference in turn (the default stream alone without "prefer") the
// variant whose height is closest to the choice's (the higher bit rate,
// then the taller, on a tie), each variant once.
QList<int> VariantAttemptOrder(const QList<WebVariant> &variants, const QualityPreference &preference);

} // namespace quillor

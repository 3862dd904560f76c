// SPDX-License-Identifier: GPL-3.0-or-later
// HLS and DASH streams fetched from a loopback stand-in of media sites
// (reached as the proxy, with ordinary host names) and saved as one file:
// encrypted segments, a discontinuity, the variant by height, separate
// video and audio, refused addresses, byte ranges, resuming, and AES.
#include "DownloadRun.h"
#include "DownloadShared.h"
#include "FFRemux.h"
#include "MediaFixtures.h"
#include "MediaSite.h"
#include "SegmentedDownload.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillor;
using namespace quillor::test;

namespace {

// Two AES-128 keys as 32 hex digits: openssl takes them as text, and the site serves them as 16
// raw bytes.
const QString kKey1 = "000102030405060708090a0b0c0d0e0f";
const QString kKey2 = "f0e1d2c3b4a5968778695a4b3c2d1e0f";

// `seconds` of a moving test picture with a tone, as 2-second MPEG-TS
// segments <prefix>0.ts, <prefix>1.ts, ... in `folder`.
void makeSegments(const QString &folder, const QString &prefix, const QString &size, int seconds,
                  const QString &picture = "testsrc")
{
    // -g 25 at 25 frames a second puts a keyframe every second, so the 2 s segment cuts fall on
    // keyframes; a 4 s clip gives <prefix>0.ts and <prefix>1.ts.
    QDir().mkpath(folder);
    QString said;
    // An ASSERT here ends only this helper, not the calling test.
    ASSERT_TRUE(RunTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   QString("%1=size=%2:rate=25:duration=%3").arg(picture, size).arg(seconds), "-f",
                                   "lavfi", "-i", QString("sine=f=440:duration=%1").arg(seconds), "-c:v", "libx264",
                                   "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-ac", "2", "-f", "segment",
                                   "-segment_time", "2", "-segment_format", "mpegts",
                                   folder + "/" + prefix + "%d.ts"},
                        &said))
        << said.toStdString();
}

// AES-128-CBC with PKCS#7 padding by the openssl command, an implementation
// other than the one under test.
void encrypt(const QString &path, const QString &keyHex, const QString &ivHex)
{
    QString said;
    // openssl enc pads with PKCS#7 by default; the output goes to a .enc file that then replaces
    // the plain one.
    ASSERT_TRUE(RunTool("openssl", {"enc", "-aes-128-cbc", "-K", keyHex, "-iv", ivHex, "-in", path, "-out",
                                    path + ".enc"},
                        &said))
        << said.toStdString();
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(path + ".enc", path));
}

QString sequenceIv(int n)
{
    // The IV HLS implies from a sequence number: n in hex, zero-padded to 32 digits, e.g. 5 gives
    // 31 zeros and then 5.
    return QString("%1").arg(n, 32, 16, QLatin1Char('0'));
}

double durationOf(const QString &path)
{
    // An unparsable or empty duration reads as 0.
    return QString::fromStdString(ProbeWithFFprobe(path.toStdString())["format.duration"]).toDouble();
}

// Gathers one download with a scratch output folder and the notes it emits, and turns its signals
// into return values.
struct Fetcher {
    QTemporaryDir out;
    TSegmentedDownload download;
    QStringList notes;

    Fetcher()
    {
        // notes collects every note signal, such as the messages about refused addresses.
        QObject::connect(&download, &TSegmentedDownload::note, [this](const QString &n) { notes << n; });
    }
    // The stream table, or the reason it could not be read.
    QString load(const QUrl &url)
    {
        // The spies exist before Load, so a signal sent at once is not lost.
        QSignalSpy ready(&download, &TSegmentedDownload::tableReady);
        QSignalSpy failed(&download, &TSegmentedDownload::failed);
        download.Load(url);
        // Polls up to 300 × 100 ms, 30 s; an empty result means the table arrived.
        for (int i = 0; i < 300 && ready.isEmpty() && failed.isEmpty(); ++i)
            ready.wait(100);
        // The reason is the first argument of the first failed signal.
        return failed.isEmpty() ? (ready.isEmpty() ? QString("no answer") : QString()) : failed.at(0).at(0).toString();
    }
    // The saved path, or "failed: reason".
    QString fetch(int index, const QString &name = "clip")
    {
        QSignalSpy saved(&download, &TSegmentedDownload::saved);
        QSignalSpy failed(&download, &TSegmentedDownload::failed);
        // The working base is the hidden .name in out; the resume state lives beside it as
        // .name.state, as the resume test shows.
        const QString base = out.filePath("." + name);
        // The download picks the extension; the callback maps it to the final file, e.g. ".mp4" to
        // out/clip.mp4.
        download.Fetch(index, base, [this, name](const QString &ext) { return out.filePath(name + ext); });
        // Waits up to 600 × 100 ms, 60 s, for saved or failed.
        for (int i = 0; i < 600 && saved.isEmpty() && failed.isEmpty(); ++i)
            saved.wait(100);
        if (!failed.isEmpty())
            return "failed: " + failed.at(0).at(0).toString();
        return saved.isEmpty() ? QString("failed: no end") : saved.at(0).at(0).toString();
    }
};

class SegmentedDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // Each test stops here if the engine libraries cannot be loaded.
        ASSERT_TRUE(LoadEngineLibraries(&error)) << error;
        // The site folder has one subfolder per host, so site(x) serves the file show/x.
        show = sites.filePath("media.example.com/show");
    }
    QString site(const QString &path) const { return "http://media.example.com/show/" + path; }

    // A master playlist of two variants: "low" (160x120) is two clips of
    // 4 s joined at a discontinuity, all four segments encrypted, the first
    // clip's with key 1 and the IV of the sequence number, the second's with
    // key 2 (on another host) and an explicit IV; "hi" (320x240) is one
    // clear clip of 4 s.
    void makeHlsSite()
    {
        // Each call makes a 4 s clip: two 2 s segments.
        makeSegments(show + "/low", "a", "160x120", 4);
        makeSegments(show + "/low", "b", "160x120", 4, "smptebars");
        makeSegments(show + "/hi", "s", "320x240", 4);
        const QString explicitIv = "0f0e0d0c0b0a09080706050403020100";
        // The low playlist starts at sequence 5, so a0 and a1 take IVs 5 and 6, matching what a
        // player derives without an IV attribute.
        encrypt(show + "/low/a0.ts", kKey1, sequenceIv(5));
        encrypt(show + "/low/a1.ts", kKey1, sequenceIv(6));
        encrypt(show + "/low/b0.ts", kKey2, explicitIv);
        encrypt(show + "/low/b1.ts", kKey2, explicitIv);
        ASSERT_TRUE(WriteFile(show + "/k1.bin", QByteArray::fromHex(kKey1.toLatin1())));
        // Key 2 lives under a second host folder, reached by its absolute address in the playlist.
        ASSERT_TRUE(WriteFile(sites.filePath("keys.example.net/k2"), QByteArray::fromHex(kKey2.toLatin1())));
        // ../k1.bin resolves from low/ to show/k1.bin; the second key tag switches both key and IV
        // at the discontinuity.
        ASSERT_TRUE(WriteFile(show + "/low/index.m3u8",
                              "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:5\n"
                              "#EXT-X-KEY:METHOD=AES-128,URI=\"../k1.bin\"\n"
                              "#EXTINF:2.0,\na0.ts\n#EXTINF:2.0,\na1.ts\n"
                              "#EXT-X-DISCONTINUITY\n"
                              "#EXT-X-KEY:METHOD=AES-128,URI=\"http://keys.example.net/k2\",IV=0x" +
                                  explicitIv.toLatin1() +
                                  "\n#EXTINF:2.0,\nb0.ts\n#EXTINF:2.0,\nb1.ts\n#EXT-X-ENDLIST\n"));
        ASSERT_TRUE(WriteFile(show + "/hi/index.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\ns0.ts\n"
                                                       "#EXTINF:2.0,\ns1.ts\n#EXT-X-ENDLIST\n"));
        ASSERT_TRUE(WriteFile(show + "/master.m3u8",
                              "#EXTM3U\n"
                              "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,CODECS=\"avc1.42c00b,mp4a.40.2\"\n"
                              "low/index.m3u8\n"
                              "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=320x240\n"
                              "hi/index.m3u8\n"));
    }

    QTemporaryDir sitesDir;
    QDir sites{sitesDir.path()};
    QString show;
};

TEST_F(SegmentedDownload, HlsEncryptedWithDiscontinuityBecomesAnMp4ThatPlaysToItsEnd)
{
    makeHlsSite();
    MediaSite server(sites.path());
    Fetcher f;
    ASSERT_EQ(f.load(site("master.m3u8")), "");
    ASSERT_EQ(f.download.Variants().size(), 2);
    // Wanting 120 lines picks the 160x120 variant, index 0.
    const int low = PickVariant(f.download.Variants(), 120);
    ASSERT_EQ(low, 0);
    const QString path = f.fetch(low);
    ASSERT_TRUE(path.endsWith(".mp4")) << path.toStdString();
    auto probe = ProbeWithFFprobe(path.toStdString());
    EXPECT_EQ(probe["streams.stream.0.width"], "160");
    // ffprobe's name for the MP4-family demuxer.
    EXPECT_EQ(probe["format.format_name"], "mov,mp4,m4a,3gp,3g2,mj2");
    // Both clips, one after the other.
    EXPECT_NEAR(durationOf(path), 8.0, 0.3);
    // Decoding without errors needs every segment decrypted with its right key and IV.
    EXPECT_EQ(DecodeErrors(path.toStdString()), "");
    const QStringList requests = server.requests();
    // The second key comes from its own host through the proxy, logged by its full address.
    EXPECT_TRUE(requests.contains("http://keys.example.net/k2")) << requests.join('\n').toStdString();
    EXPECT_EQ(requests.filter("k1.bin").size(), 1); // a key is fetched once
    // Nothing of the fetch is left beside the file.
    EXPECT_EQ(QDir(f.out.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"clip.mp4"}));
}

TEST_F(SegmentedDownload, QualityOrderPicksTheVariantClosestToTheWantedHeight)
{
    makeHlsSite();
    MediaSite server(sites.path());
    Fetcher f;
    ASSERT_EQ(f.load(site("master.m3u8")), "");
    // 360 is 120 from 240 and 240 from 120, so the 320x240 variant, index 1, is taken.
    const int hi = PickVariant(f.download.Variants(), 360);
    ASSERT_EQ(hi, 1);
    const QString path = f.fetch(hi);
    ASSERT_FALSE(path.startsWith("failed")) << path.toStdString();
    EXPECT_EQ(ProbeWithFFprobe(path.toStdString())["streams.stream.0.width"], "320");
    // The other variant's playlist and segments are never requested.
    EXPECT_TRUE(server.requests().filter("/low/").isEmpty());
}

TEST_F(SegmentedDownload, LocalAddressesInAPlaylistAreRefusedAndTheRestIsSaved)
{
    makeSegments(show, "c", "160x120", 4);
    // Of four segments, a loopback and a private-network address sit between the two real ones.
    ASSERT_TRUE(WriteFile(show + "/media.m3u8", "#EXTM3U\n#EXTINF:2,\nc0.ts\n"
                                                "#EXTINF:2,\nhttp://127.0.0.1:9/steal.ts\n"
                                                "#EXTINF:2,\nhttp://192.168.1.1/router.ts\n"
                                                "#EXTINF:2,\nc1.ts\n#EXT-X-ENDLIST\n"));
    MediaSite server(sites.path());
    Fetcher f;
    ASSERT_EQ(f.load(site("media.m3u8")), "");
    // A media playlist without a master is one variant.
    ASSERT_EQ(f.download.Variants().size(), 1);
    const QString path = f.fetch(0);
    ASSERT_FALSE(path.startsWith("failed")) << path.toStdString();
    // Only c0 and c1, 2 s each, are saved: 4 s.
    EXPECT_NEAR(durationOf(path), 4.0, 0.3);
    // One note per refused address; the first names 127.0.0.1.
    ASSERT_EQ(f.notes.size(), 2) << f.notes.join('\n').toStdString();
    EXPECT_TRUE(f.notes[0].contains("127.0.0.1") && f.notes[0].contains("refused")) << f.notes[0].toStdString();
    const QStringList requests = server.requests();
    EXPECT_TRUE(requests.filter("steal").isEmpty());
    EXPECT_TRUE(requests.filter("router").isEmpty());
}

TEST_F(SegmentedDownload, ByteRangesOfOneFile)
{
    makeSegments(show, "c", "160x120", 4);
    QFile a(show + "/c0.ts"), b(show + "/c1.ts");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray first = a.readAll(), second = b.readAll();
    // all.ts is c0 followed by c1, so its two byte ranges rebuild the two segments.
    ASSERT_TRUE(WriteFile(show + "/all.ts", first + second));
    // The second range has no offset and so starts at first.size(), right after the first.
    ASSERT_TRUE(WriteFile(show + "/ranged.m3u8", QString("#EXTM3U\n#EXTINF:2,\n#EXT-X-BYTERANGE:%1@0\nall.ts\n"
                                                         "#EXTINF:2,\n#EXT-X-BYTERANGE:%2\nall.ts\n#EXT-X-ENDLIST\n")
                                                     .arg(first.size())
                                                     .arg(second.size())
                                                     .toLatin1()));
    MediaSite server(sites.path());
    Fetcher f;
    ASSERT_EQ(f.load(site("ranged.m3u8")), "");
    const QString path = f.fetch(0);
    ASSERT_FALSE(path.startsWith("failed")) << path.toStdString();
    EXPECT_NEAR(durationOf(path), 4.0, 0.3);
    // A log line holds "range=bytes=N-" with N = first.size(); exactly one such request is
    // expected.
    EXPECT_EQ(server.requests().filter("range=bytes=" + QString::number(first.size()) + "-").size(), 1)
        << server.requests().join('\n').toStdString();
}

TEST_F(SegmentedDownload, CodecsMp4CannotHoldAreSavedAsTs)
{
    QDir().mkpath(show);
    // The clip below uses -strict -2, which lets ffmpeg use its experimental s302m encoder.
    QString said;
    // SMPTE 302M sound travels in MPEG-TS but has no place in MP4.
    ASSERT_TRUE(RunTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                   "sine=duration=2:sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast",
                                   "-c:a", "s302m", "-strict", "-2", "-ac", "2", "-f", "mpegts", show + "/s.ts"},
                        &said))
        << said.toStdString();
    ASSERT_TRUE(WriteFile(show + "/s302.m3u8", "#EXTM3U\n#EXTINF:2,\ns.ts\n#EXT-X-ENDLIST\n"));
    MediaSite server(sites.path());
    Fetcher f;
    ASSERT_EQ(f.load(site("s302.m3u8")), "");
    const QString path = f.fetch(0);
    // Kept as MPEG-TS since MP4 cannot hold s302m; the extension passed to the name callback
    // becomes .ts.
    ASSERT_TRUE(path.endsWith("clip.ts")) << path.toStdString();
    auto probe = ProbeWithFFprobe(path.toStdString());
    // Video stays h264 and sound s302m: neither stream is re-encoded.
    EXPECT_EQ(probe["streams.stream.0.codec_name"] + "," + probe["streams.stream.1.codec_name"], "h264,s302m");
}

TEST_F(SegmentedDownload, DashSeparateVideoAndAudioAreMuxed)
{
    QDir().mkpath(show + "/dash");
    QString said;
    // ffmpeg's dash muxer writes the manifest and 1 s segments under show/dash.
    ASSERT_TRUE(RunTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i", "sine=duration=4",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-f", "dash",
                                   "-seg_duration", "1", show + "/dash/stream.mpd"},
                        &said))
        << said.toStdString();
    MediaSite server(sites.path());
    Fetcher f;
    ASSERT_EQ(f.load(site("dash/stream.mpd")), "");
    // Separate video and audio sets form one variant, the video joined with its audio.
    ASSERT_EQ(f.download.Variants().size(), 1);
    EXPECT_EQ(f.download.Variants()[0].Height, 120);
    const QString path = f.fetch(0);
    ASSERT_TRUE(path.endsWith(".mp4")) << path.toStdString();
    auto probe = ProbeWithFFprobe(path.toStdString());
    // Two streams in the saved file: the separate tracks were muxed.
    EXPECT_EQ(probe["format.nb_streams"], "2");
    EXPECT_EQ(probe["streams.stream.0.codec_type"] + probe["streams.stream.1.codec_type"], "videoaudio");
    EXPECT_NEAR(durationOf(path), 4.0, 0.3);
    EXPECT_EQ(DecodeErrors(path.toStdString()), "");
}

TEST_F(SegmentedDownload, StoppedFetchResumesAfterItsLastWholeSegment)
{
    // 8 s in 2 s segments: c0.ts to c3.ts.
    makeSegments(show, "c", "160x120", 8);
    QString playlist = "#EXTM3U\n";
    for (int i = 0; i < 4; ++i)
        playlist += QString("#EXTINF:2,\nc%1.ts\n").arg(i);
    ASSERT_TRUE(WriteFile(show + "/long.m3u8", (playlist + "#EXT-X-ENDLIST\n").toLatin1()));
    MediaSite server(sites.path());
    Fetcher f;
    ASSERT_EQ(f.load(site("long.m3u8")), "");
    // Stopped once two segments are whole.
    QObject::connect(&f.download, &TSegmentedDownload::progress, [&f](int done, int total, qint64, double) {
        EXPECT_EQ(total, 4);
        if (done == 2)
            f.download.Stop();
    });
    // Stop surfaces as the failure "cancelled".
    EXPECT_EQ(f.fetch(0), "failed: cancelled");
    QFile state(f.out.filePath(".clip.state"));
    // Append mode writes after the existing state, leaving the extra line without a newline, like
    // a write cut off mid-line.
    ASSERT_TRUE(state.open(QIODevice::Append));
    // A line a kill cut short (here one that would send us back to the
    // start) is not the state.
    state.write(R"({"track":0,"piece":0,"bytes":[0],"skipped":0})");
    state.close();
    // The stopped download's handler is removed before a second object takes over the same files.
    QObject::disconnect(&f.download, &TSegmentedDownload::progress, nullptr, nullptr);

    // A new fetch (as after a restart) continues with the third segment.
    TSegmentedDownload again;
    QSignalSpy ready(&again, &TSegmentedDownload::tableReady);
    again.Load(QUrl(site("long.m3u8")));
    ASSERT_TRUE(ready.wait(10000));
    QSignalSpy saved(&again, &TSegmentedDownload::saved);
    // The same base path .clip, so the new object finds .clip.state.
    again.Fetch(0, f.out.filePath(".clip"), [&f](const QString &ext) { return f.out.filePath("clip" + ext); });
    ASSERT_TRUE(saved.wait(30000));
    // The resumed file holds all four segments: 8 s.
    const QString path = saved.at(0).at(0).toString();
    EXPECT_NEAR(durationOf(path), 8.0, 0.3);
    EXPECT_EQ(DecodeErrors(path.toStdString()), "");
    const QStringList requests = server.requests();
    // c0 and c1 were whole at the stop and are not fetched again.
    for (const char *segment : {"c0.ts", "c1.ts"})
        EXPECT_EQ(requests.filter(segment).size(), 1) << segment;
    // The third may have been cut off by the stop and asked for again.
    EXPECT_LE(requests.filter("c2.ts").size(), 2);
    EXPECT_EQ(requests.filter("c3.ts").size(), 1) << requests.join('\n').toStdString();
}

TEST_F(SegmentedDownload, RunTakesTheQualityOrderAndGoesOnAfterADrmStream)
{
    makeHlsSite();
    ASSERT_TRUE(WriteFile(show + "/drm.m3u8", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\"\n"
                                              "#EXTINF:2,\nx.ts\n#EXT-X-ENDLIST\n"));
    MediaSite server(sites.path());
    QTemporaryDir out;
    TDownloadRun run(ShellDownloadFileNaming());
    QStringList reasons;
    QObject::connect(&run, &TDownloadRun::failureReason, [&](int, const QString &m) { reasons << m; });
    // A view that records each new quality text in order, skipping repeats of the last one.
    struct : DownloadRunView {
        QStringList qualities;
        void linksReset(const QList<DownloadRow> &) override {}
        void linkChanged(int, const DownloadRow &) override {}
        void stateChanged(const DownloadRunState &state) override
        {
            // value(-1) gives an empty string when the list is empty, so a first non-empty text is
            // added.
            if (qualities.value(qualities.size() - 1) != state.QualityText())
                qualities << state.QualityText();
        }
    } view;
    run.SetView(&view);
    QSignalSpy done(&run, &TDownloadRun::finished);
    // The default order starts at [HQ18], 640 x 360: of 120 and 240 lines
    // the closer is 240.
    run.StartDownloadRun({site("drm.m3u8"), site("master.m3u8")}, out.path() + "/");
    ASSERT_TRUE(done.wait(60000));
    // finished carries 1 here, matching the one saved file; the cancelled run below gets 0.
    EXPECT_EQ(done.at(0).at(1).toInt(), 1);
    ASSERT_EQ(run.SavedFiles().size(), 1);
    // The shell naming puts the file in the output folder as show.mp4.
    EXPECT_EQ(run.SavedFiles()[0], out.filePath("show.mp4"));
    EXPECT_EQ(ProbeWithFFprobe(run.SavedFiles()[0].toStdString())["streams.stream.0.width"], "320");
    ASSERT_EQ(run.Rows().size(), 2);
    // The DRM stream fails as a row and the run goes on to the next link.
    EXPECT_EQ(run.Rows()[0].StatusText(), "Failed. (DRM)");
    EXPECT_TRUE(reasons.value(0).contains("SAMPLE-AES")) << reasons.join('\n').toStdString();
    // The hi variant has two segments.
    EXPECT_EQ(run.Rows()[1].ProgressText(), "100% (2/2)");
    // The quality line names the variant taken.
    EXPECT_TRUE(view.qualities.contains("320x240 0.90 Mbit/s")) << view.qualities.join('\n').toStdString();
    EXPECT_TRUE(server.requests().filter("/low/").isEmpty());
}

TEST_F(SegmentedDownload, CancelledRunLeavesNothingOfTheStream)
{
    makeSegments(show, "c", "160x120", 8);
    ASSERT_TRUE(WriteFile(show + "/slow.m3u8", "#EXTM3U\n#EXTINF:2,\nc0.ts\n#EXTINF:2,\nc1.ts\n#EXTINF:2,\nc2.ts\n"
                                               "#EXTINF:2,\nc3.ts\n#EXT-X-ENDLIST\n"));
    ASSERT_TRUE(WriteFile(sites.filePath("media.example.com/.delay_ms"), "200"));
    MediaSite server(sites.path());
    QTemporaryDir out;
    TDownloadRun run(ShellDownloadFileNaming());
    QObject::connect(&run, &TDownloadRun::segmentProgress, [&run](int, int done, int, qint64, double) {
        // Cancels after the first whole segment of four.
        if (done == 1)
            run.Cancel();
    });
    QSignalSpy done(&run, &TDownloadRun::finished);
    run.StartDownloadRun({site("slow.m3u8")}, out.path() + "/");
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(done.at(0).at(1).toInt(), 0);
    // Hidden files included: no partial file or state is left.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(SegmentedDownload, Aes128CbcAgreesWithOpenssl)
{
    // Sizes: empty, one byte, one short of a block, exactly a block (PKCS#7 then adds a whole
    // padding block), one over, and many blocks.
    const struct {
        int size;
    } cases[] = {{0}, {1}, {15}, {16}, {17}, {100000}};
    QTemporaryDir dir;
    for (const auto &c : cases) {
        QByteArray plain(c.size, Qt::Uninitialized);
        for (int i = 0; i < c.size; ++i)
            plain[i] = static_cast<char>(i * 7 + 3);
        const QString file = dir.filePath(QString("p%1").arg(c.size));
        ASSERT_TRUE(WriteFile(file, plain));
        encrypt(file, kKey2, "0f0e0d0c0b0a09080706050403020100");
        QFile enc(file);
        ASSERT_TRUE(enc.open(QIODevice::ReadOnly));
        QByteArray data = enc.readAll();
        // size is in and out: the ciphertext length going in, the plaintext length once padding is
        // removed.
        std::int64_t size = data.size();
        const QByteArray key = QByteArray::fromHex(kKey2.toLatin1());
        const QByteArray iv = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
        ASSERT_TRUE(DecryptAes128Cbc(reinterpret_cast<const std::uint8_t *>(key.constData()),
                                     reinterpret_cast<const std::uint8_t *>(iv.constData()),
                                     reinterpret_cast<std::uint8_t *>(data.data()), size))
            << c.size;
        EXPECT_EQ(data.left(size), plain) << c.size;
        // The wrong key gives padding that does not check out.
        enc.seek(0);
        QByteArray again = enc.readAll();
        std::int64_t againSize = again.size();
        const QByteArray wrong = QByteArray::fromHex(kKey1.toLatin1());
        // Only the 100000-byte case is checked with the wrong key.
        if (c.size > 100) {
            EXPECT_FALSE(DecryptAes128Cbc(reinterpret_cast<const std::uint8_t *>(wrong.constData()),
                                          reinterpret_cast<const std::uint8_t *>(iv.constData()),
                                          reinterpret_cast<std::uint8_t *>(again.data()), againSize));
        }
    }
    // 15 bytes is not a whole number of 16-byte blocks, so it is refused.
    std::int64_t odd = 15;
    std::uint8_t bytes[16] = {0};
    EXPECT_FALSE(DecryptAes128Cbc(bytes, bytes, bytes, odd));
}

} // namespace

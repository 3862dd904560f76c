// SPDX-License-Identifier: GPL-3.0-or-later
// quillor-cli download with HLS playlists: the segments in its --json
// progress, and a run killed midway that the next run continues.
#include "MediaFixtures.h"
#include "MediaSite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

using namespace quillor::test;

namespace {

// Six 1-second segments c0.ts ... c5.ts and their playlist long.m3u8 under
// media.example.com/show in `root`.
void makeSite(const QString &root)
{
    const QString show = root + "/media.example.com/show";
    QDir().mkpath(show);
    QString said;
    // ffmpeg encodes 6 seconds of test picture and tone with a keyframe every 25 frames, which is
    // 1 s at 25 fps. This lets the segment muxer cut c0.ts to c5.ts at one-second marks. Its
    // messages go into said for the failure output.
    ASSERT_TRUE(RunTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=160x120:rate=25:duration=6", "-f", "lavfi", "-i", "sine=duration=6",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-f",
                                   "segment", "-segment_time", "1", "-segment_format", "mpegts", show + "/c%d.ts"},
                        &said))
        << said.toStdString();
    // Six 1.0-second entries add up to the 6 seconds checked at the end. The closing ENDLIST tag
    // marks the list as complete.
    QString playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    for (int i = 0; i < 6; ++i)
        playlist += QString("#EXTINF:1.0,\nc%1.ts\n").arg(i);
    ASSERT_TRUE(WriteFile(show + "/long.m3u8", (playlist + "#EXT-X-ENDLIST\n").toLatin1()));
}

// --json comes before the subcommand. The proxy setting sends requests for the example host to the
// local MediaSite server.
void startCli(QProcess &p, const QString &out, const QString &config, const QString &proxy)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("http_proxy", proxy);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLOR_CLI), {"--json", "download", "--out", out,
                                          "http://media.example.com/show/long.m3u8"});
}

// Reads the output as one JSON object per line and skips blank lines. Because said grows by
// whatever has arrived, a half-written last line parses to an empty object, which the event checks
// then ignore.
QList<QJsonObject> events(const QByteArray &text)
{
    QList<QJsonObject> out;
    for (const QByteArray &line : text.split('\n'))
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

TEST(CliSegmented, KilledRunIsContinuedByTheNextOneSegmentBySegment)
{
    QTemporaryDir sites, out, config;
    makeSite(sites.path());
    // Slow enough to be killed midway.
    ASSERT_TRUE(WriteFile(sites.filePath("media.example.com/.delay_ms"), "300"));
    MediaSite server(sites.path());

    QProcess first;
    startCli(first, out.path(), config.path(), server.proxy());
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    int segments = 0;
    // Stops once progress reports two segments, after 30 s, or when the process ends. The whole
    // accumulated output is parsed again each time, so segments ends up holding the latest count.
    while (segments < 2 && clock.elapsed() < 30000 && first.state() != QProcess::NotRunning) {
        first.waitForReadyRead(200);
        said += first.readAllStandardOutput();
        for (const QJsonObject &e : events(said))
            if (e["event"] == "progress" && e.contains("segments")) {
                segments = e["segments"].toInt();
                EXPECT_EQ(e["segments_total"].toInt(), 6);
                EXPECT_GE(e["bytes"].toDouble(), 0);
            }
    }
    ASSERT_GE(segments, 2) << said.toStdString();
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    first.waitForFinished(5000);
    // With the delay file removed the second run goes at full speed. Every request logged up to
    // this point belongs to the first run.
    ASSERT_TRUE(QFile::remove(sites.filePath("media.example.com/.delay_ms")));
    const QStringList before = server.requests();

    QProcess second;
    startCli(second, out.path(), config.path(), server.proxy());
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray output = second.readAllStandardOutput();
    EXPECT_EQ(second.exitCode(), 0) << output.toStdString() << second.readAllStandardError().toStdString();
    QString saved;
    for (const QJsonObject &e : events(output))
        if (e["event"] == "output")
            saved = e["path"].toString();
    // The saved name is the playlist's base name with .mp4.
    ASSERT_EQ(saved, out.filePath("long.mp4")) << output.toStdString();
    // A duration within 0.3 s of 6 shows that all six segments reached the file, including those
    // fetched by the first run. An empty DecodeErrors result means the decoder reported nothing.
    EXPECT_NEAR(QString::fromStdString(ProbeWithFFprobe(saved.toStdString())["format.duration"]).toDouble(), 6.0,
                0.3);
    EXPECT_EQ(DecodeErrors(saved.toStdString()), "");
    // The second run asked only for what the first had not finished.
    const QStringList after = server.requests().mid(before.size());
    // Progress had reported two finished segments before the kill, so the second run must not
    // request c0 or c1 again, and it requests c5 exactly once.
    EXPECT_TRUE(after.filter("c0.ts").isEmpty()) << after.join('\n').toStdString();
    EXPECT_TRUE(after.filter("c1.ts").isEmpty()) << after.join('\n').toStdString();
    EXPECT_EQ(after.filter("c5.ts").size(), 1);
    // Only the saved file is left in the folder.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"long.mp4"}));
}

} // namespace

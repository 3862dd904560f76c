// SPDX-License-Identifier: GPL-3.0-or-later
// Links outside the video service, through a loopback stand-in for the web
// reached as the proxy (so the addresses keep ordinary host names): direct
// files, pages, an extractor stand-in, the quality order, and a download
// killed and continued.
#include "DownloadRun.h"
#include "DownloadShared.h"
#include "MediaFixtures.h"
#include "ServiceSimulator.h"
#include "WebDownload.h"
#include "WebSimulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <csignal>

#include <gtest/gtest.h>

using namespace quillor;
using namespace quillor::test;

namespace {

// An unopenable or missing file yields an empty array, so it fails any comparison against a
// non-empty expected body.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Describes a simulator route serving a body of the given size and seed with this content type and
// the fixed ETag "v1". generatedBody(size, seed) reproduces the same bytes, and the resume tests
// expect "v1" back in if-range.
QJsonObject generated(int size, const char *type, int seed = 0)
{
    return QJsonObject{{"size", size}, {"type", type}, {"seed", seed}, {"etag", "\"v1\""}};
}

QStringList folderEntries(const QString &folder)
{
    // Hidden files are listed too, sorted by name, so a leftover part or side file shows up and
    // comparisons do not depend on directory order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs one download run into its own temporary folder and collects its failure reasons and step
// messages for the assertions.
struct WebFlow {
    QTemporaryDir out;
    TDownloadRun run{ShellDownloadFileNaming()};
    QStringList reasons, steps;
    // Stays -1 unless go saw the finished signal, so a result read after a timeout is never
    // mistaken for a count.
    int succeeded = -1;

    WebFlow()
    {
        // Both connections exist before any run starts, so no message of the run is missed.
        QObject::connect(&run, &TDownloadRun::failureReason, [this](int, const QString &m) { reasons << m; });
        QObject::connect(&run, &TDownloadRun::stepReported, [this](int, const QString &m) { steps << m; });
    }
    bool go(const QStringList &links)
    {
        // The spy is attached before the start, so a finish signalled during StartDownloadRun
        // itself is still caught.
        QSignalSpy done(&run, &TDownloadRun::finished);
        run.StartDownloadRun(links, out.path() + "/");
        // The wait turns the event loop for up to 60 seconds; a timeout returns false and leaves
        // succeeded at -1.
        if (!done.wait(60000))
            return false;
        // The second argument of finished is the number of links that succeeded.
        succeeded = done.at(0).at(1).toInt();
        return true;
    }
    QString saved(const QString &name) const { return out.path() + "/" + name; }
};

// The system's folders only, with a folder of stand-ins first when given;
// restored afterwards.
struct PathOverride {
    // Captured in the member initialiser, before the constructor changes PATH, and put back by the
    // destructor.
    QByteArray old = qgetenv("PATH");
    explicit PathOverride(const QString &first = QString())
    {
        qputenv("PATH", ((first.isEmpty() ? QString() : first + ":") + "/usr/bin:/bin").toLocal8Bit());
    }
    ~PathOverride() { qputenv("PATH", old); }
};

} // namespace

TEST(WebDownload, DirectFilesAndPagesAreSavedUnderTheirNames)
{
    // og:title wins over <title>. Its colon is kept in the row's name but becomes '_' in the file
    // name. The secure address is tried first and answers 404, and the relative og:video path is
    // resolved against the page and fetched.
    const QString page = R"(<html><head><title>Ignored</title>
<meta property="og:title" content="Our Talk: Day 1">
<meta property="og:video" content="/media/clip.mp4">
<meta property="og:video:secure_url" content="http://site.example/gone.mp4"></head><body></body></html>)";
    QJsonObject named = generated(30000, "application/octet-stream", 2);
    // The server's name carries a parent-directory part, which the saved name shows stripped.
    named["disposition"] = "attachment; filename=\"../Given Name.webm\"";
    WebSimulator sim({{"http://media.example/files/talk.mp4", generated(200000, "video/mp4", 1)},
                      {"http://media.example/download?id=7", named},
                      {"http://media.example/play.php?id=8", generated(4000, "video/webm", 4)},
                      {"http://site.example/talks/1", QJsonObject{{"text", page}, {"type", "text/html"}}},
                      {"http://site.example/media/clip.mp4", generated(5000, "video/mp4", 3)},
                      {"http://site.example/plain", QJsonObject{{"text", "<p>no video</p>"}, {"type", "text/html"}}},
                      {"http://media.example/live.m3u8",
                       QJsonObject{{"text", "#EXTM3U\n"}, {"type", "application/vnd.apple.mpegurl"}}}});
    PathOverride path; // no extractor
    WebFlow f;
    ASSERT_TRUE(f.go({"http://media.example/files/talk.mp4", "http://media.example/download?id=7",
                      "http://site.example/talks/1", "http://site.example/plain", "http://media.example/live.m3u8",
                      "http://media.example/play.php?id=8"}));
    // Four of six succeed: the plain page has no video and the playlist kind is not handled; the
    // reasons are printed on a mismatch.
    EXPECT_EQ(f.succeeded, 4) << f.reasons.join('\n').toStdString();
    EXPECT_EQ(contents(f.saved("talk.mp4")), generatedBody(200000, 1));
    EXPECT_EQ(contents(f.saved("Given Name.webm")), generatedBody(30000, 2));
    EXPECT_EQ(contents(f.saved("Our Talk_ Day 1.mp4")), generatedBody(5000, 3));
    // Rows follow the order of the links given, so row 2 is the page.
    EXPECT_EQ(f.run.Rows()[2].Name, "Our Talk: Day 1");
    EXPECT_EQ(f.run.Rows()[3].StatusText(), "Failed. (not a video link)");
    EXPECT_EQ(f.run.Rows()[4].StatusText(), "Failed. (not supported yet)");
    // Nothing half-done is left: every part got its name or was never made.
    // A name that is no media file's keeps it and gets the type's extension.
    EXPECT_EQ(contents(f.saved("play.php.webm")), generatedBody(4000, 4));
    EXPECT_EQ(folderEntries(f.out.path()),
              (QStringList{"Given Name.webm", "Our Talk_ Day 1.mp4", "play.php.webm", "talk.mp4"}));
    // The page's first address is gone; the next one is taken.
    EXPECT_FALSE(f.steps.filter("the page announces 2 video").isEmpty()) << f.steps.join('\n').toStdString();
    EXPECT_FALSE(f.steps.filter("http://site.example/gone.mp4: HTTP 404").isEmpty()) << f.steps.join('\n').toStdString();
}

TEST(WebDownload, ExtractorPairIsPutTogetherWithoutReencoding)
{
    const std::string video = MediaFixture(
        "video_only.mp4", "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p -an");
    const std::string audio = MediaFixture("audio_only.m4a", "-f lavfi -i sine=duration=2 -c:a aac -vn");
    // Either fixture comes back empty when it cannot be built, and the test stops there.
    ASSERT_FALSE(video.empty() || audio.empty());
    WebSimulator sim({{"http://cdn.example/v.mp4", QJsonObject{{"file", QString::fromStdString(video)},
                                                               {"type", "video/mp4"}}},
                      {"http://cdn.example/a.m4a", QJsonObject{{"file", QString::fromStdString(audio)},
                                                               {"type", "audio/mp4"}}}});
    const QJsonObject info{
        {"id", "abc"},
        {"title", "Clip / one"},
        {"formats",
         QJsonArray{QJsonObject{{"format_id", "140"}, {"url", "http://cdn.example/a.m4a"}, {"ext", "m4a"},
                                {"vcodec", "none"}, {"acodec", "mp4a.40.2"}, {"tbr", 128}},
                    QJsonObject{{"format_id", "134"}, {"url", "http://cdn.example/v.mp4"}, {"ext", "mp4"},
                                {"vcodec", "avc1"}, {"acodec", "none"}, {"height", 120},
                                {"http_headers", QJsonObject{{"Referer", "http://site.example/"}}}}}}};
    QTemporaryDir bin;
    QFile json(bin.filePath("info.json"));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(QJsonDocument(info).toJson());
    json.close();
    // The stand-in keeps its arguments, one a line, and answers the JSON.
    QFile script(bin.filePath("yt-dlp"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The folder path replaces %1 only; printf '%s\n' "$@" writes each argument on its own line,
    // which the check of the args file relies on.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/args'\ncat '%1/info.json'\n")
                     .arg(bin.path())
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    PathOverride path(bin.path());

    WebFlow f;
    const QString link = "https://site.example/watch/-abc";
    ASSERT_TRUE(f.go({link}));
    EXPECT_EQ(f.succeeded, 1) << f.reasons.join('\n').toStdString();
    // The argument list is fixed, and "--" ends the options before the link.
    EXPECT_EQ(contents(bin.filePath("args")), ("--dump-single-json\n--no-playlist\n--\n" + link + "\n").toUtf8());
    // The '/' in the title "Clip / one" becomes '_' in the file name.
    const QString result = f.saved("Clip _ one.mp4");
    EXPECT_EQ(folderEntries(f.out.path()), QStringList{"Clip _ one.mp4"});
    const auto probe = ProbeWithFFprobe(result.toStdString());
    // A second stream in the result shows the audio was joined to the video.
    EXPECT_EQ(probe.count("streams.stream.1.codec_type"), 1u);
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "h264"); // copied, not re-encoded
    EXPECT_EQ(DecodeErrors(result.toStdString()), "");
    // Only the extractor's addresses are fetched, with the headers it names.
    EXPECT_EQ(sim.requests(), (QStringList{"GET http://cdn.example/v.mp4 referer=http://site.example/",
                                           "GET http://cdn.example/a.m4a"}));
}

TEST(WebDownload, QualityOrderChoosesAndFallsBack)
{
    // The 360 address answers 404, so choosing it first forces the fall-back.
    WebSimulator sim({{"http://cdn.example/360.mp4", QJsonObject{{"status", 404}}},
                      {"http://cdn.example/720.mp4", generated(7200, "video/mp4", 7)},
                      {"http://cdn.example/1080.mp4", generated(10800, "video/mp4", 8)}});
    QJsonArray formats;
    for (int h : {1080, 360, 720})
        formats.append(QJsonObject{{"format_id", QString::number(h)},
                                   {"url", QStringLiteral("http://cdn.example/%1.mp4").arg(h)},
                                   {"ext", "mp4"}, {"height", h}});
    QTemporaryDir bin;
    QFile script(bin.filePath("yt-dlp"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The quoted heredoc delimiter makes the shell pass the JSON through without expanding
    // anything in it.
    script.write("#!/bin/sh\ncat <<'EOF'\n" +
                 QJsonDocument(QJsonObject{{"title", "Q"}, {"formats", formats}}).toJson() + "EOF\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    PathOverride path(bin.path());

    // The defaults want 360 first, then 480 (closest: 360 again), then 720.
    WebFlow f;
    ASSERT_TRUE(f.go({"https://site.example/q"}));
    EXPECT_EQ(f.succeeded, 1);
    EXPECT_EQ(contents(f.saved("Q.mp4")), generatedBody(7200, 7));
    QStringList videos = sim.requests().filter("cdn.example");
    // The 1080 address is never requested: 720 succeeds before the order reaches it.
    EXPECT_EQ(videos, (QStringList{"GET http://cdn.example/360.mp4", "GET http://cdn.example/720.mp4"}));

    // Without "prefer" the one choice failing fails the link.
    WebFlow once;
    // Turning off "prefer" leaves one choice, the 360 one, which fails.
    once.run.Preference().Prefer = false;
    ASSERT_TRUE(once.go({"https://site.example/q"}));
    EXPECT_EQ(once.succeeded, 0);
    // The status text carries the failing HTTP code.
    EXPECT_EQ(once.run.Rows()[0].StatusText(), "Failed. (HTTP 404)");
}

// A download killed outright is continued by the next run from where the
// part ends, when the server still has the same version of the file.
TEST(WebDownload, KilledDownloadIsContinued)
{
    for (const bool changed : {false, true}) {
        // Both passes run the same kill and restart; only whether the server's ETag changes in
        // between differs.
        SCOPED_TRACE(changed ? "changed on the server" : "same version");
        const QString url = "http://media.example/big.mp4";
        QJsonObject route = generated(1500000, "video/mp4", 5);
        route["stall_on"] = 2; // after the look at its headers
        // The transfer stops sending after 400000 bytes, so the part holds exactly that much when
        // killed.
        route["stall_after"] = 400000;
        WebSimulator sim({{url, route}});
        QTemporaryDir out, config;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fresh config folder keeps the command line's settings apart from the user's.
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("PATH", "/usr/bin:/bin"); // no extractor
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUILLOR_CLI), {"download", "--out", out.path(), url});
        ASSERT_TRUE(p.waitForStarted(10000));
        const QString part = out.filePath("big.mp4.part");
        // Polls every 50 ms for at most about 20 seconds until the part reaches the stall size.
        for (int i = 0; i < 400 && QFileInfo(part).size() < 400000; ++i)
            QThread::msleep(50);
        const qint64 held = QFileInfo(part).size();
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(10000));
        // On a mismatch the requests, stderr and folder listing are printed to show where the
        // first run stopped.
        ASSERT_EQ(held, 400000) << sim.requests().join('\n').toStdString() << "\n"
                                << p.readAllStandardError().toStdString() << folderEntries(out.path()).join(' ').toStdString();
        if (changed)
            sim.control("/__set?url=" + QUrl::toPercentEncoding(url) + "&etag=%22v2%22");

        p.start(QStringLiteral(QUILLOR_CLI), {"download", "--out", out.path(), url});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(contents(out.filePath("big.mp4")), generatedBody(1500000, 5));
        EXPECT_EQ(folderEntries(out.path()), QStringList{"big.mp4"});
        const QStringList requests = sim.requests().filter("big.mp4");
        ASSERT_GE(requests.size(), 3); // the look, the killed transfer, the continuation
        // The continuation asks from byte 400000 and sends the part's recorded ETag in both
        // passes; the file must still come out whole.
        EXPECT_EQ(requests.last(), "GET " + url + " range=bytes=400000- if-range=\"v1\"");
        if (changed) {
            // gtest builds an assertion's message only on failure, so stderr has not been read
            // before this point when the exit-code check passed.
            EXPECT_TRUE(p.readAllStandardError().contains("changed on the server"));
        }
    }
}

TEST(WebDownload, FilesBeyondTheSizeLimitAreRefused)
{
    WebSimulator sim({{"http://media.example/big.mp4", generated(5000, "video/mp4", 1)}});
    PathOverride path;
    WebFlow f;
    // One byte below the 5000-byte body, so the refusal is triggered by the limit.
    f.run.WebFetch().SizeLimit = 4999;
    ASSERT_TRUE(f.go({"http://media.example/big.mp4"}));
    EXPECT_EQ(f.run.Rows()[0].StatusText(), "Failed. (too large)");
    // A refused file leaves no part behind.
    EXPECT_TRUE(folderEntries(f.out.path()).isEmpty()) << folderEntries(f.out.path()).join(' ').toStdString();
}

// The service's own steps come first; a link they cannot resolve goes to
// the extractor when there is one.
TEST(WebDownload, ServiceLinksTheServiceCannotResolveGoToTheExtractor)
{
    // The service's information step answers 500, while its stream 22 of 3000 bytes stays
    // available for the address the extractor gives back.
    ServiceSimulator sim({{"v", QJsonObject{{"title", "Clip"}, {"info_status", 500}, {"streams", QJsonObject{{"22", 3000}}}}}});
    const QJsonObject info{
        {"title", "From the extractor"},
        {"formats", QJsonArray{QJsonObject{
                        {"format_id", "22"}, {"ext", "mp4"}, {"height", 720},
                        {"url", "http://r1.video.youtube.com/videoplayback?id=v&itag=22&signature=SIG22"}}}}};
    QTemporaryDir bin;
    QFile script(bin.filePath("yt-dlp"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ncat <<'EOF'\n" + QJsonDocument(info).toJson() + "EOF\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    PathOverride path(bin.path());
    WebFlow f;
    ASSERT_TRUE(f.go({watchLink("v")}));
    EXPECT_EQ(f.succeeded, 1) << f.reasons.join('\n').toStdString();
    EXPECT_EQ(contents(f.saved("From the extractor.mp4")), expectedBody(22, 3000));
    // The failed service step stays among the reasons even though the link succeeded through the
    // extractor.
    EXPECT_FALSE(f.reasons.filter("cannot get the video information").isEmpty());
}

// Cancel ends the run at once and keeps the part; the next run continues it.
TEST(WebDownload, CancelKeepsThePartForTheNextRun)
{
    const QString url = "http://media.example/long.mp4";
    QJsonObject route = generated(600000, "video/mp4", 9);
    route["stall_on"] = 2;
    // The transfer stalls after 100000 bytes, giving the cancel a fixed point to land on.
    route["stall_after"] = 100000;
    WebSimulator sim({{url, route}});
    PathOverride path;
    WebFlow f;
    // A spy is attached here because this start does not go through go.
    QSignalSpy done(&f.run, &TDownloadRun::finished);
    f.run.StartDownloadRun({url}, f.out.path() + "/");
    const QString part = f.saved("long.mp4.part");
    for (int i = 0; i < 400 && QFileInfo(part).size() < 100000; ++i)
        QTest::qWait(25);
    ASSERT_EQ(QFileInfo(part).size(), 100000);
    f.run.Cancel();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(done.at(0).at(1).toInt(), 0);
    // The part and its .link side file are kept for the next run.
    EXPECT_EQ(folderEntries(f.out.path()), (QStringList{"long.mp4.part", "long.mp4.part.link"}));

    ASSERT_TRUE(f.go({url}));
    EXPECT_EQ(f.succeeded, 1) << f.reasons.join('\n').toStdString();
    EXPECT_EQ(contents(f.saved("long.mp4")), generatedBody(600000, 9));
    // The continuation starts at byte 100000 with the "v1" ETag.
    EXPECT_EQ(sim.requests().last(), "GET " + url + " range=bytes=100000- if-range=\"v1\"");
}

// An extractor that hangs, fails, talks too much or says nothing useful
// only costs its step: the link itself is tried next.
TEST(WebDownload, ExtractorThatCannotHelpFallsBackToTheLink)
{
    WebSimulator sim({{"http://media.example/clip.mp4", generated(3000, "video/mp4", 6)}});
    const struct {
        const char *name, *script, *logged;
    } cases[] = {
        {"hangs", "exec sleep 30", "no answer within"},
        {"fails", "echo '{\"title\":\"x\"}'; exit 2", "ended with code 2"},
        {"floods", "exec yes", "larger than"},
        {"no formats", "echo '{\"title\":\"x\",\"formats\":[]}'", "no downloadable format"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir bin;
        QFile script(bin.filePath("yt-dlp"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        // A fresh folder and PATH per case; the override is undone at the end of each iteration.
        PathOverride path(bin.path());
        WebFlow f;
        f.run.WebFetch().ExtractorTimeLimitMs = 500;
        f.run.WebFetch().ExtractorOutputLimit = 1024 * 1024;
        ASSERT_TRUE(f.go({"http://media.example/clip.mp4"}));
        EXPECT_EQ(f.succeeded, 1) << f.reasons.join('\n').toStdString();
        EXPECT_EQ(contents(f.saved("clip.mp4")), generatedBody(3000, 6));
        EXPECT_FALSE(f.steps.filter(c.logged).isEmpty()) << f.steps.join('\n').toStdString();
    }
}

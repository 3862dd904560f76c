// SPDX-License-Identifier: GPL-3.0-or-later
// The download run against the service simulator: counts, saved names,
// the attempts of the quality order, cancelling, and large bodies.
#include "DownloadRun.h"
#include "DownloadShared.h"
#include "OpenFiles.h"
#include "ServiceSimulator.h"
#include "VideoFileName.h"
#include "VideoLinks.h"
#include "WinHTTP.h"

#include <curl/curl.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace quillor;
using namespace quillor::test;

namespace {

// Same entry builder as in the command-line tests, except that the title is a QJsonValue so a test
// can pass null.
QJsonObject video(const QJsonValue &title, const QJsonObject &streams, int pageStatus = 200)
{
    return QJsonObject{{"title", title}, {"streams", streams}, {"page_status", pageStatus}};
}

// Hidden files are included, and names are sorted so that comparisons do not depend on directory
// order.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened yields an empty array, which never equals a non-empty expected
// body.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The run's view: keeps every new quality line and hands the state on.
struct StateRecorder : DownloadRunView {
    // stateChanged records a text only when it differs from the last one, so each change appears
    // once. Starting from "..." means an initial idle text is not recorded.
    QStringList qualityTexts;
    QString quality = "...";
    // An optional hook that tests set to act on each state, for example to cancel the run at a
    // chosen moment.
    std::function<void(const DownloadRunState &)> onState;

    void linksReset(const QList<DownloadRow> &) override {}
    void linkChanged(int, const DownloadRow &) override {}
    void stateChanged(const DownloadRunState &state) override
    {
        if (state.QualityText() != quality) {
            quality = state.QualityText();
            qualityTexts << quality;
        }
        if (onState)
            onState(state);
    }
};

// One run wired to temporary output and spool folders, a recording view, and collectors for script
// errors and failure reasons.
struct Flow {
    QTemporaryDir out;
    QTemporaryDir spool;
    StateRecorder view; // outlives the run
    TDownloadRun run{ShellDownloadFileNaming()};
    QStringList &qualityTexts = view.qualityTexts;
    QStringList scriptErrors;
    QStringList reasons;
    // Both stay -1 until go sees the finished signal.
    int total = -1, succeeded = -1;

    Flow()
    {
        // Removes the wait after the stream script, so the tests do not spend time on it.
        run.PauseAfterScriptMs = 0;
        run.SpoolFolder = spool.path();
        run.SetView(&view);
        QObject::connect(&run, &TDownloadRun::scriptError, [this](const QString &m) { scriptErrors << m; });
        // Each reason is prefixed with its row index, as in "1 Stream: …", which is the form
        // EveryFailureGivesItsReason compares against.
        QObject::connect(&run, &TDownloadRun::failureReason,
                         [this](int row, const QString &m) { reasons << QString::number(row) + " " + m; });
    }

    // Runs the links to the end; false when the run did not finish in time.
    bool go(const QStringList &links)
    {
        // The spy is created before the run starts, so a finished signal emitted early is still
        // caught.
        QSignalSpy done(&run, &TDownloadRun::finished);
        run.StartDownloadRun(links, out.path() + "/");
        if (!done.wait(30000))
            return false;
        // The first two arguments of finished are the total and the succeeded count.
        total = done.at(0).at(0).toInt();
        succeeded = done.at(0).at(1).toInt();
        return true;
    }
    QString saved(const QString &name) const { return out.path() + "/" + name; }
};

// Only v2's page answers 500. That row fails with the status in its text while the rows on either
// side are saved.
TEST(DownloadRun, SecondOfThreeFailsTheOthersAreSaved)
{
    ServiceSimulator sim({{"v1", video("First", {{"22", 3000}})},
                          {"v2", video("Second", {{"22", 3000}}, 500)},
                          {"v3", video("Third", {{"18", 5000}})}});
    Flow f;
    ASSERT_TRUE(f.go({watchLink("v1"), watchLink("v2"), watchLink("v3")}));
    EXPECT_EQ(f.total, 3);
    EXPECT_EQ(f.succeeded, 2);
    EXPECT_EQ(f.run.SavedFiles(), (QStringList{f.saved("First.mp4"), f.saved("Third.mp4")}));
    EXPECT_EQ(contents(f.saved("First.mp4")), expectedBody(22, 3000));
    EXPECT_EQ(contents(f.saved("Third.mp4")), expectedBody(18, 5000));
    EXPECT_EQ(f.run.Rows()[0].StatusText(), "Finish.");
    EXPECT_EQ(f.run.Rows()[1].StatusText(), "Failed. (HTTP 500)");
    EXPECT_EQ(f.run.Rows()[2].StatusText(), "Finish.");
    // The row's URL text is the information request built from the video id.
    EXPECT_EQ(f.run.Rows()[2].UrlText(), "http://youtube.com/get_video_info?video_id=v3");
    EXPECT_EQ(f.run.State().StatusText(), "..."); // nothing in work any more
    EXPECT_EQ(folderEntries(f.out.path()), (QStringList{"First.mp4", "Third.mp4"}));
}

// Covers several cases: a repeated title, characters unfit for file names, a null title, HTML
// entities, control and direction characters, titles of only dots and spaces, and titles with
// nothing visible.
TEST(DownloadRun, TitlesBecomeSafeUniqueFileNames)
{
    ServiceSimulator sim({{"a", video("Same", {{"18", 100}})},
                          {"b", video("Same", {{"18", 200}})},
                          {"c", video("What: now?", {{"18", 300}})},
                          {"d", video(QJsonValue::Null, {{"18", 400}})},
                          {"e", video("Tom &amp; Jerry &#39;99", {{"18", 500}})},
                          // A line break, a carriage return, an escape sequence
                          // and a right-to-left override ("exe.txt" read backwards).
                          {"f", video("Line&#10;Break&#13;&#27;[31mRed &#8238;txt.exe", {{"18", 600}})},
                          {"g", video(" . .. ", {{"18", 700}})},
                          {"h", video("&#155;&#127;", {{"18", 800}})},
                          // Nothing visible: zero-width characters, a NUL, a
                          // reference to no character.
                          {"i", video("&#x200B;&#8205;&#0;\u2060", {{"18", 900}})},
                          {"j", video("A&#0;B&#x1b;C", {{"18", 1000}})}});
    Flow f;
    ASSERT_TRUE(f.go({watchLink("a"), watchLink("b"), watchLink("c"), watchLink("d"), watchLink("e"),
                      watchLink("f"), watchLink("g"), watchLink("h"), watchLink("i"), watchLink("j")}));
    EXPECT_EQ(f.succeeded, 10);
    EXPECT_EQ(f.run.SavedFiles(),
              (QStringList{f.saved("Same.mp4"), f.saved("Same(1).mp4"), f.saved("What_ now_.mp4"),
                           f.saved("video_d.mp4"), f.saved("Tom & Jerry '99.mp4"),
                           f.saved("Line Break [31mRed txt.exe.mp4"), f.saved("video_g.mp4"),
                           f.saved("video_h.mp4"), f.saved("video_i.mp4"), f.saved("ABC.mp4")}));
    // Video b, the second "Same", gets the "(1)" suffix, so numbering follows link order.
    EXPECT_EQ(contents(f.saved("Same(1).mp4")), expectedBody(18, 200));
    EXPECT_EQ(contents(f.saved("video_d.mp4")), expectedBody(18, 400));
    // The list shows the same cleaned text that names the file.
    EXPECT_EQ(f.run.Rows()[5].Name, "Line Break [31mRed txt.exe"); // what the list shows, too
}

// Table of VideoFileBaseName cases. Leading dots and surrounding blanks go, direction marks and
// invisible characters are dropped, and an empty result falls back to video_<id> or plain "video".
// For example, 300 × é is cut to 100 whole characters.
TEST(DownloadRun, FileBaseNamesOfTitles)
{
    const struct {
        QString title, id, base;
    } cases[] = {
        {"Plain", "x", "Plain"},
        {"\t Tabbed\r\n", "x", "Tabbed"},
        {QString::fromUtf8("a\u202Eb\u2066c\u200Fd\u0085e"), "x", "abcde"},
        {".hidden", "x", "hidden"},
        {"", "", "video"},
        {"...", "id\nX", "video_id X"},
        {QString(300, QChar(0x00E9)), "x", QString(100, QChar(0x00E9))}, // 200 bytes of UTF-8
        // Nothing a reader could see: the identifier names the file.
        {QString::fromUtf8("\u200B\u200C\u200D\uFEFF\u2060\u00AD"), "x", "video_x"},
        {QString(3, QChar(0)), "x", "video_x"},
        {QString::fromUtf8("\u3164\u2800 \u00A0\u3000\u2028"), "x", "video_x"},
        {QString::fromUtf8("\u0301\uFE0F"), "x", "video_x"}, // marks with nothing to sit on
        {QString::fromUtf8("\u200B"), QString::fromUtf8("\u200B"), "video"},
        {QString::fromUtf8(".\u200B.name\u200B\u00A0"), "x", "name"},
        {QString::fromUtf8("a\u2028b"), "x", "a b"},
        {QString::fromUtf8("cafe\u0301 \u2764\uFE0F"), "x", QString::fromUtf8("cafe\u0301 \u2764\uFE0F")},
    };
    // The title is streamed so that a failing row can be identified.
    for (const auto &c : cases)
        EXPECT_EQ(VideoFileBaseName(c.title, c.id), c.base) << c.title.toStdString();
}

// Only 5 and 22 are offered. The order tries 18, then 35, then 22, and only 22 is ever requested.
// The final "..." is the idle text once the run ends.
TEST(DownloadRun, DefaultOrderWalksToTheFirstOfferedStream)
{
    ServiceSimulator sim({{"v", video("Clip", {{"5", 100}, {"22", 2000}})}});
    Flow f;
    ASSERT_TRUE(f.go({watchLink("v")}));
    EXPECT_EQ(f.succeeded, 1);
    EXPECT_EQ(f.run.SavedFiles(), QStringList{f.saved("Clip.mp4")});
    EXPECT_EQ(contents(f.saved("Clip.mp4")), expectedBody(22, 2000));
    EXPECT_EQ(f.qualityTexts,
              (QStringList{"[HQ18] - (MP4(H.264), 640 x 360, Stereo 44KHz AAC)",
                           "[HQ18] failed, try next: [HQ35]", "[HQ35] failed, try next: [HQ22]",
                           "[HQ22] - (MP4(H.264), 1280 x 720, Stereo 44KHz AAC)", "..."}));
    EXPECT_EQ(sim.streamRequests(), QStringList{"22"}); // absent streams are never requested
}

// With Prefer off, only the default stream is tried, and the request list shows that to be 5.
// Video v, offering only 22, fails without any stream request, while w is saved as a .flv.
TEST(DownloadRun, WithoutPreferenceOnlyTheDefaultStreamIsTried)
{
    ServiceSimulator sim({{"v", video("Clip", {{"22", 100}})}, {"w", video("Other", {{"5", 300}})}});
    Flow f;
    f.run.Preference().Prefer = false;
    ASSERT_TRUE(f.go({watchLink("v"), watchLink("w")}));
    EXPECT_EQ(f.succeeded, 1);
    EXPECT_EQ(f.run.SavedFiles(), QStringList{f.saved("Other.flv")});
    EXPECT_EQ(f.qualityTexts, (QStringList{kDefaultQualityLabel, "..."}));
    EXPECT_EQ(sim.streamRequests(), QStringList{"5"});
}

// Stream 5 is not in the default order 18, 35, 22, 6, 13, 17, 34, 37. That gives the first label,
// seven "failed, try next" texts and the closing "...", nine in all, with 37 missing as well.
TEST(DownloadRun, PreferenceWithOnlyTheDefaultStreamFailsAfterEightAttempts)
{
    ServiceSimulator sim({{"v", video("Clip", {{"5", 100}})}});
    Flow f;
    ASSERT_TRUE(f.go({watchLink("v")}));
    EXPECT_EQ(f.succeeded, 0);
    EXPECT_EQ(f.run.Rows()[0].StatusText(), "Failed. (no stream)");
    EXPECT_EQ(f.qualityTexts.count(), 1 + 7 + 1);
    EXPECT_EQ(f.qualityTexts[7], "[HQ34] failed, try next: [HQ37]");
    EXPECT_TRUE(sim.streamRequests().isEmpty());
    EXPECT_TRUE(folderEntries(f.out.path()).isEmpty());
}

// Stream 18 is requested but answers 404, so 35 is fetched next. The extension follows the stream
// that succeeded: .flv for 35.
TEST(DownloadRun, FailedStreamMovesToTheNextQuality)
{
    ServiceSimulator sim(
        {{"v", video("Clip", {{"18", QJsonObject{{"size", 100}, {"status", 404}}}, {"35", 700}})}});
    Flow f;
    ASSERT_TRUE(f.go({watchLink("v")}));
    EXPECT_EQ(f.run.SavedFiles(), QStringList{f.saved("Clip.flv")});
    EXPECT_EQ(sim.streamRequests(), (QStringList{"18", "35"}));
    EXPECT_EQ(contents(f.saved("Clip.flv")), expectedBody(35, 700));
}

// The document contains a single quote, double quotes, a backslash, CRLF and a trailing lone
// quote. The stream URL is percent-encoded inside its entry, and the entry again inside the
// document. No script error may result.
TEST(DownloadRun, DocumentWithQuotesBackslashesAndBreaksIsRead)
{
    const QString url = "http://r1.video.youtube.com/videoplayback?id=v&itag=18";
    const QString entry = "itag=18&url=" + QString(QUrl::toPercentEncoding(url)) + "&sig=SIG18";
    const QString doc = "title=It's a \"test\" \\ with\r\nbreaks&url_encoded_fmt_stream_map=" +
                        QString(QUrl::toPercentEncoding(entry)) + "&end='";
    QJsonObject v = video("Quoted", {{"18", 900}});
    v["info"] = doc;
    ServiceSimulator sim({{"v", v}});
    Flow f;
    ASSERT_TRUE(f.go({watchLink("v")}));
    EXPECT_TRUE(f.scriptErrors.isEmpty()) << f.scriptErrors.join('\n').toStdString();
    EXPECT_EQ(f.run.SavedFiles(), QStringList{f.saved("Quoted.mp4")});
}

TEST(DownloadRun, CancelDuringTheSecondDownloadKeepsNothingOfIt)
{
    // Stream b sends 4,000,000 bytes in 16384-byte chunks every 20 ms, about 245 chunks or five
    // seconds.
    ServiceSimulator sim(
        {{"a", video("One", {{"18", 1000}})},
         {"b", video("Two", {{"18", QJsonObject{{"size", 4000000}, {"chunk", 16384}, {"delay_ms", 20}}}})},
         {"c", video("Three", {{"18", 1000}})}});
    Flow f;
    // At 5% about 200,000 bytes have arrived, well past 64 KiB, so the body is already in the
    // spool folder.
    f.run.SpoolThreshold = 64 * 1024; // the partial body goes to the spool folder
    bool spooled = false;
    QObject::connect(&f.run, &TDownloadRun::rowChanged, [&](int row) {
        // The Running check stops this from acting again after Cancel.
        if (row == 1 && f.run.Rows()[1].StatusText() == "Downloading..." && f.run.Running()) {
            const QString progress = f.run.Rows()[1].ProgressText();
            // Strips the percent sign from a text such as "12%" and acts once the value is 5 or
            // more.
            if (progress != "0%" && progress.left(progress.size() - 1).toInt() >= 5) {
                // The spool file is open, and has no name.
                spooled = !openFilesUnder(f.spool.path()).isEmpty();
                // An empty listing while a file is open in the folder shows that the spool file
                // has no name.
                EXPECT_TRUE(folderEntries(f.spool.path()).isEmpty());
                EXPECT_EQ(folderEntries(f.out.path()), QStringList{"One.mp4"});
                f.run.Cancel();
            }
        }
    });
    ASSERT_TRUE(f.go({watchLink("a"), watchLink("b"), watchLink("c")}));
    EXPECT_EQ(f.total, 3);
    EXPECT_EQ(f.succeeded, 1);
    // spooled being true proves that the check inside the handler actually ran.
    EXPECT_TRUE(spooled);
    EXPECT_EQ(folderEntries(f.out.path()), QStringList{"One.mp4"});
    EXPECT_TRUE(folderEntries(f.spool.path()).isEmpty());
    EXPECT_TRUE(openFilesUnder(f.spool.path()).isEmpty());
    EXPECT_EQ(f.run.SavedFiles(), QStringList{f.saved("One.mp4")});
}

TEST(DownloadRun, CancelBetweenTransfersEndsTheRun)
{
    ServiceSimulator sim({{"a", video("One", {{"18", 1000}})}, {"b", video("Two", {{"18", 1000}})}});
    Flow f;
    // The 300 ms pause is the window in which Cancel is called, after the script and before the
    // transfer.
    f.run.PauseAfterScriptMs = 300;
    QString currentFile;
    // Cancels at the first change of the current-file text once row 0 is named "One". Since
    // nothing is saved, neither stream is written.
    f.view.onState = [&](const DownloadRunState &state) {
        // The script has run: the run now waits on a timer, no transfer busy.
        if (state.CurrentFileText() != currentFile && f.run.Rows()[0].Name == "One")
            f.run.Cancel();
        // Updated after the check, so the first change is compared against the old text.
        currentFile = state.CurrentFileText();
    };
    ASSERT_TRUE(f.go({watchLink("a"), watchLink("b")}));
    EXPECT_EQ(f.total, 2);
    EXPECT_EQ(f.succeeded, 0);
    EXPECT_TRUE(folderEntries(f.out.path()).isEmpty());
}

TEST(DownloadRun, LargeBodyIsSpooledAndMovedInWhole)
{
    // 3 MiB plus 17 bytes, so the last chunk is short, and far over the 256 KiB threshold.
    const qint64 size = 3 * 1024 * 1024 + 17;
    ServiceSimulator sim({{"v", video("Big", {{"22", size}})}});
    Flow f;
    f.run.SpoolThreshold = 256 * 1024;
    bool outputStayedEmpty = true;
    // Checked at every row change while downloading: the output folder must stay empty until the
    // whole body is moved in.
    QObject::connect(&f.run, &TDownloadRun::rowChanged, [&](int) {
        if (f.run.Rows()[0].StatusText() == "Downloading...")
            outputStayedEmpty = outputStayedEmpty && folderEntries(f.out.path()).isEmpty();
    });
    ASSERT_TRUE(f.go({watchLink("v")}));
    EXPECT_TRUE(outputStayedEmpty);
    EXPECT_EQ(folderEntries(f.out.path()), QStringList{"Big.mp4"});
    EXPECT_TRUE(folderEntries(f.spool.path()).isEmpty());
    EXPECT_EQ(contents(f.saved("Big.mp4")), expectedBody(22, size));
    // The moved file must be readable by other users.
    EXPECT_EQ(QFile(f.saved("Big.mp4")).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
}

TEST(DownloadRun, BodyThatCannotBeWrittenFailsTheAttempt)
{
    ServiceSimulator sim({{"v", video("Clip", {{"18", 200000}})}});
    Flow f;
    QSignalSpy failed(&f.run, &TDownloadRun::saveFailed);
    const QString folder = f.out.path() + "/gone";
    QDir().mkpath(folder);
    // The target folder is deleted as soon as the download starts, so the body can no longer be
    // written there.
    QObject::connect(&f.run, &TDownloadRun::rowChanged, [&](int) {
        if (f.run.Rows()[0].StatusText() == "Downloading...")
            QDir(folder).removeRecursively();
    });
    QSignalSpy done(&f.run, &TDownloadRun::finished);
    // Called directly because Flow::go always uses the out folder.
    f.run.StartDownloadRun({watchLink("v")}, folder + "/");
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(done.at(0).at(1).toInt(), 0);
    // saveFailed fires once, the row says "cannot write", and the spool folder is left empty.
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(f.run.Rows()[0].StatusText(), "Failed. (cannot write)");
    EXPECT_TRUE(f.run.SavedFiles().isEmpty());
    EXPECT_TRUE(folderEntries(f.spool.path()).isEmpty());
}

TEST(DownloadRun, RowTextsFollowTheTransfer)
{
    // 2048 bytes over 0 seconds gives the same figure as over one second. 10240 bytes over 4 s is
    // 2560 B/s, or 2.50 KB/s.
    EXPECT_EQ(FormatDownloadSpeed(2048, 0), "2.00 KB/s");
    EXPECT_EQ(FormatDownloadSpeed(10240, 4), "2.50 KB/s");
    // 1572864 bytes is 1.5 × 1048576. 3725 s is 1 h 2 min 5 s.
    EXPECT_EQ(FormatDownloadSize(1572864), "1.50MB");
    EXPECT_EQ(FormatDownloadTime(3725), "01:02:05");

    ServiceSimulator sim({{"v", video("Clip", {{"18", 300000}})}});
    Flow f;
    ASSERT_TRUE(f.go({watchLink("v")}));
    const DownloadRow &row = f.run.Rows()[0];
    EXPECT_EQ(row.Name, "Clip");
    // 300000 / 1048576 ≈ 0.286, shown as 0.29MB.
    EXPECT_EQ(row.SizeText(), "0.29MB");
    EXPECT_EQ(row.ProgressText(), "100%");
    EXPECT_TRUE(row.SpeedText().endsWith(" KB/s"));
}

// Every failed step says why, in the log's words and as the row's short form.
TEST(DownloadRun, EveryFailureGivesItsReason)
{
    // itag x1 is not a number, so the stream script fails for this video.
    QJsonObject broken = video("Broken script", {{"18", 100}});
    broken["info"] = "url_encoded_fmt_stream_map=" + QString(QUrl::toPercentEncoding("itag=x1&url=u&sig=s"));
    ServiceSimulator sim(
        {{"p", video("Page", {{"18", 100}}, 500)},
         {"s", video("Stream", {{"18", QJsonObject{{"size", 100}, {"status", 404}}}})},
         {"t", video("Trickle", {{"18", QJsonObject{{"size", 5000}, {"chunk", 1}, {"delay_ms", 100}}}})},
         {"b", broken},
         {"n", video("Nothing", {{"5", 100}})}});
    Flow f;
    f.run.StreamFetch().MinSpeedWindowMs = 500; // the floor's window, made short
    ASSERT_TRUE(f.go({watchLink("p"), watchLink("s"), watchLink("t"), watchLink("b"), watchLink("n")}));
    EXPECT_EQ(f.succeeded, 0);
    // The script failure reason embeds the scriptError text itself, whatever it is.
    EXPECT_EQ(f.reasons,
              (QStringList{"0 " + watchLink("p") + ": cannot get the video page: HTTP 500 Internal Server Error",
                           "1 Stream: [HQ18] failed: HTTP 404 Not Found",
                           "2 Trickle: [HQ18] failed: too slow: less than 1 KB/s over 0.5 s",
                           "3 Broken script: the stream script failed: " + f.scriptErrors.value(0),
                           "4 Nothing: no stream of the chosen qualities is offered"}));
    QStringList statuses;
    for (const DownloadRow &row : f.run.Rows())
        statuses << row.StatusText();
    EXPECT_EQ(statuses, (QStringList{"Failed. (HTTP 500)", "Failed. (HTTP 404)", "Failed. (too slow)",
                                     "Failed. (script error)", "Failed. (no stream)"}));
}

// A document may point the stream fetch at this machine or the private
// network: every such address is refused with its reason and the next
// quality is tried; none of them is ever requested.
TEST(DownloadRun, LocalStreamAddressesAreRefusedAndTheNextQualityTried)
{
    // This simulator holds only stream 37. Its port is the target of the loopback stream
    // addresses, so it must receive no request at all.
    ServiceSimulator sim({{"v", video("Clip", {{"37", 900}})}});
    const QString port = QString::number(sim.port());
    // In the default order: 18, 35, 22, 6, 13, 17, 34, 37.
    const QList<QPair<int, QString>> streams = {
        {18, "http://127.0.0.1:" + port + "/videoplayback?id=v&itag=18"},
        // (An IPv6 literal cannot pass the stream list, which ends an address
        // at its first "]"; the transfer's own tests refuse [::1].)
        {35, "http://0.0.0.0:" + port + "/videoplayback?id=v&itag=35"},
        {22, "http://10.0.0.8/videoplayback?id=v&itag=22"},
        {6, "http://192.168.1.20/videoplayback?id=v&itag=6"},
        {13, "http://169.254.169.254/latest/meta-data"},
        {17, "http://localhost:" + port + "/videoplayback?id=v&itag=17"},
        // A name that resolves to loopback, fetched without the proxy.
        {34, "http://media.example.net:" + port + "/videoplayback?id=v&itag=34"},
        {37, "http://r1.video.youtube.com/videoplayback?id=v&itag=37"},
    };
    QStringList entries;
    for (const auto &[itag, url] : streams)
        entries << QString("itag=%1&url=%2&sig=SIG%1").arg(itag).arg(QString(QUrl::toPercentEncoding(url)));
    QJsonObject v = video("Clip", {{"37", 900}});
    v["info"] = "url_encoded_fmt_stream_map=" + QString(QUrl::toPercentEncoding(entries.join(',')));
    // The second simulator serves the crafted document and the final stream.
    ServiceSimulator local({{"v", v}});
    qputenv("no_proxy", "media.example.net");
    Flow f;
    const std::string pin = "media.example.net:" + port.toStdString() + ":127.0.0.1";
    curl_slist *resolve = curl_slist_append(nullptr, pin.c_str());
    // The hook gets each stream request's curl handle before sending. The list must stay alive
    // until the run has finished.
    f.run.StreamFetch().OnBeforeSendRequest = [resolve](TWinHTTP &, void *handle) {
        curl_easy_setopt(static_cast<CURL *>(handle), CURLOPT_RESOLVE, resolve);
    };
    const bool finished = f.go({watchLink("v")});
    qunsetenv("no_proxy");
    curl_slist_free_all(resolve);
    ASSERT_TRUE(finished);
    EXPECT_EQ(f.run.SavedFiles(), QStringList{f.saved("Clip.mp4")});
    EXPECT_EQ(local.streamRequests(), QStringList{"37"});
    EXPECT_TRUE(sim.requests().isEmpty()) << sim.requests().join('\n').toStdString();
    EXPECT_EQ(f.reasons, (QStringList{"0 Clip: [HQ18] failed: refused address 127.0.0.1 (loopback)",
                                      "0 Clip: [HQ35] failed: refused address 0.0.0.0 (unspecified)",
                                      "0 Clip: [HQ22] failed: refused address 10.0.0.8 (private)",
                                      "0 Clip: [HQ6] failed: refused address 192.168.1.20 (private)",
                                      "0 Clip: [HQ13] failed: refused address 169.254.169.254 (link-local)",
                                      "0 Clip: [HQ17] failed: refused address localhost (loopback)",
                                      "0 Clip: [HQ34] failed: refused address 127.0.0.1 (loopback)"}))
        << f.reasons.join('\n').toStdString();
}

// A text that is not a link to the service never leads to a request, also
// when it is handed to the run without the list's check; with or without
// a proxy, every request would have reached the loopback server.
TEST(DownloadRun, LinksToOtherHostsAreNeverFetched)
{
    ServiceSimulator sim({{"x", video("Local", {{"18", 100}})}});
    const QString port = QString::number(sim.port());
    // The same four deceptive links as in the command-line test, now pasted into the list and also
    // handed straight to the run.
    const QStringList links = {
        "http://www.youtube.com@127.0.0.1:" + port + "/watch?v=x",
        "http://127.0.0.1:" + port + "/watch?v=x&a=youtube.com/watch?v=y",
        "http://www.youtube.com.localhost:" + port + "/watch?v=x",
        "http://localhost:" + port + "/watch?v=x#www.youtube.com/watch?v=x",
    };
    TVideoLinkList list;
    QStringList refused;
    list.OnRefused = [&](const QString &m) {
        refused << m;
        return true;
    };
    // Pasting the CRLF-joined links must add none of them, and must report every one with the
    // not-a-video-link text.
    list.Paste(links.join("\r\n"));
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(refused.size(), links.size());
    for (const QString &m : refused)
        EXPECT_TRUE(m.endsWith(kNotVideoLinkText)) << m.toStdString();

    // The first pass goes through the simulator as proxy, the second with http_proxy removed. A
    // direct request would also reach the simulator's port.
    for (const bool viaProxy : {true, false}) {
        SCOPED_TRACE(viaProxy ? "through the proxy" : "direct");
        if (!viaProxy)
            qunsetenv("http_proxy");
        Flow f;
        ASSERT_TRUE(f.go(links));
        EXPECT_EQ(f.succeeded, 0);
        for (const DownloadRow &row : f.run.Rows())
            EXPECT_EQ(row.StatusText(), "Failed. (not a video link)");
        EXPECT_EQ(f.reasons.value(0), "0 " + links[0] + ": not a video link");
    }
    EXPECT_TRUE(sim.requests().isEmpty()) << sim.requests().join('\n').toStdString();
}

// Short links and short videos are fetched as the video's watch page.
TEST(DownloadRun, ShortLinksFetchTheWatchPage)
{
    // The youtu.be link with a query and the shorts link become watch-page requests on the www and
    // m hosts respectively.
    ServiceSimulator sim({{"s1", video("Short link", {{"18", 100}})}, {"s2", video("Short video", {{"18", 200}})}});
    Flow f;
    ASSERT_TRUE(f.go({"http://youtu.be/s1?si=x", "http://m.youtube.com/shorts/s2"}));
    EXPECT_EQ(f.run.SavedFiles(), (QStringList{f.saved("Short link.mp4"), f.saved("Short video.mp4")}));
    const QStringList requests = sim.requests();
    EXPECT_TRUE(requests.contains("http://www.youtube.com/watch?v=s1")) << requests.join('\n').toStdString();
    EXPECT_TRUE(requests.contains("http://m.youtube.com/watch?v=s2")) << requests.join('\n').toStdString();
}

// The page and the document may answer with a redirect: one to this
// machine is refused like a local stream address and the run goes on;
// one to the service is followed.
TEST(DownloadRun, RedirectsToThisMachineAreRefused)
{
    ServiceSimulator victim({{"v", video("Local page", {{"18", 100}})}}); // must see no request
    const QString port = QString::number(victim.port());
    QJsonObject page = video("Page", {{"18", 100}});
    page["page_redirect"] = "http://127.0.0.1:" + port + "/watch?v=v";
    QJsonObject pageByName = video("Page", {{"18", 100}});
    pageByName["page_redirect"] = "http://localhost:" + port + "/watch?v=v";
    QJsonObject info = video("Info", {{"18", 100}});
    info["info_redirect"] = "http://127.0.0.1:" + port + "/get_video_info?video_id=v";
    // moved offers no streams of its own. Its redirect to watch?v=ok is followed, so the file is
    // Kept with ok's 300-byte body.
    QJsonObject moved = video("Moved", {});
    moved["page_redirect"] = "http://www.youtube.com/watch?v=ok";
    ServiceSimulator sim(
        {{"p", page}, {"n", pageByName}, {"i", info}, {"m", moved}, {"ok", video("Kept", {{"18", 300}})}});
    Flow f;
    ASSERT_TRUE(f.go({watchLink("p"), watchLink("n"), watchLink("i"), watchLink("m")}));
    EXPECT_EQ(f.succeeded, 1);
    EXPECT_EQ(f.run.SavedFiles(), QStringList{f.saved("Kept.mp4")});
    EXPECT_EQ(contents(f.saved("Kept.mp4")), expectedBody(18, 300));
    // Only three reasons appear: the followed redirect of m is no failure, and it supplies the one
    // success.
    EXPECT_EQ(f.reasons,
              (QStringList{"0 " + watchLink("p") + ": cannot get the video page: refused address 127.0.0.1 (loopback)",
                           "1 " + watchLink("n") + ": cannot get the video page: refused address localhost (loopback)",
                           "2 Info: cannot get the video information: refused address 127.0.0.1 (loopback)"}))
        << f.reasons.join('\n').toStdString();
    EXPECT_EQ(f.run.Rows()[0].StatusText(), "Failed. (address refused)");
    EXPECT_TRUE(victim.requests().isEmpty()) << victim.requests().join('\n').toStdString();
    // No request reaching the service simulator carries the loopback address or name.
    for (const QString &r : sim.requests())
        EXPECT_FALSE(r.contains("127.0.0.1") || r.contains("localhost")) << r.toStdString();
}

// While a connection is pending, the row says what it waits for and the
// elapsed time counts.
TEST(DownloadRun, ElapsedTimeCountsWhileAConnectionIsPending)
{
    // Used as the proxy, it accepts the connection and never replies, so the first step stays
    // pending.
    QTcpServer silent; // accepts, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    qputenv("http_proxy", QString("http://127.0.0.1:%1").arg(silent.serverPort()).toLatin1());
    Flow f;
    QSignalSpy done(&f.run, &TDownloadRun::finished);
    f.run.StartDownloadRun({watchLink("v")}, f.out.path() + "/");
    // Tied to the run, so that it cannot fire into a later test.
    QTimer::singleShot(5000, &f.run, [&] { f.run.Cancel(); }); // bound, should the label never move
    bool counted = false;
    // Polls up to 100 × 50 ms = 5 s for the elapsed text to reach one second.
    for (int i = 0; i < 100 && !counted; ++i) {
        QTest::qWait(50);
        counted = f.run.State().ElapsedText() == "00:00:01";
    }
    EXPECT_TRUE(counted);
    EXPECT_EQ(f.run.Rows()[0].StatusText(), "Getting YouTube URLs, please wait...");
    f.run.Cancel();
    // Cancel may emit finished at once or later, and either case passes.
    EXPECT_TRUE(done.count() == 1 || done.wait(10000));
    qunsetenv("http_proxy");
}

} // namespace

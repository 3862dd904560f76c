// SPDX-License-Identifier: GPL-3.0-or-later
// quillor-cli download drives the same run headless.
#include "OpenFiles.h"
#include "ServiceSimulator.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

using namespace quillor::test;

namespace {

// exitCode stays -1 when the process had to be killed for running too long. lines holds the
// non-empty lines of standard output, and errors holds all of standard error.
struct CliResult {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// Runs the download subcommand with the given arguments and waits up to 60 seconds. A run still
// going after that is killed and returned with exit code -1 and no output.
CliResult runCli(const QStringList &arguments, const QString &configHome, const QString &proxy = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The empty temporary folder stands in for the settings home, so nothing stored from an
    // earlier run can change the quality order.
    env.insert("XDG_CONFIG_HOME", configHome); // no stored settings: the default order
    // An empty proxy argument leaves whatever http_proxy the environment already carries.
    if (!proxy.isEmpty())
        env.insert("http_proxy", proxy);
    p.setProcessEnvironment(env);               // http_proxy set by the simulator
    p.start(QStringLiteral(QUILLOR_CLI), QStringList{"download"} + arguments);
    CliResult r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// streams maps an itag to either a body size or an object of options such as status, chunk and
// delay_ms. pageStatus is the HTTP status that the watch page answers with.
QJsonObject video(const char *title, const QJsonObject &streams, int pageStatus = 200)
{
    return QJsonObject{{"title", title}, {"streams", streams}, {"page_status", pageStatus}};
}

// The second page answers 404. Standard output lists the two saved paths in link order and then
// the summary line, and one failure is enough to make the exit code 1.
TEST(CliDownload, PrintsSavedPathsAndTheCounts)
{
    ServiceSimulator sim({{"v1", video("First", {{"18", 1000}})},
                          {"v2", video("Broken", {{"18", 1000}}, 404)},
                          {"v3", video("Third", {{"5", 2000}, {"22", 3000}})}});
    QTemporaryDir out, config;
    const CliResult r = runCli({"--out", out.path(), watchLink("v1"), watchLink("v2"), watchLink("v3")},
                               config.path());
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    EXPECT_EQ(r.lines, (QStringList{out.path() + "/First.mp4", out.path() + "/Third.mp4",
                                    "total=3 succeeded=2 failed=1"}));
    EXPECT_TRUE(QDir(config.path()).entryList(QDir::Files).isEmpty()); // settings are only read
}

TEST(CliDownload, NoPreferTakesTheDefaultStreamAndRefusedLinksAreReported)
{
    ServiceSimulator sim({{"v", video("Clip", {{"5", 500}, {"22", 3000}})}});
    QTemporaryDir out, config;
    const CliResult r =
        runCli({"--out", out.path(), "--no-prefer", watchLink("v"), watchLink("v"), "youtube.com/watch?v=x"},
               config.path());
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(r.lines, (QStringList{out.path() + "/Clip.flv", "total=1 succeeded=1 failed=0"}));
    EXPECT_TRUE(r.errors.contains("This video is already in the download list."));
    EXPECT_TRUE(r.errors.contains("This is not a YouTube video link."));
    EXPECT_EQ(QFileInfo(out.path() + "/Clip.flv").size(), 500);
}

// Stream b sends 4,000,000 bytes in 8192-byte chunks 20 ms apart, which is about 488 chunks or
// roughly ten seconds. That leaves ample time to interrupt it.
TEST(CliDownload, InterruptCancelsTheRunAndKeepsNothingPartial)
{
    ServiceSimulator sim(
        {{"a", video("One", {{"18", 1000}})},
         {"b", video("Two", {{"18", QJsonObject{{"size", 4000000}, {"chunk", 8192}, {"delay_ms", 20}}}})},
         {"c", video("Three", {{"18", 1000}})}});
    QTemporaryDir out, config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLOR_CLI),
            {"download", "--out", out.path(), watchLink("a"), watchLink("b"), watchLink("c")});
    // waitForReadyRead returns at the first output, which is the path of the first saved file.
    ASSERT_TRUE(p.waitForReadyRead(30000)); // the first file is saved
    // Well into the second download.
    for (int i = 0; i < 200 && sim.streamRequests().size() < 2; ++i)
        QThread::msleep(50);
    QThread::msleep(300);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // After SIGINT the interrupted link and the never-started third both count as failed, which
    // gives failed=2 and exit code 1.
    EXPECT_EQ(lines, (QStringList{out.path() + "/One.mp4", "total=3 succeeded=1 failed=2"}));
    EXPECT_EQ(p.exitCode(), 1);
    // Hidden entries are listed too, so a leftover partial or temporary file would make this
    // comparison fail.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"One.mp4"});
}

// Links that only mention the service are refused before anything is
// sent; the loopback server (also the proxy) would record any request.
TEST(CliDownload, LinksToOtherHostsSendNothing)
{
    ServiceSimulator sim({{"x", video("Local", {{"18", 100}})}});
    const QString port = QString::number(sim.port());
    QTemporaryDir out, config;
    // The service's host name appears only in the user info, in a query value, as the start of a
    // longer host name, or in the fragment. The host actually addressed is always the loopback
    // simulator.
    const CliResult r = runCli({"--out", out.path(), "http://www.youtube.com@127.0.0.1:" + port + "/watch?v=x",
                                "http://127.0.0.1:" + port + "/watch?v=x&a=youtube.com/watch?v=y",
                                "http://www.youtube.com.localhost:" + port + "/watch?v=x",
                                "http://localhost:" + port + "/watch?v=x#www.youtube.com/watch?v=x"},
                               config.path());
    EXPECT_EQ(r.exitCode, 2); // no link left: the usage
    // One refusal message per link shows that each of the four was rejected on its own.
    EXPECT_EQ(r.errors.count("This is not a YouTube video link."), 4) << r.errors.toStdString();
    // The simulator logs every request it receives, including those that would arrive while it
    // acts as the proxy.
    EXPECT_TRUE(sim.requests().isEmpty()) << sim.requests().join('\n').toStdString();
}

// A download killed outright (as by an out-of-memory kill) leaves nothing
// in the temporary folder: the spool file has no name to leave behind.
TEST(CliDownload, KilledDownloadLeavesNothingInTheTemporaryFolder)
{
    // Announced larger than what is kept in memory, so the body goes to
    // the spool file from its first byte; then the server stalls.
    ServiceSimulator sim({{"v", video("Big", {{"18", QJsonObject{{"size", 100 * 1024 * 1024},
                                                                 {"stall_after", 512 * 1024}}}})}});
    // tmp becomes TMPDIR, so any temporary file the tool creates lands where the test can watch
    // it.
    QTemporaryDir out, config, tmp;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("TMPDIR", tmp.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLOR_CLI), {"download", "--out", out.path(), watchLink("v")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QStringList open;
    // Polls up to 400 × 50 ms = 20 s for a file the process holds open under tmp. The search uses
    // the process's open files rather than the folder listing.
    for (int i = 0; i < 400 && open.isEmpty(); ++i) {
        QThread::msleep(50);
        open = openFilesUnder(tmp.path(), p.processId());
    }
    EXPECT_FALSE(open.isEmpty()) << "the download never opened its spool file";
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(10000));
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    EXPECT_TRUE(QDir(tmp.path()).entryList(all).isEmpty()) << QDir(tmp.path()).entryList(all).join(' ').toStdString();
    EXPECT_TRUE(QDir(out.path()).entryList(all).isEmpty()) << QDir(out.path()).entryList(all).join(' ').toStdString();
}

// Each case must end with exit code 2 and the usage text: no arguments, --out without a folder, a
// link without --out, and an unknown option.
TEST(CliDownload, BadArgumentsShowTheUsage)
{
    QTemporaryDir config;
    for (const QStringList &args : {QStringList{}, QStringList{"--out"}, QStringList{watchLink("v")},
                                    QStringList{"--bogus", "--out", "/tmp", watchLink("v")}}) {
        const CliResult r = runCli(args, config.path());
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.errors.contains("usage:"));
    }
}

TEST(CliDownload, EveryFailureReasonGoesToStandardError)
{
    int deadPort = 0;
    {
        // Listening and then closing the server yields a local port that refuses connections. Used
        // as the proxy, it makes the page request fail.
        QTcpServer probe; // a port nobody listens on once it closes
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        deadPort = probe.serverPort();
    }
    QTemporaryDir out, config;
    const CliResult r = runCli({"--out", out.path(), watchLink("a")}, config.path(),
                               QString("http://127.0.0.1:%1").arg(deadPort));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.lines, QStringList{"total=1 succeeded=0 failed=1"});
    // The first error line carries the tool's prefix, the link, the step that failed and the host
    // it could not reach.
    EXPECT_TRUE(r.errors.startsWith("quillor-cli download: " + watchLink("a") +
                                    ": cannot get the video page: cannot connect to www.youtube.com"))
        << r.errors.toStdString();

    // In the second part the page works and stream 18 answers 404. The message now names the video
    // title and the quality label instead of the link.
    ServiceSimulator sim({{"s", video("Clip", {{"18", QJsonObject{{"size", 100}, {"status", 404}}}})}});
    const CliResult stream = runCli({"--out", out.path(), watchLink("s")}, config.path());
    // Exact equality proves this is the only text on standard error.
    EXPECT_EQ(stream.errors, "quillor-cli download: Clip: [HQ18] failed: HTTP 404 Not Found\n");
}

TEST(CliDownload, ControlCharactersOfPrintedPathsAreEscaped)
{
    ServiceSimulator sim({{"v", video("Clip", {{"18", 100}})}});
    QTemporaryDir base, config;
    // The folder does not exist yet and its name holds a newline and an escape character. The tool
    // creates it, as the last check shows.
    const QString folder = base.path() + "/line\nbreak\x1b";
    const CliResult r = runCli({"--out", folder, watchLink("v")}, config.path());
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // The printed path shows the newline as \n and the escape as \x1b, so every saved file takes
    // exactly one output line. The file itself is stored under the unescaped name.
    EXPECT_EQ(r.lines, (QStringList{base.path() + "/line\\nbreak\\x1b/Clip.mp4", "total=1 succeeded=1 failed=0"}));
    EXPECT_TRUE(QFile::exists(folder + "/Clip.mp4"));
}

} // namespace

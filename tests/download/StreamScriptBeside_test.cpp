// SPDX-License-Identifier: GPL-3.0-or-later
// The stream script runs beside the window: a long stream list keeps the
// script busy for a while, and the event loop keeps turning meanwhile, so
// the window paints and Cancel is answered.
#include "DownloadRun.h"
#include "DownloadShared.h"
#include "ServiceSimulator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quillor;
using namespace quillor::test;

namespace {
// A video whose stream list is long: the script's string work grows with it.
QJsonObject longListVideo(int streams)
{
    QJsonObject list;
    for (int i = 0; i < streams; ++i)
        list.insert(QString::number(1000 + i), 10);
    list.insert(QStringLiteral("22"), 3000);
    return QJsonObject{{"title", "Long list"}, {"streams", list}};
}

// Long enough to keep the script busy for seconds. An instrumented build
// runs it several times slower and would reach the script's time limit
// (a failed run, which is not what this test looks at) with the full list.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kBusyListLength = 2000;
#else
constexpr int kBusyListLength = 5000;
#endif
} // namespace

struct Watch {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    Watch()
    {
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        ticker.start();
    }
};

// A script that works for a while: the event loop keeps turning, and the
// video is saved once it has ended.
TEST(StreamScript, RunsBesideTheEventLoop)
{
    ServiceSimulator sim({{"v1", longListVideo(kBusyListLength)}});
    QTemporaryDir out, spool;
    TDownloadRun run{ShellDownloadFileNaming()};
    run.PauseAfterScriptMs = 0;
    run.SpoolFolder = spool.path();
    QSignalSpy done(&run, &TDownloadRun::finished);
    Watch watch;
    run.StartDownloadRun({watchLink("v1")}, out.path() + "/");
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(done.at(0).at(1).toInt(), 1);
    // The script is most of the run; no single stall comes near it. (The
    // bound is relative: this machine's load is not the subject here.)
    EXPECT_LT(watch.longest * 4, watch.clock.elapsed())
        << "longest stall " << watch.longest << " ms of " << watch.clock.elapsed() << " ms";
}

// Cancel while the script works on a list long enough to keep it busy up
// to its time limit: the run ends at once, without a script error.
TEST(StreamScript, CancelStopsARunningScript)
{
    ServiceSimulator sim({{"v1", longListVideo(20000)}});
    QTemporaryDir out, spool;
    TDownloadRun run{ShellDownloadFileNaming()};
    run.PauseAfterScriptMs = 0;
    run.SpoolFolder = spool.path();
    QStringList errors;
    QObject::connect(&run, &TDownloadRun::scriptError, [&](const QString &m) { errors << m; });
    QSignalSpy done(&run, &TDownloadRun::finished);
    Watch watch;
    run.StartDownloadRun({watchLink("v1")}, out.path() + "/");
    // The page and the document come from loopback at once; then the script.
    QTest::qWait(1500);
    ASSERT_EQ(done.count(), 0);
    QElapsedTimer cancelled;
    cancelled.start();
    run.Cancel();
    ASSERT_TRUE(done.count() > 0 || done.wait(5000));
    EXPECT_LT(cancelled.elapsed(), 1000);
    EXPECT_EQ(done.at(0).at(1).toInt(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_LT(watch.longest, 1000);
}

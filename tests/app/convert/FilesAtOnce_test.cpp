// SPDX-License-Identifier: GPL-3.0-or-later
// Two files converting at once through the window: every row its own
// progress and status, one overall bar that never goes back, a Cancel that
// stops both and keeps what they wrote, and the summary in input order.
#include <QProgressBar>
#include <QTimer>

#include <set>

#include "ConvertWindow.h"

using namespace quillor;
using namespace quillor::testing;

namespace {
constexpr int kVideo = 0;

std::string shortClip()
{
    return test::MediaFixture("four-seconds-640x480.mp4",
                              "-f lavfi -i testsrc=size=640x480:rate=25:duration=4 -f lavfi -i "
                              "sine=frequency=440:duration=4 -c:v libx264 -preset ultrafast -c:a aac");
}

// Long enough for several reports of both files while they run together,
// even on a busy machine.
std::string tenSecondClip()
{
    return test::MediaFixture("ten-seconds-640x480.mp4",
                              "-f lavfi -i testsrc=size=640x480:rate=25:duration=10 -f lavfi -i "
                              "sine=frequency=440:duration=10 -c:v libx264 -preset ultrafast -c:a aac");
}

std::string longClip()
{
    return test::MediaFixture("long-640x480.mp4",
                              "-f lavfi -i testsrc=size=640x480:rate=25:duration=40 -f lavfi -i "
                              "sine=frequency=440:duration=40 -c:v libx264 -preset ultrafast -c:a aac");
}

// The rows that read `status` now.
std::set<int> rowsIn(const ConversionRun &run, const char *status)
{
    std::set<int> rows;
    for (int i = 0; i < static_cast<int>(run.Rows().size()); ++i)
        if (run.Rows()[i].Columns[2] == QString::fromLatin1(status))
            rows.insert(i);
    return rows;
}
} // namespace

// Three files two at once, chosen in the window and kept in the settings:
// two rows convert together, each row's percentage only grows, the bar
// never goes back and reaches 100, and rows, outputs, summary and the one
// end sound come as in a run of one file at a time.
TEST_F(ConvertWindow, TwoAtOnceKeepRowsBarAndSummaryRight)
{
    start();
    flow->inputPage().AddMediaFiles({clip(tenSecondClip(), QStringLiteral("a.mp4")),
                                     clip(tenSecondClip(), QStringLiteral("b.mp4")),
                                     clip(tenSecondClip(), QStringLiteral("c.mp4"))});
    window->settings().PlayASoundWhenFinished = true;
    window->settings().FilesAtOnce = 2;
    chooseOutput(kVideo, "AVI", 3, outputDir());
    flow->encoder().SetProgressInterval(100);

    std::size_t mostConverting = 0;
    int lastBar = 0;
    QStringList problems;
    std::map<int, int> rowPercent;
    auto *bar = child<QProgressBar>("ProgressBar");
    QObject::connect(&flow->run(), &ConversionRun::progressChanged, [&] {
        if (!flow->run().Active())
            return; // the reset after the run
        mostConverting = std::max(mostConverting, rowsIn(flow->run(), kTaskConverting).size());
        if (bar->value() < lastBar)
            problems << QStringLiteral("bar went back from %1 to %2").arg(lastBar).arg(bar->value());
        lastBar = bar->value();
        if (text("LabelProgress") != QStringLiteral("%1%").arg(bar->value()))
            problems << QStringLiteral("label %1 beside bar %2").arg(text("LabelProgress")).arg(bar->value());
    });
    QObject::connect(&flow->run(), &ConversionRun::rowChanged, [&](int row) {
        const QString percent = flow->run().Rows()[row].Columns[3];
        if (!percent.endsWith(QLatin1Char('%')))
            return;
        const int value = percent.chopped(1).toInt();
        if (rowPercent.count(row) && value < rowPercent[row])
            problems << QStringLiteral("row %1 went back to %2").arg(row).arg(percent);
        rowPercent[row] = value;
    });
    convertAndWait();

    EXPECT_EQ(child<QComboBox>("ComboBoxFilesAtOnce")->currentText(), QStringLiteral("2"));
    EXPECT_EQ(flow->run().TasksAtOnce(), 2);
    EXPECT_EQ(mostConverting, 2u) << "two rows converting at the same time";
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(lastBar, 100);
    EXPECT_EQ(rowTexts(0), (QStringList{"a.mp4", "b.mp4", "c.mp4"}));
    EXPECT_EQ(rowTexts(2), (QStringList{"Finish.", "Finish.", "Finish."}));
    EXPECT_EQ(rowTexts(3), (QStringList{"100%", "100%", "100%"}));
    EXPECT_EQ(summary(), (QStringList{"3", "3", "0"}));
    EXPECT_EQ(sounds, QStringList{"done.wav"});
    for (const char *name : {"a.avi", "b.avi", "c.avi"})
        EXPECT_GT(QFileInfo(outputDir() + QString::fromLatin1(name)).size(), 1000) << name;

    // The choice goes back to Automatic from the list and stays in the
    // settings.
    auto *box = child<QComboBox>("ComboBoxFilesAtOnce");
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(window->settings().FilesAtOnce, 0);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Automatic"));
}

// Cancel with two files converting and one waiting: both stop and keep a
// shorter file that plays, named in the log in input order; the waiting
// one never starts; the summary counts all three as stopped, and the fail
// sound plays once.
TEST_F(ConvertWindow, CancelStopsBothRunningFilesAndKeepsTheirParts)
{
    start();
    flow->inputPage().AddMediaFiles({clip(longClip(), QStringLiteral("one.mp4")),
                                     clip(longClip(), QStringLiteral("two.mp4")),
                                     clip(shortClip(), QStringLiteral("three.mp4"))});
    window->settings().PlayASoundWhenFinished = true;
    window->settings().FilesAtOnce = 2;
    chooseOutput(kVideo, "AVI", 3, outputDir());
    QSignalSpy finished(flow.get(), &ConvertFlow::conversionFinished);
    bool cancelled = false;
    QObject::connect(&flow->run(), &ConversionRun::rowChanged, [&](int) {
        const auto &rows = flow->run().Rows();
        auto under_way = [&](int row) {
            const QString p = rows[row].Columns[3];
            return p.endsWith(QLatin1Char('%')) && p.chopped(1).toInt() >= 2;
        };
        if (!cancelled && under_way(0) && under_way(1)) {
            cancelled = true;
            answers.answers << MessageButton::Yes;
            QTimer::singleShot(0, [&] { window->wizard().exit(); });
        }
    });
    window->wizard().next();
    ASSERT_TRUE(finished.wait(120000));
    ASSERT_TRUE(cancelled);

    EXPECT_EQ(window->wizard().page(), WizardPage::Step4);
    EXPECT_EQ(rowTexts(2), (QStringList{"Stopped.", "Stopped.", "Stopped."}));
    EXPECT_EQ(summary(), (QStringList{"3", "0", "0"}));
    EXPECT_EQ(text("LabelFinishStopped"), QStringLiteral("3"));
    EXPECT_EQ(sounds, QStringList{"fail.wav"});
    QStringList partial = log.lines().filter(QStringLiteral("partial file"));
    partial.sort(); // the two may end in either order
    EXPECT_EQ(partial, (QStringList{PartialFileLine(0, QStringLiteral("one.mp4"), outputDir() + QStringLiteral("one.avi")),
                                    PartialFileLine(1, QStringLiteral("two.mp4"), outputDir() + QStringLiteral("two.avi"))}));
    for (const char *name : {"one.avi", "two.avi"}) {
        const auto probed = test::ProbeWithFFprobe((outputDir() + QString::fromLatin1(name)).toStdString());
        ASSERT_TRUE(probed.count("format.duration")) << name << " does not open";
        const double seconds = std::atof(probed.at("format.duration").c_str());
        EXPECT_GT(seconds, 0.0) << name;
        EXPECT_LT(seconds, 39.0) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(outputDir() + QStringLiteral("three.avi")));
}

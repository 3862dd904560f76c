// SPDX-License-Identifier: GPL-3.0-or-later
// The convert flow through the window: files in, a format chosen, real
// conversions of short clips, the progress rows and labels, the summary,
// the finish sound and the shutdown offer.
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

#include <sys/resource.h>
#include <csignal>

#include "ConvertWindow.h"
#include "FormShutdown.h"
#include "Previewer.h"

using namespace quillor;
using namespace quillor::testing;

namespace {
constexpr int kAudio = 2, kVideo = 0;

// A clip long enough to be caught while it converts.
std::string longClip()
{
    return test::MediaFixture("long-640x480.mp4",
                              "-f lavfi -i testsrc=size=640x480:rate=25:duration=40 -f lavfi -i "
                              "sine=frequency=440:duration=40 -c:v libx264 -preset ultrafast -c:a aac");
}
} // namespace

// Four files chosen, one of them unreadable: three rows, the failed-files
// dialog with that one, a log line. All three convert: "Finish." and
// "100%" on every row, percent and time labels while running, 3 / 3 / 0,
// and "done.wav".
TEST_F(ConvertWindow, ThreeFilesConvert)
{
    start();
    const QString junk = media.filePath(QStringLiteral("broken.mp4"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
    }
    flow->inputPage().AddMediaFiles({clip(test::H264AacMp4(), QStringLiteral("one.mp4")), junk,
                                     clip(test::AudioOnlyMp3(), QStringLiteral("two.mp3")),
                                     clip(test::Mpeg4Mp3Avi(), QStringLiteral("three.avi"))});
    EXPECT_EQ(flow->inputPage().grid()->model()->rowCount(), 3);
    ASSERT_EQ(failedDialogs.size(), 1);
    ASSERT_EQ(failedDialogs[0].size(), 1);
    EXPECT_TRUE(failedDialogs[0][0].contains(QStringLiteral("broken.mp4")));
    EXPECT_EQ(log.lines().filter(QStringLiteral("File load error: ")).size(), 1);
    const QAbstractItemModel *rows = flow->inputPage().grid()->model();
    EXPECT_TRUE(rows->index(1, 0).data(InputList::DimensionTextRole).toString().startsWith(QStringLiteral("Audio Encoder: mp3")));
    EXPECT_EQ(rows->index(0, 0).data(InputList::DimensionTextRole).toString(), QStringLiteral("Dimension: 160 x 120"));

    window->settings().PlayASoundWhenFinished = true;
    chooseOutput(kVideo, "AVI", 3, outputDir());
    QStringList percents, elapsed;
    QObject::connect(&flow->run(), &ConversionRun::progressChanged, [&] {
        percents << text("LabelProgress");
        elapsed << text("LabelElapsed");
    });
    QStringList statuses;
    QObject::connect(&flow->run(), &ConversionRun::rowChanged,
                     [&](int row) { statuses << child<QTreeWidget>("ListViewConverting")->topLevelItem(row)->text(2); });
    convertAndWait();
    // The progress page took its check boxes from the finish options.
    EXPECT_TRUE(child<QCheckBox>("CheckBoxPlayASound")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("CheckBoxShutdown")->isChecked());

    EXPECT_EQ(rowTexts(2), (QStringList{"Finish.", "Finish.", "Finish."}));
    EXPECT_EQ(rowTexts(3), (QStringList{"100%", "100%", "100%"}));
    EXPECT_EQ(rowTexts(0), (QStringList{"one.mp4", "two.mp3", "three.avi"}));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Converting...")));
    EXPECT_FALSE(percents.filter(QRegularExpression(QStringLiteral("^[1-9][0-9]?%$"))).isEmpty()) << percents.join(' ').toStdString();
    EXPECT_FALSE(elapsed.filter(QRegularExpression(QStringLiteral("^\\d+:\\d\\d:\\d\\d$"))).isEmpty());
    EXPECT_EQ(summary(), (QStringList{"3", "3", "0"}));
    EXPECT_FALSE(child<QPlainTextEdit>("MemoErrorLog")->isVisibleTo(window.get()));
    EXPECT_EQ(sounds, QStringList{"done.wav"});
    EXPECT_TRUE(shutdowns.isEmpty());
    for (const char *name : {"one.avi", "two.avi", "three.avi"})
        EXPECT_GT(QFileInfo(outputDir() + QString::fromLatin1(name)).size(), 1000) << name;
    // Reset after the run.
    EXPECT_EQ(text("LabelProgress"), QStringLiteral("0%"));
    EXPECT_EQ(text("LabelCurrentFile"), QStringLiteral("..."));

    // Finish clears both lists and goes back to the input page.
    window->wizard().next();
    EXPECT_EQ(window->wizard().page(), WizardPage::Step1);
    EXPECT_EQ(flow->inputPage().grid()->model()->rowCount(), 0);
    EXPECT_EQ(child<QTreeWidget>("ListViewConverting")->topLevelItemCount(), 0);
}

// The second of three inputs cannot be opened when the run starts: two
// tasks, one log line, 2 / 2 / 0.
TEST_F(ConvertWindow, SecondInputUnreadableAtRunTime)
{
    start();
    const QString second = clip(test::AudioOnlyMp3(), QStringLiteral("b.mp3"));
    flow->inputPage().AddMediaFiles({clip(test::AudioOnlyMp3(), QStringLiteral("a.mp3")), second,
                                     clip(test::AudioOnlyMp3(), QStringLiteral("c.mp3"))});
    QFile::remove(second);
    chooseOutput(kAudio, "WAV", 0, outputDir());
    convertAndWait();
    EXPECT_EQ(summary(), (QStringList{"2", "2", "0"}));
    EXPECT_EQ(rowTexts(0), (QStringList{"a.mp3", "c.mp3"}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("File load error: ")).size(), 1);
    EXPECT_EQ(log.lines().count(QStringLiteral("File has been added to convert list.")), 2);
}

// An output that cannot be written while the task runs (the file-size
// limit of this process stands in for a full disk): "Failed.", its error
// line in the summary's memo, 1 / 0 / 1, "fail.wav".
TEST_F(ConvertWindow, OutputThatCannotBeWrittenFails)
{
    start();
    flow->inputPage().AddMediaFiles({clip(test::H264AacMp4(), QStringLiteral("big.mp4"))});
    window->settings().PlayASoundWhenFinished = true;
    chooseOutput(kAudio, "WAV", 0, outputDir());

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 32 * 1024;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    convertAndWait();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(rowTexts(2), QStringList{"Failed."});
    EXPECT_EQ(summary(), (QStringList{"1", "0", "1"}));
    auto *memo = child<QPlainTextEdit>("MemoErrorLog");
    EXPECT_TRUE(memo->isVisibleTo(window.get()));
    // Files are counted as the list shows them, and named.
    EXPECT_TRUE(memo->toPlainText().startsWith(QStringLiteral("File (1) big.mp4: "))) << memo->toPlainText().toStdString();
    EXPECT_EQ(sounds, QStringList{"fail.wav"});
}

// Cancel while the second of three converts: rows 2 and 3 "Stopped." while
// the progress page is still up, a summary that says the run was cancelled
// with 3 / 1 / 0 and 2 stopped, the log names the second output, a shorter
// file that still plays; the third never started and left no file.
TEST_F(ConvertWindow, CancelDuringSecondOfThree)
{
    start();
    flow->inputPage().AddMediaFiles({clip(test::AudioOnlyMp3(), QStringLiteral("first.mp3")),
                                     clip(longClip(), QStringLiteral("second.mp4")),
                                     clip(test::AudioOnlyMp3(), QStringLiteral("third.mp3"))});
    window->settings().PlayASoundWhenFinished = true;
    window->settings().FilesAtOnce = 1; // one after another: the third waits for the second
    chooseOutput(kVideo, "AVI", 3, outputDir());
    QSignalSpy finished(flow.get(), &ConvertFlow::conversionFinished);
    bool cancelled = false;
    QObject::connect(&flow->run(), &ConversionRun::rowChanged, [&](int row) {
        // Once the second task has made some progress.
        if (row == 1 && !cancelled && flow->run().Rows()[1].Columns[3] != QStringLiteral("0%")) {
            cancelled = true;
            answers.answers << MessageButton::Yes;
            QTimer::singleShot(0, [&] { window->wizard().exit(); });
        }
    });
    // What the user sees once the run has ended, before the summary.
    QStringList rowsAtEnd;
    WizardPage pageAtEnd = WizardPage::Mode;
    QString titleAtEnd;
    QObject::connect(&flow->run(), &ConversionRun::runEnded, [&] {
        QTimer::singleShot(0, [&] {
            rowsAtEnd = rowTexts(2);
            pageAtEnd = window->wizard().page();
            titleAtEnd = window->wizard().captions().title;
        });
    });
    window->wizard().next();
    ASSERT_TRUE(finished.wait(120000));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(answers.texts().contains(QStringLiteral("Do you really want to cancel the conversion?")));
    EXPECT_EQ(pageAtEnd, WizardPage::Step3);
    EXPECT_EQ(titleAtEnd, QStringLiteral("Stopping the conversion..."));
    EXPECT_EQ(rowsAtEnd, (QStringList{"Finish.", "Stopped.", "Stopped."}));
    EXPECT_EQ(window->wizard().page(), WizardPage::Step4);
    EXPECT_EQ(window->wizard().captions().title, QStringLiteral("The conversion was cancelled."));
    EXPECT_EQ(text("LabelFinishTitle1"), QStringLiteral("The conversion was cancelled."));
    EXPECT_EQ(rowTexts(2), (QStringList{"Finish.", "Stopped.", "Stopped."}));
    EXPECT_EQ(summary(), (QStringList{"3", "1", "0"}));
    EXPECT_TRUE(child<QLabel>("LabelFinishStopped")->isVisibleTo(window.get()));
    EXPECT_EQ(text("LabelFinishStopped"), QStringLiteral("2"));
    EXPECT_EQ(text("LabelFinishStoppedTitle"), QStringLiteral("Stopped:"));
    EXPECT_EQ(sounds, QStringList{"fail.wav"});
    EXPECT_EQ(log.lines().filter(QStringLiteral("partial file")),
              QStringList{PartialFileLine(1, QStringLiteral("second.mp4"), outputDir() + QStringLiteral("second.avi"))});
    EXPECT_TRUE(PartialFileLine(1, QStringLiteral("second.mp4"), QStringLiteral("/o/second.avi"))
                    .startsWith(QStringLiteral("File (2) second.mp4: ")));
    EXPECT_FALSE(QFileInfo::exists(outputDir() + QStringLiteral("third.avi")));

    const auto probed = test::ProbeWithFFprobe((outputDir() + QStringLiteral("second.avi")).toStdString());
    ASSERT_TRUE(probed.count("format.duration")) << "the stopped output does not open";
    const double seconds = std::atof(probed.at("format.duration").c_str());
    EXPECT_GT(seconds, 0.0);
    EXPECT_LT(seconds, 39.0);
}

// Three clips of a few seconds: the overall bar and its label cover the
// whole run and never go back, while each row shows its own task's
// percentage. Reports come at most every tenth of a second, so each clip
// must take some tenths to convert (a small one takes about one).
TEST_F(ConvertWindow, OverallBarCoversTheWholeRun)
{
    start();
    const std::string fixture = test::MediaFixture(
        "ten-seconds-640x480.mp4", "-f lavfi -i testsrc=size=640x480:rate=25:duration=10 -f lavfi -i "
                                   "sine=frequency=440:duration=10 -c:v libx264 -preset ultrafast -c:a aac");
    flow->inputPage().AddMediaFiles({clip(fixture, QStringLiteral("a.mp4")), clip(fixture, QStringLiteral("b.mp4")),
                                     clip(fixture, QStringLiteral("c.mp4"))});
    chooseOutput(kVideo, "AVI", 3, outputDir());
    // As often as the encoder allows.
    flow->encoder().SetProgressInterval(100);
    struct Seen {
        int bar;
        QString label;
        int row;
        QString rowPercent;
    };
    QList<Seen> seen;
    auto *bar = child<QProgressBar>("ProgressBar");
    QObject::connect(&flow->run(), &ConversionRun::progressChanged, [&] {
        if (!flow->run().Active())
            return; // the reset after the run
        int row = -1;
        for (int i = 0; i < static_cast<int>(flow->run().Rows().size()); ++i)
            if (flow->run().Rows()[i].Columns[2] == QString::fromLatin1(kTaskConverting))
                row = i;
        seen << Seen{bar->value(), text("LabelProgress"), row,
                     row >= 0 ? flow->run().Rows()[row].Columns[3] : QString()};
    });
    convertAndWait();

    ASSERT_GT(seen.size(), 6);
    bool rowBelowBar = false;
    for (int i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].label, QStringLiteral("%1%").arg(seen[i].bar));
        if (i > 0) {
            EXPECT_GE(seen[i].bar, seen[i - 1].bar) << "report " << i;
        }
        // Within the second and third tasks the row's own figure is
        // below the bar's, which counts the tasks before.
        if (seen[i].row >= 1 && seen[i].rowPercent.endsWith(QLatin1Char('%')))
            rowBelowBar |= seen[i].rowPercent.chopped(1).toInt() < seen[i].bar;
    }
    EXPECT_TRUE(rowBelowBar);
    EXPECT_EQ(seen.last().bar, 100);
    // Reports came from every task, and the bar passed a third and two
    // thirds on the way.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen &s) { return s.bar > 0 && s.bar < 33; }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen &s) { return s.bar > 33 && s.bar < 66; }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen &s) { return s.bar > 66 && s.bar < 100; }));
    EXPECT_EQ(rowTexts(3), (QStringList{"100%", "100%", "100%"}));
}

// The shutdown offer: power off only when the countdown runs out; a
// cancelled countdown leaves the machine alone; the summary shows either way.
TEST_F(ConvertWindow, ShutdownOnlyWhenTheCountdownRunsOut)
{
    struct Case {
        const char *name;
        bool letItRunOut;
        int expectedShutdowns;
    } cases[] = {{"countdown runs out", true, 1}, {"countdown cancelled", false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shutdowns.clear();
        flow.reset();
        window.reset();
        start();
        flow->inputPage().AddMediaFiles({clip(test::AudioOnlyMp3(), QString::fromLatin1(c.name) + ".mp3")});
        window->settings().ShutDownWhenFinished = true;
        chooseOutput(kAudio, "WAV", 0, outputDir());
        bool sawDialog = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TFormShutdown *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            sawDialog = true;
            EXPECT_TRUE(shutdowns.isEmpty()); // nothing before the dialog closes
            if (c.letItRunOut)
                while (dialog->isVisible())
                    dialog->tick();
            else
                dialog->reject();
        });
        poll.start(20);
        convertAndWait();
        EXPECT_TRUE(sawDialog);
        EXPECT_EQ(shutdowns.size(), c.expectedShutdowns);
        if (c.expectedShutdowns) {
            EXPECT_EQ(shutdowns.first(), ShutdownKind::PowerOffShutdown);
        }
        EXPECT_EQ(summary(), (QStringList{"1", "1", "0"}));
    }
}

// Join mode: three inputs become one "Output_Merge" file beside an existing
// one; the page describes the joined inputs.
TEST_F(ConvertWindow, JoinModeRunMakesOneMergedFile)
{
    ConfigKeys keys = convertConfigKeys();
    keys["Merge"] = "True";
    start(keys);
    QDir().mkpath(outputDir());
    QFile existing(outputDir() + QStringLiteral("Output_Merge.wav"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    flow->inputPage().AddMediaFiles({clip(test::AudioOnlyMp3(), QStringLiteral("a.mp3")),
                                     clip(test::Mpeg4Mp3Avi(), QStringLiteral("b.avi")),
                                     clip(test::AudioOnlyMp3(), QStringLiteral("c.mp3"))});
    chooseOutput(kAudio, "WAV", 0, outputDir());
    EXPECT_EQ(window->wizard().captions().next, QStringLiteral("Join Now"));
    convertAndWait();

    auto *list = child<QTreeWidget>("ListViewConverting");
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Width x Height"));
    EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("Aspect Ratio"));
    EXPECT_EQ(text("LabelCurrentFileTitle"), QStringLiteral("Output file:"));
    const QString merged = outputDir() + QStringLiteral("Output_Merge(1).wav");
    EXPECT_EQ(rowTexts(4), (QStringList{merged, merged, merged}));
    EXPECT_EQ(summary(), (QStringList{"1", "1", "0"}));
    QFile kept(outputDir() + QStringLiteral("Output_Merge.wav"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    const auto probed = test::ProbeWithFFprobe(merged.toStdString());
    ASSERT_TRUE(probed.count("format.duration"));
    EXPECT_NEAR(std::atof(probed.at("format.duration").c_str()), 6.0, 0.3);
    QStringList outputs = QDir(outputDir()).entryList(QDir::Files);
    EXPECT_EQ(outputs, (QStringList{"Output_Merge(1).wav", "Output_Merge.wav"}));
}

// An output folder that cannot be made stops at the output page with the
// notice; nothing runs.
TEST_F(ConvertWindow, FolderThatCannotBeCreatedStaysOnTheOutputPage)
{
    start();
    flow->inputPage().AddMediaFiles({clip(test::AudioOnlyMp3(), QStringLiteral("a.mp3"))});
    const QString file = media.filePath(QStringLiteral("plain-file"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    chooseOutput(kAudio, "WAV", 0, file + QStringLiteral("/below"));
    window->wizard().next();
    QApplication::processEvents();
    EXPECT_EQ(window->wizard().page(), WizardPage::Step2);
    EXPECT_TRUE(answers.texts().contains(
        QStringLiteral("Fail to create directory! Please check if output folder have the right format!")));
    EXPECT_EQ(flow->encoder().TaskCount(), 0);
}

// Preview during a conversion: frames show in a window captioned with the
// time stamp; turning Preview off closes it; closing it stops its frames;
// the conversion goes on to its end.
TEST_F(ConvertWindow, PreviewFollowsTheCheckBox)
{
    start();
    flow->inputPage().AddMediaFiles({clip(longClip(), QStringLiteral("long.mp4"))});
    chooseOutput(kVideo, "AVI", 3, outputDir());
    QSignalSpy finished(flow.get(), &ConvertFlow::conversionFinished);
    window->wizard().next();
    auto *preview = child<QCheckBox>("CheckBoxPreview");

    preview->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow->previewer() && flow->previewer()->framesShown() >= 2; }, 20000));
    EXPECT_TRUE(flow->previewer()->isVisible());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"))
                    .match(flow->previewer()->windowTitle())
                    .hasMatch())
        << flow->previewer()->windowTitle().toStdString();
    EXPECT_EQ(flow->previewer()->size(),
              PreviewSize(QSize(640, 480), flow->previewer()->screen()->availableGeometry()));

    preview->setChecked(false);
    EXPECT_EQ(flow->previewer(), nullptr);

    preview->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow->previewer() && flow->previewer()->framesShown() >= 1; }, 20000));
    QPointer<TPreviewer> closed = flow->previewer();
    closed->close(); // by the user
    const int shown = closed ? closed->framesShown() : 0;
    QTest::qWait(400);
    EXPECT_TRUE(!flow->previewer() || flow->previewer() == closed.data());
    if (closed) {
        EXPECT_EQ(closed->framesShown(), shown);
    }

    ASSERT_TRUE(finished.count() > 0 || finished.wait(120000));
    EXPECT_EQ(rowTexts(2), QStringList{"Finish."});
    preview->setChecked(false);
}

// Frames larger than a quarter of the screen, two files: one preview window for the
// run, a quarter of the screen at most with the frame's aspect, clear of
// the window's buttons; the cancel question comes up over it with the
// focus; Escape closes it for good while the conversion goes on, and the
// run's end takes it away.
TEST_F(ConvertWindow, OnePreviewBesideTheWindowBelowItsQuestions)
{
    start();
    window->show();
    const QRect screen = window->screen()->availableGeometry();
    window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
    const std::string big = test::MediaFixture(
        "hd-1280x720.mp4", "-f lavfi -i testsrc=size=1280x720:rate=25:duration=6 -c:v libx264 -preset ultrafast");
    flow->inputPage().AddMediaFiles({clip(big, QStringLiteral("hd1.mp4")), clip(big, QStringLiteral("hd2.mp4"))});
    window->settings().FilesAtOnce = 1; // the second file's frames come after the first's
    chooseOutput(kVideo, "AVI", 3, outputDir());
    child<QCheckBox>("CheckBoxPreview")->setChecked(true);
    QSignalSpy finished(flow.get(), &ConvertFlow::conversionFinished);
    window->wizard().next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow->previewer() && flow->previewer()->framesShown() >= 1; }, 60000));

    QPointer<TPreviewer> preview = flow->previewer();
    // Runs on the offscreen platform's 800 x 600 screen and, from ctest, on
    // a 1920 x 1080 one (QUILLOR_TEST_SCREEN), which has room beside the window.
    EXPECT_LT(preview->width(), 1280);
    if (screen.width() >= 1600) {
        EXPECT_FALSE(preview->frameGeometry().intersects(window->frameGeometry()));
    }
    EXPECT_TRUE(screen.contains(preview->frameGeometry()));
    EXPECT_LE(preview->width() * preview->height(), screen.width() * screen.height() / 4);
    EXPECT_NEAR(double(preview->width()) / preview->height(), 1280.0 / 720.0, 0.02);
    for (const char *name : {"ButtonExit", "ButtonNext", "ButtonBack", "CheckBoxPreview"}) {
        auto *w = child<QWidget>(name);
        EXPECT_FALSE(preview->frameGeometry().intersects(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()))) << name;
    }
    EXPECT_FALSE(preview->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NE(QApplication::activeWindow(), preview.data());

    // Escape on the window: the real question box, over the preview.
    struct Seen {
        bool box = false, active = false, focusInBox = false, transient = false;
    } seen;
    {
        ScopedMessageHandler real([&](const MessageRequest &r) {
            QTimer::singleShot(0, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                seen.box = box != nullptr;
                if (!box)
                    return;
                seen.active = QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }, 2000);
                seen.focusInBox = box->isAncestorOf(QApplication::focusWidget());
                seen.transient = box->windowHandle()->transientParent() == window->windowHandle();
                box->button(QMessageBox::No)->click();
            });
            return MessageSeam::showMessageBox(r);
        });
        QTest::keyClick(window.get(), Qt::Key_Escape);
    }
    EXPECT_TRUE(seen.box);
    EXPECT_TRUE(seen.active);
    EXPECT_TRUE(seen.focusInBox);
    EXPECT_TRUE(seen.transient);
    EXPECT_EQ(window->wizard().page(), WizardPage::Step3);

    // The second file's frames go to the same window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview && preview->taskIndex() == 1 && preview->framesShown() >= 1; }, 60000));
    EXPECT_EQ(flow->previewer(), preview.data());
    int previews = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        previews += w->objectName() == QStringLiteral("Preview") ? 1 : 0;
    EXPECT_EQ(previews, 1);

    const int shown = preview->framesShown();
    QTest::keyClick(preview.data(), Qt::Key_Escape);
    EXPECT_TRUE(!preview || !preview->isVisible());
    QTest::qWait(400);
    EXPECT_TRUE(!preview || preview->framesShown() == shown);

    ASSERT_TRUE(finished.count() > 0 || finished.wait(120000));
    EXPECT_EQ(rowTexts(2), (QStringList{"Finish.", "Finish."}));
    EXPECT_EQ(flow->previewer(), nullptr);
    QTest::qWait(50); // the closed window is deleted later
    EXPECT_TRUE(!preview);
    child<QCheckBox>("CheckBoxPreview")->setChecked(false);
}

// Closing the window during a run asks as Cancel does: No leaves the run
// and the window as they were; Yes stops the engine first and writes the
// settings; the row reads "Stopped." and the log names the partial file.
TEST_F(ConvertWindow, ClosingDuringARunAsksThenStopsTheEngineAndKeepsSettings)
{
    start();
    window->show();
    flow->inputPage().AddMediaFiles({clip(longClip(), QStringLiteral("long.mp4"))});
    chooseOutput(kVideo, "AVI", 3, outputDir());
    window->wizard().next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow->run().Rows().size() == 1 && flow->run().Rows()[0].Columns[2] == QStringLiteral("Converting..."); }, 20000));
    answers.answers << MessageButton::No;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(answers.texts(), QStringList{"Do you really want to cancel the conversion?"});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(flow->run().Active());
    EXPECT_EQ(window->wizard().page(), WizardPage::Step3);
    EXPECT_TRUE(flow->encoder().Task(0)->Running());

    answers.answers << MessageButton::Yes;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(answers.texts().size(), 2);
    EXPECT_EQ(flow->encoder().TaskCount() > 0 ? flow->encoder().Task(0)->Running() : false, false);
    EXPECT_EQ(rowTexts(2), QStringList{"Stopped."});
    EXPECT_EQ(log.lines().filter(QStringLiteral("partial file")),
              QStringList{PartialFileLine(0, QStringLiteral("long.mp4"), outputDir() + QStringLiteral("long.avi"))});
    QFile settings(home.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    EXPECT_TRUE(text.contains("OutputFileDir=" + outputDir().toUtf8())) << text.toStdString();
    EXPECT_TRUE(text.contains("OutputFormatClass=0"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Trimming in the window: the Trim dialog of a row, from the keyboard, with
// its checks; the row shows the part; the part survives going Back and
// Next; the run converts the part and measures its durations by it; a join
// of trimmed files is refused.
#include <QDialogButtonBox>
#include <QMenu>
#include <QTimer>

#include "ConvertWindow.h"
#include "TrimDialog.h"

using namespace quillor;
using namespace quillor::testing;

namespace {

constexpr int kAudio = 2, kVideo = 0;

QAction *action(TFormMain &w, const char *name)
{
    return w.findChild<QAction *>(QString::fromLatin1(name));
}

// The open Trim dialog, once it shows.
TrimDialog *openTrimDialog()
{
    TrimDialog *dialog = nullptr;
    const bool shown =
        QTest::qWaitFor([&] { return (dialog = qobject_cast<TrimDialog *>(QApplication::activeModalWidget())); }, 5000);
    return shown ? dialog : nullptr;
}

QString problemText(TrimDialog *dialog)
{
    return dialog->findChild<QLabel *>(QStringLiteral("LabelTrimProblem"))->text();
}

bool okEnabled(TrimDialog *dialog)
{
    return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled();
}

// Replaces what a field holds by typing.
void type(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

TEST_F(ConvertWindow, TrimDialogChecksTheTimesAndTheRunConvertsThePart)
{
    start();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    InputPage &page = flow->inputPage();
    page.AddMediaFiles({clip(test::H264AacMp4(), QStringLiteral("colours.mp4")),
                        clip(test::Mpeg4Mp3Avi(), QStringLiteral("whole.avi"))});
    ASSERT_EQ(flow->inputList().Count(), 2);

    // One row at a time: the files differ in length.
    QAction *trim = action(*window, "ActionTrim");
    EXPECT_EQ(trim->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_FALSE(trim->isEnabled());
    page.selectRows({0, 1});
    EXPECT_FALSE(trim->isEnabled());
    page.selectRow(0);
    EXPECT_TRUE(trim->isEnabled());
    EXPECT_TRUE(window->findChild<QMenu *>(QStringLiteral("PopupMenuNextGrid"))->actions().contains(trim));

    // Ctrl+T on the list opens the dialog; every check shows while typing,
    // and Enter takes the times once they fit the 6 s file.
    QStringList problems;
    bool okWhileWrong = true;
    QTimer::singleShot(0, [&] {
        TrimDialog *dialog = openTrimDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->startEdit(); }, 2000));
        const struct {
            const char *start, *end;
        } wrong[] = {{"2.5", "abc"}, {"7", ""}, {"3", "2"}, {"1", "0:00:09"}};
        for (const auto &w : wrong) {
            type(dialog->startEdit(), QString::fromLatin1(w.start));
            type(dialog->endEdit(), QString::fromLatin1(w.end));
            problems << problemText(dialog);
            okWhileWrong = okWhileWrong && okEnabled(dialog);
        }
        // Enter on a wrong value does not close the dialog.
        QTest::keyClick(dialog->endEdit(), Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        type(dialog->startEdit(), QStringLiteral("2.5"));
        type(dialog->endEdit(), QStringLiteral("0:00:04.5"));
        EXPECT_TRUE(okEnabled(dialog));
        EXPECT_EQ(problemText(dialog), QString());
        QTest::keyClick(dialog->endEdit(), Qt::Key_Return);
    });
    page.grid()->setFocus();
    QTest::keyClick(page.grid(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return flow->inputList().Row(0).Trim.IsSet(); }, 5000));
    EXPECT_FALSE(okWhileWrong);
    ASSERT_EQ(problems.size(), 4);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("The end is not a time"))) << problems[0].toStdString();
    EXPECT_EQ(problems[1], QStringLiteral("The start must come before the end of the file (00:00:06.000)."));
    EXPECT_EQ(problems[2], QStringLiteral("The end must come after the start."));
    EXPECT_EQ(problems[3], QStringLiteral("The end cannot be past the end of the file (00:00:06.000)."));
    EXPECT_EQ(flow->inputList().Row(0).Trim, (TrimRange{2'500'000, 4'500'000}));
    EXPECT_FALSE(flow->inputList().Row(1).Trim.IsSet());

    // The row says so, to the eye and to a screen reader.
    const QString spoken = page.grid()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.endsWith(QStringLiteral("Cut: 00:00:02.500 to 00:00:04.500"))) << spoken.toStdString();

    // Cancel leaves the times as they were.
    QTimer::singleShot(0, [&] {
        TrimDialog *dialog = openTrimDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->startEdit()->text(), QStringLiteral("00:00:02.500"));
        type(dialog->startEdit(), QStringLiteral("1"));
        QTest::keyClick(dialog->startEdit(), Qt::Key_Escape);
    });
    trim->trigger();
    EXPECT_EQ(flow->inputList().Row(0).Trim, (TrimRange{2'500'000, 4'500'000}));

    // Back from the output page keeps the times.
    window->wizard().next();
    ASSERT_EQ(window->wizard().page(), WizardPage::Step2);
    window->wizard().back();
    ASSERT_EQ(window->wizard().page(), WizardPage::Step1);
    EXPECT_EQ(flow->inputList().Row(0).Trim, (TrimRange{2'500'000, 4'500'000}));

    chooseOutput(kVideo, "MOV", 0, outputDir());
    convertAndWait();
    EXPECT_EQ(summary(), (QStringList{"2", "2", "0"}));
    // The task list shows the length converted.
    EXPECT_EQ(rowTexts(1).first(), QStringLiteral("00:00:02.000"));
    const std::string part = (outputDir() + QStringLiteral("colours.mov")).toStdString();
    const auto probed = test::ProbeWithFFprobe(part);
    EXPECT_NEAR(std::atof(probed.at("format.duration").c_str()), 2.0, 0.04 + 1e-3);
    EXPECT_TRUE(test::Greenish(test::FirstPictureColour(part)));
    const auto whole = test::ProbeWithFFprobe((outputDir() + QStringLiteral("whole.mov")).toStdString());
    EXPECT_NEAR(std::atof(whole.at("format.duration").c_str()), 2.0, 0.1);
}

// A joined output has one length over all its parts: trimmed inputs are
// refused with a reason instead of joined whole.
TEST_F(ConvertWindow, AJoinOfTrimmedFilesIsRefused)
{
    ConfigKeys keys = convertConfigKeys();
    keys["Merge"] = "True";
    start(keys);
    flow->inputPage().AddMediaFiles({clip(test::AudioOnlyMp3(), QStringLiteral("a.mp3")),
                                     clip(test::AudioOnlyMp3(), QStringLiteral("b.mp3"))});
    flow->inputPage().trimDialog = [](const MediaFileInfo &) { return TrimRange{500'000, -1}; };
    flow->inputPage().selectRow(1);
    action(*window, "ActionTrim")->trigger();
    ASSERT_TRUE(flow->inputList().Row(1).Trim.IsSet());
    chooseOutput(kAudio, "WAV", 0, outputDir());
    convertAndWait();
    EXPECT_EQ(summary(), (QStringList{"0", "0", "0"}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("files with a start or end time cannot be joined")).size(), 1)
        << log.lines().join('\n').toStdString();
    // The summary says why nothing was made.
    EXPECT_TRUE(child<QPlainTextEdit>("MemoErrorLog")->isVisibleTo(window.get()));
    EXPECT_TRUE(child<QPlainTextEdit>("MemoErrorLog")->toPlainText().contains(QStringLiteral("b.mp3")));
    EXPECT_TRUE(QDir(outputDir()).entryList(QDir::Files).isEmpty());
}

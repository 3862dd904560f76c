// SPDX-License-Identifier: GPL-3.0-or-later
// The log window, the shutdown countdown, the failed-files dialog and the
// About dialog.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "FormAbout.h"
#include <QTreeWidget>

#include "FormFailedAddFile.h"
#include "FormLog.h"
#include "FormShutdown.h"
#include "ProgramConfig.h"
#include "Shutdown.h"
#include "WindowFixture.h"

using namespace quillor;
using namespace quillor::testing;

// The rows show that ".log" is added only when the chosen name has no extension: "session" becomes
// session.log, while "session.txt" and "my.log" are written as chosen.
TEST(FormLog, SaveAddsLogExtensionAndEndsLinesWithCrLf)
{
    TFormLog log;
    log.appendLine(QStringLiteral("first"));
    log.appendLine(QStringLiteral("#1234.32: second"));
    QTemporaryDir dir;
    const struct {
        const char *chosen;
        const char *written;
    } rows[] = {{"session", "session.log"}, {"session.txt", "session.txt"}, {"my.log", "my.log"}};
    for (const auto &r : rows) {
        // chooseSaveFile stands in for the file dialog; it captures r by reference, so each click
        // gets the current row's name.
        log.chooseSaveFile = [&](QWidget *) { return dir.filePath(QString::fromLatin1(r.chosen)); };
        log.findChild<QPushButton *>("ButtonSave")->click();
        QFile file(dir.filePath(QString::fromLatin1(r.written)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.chosen;
        // Every line ends with CR LF, the last one included, and the "#1234.32:" prefix is written
        // unchanged.
        EXPECT_EQ(file.readAll(), QByteArray("first\r\n#1234.32: second\r\n"));
    }
}

// Saving into a folder that does not exist gives exactly one message naming the path, and the log
// lines stay in place.
TEST(FormLog, UnwritableFileIsReportedAndLogKept)
{
    ScriptedAnswers answers;
    ScopedMessageHandler seam(answers.handler());
    TFormLog log;
    log.appendLine(QStringLiteral("kept"));
    log.chooseSaveFile = [](QWidget *) { return QStringLiteral("/nonexistent-folder/x.log"); };
    log.findChild<QPushButton *>("ButtonSave")->click();
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_TRUE(answers.seen.first().text.contains("/nonexistent-folder/x.log"));
    EXPECT_EQ(log.lines(), QStringList{"kept"});
}

TEST(FormLog, DeleteAsksAndDisablesSavingForGood)
{
    ScriptedAnswers answers;
    ScopedMessageHandler seam(answers.handler());
    TFormLog log;
    log.appendLine(QStringLiteral("a"));
    auto *save = log.findChild<QPushButton *>("ButtonSave");

    // The first answer is No: the line stays and Save stays enabled. The question's text, caption
    // and Yes/No/Cancel buttons are checked only on this first message.
    answers.answers = {MessageButton::No};
    log.findChild<QPushButton *>("ButtonDelete")->click();
    EXPECT_EQ(log.lines(), QStringList{"a"});
    EXPECT_TRUE(save->isEnabled());
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen.first().text, "Really delete log file?");
    EXPECT_EQ(answers.seen.first().caption, "Delete log?");
    EXPECT_EQ(answers.seen.first().buttons,
              (QList<MessageButton>{MessageButton::Yes, MessageButton::No, MessageButton::Cancel}));

    // Yes empties the log and disables Save, and a line appended afterwards does not enable it
    // again.
    answers.answers = {MessageButton::Yes};
    log.findChild<QPushButton *>("ButtonDelete")->click();
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(save->isEnabled());
    log.appendLine(QStringLiteral("b"));
    EXPECT_FALSE(save->isEnabled());
}

// Every show restores the position and every close saves it, whether by Escape or by OK. Hiding
// keeps the text, and the window stays on top.
TEST(FormLog, ShowRestoresAndClosingSavesThePositionButKeepsTheText)
{
    TFormLog log;
    int restored = 0, saved = 0;
    log.restorePosition = [&](QWidget *) { ++restored; };
    log.savePosition = [&](QWidget *) { ++saved; };
    log.appendLine(QStringLiteral("line"));
    log.show();
    EXPECT_EQ(restored, 1);
    QTest::keyClick(&log, Qt::Key_Escape);
    EXPECT_FALSE(log.isVisible());
    EXPECT_EQ(saved, 1);
    log.show();
    EXPECT_EQ(restored, 2);
    log.findChild<QPushButton *>("ButtonOK")->click();
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(log.lines(), QStringList{"line"});
    EXPECT_TRUE(log.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(FormLog, ButtonsAreCentredInTheBottomPanel)
{
    TFormLog log;
    log.resize(600, 200);
    log.show();
    auto *panel = log.findChild<QWidget *>("PanelBottom");
    auto *ok = log.findChild<QPushButton *>("ButtonOK");
    auto *del = log.findChild<QPushButton *>("ButtonDelete");
    auto *save = log.findChild<QPushButton *>("ButtonSave");
    // right() + 1 is the exclusive right edge, so g spans from OK's left edge to Save's right
    // edge. With a 600-pixel panel and g = 240, OK would sit at 300 - 120 = 180.
    const int g = save->geometry().right() + 1 - ok->x();
    EXPECT_EQ(ok->x(), panel->width() / 2 - g / 2);
    // Neighbouring buttons are 8 pixels apart.
    EXPECT_EQ(del->x(), ok->geometry().right() + 1 + 8);
    EXPECT_EQ(save->x(), del->geometry().right() + 1 + 8);
}

// The label starts at 30, and each tick lowers it by one. After 30 ticks it reads 0 and the dialog
// has no result yet. Only the 31st tick accepts.
TEST(FormShutdown, CountsDownFromThirtyAndEndsWithOk)
{
    TFormShutdown dialog;
    EXPECT_EQ(dialog.timeOutText(), "Time left: 30");
    for (int expected = 29; expected >= 0; --expected) {
        dialog.tick();
        EXPECT_EQ(dialog.findChild<QLabel *>("LabelTimeOut")->text(), QStringLiteral("Time left: %1").arg(expected));
    }
    EXPECT_EQ(dialog.result(), 0);
    dialog.tick(); // the tick after 0
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(FormShutdown, CancelEscAndEnterReturnCancel)
{
    // The key value 0 marks clicking Cancel. The other two values send Escape or Return to the
    // dialog.
    for (int key : {0, int(Qt::Key_Escape), int(Qt::Key_Return)}) {
        TFormShutdown dialog;
        dialog.setTickInterval(5);
        // The timer is queued before exec because exec blocks; it fires inside exec's event loop.
        // A remaining secondsLeft above zero shows that the dialog was closed before the countdown
        // ran out.
        QTimer::singleShot(20, &dialog, [&] {
            if (key == 0)
                dialog.findChild<QPushButton *>("ButtonCancel")->click();
            else
                QTest::keyClick(&dialog, Qt::Key(key));
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected) << key;
        EXPECT_GT(dialog.secondsLeft(), 0);
    }
}

// With a tick interval of 1 and no input, exec returns Accepted on its own.
TEST(FormShutdown, LeftAloneItEndsWithOk)
{
    TFormShutdown dialog;
    dialog.setTickInterval(1);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialog.descriptionText().contains("Quillor"));
}

TEST(FormShutdown, CountdownPowersOffOnlyWhenNotCancelled)
{
    QList<ShutdownKind> calls;
    // The recorder replaces the shutdown backend and reports success. The previous backend is kept
    // so it can be put back.
    const ShutdownBackend previous = setShutdownBackend([&](ShutdownKind k) {
        calls << k;
        return true;
    });
    for (bool cancel : {true, false}) {
        // The zero-delay timer fires once runCountdown's modal dialog runs its loop, which is why
        // activeModalWidget finds it.
        QTimer::singleShot(0, [cancel] {
            auto *d = qobject_cast<TFormShutdown *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            if (cancel)
                d->reject();
            else
                while (d->isVisible())
                    d->tick();
        });
        EXPECT_EQ(TFormShutdown::runCountdown(nullptr), !cancel);
    }
    setShutdownBackend(previous);
    // The single recorded call proves that the cancelled pass called no backend and the
    // uncancelled pass powered off once.
    EXPECT_EQ(calls, QList<ShutdownKind>{ShutdownKind::PowerOffShutdown});
}

// All ten entries are listed in their given order. Return accepts the dialog.
TEST(FormFailedAddFile, ListsEveryEntryInOrder)
{
    QStringList entries;
    for (int i = 0; i < 10; ++i)
        entries << QStringLiteral("/media/clip%1.xyz: Invalid data found").arg(i);
    TFormFailedAddFile dialog(entries, QStringLiteral("https://help.example/support"));
    EXPECT_EQ(dialog.listedFiles(), entries);
    EXPECT_EQ(dialog.windowTitle(), "Failed to Add Files");
    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Return); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

// A reason longer than the column is readable in full: the row wraps to
// more than one line and its tooltip is the whole text.
TEST(FormFailedAddFile, LongReasonsAreShownWhole)
{
    const QString longReason = QStringLiteral("/media/holiday/a clip with a long name.mp4: Invalid data found when "
                                              "processing input, and the container could not be read at all");
    const QString shortReason = QStringLiteral("/media/b.mp4: Invalid data");
    TFormFailedAddFile dialog({longReason, shortReason}, QString());
    dialog.show();
    auto *list = dialog.findChild<QTreeWidget *>("ListViewFiles");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->topLevelItem(0)->toolTip(0), longReason);
    EXPECT_EQ(list->topLevelItem(1)->toolTip(0), shortReason);
    const int longHeight = list->visualItemRect(list->topLevelItem(0)).height();
    const int shortHeight = list->visualItemRect(list->topLevelItem(1)).height();
    // The long row must be at least about twice the height of the one-line row; 4 pixels of slack
    // allow for row padding.
    EXPECT_GE(longHeight, 2 * shortHeight - 4) << longHeight << " vs " << shortHeight;
}

// Rows break between words ("processing" stays whole): three words each
// wider than half the column take three lines, where breaking anywhere
// would pack them into two.
TEST(FormFailedAddFile, RowsBreakBetweenWords)
{
    TFormFailedAddFile dialog({QStringLiteral("x")}, QString());
    dialog.show();
    auto *list = dialog.findChild<QTreeWidget *>("ListViewFiles");
    ASSERT_NE(list, nullptr);
    const QFontMetrics fm(list->font());
    QString word;
    // 'm' characters are added until the word is at least 60% of the column wide. Two such words
    // cannot share one line.
    while (fm.horizontalAdvance(word) < list->columnWidth(0) * 6 / 10)
        word += QLatin1Char('m');
    list->topLevelItem(0)->setText(0, QStringList{word, word, word}.join(QLatin1Char(' ')));
    // doItemsLayout recomputes the row heights after the text changed, before the row is measured.
    list->doItemsLayout();
    const int height = list->visualItemRect(list->topLevelItem(0)).height();
    EXPECT_GE(height, 3 * fm.lineSpacing()) << height;
}

TEST(FormAbout, ShowsTitleVersionAndLinksAndIsNarrowerWithoutPicture)
{
    ProgramConfig config;
    config.Version = QStringLiteral("2.5.1");
    config.Copyright = QStringLiteral("Quillor Team");
    config.HelpHomePageLink = QStringLiteral("https://quillor.example/");
    config.HelpSupportLink = QStringLiteral("mailto:help@quillor.example");
    QPixmap picture(150, 260);
    picture.fill(Qt::blue);

    // Skin 0 shows the left picture panel. The title label is found under its own name,
    // LabalTitle.
    config.Skin = 0;
    TFormAbout withPicture(config, picture);
    EXPECT_EQ(withPicture.findChild<QLabel *>("LabalTitle")->text(), "Quillor 2.5.1");
    EXPECT_EQ(withPicture.findChild<QLabel *>("LabelVersion")->text(), "2.5.1");
    EXPECT_EQ(withPicture.findChild<QLabel *>("LabelWeb")->text(), "https://quillor.example/");
    EXPECT_EQ(withPicture.findChild<QLabel *>("LabelSupportEmail")->text(), "mailto:help@quillor.example");
    EXPECT_TRUE(withPicture.findChild<QLabel *>("LabelCopyright")->text().contains("Quillor Team"));

    // Skin 3 hides the picture panel. The dialog then shrinks to the pages: a 10-pixel left
    // margin, a 15-pixel right margin, and OK aligned with the pages' right edge.
    config.Skin = 3;
    TFormAbout without(config, picture);
    withPicture.show();
    without.show();
    EXPECT_FALSE(without.findChild<QWidget *>("PanelLeft")->isVisible());
    EXPECT_TRUE(withPicture.findChild<QWidget *>("PanelLeft")->isVisible());
    EXPECT_LT(without.width(), withPicture.width());
    auto *pages = without.findChild<QWidget *>("PageControl");
    EXPECT_EQ(pages->x(), 10);
    EXPECT_EQ(without.width(), pages->geometry().right() + 1 + 15);
    EXPECT_EQ(without.findChild<QWidget *>("ButtonOK")->geometry().right(), pages->geometry().right());
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The download side through the main window (offscreen): the link page's
// commands, a run from the link page to the summary, and the hand-off of
// the saved files to the input list.
#include "DownloadFlow.h"
#include "FormLog.h"
#include "FormMain.h"
#include "FormYouTubeHQ.h"
#include "Globals.h"
#include "ServiceSimulator.h"
#include "SkinButton.h"
#include "SkinLinkLabel.h"
#include "ShellOpen.h"
#include "../app/WindowFixture.h"

#if __has_include("ConvertFlow.h")
#include "ConvertFlow.h"
// Defined only when ConvertFlow.h can be included, so the fixture below adds a ConvertFlow to the
// window only in builds that have one.
#define QUILLOR_HAVE_CONVERT_FLOW 1
#endif

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QProgressBar>
#include <QHeaderView>
#include <QPushButton>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace quillor;
using namespace quillor::test;
using namespace quillor::testing;

namespace {

// One main window with its download flow for a single test. Members are built in declaration
// order: the home and program folders and the scripted answers exist before the window, and the
// flows are built after the window they take.
struct DownloadWindow {
    ScopedHome home;
    ProgramFolder folder;
    ScriptedAnswers answers;
    // For the fixture's lifetime the program's message boxes go to the scripted answers; tests
    // read answers.seen for what was asked and set answers.answers to pick the reply.
    ScopedMessageHandler seam{answers.handler()};
    QString programDir;
    // programDir is declared above the window, so it already holds the constructor's argument when
    // this runs; an empty argument falls back to the temporary program folder.
    TFormMain window{programDir.isEmpty() ? folder.path() : programDir};
#ifdef QUILLOR_HAVE_CONVERT_FLOW
    // The conversion side, present only with QUILLOR_HAVE_CONVERT_FLOW; the hand-off test expects
    // the converter's grid to receive the saved file.
    ConvertFlow convert{window};
#endif
    DownloadFlow flow{window};
    // Kept rather than asserted in the constructor, so each test can check it first and print
    // startupError() on failure.
    bool created = false;

    explicit DownloadWindow(const QString &shippedProgramDir = QString()) : programDir(shippedProgramDir)
    {
        created = window.formCreate();
        // Lets work queued during creation run before a test starts paging through the wizard.
        QApplication::processEvents();
        // run() hands back the flow's run object by reference, so this sets PauseAfterScriptMs on
        // the live run that every test uses.
        flow.run().PauseAfterScriptMs = 0;
    }
    // Finds a widget by object name anywhere under the window; it yields null for a wrong name or
    // type, and the callers below dereference it unchecked.
    template <class T> T *child(const char *name) { return window.findChild<T *>(QString::fromLatin1(name)); }
    // Assumes that name belongs to a QLabel.
    QString label(const char *name) { return child<QLabel>(name)->text(); }
    // Column 0 of each top-level row of the link list, in list order; two pasted links give a
    // two-element list.
    QStringList linkTexts()
    {
        QStringList out;
        auto *list = child<QTreeWidget>("ListViewInputURL");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }
};

// Processing events after the change lets the flow react to the clipboard before the test looks;
// the tests expect Paste to be enabled right after this call.
void setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    QApplication::processEvents();
}

// Paste follows what the clipboard holds, while Remove and Empty follow the list's rows and
// selection.
TEST(DownloadWindow, LinkPageCommandsFollowTheClipboardAndTheList)
{
    DownloadWindow w;
    ASSERT_TRUE(w.created) << w.window.startupError().toStdString();
    w.window.wizard().next(); // mode page: download is the default choice
    // Step5 is the link page, the first page after the mode page.
    ASSERT_EQ(w.window.wizard().page(), WizardPage::Step5);

    // The empty line between the two links (CR LF twice) adds no row and no question, as the
    // checks below show.
    setClipboardText("http://www.youtube.com/watch?v=a\r\n\r\nhttp://www.youtube.com/watch?v=b");
    EXPECT_TRUE(w.flow.actionPaste()->isEnabled());
    EXPECT_FALSE(w.flow.actionEmpty()->isEnabled());
    w.flow.actionPaste()->trigger();
    EXPECT_EQ(w.linkTexts(), (QStringList{"http://www.youtube.com/watch?v=a", "http://www.youtube.com/watch?v=b"}));
    // Nothing was asked, not even about the blank line.
    EXPECT_TRUE(w.answers.seen.isEmpty());
    EXPECT_TRUE(w.flow.actionEmpty()->isEnabled());

    QImage image(4, 4, QImage::Format_RGB32);
    // An image leaves the clipboard without text, so Paste turns off; the two rows stay.
    QGuiApplication::clipboard()->setImage(image);
    QApplication::processEvents();
    EXPECT_FALSE(w.flow.actionPaste()->isEnabled());
    EXPECT_EQ(w.linkTexts().size(), 2); // a clipboard change never touches the list

    auto *list = w.child<QTreeWidget>("ListViewInputURL");
    // Selecting the second row enables Remove; after it goes, the remaining row becomes the
    // selected one.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(w.flow.actionRemove()->isEnabled());
    w.flow.actionRemove()->trigger();
    EXPECT_EQ(w.linkTexts(), QStringList{"http://www.youtube.com/watch?v=a"});
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    w.flow.actionEmpty()->trigger();
    EXPECT_TRUE(w.linkTexts().isEmpty());

    // A refused line asks OK/Cancel with the link first.
    setClipboardText("youtube.com/watch?v=c");
    w.flow.actionPaste()->trigger();
    ASSERT_EQ(w.answers.seen.size(), 1);
    // The question is the link, then "\n\r\n\r", then the reason; the order of those characters is
    // checked exactly.
    EXPECT_EQ(w.answers.seen[0].text, "youtube.com/watch?v=c\n\r\n\rThis is not a YouTube video link.");
    EXPECT_EQ(w.answers.seen[0].buttons, (QList<MessageButton>{MessageButton::OK, MessageButton::Cancel}));
}

// The quality check box starts on with the preferred order shown; unchecking it shows the default
// label and disables the configure button. The dialog is then tested on a separate preference.
TEST(DownloadWindow, QualityGroupAndDialog)
{
    DownloadWindow w;
    ASSERT_TRUE(w.created);
    w.window.wizard().next();
    auto *check = w.child<QCheckBox>("CheckBoxYouTubeQuality");
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(w.label("LabelYouTubeQuality"),
              "Prefer: [HQ18] > [HQ35] > [HQ22] > [HQ6] > [HQ13] > [HQ17] > [HQ34] > [HQ37]");
    check->click();
    EXPECT_EQ(w.label("LabelYouTubeQuality"), kDefaultQualityLabel);
    EXPECT_FALSE(w.child<QWidget>("ButtonYouTubeQualityConfig")->isEnabled());

    // A fresh preference whose dialog lists eight entries; item 2 is [HQ22].
    QualityPreference p;
    TFormYouTubeHQ dialog(p);
    auto *list = dialog.list();
    ASSERT_EQ(list->topLevelItemCount(), 8);
    list->setCurrentItem(list->topLevelItem(2)); // [HQ22]
    dialog.ButtonUpClick();
    dialog.ButtonUpClick();
    // Three Up clicks move [HQ22] from third place to first; the third click finds it already
    // first and changes nothing.
    dialog.ButtonUpClick(); // already first: stays
    dialog.ButtonOKClick();
    // OK writes the dialog's order back into p.Places, giving {3, 1, 2, 0, 4, 5, 6, 7}.
    EXPECT_EQ(p.Places, (std::array<std::uint8_t, 8>{3, 1, 2, 0, 4, 5, 6, 7}));
    TFormYouTubeHQ again(p);
    // Best Available writes kBestAvailableOrder into p at once, so the following reject does not
    // undo it.
    again.ButtonBestAvailableClick();
    again.reject();
    EXPECT_EQ(p.Places, QualityPreference::kBestAvailableOrder); // kept although cancelled
}

// A real clip, so that the hand-off can probe it.
QString makeClip(const QString &folder)
{
    const QString path = folder + "/clip.flv";
    QProcess ff;
    ff.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1",
                        "-c:v", "flv1", path});
    // Waits at most 30 s; the exit status is not read.
    ff.waitForFinished(30000);
    return path;
}

// v1 serves stream "5" from the real clip and v2's page answers 404, so one link is saved and one
// fails before the hand-off to conversion.
TEST(DownloadWindow, RunEndsOnTheSummaryAndHandsTheFilesOn)
{
    QTemporaryDir fixtures;
    const QString clip = makeClip(fixtures.path());
    ASSERT_TRUE(QFile::exists(clip));
    ServiceSimulator sim({{"v1", QJsonObject{{"title", "Clip: one"}, {"streams", QJsonObject{{"5", QJsonObject{{"file", clip}}}}}}},
                          {"v2", QJsonObject{{"title", "Gone"}, {"page_status", 404}}}});
    DownloadWindow w;
    ASSERT_TRUE(w.created);
    QTemporaryDir out;
    w.window.wizard().next();
    // The quality preference is turned off for this run.
    w.child<QCheckBox>("CheckBoxYouTubeQuality")->setChecked(false);
    w.child<QLineEdit>("EditURLOutput")->setText(out.path());
    setClipboardText(watchLink("v1") + "\n" + watchLink("v2"));
    w.flow.actionPaste()->trigger();

    // The spy is attached before Download is pressed, so the finished signal cannot slip past it.
    QSignalSpy done(&w.flow.run(), &TDownloadRun::finished);
    w.window.wizard().next(); // "Download"
    EXPECT_EQ(w.window.wizard().page(), WizardPage::Step6);
    // wait() runs the event loop until finished or 30 s.
    ASSERT_TRUE(done.wait(30000));
    QApplication::processEvents();
    // One link failed: its row stays in sight until Next.
    EXPECT_EQ(w.window.wizard().page(), WizardPage::Step6);
    w.window.wizard().next();
    EXPECT_EQ(w.window.wizard().page(), WizardPage::Step7);
    EXPECT_TRUE(w.child<QPushButton>("ButtonConvertDownloaded")->isEnabled());
    // Two links, one saved, one failed; the status label falls back to "...", and the link list is
    // emptied by the run.
    EXPECT_EQ(w.label("LabelURLTotalFiles"), "2");
    EXPECT_EQ(w.label("LabelURLSucedded"), "1");
    EXPECT_EQ(w.label("LabelURLFailed"), "1");
    EXPECT_EQ(w.label("LabelURLStatus"), "...");
    EXPECT_TRUE(w.linkTexts().isEmpty());
    // The title "Clip: one" is saved as "Clip_ one.flv": the colon becomes an underscore and the
    // extension is .flv.
    const QString saved = out.path() + "/Clip_ one.flv";
    EXPECT_EQ(downloadedFilesList(), QStringList{saved});
    // Equal sizes show that the whole clip came through.
    EXPECT_EQ(QFileInfo(saved).size(), QFileInfo(clip).size());

    w.answers.seen.clear();
    // Called directly rather than through the button; it should jump to Step1 with the saved file
    // as the grid's single row.
    w.window.wizard().convertDownloaded();
    QApplication::processEvents();
    EXPECT_EQ(w.window.wizard().page(), WizardPage::Step1);
    auto *grid = w.child<QTableView>("NextGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // No message here means the saved file was probed without complaint; on failure the messages
    // are printed.
    EXPECT_TRUE(w.answers.seen.isEmpty()) << w.answers.texts().join('\n').toStdString(); // probed fine
    EXPECT_EQ(downloadedFilesList(), QStringList{saved}); // the hand-off leaves the list as it is
}

TEST(DownloadWindow, CancelDuringTheSecondOfThree)
{
    // a and c serve 1000 bytes each, while b serves 4,000,000 bytes in 8192-byte chunks with a 20
    // ms delay, so b is still arriving when the cancel comes.
    ServiceSimulator sim(
        {{"a", QJsonObject{{"title", "One"}, {"streams", QJsonObject{{"18", 1000}}}}},
         {"b", QJsonObject{{"title", "Two"},
                           {"streams", QJsonObject{{"18", QJsonObject{{"size", 4000000}, {"chunk", 8192}, {"delay_ms", 20}}}}}}},
         {"c", QJsonObject{{"title", "Three"}, {"streams", QJsonObject{{"18", 1000}}}}}});
    DownloadWindow w;
    ASSERT_TRUE(w.created);
    QTemporaryDir out;
    w.window.wizard().next();
    w.child<QLineEdit>("EditURLOutput")->setText(out.path());
    setClipboardText(watchLink("a") + "\n" + watchLink("b") + "\n" + watchLink("c"));
    w.flow.actionPaste()->trigger();
    // Makes the snapshot and the cancel happen once, on the first rowChanged for row 1 whose
    // status reads "Downloading...".
    bool asked = false;
    // What the window shows when the second link starts to arrive: each
    // of the run's figures in its own line and column.
    QMap<QString, QString> shown;
    int bar = -1;
    QString percent;
    // The lambda runs inside the run's rowChanged signal, so the labels, the list row and the bar
    // are read in the state they have at that moment.
    QObject::connect(&w.flow.run(), &TDownloadRun::rowChanged, [&](int row) {
        if (row == 1 && !asked && w.flow.run().Rows()[1].StatusText() == "Downloading...") {
            asked = true;
            for (const char *name : {"LabelURLCurrentFile", "LabelURLStatus", "LabelSpeed", "LabelQuality",
                                     "LabelProgressBarDownload"})
                shown[name] = w.label(name);
            QTreeWidgetItem *item = w.child<QTreeWidget>("ListViewURLDownload")->topLevelItem(1);
            shown["Name"] = item->text(0);
            shown["Status"] = item->text(1);
            shown["Progress"] = item->text(4);
            bar = w.child<QProgressBar>("ProgressBarDownload")->value();
            percent = w.flow.run().Rows()[1].ProgressText();
            // Yes answers the cancel question that exit() raises while the run is going.
            w.answers.answers = {MessageButton::Yes};
            w.window.wizard().exit(); // "Cancel" on the progress page
        }
    });
    QSignalSpy done(&w.flow.run(), &TDownloadRun::finished);
    w.window.wizard().next();
    ASSERT_TRUE(done.wait(30000));
    QApplication::processEvents();
    // Cancel leads to the summary: three links, a saved, and b and c both counted as failed.
    EXPECT_EQ(w.window.wizard().page(), WizardPage::Step7);
    EXPECT_EQ(w.label("LabelURLTotalFiles"), "3");
    EXPECT_EQ(w.label("LabelURLSucedded"), "1");
    EXPECT_EQ(w.label("LabelURLFailed"), "2");
    // Hidden files are listed too, so nothing from the cut-off b stays in the folder, only
    // One.mp4.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"One.mp4"});

    EXPECT_EQ(shown["LabelURLCurrentFile"], "Two");
    EXPECT_EQ(shown["LabelURLStatus"], "Downloading...");
    // Only the unit is checked, since the speed figure depends on timing.
    EXPECT_TRUE(shown["LabelSpeed"].endsWith(" KB/s")) << shown["LabelSpeed"].toStdString();
    EXPECT_EQ(shown["LabelQuality"], LongLabel("[HQ18]"));
    EXPECT_EQ(shown["LabelProgressBarDownload"], percent);
    // The bar's whole-number value with a percent sign must equal the row's progress text, e.g. 12
    // gives "12%", and the label and list column must show that same text.
    EXPECT_EQ(QString::number(bar) + "%", percent);
    EXPECT_EQ(shown["Name"], "Two");
    EXPECT_EQ(shown["Status"], "Downloading...");
    EXPECT_EQ(shown["Progress"], percent);
}

// The download pages from the keyboard: on the progress page Tab goes
// from the list to Cancel and Escape asks before it stops anything; on the
// summary Tab reaches the page's button and link, and Enter finishes,
// also with the focus on the link.
TEST(DownloadWindow, TabEnterAndEscapeOnTheDownloadPages)
{
    // One link of 1,000,000 bytes sent slowly, so the progress page is still up while the keys are
    // pressed.
    ServiceSimulator sim({{"v", QJsonObject{{"title", "Slow"},
                                            {"streams", QJsonObject{{"18", QJsonObject{{"size", 1000000},
                                                                                       {"chunk", 8192},
                                                                                       {"delay_ms", 20}}}}}}}});
    DownloadWindow w;
    ASSERT_TRUE(w.created);
    w.window.show();
    w.window.activateWindow();
    // Key presses and the focus ring need a shown, active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    QTemporaryDir out;
    w.window.wizard().next();
    w.child<QLineEdit>("EditURLOutput")->setText(out.path());
    setClipboardText(watchLink("v"));
    w.flow.actionPaste()->trigger();
    QSignalSpy done(&w.flow.run(), &TDownloadRun::finished);
    // Return in the output folder field acts as Download.
    QTest::keyClick(w.child<QLineEdit>("EditURLOutput"), Qt::Key_Return); // "Download"
    ASSERT_EQ(w.window.wizard().page(), WizardPage::Step6);

    // Progress page: Back and Next are off, so the ring is the list, Help,
    // Log and Cancel.
    EXPECT_EQ(tabRing(), (QStringList{"ListViewURLDownload", "ButtonHelp", "ButtonLog", "ButtonExit"}));
    w.answers.seen.clear();
    // No keeps the run going; the question must be the only text asked.
    w.answers.answers = {MessageButton::No};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(w.answers.texts(), QStringList{"Do you really want to cancel the downloading?"});
    QApplication::processEvents();
    EXPECT_EQ(w.window.wizard().page(), WizardPage::Step6);
    // Still on the progress page and the run not finished, so the No answer stopped nothing.
    EXPECT_EQ(done.count(), 0);
    // Enter does nothing while Next is off: the run goes on to its end.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.window.wizard().page(), WizardPage::Step6);
    // The run may already have ended during the key presses, so the count is checked before
    // waiting.
    ASSERT_TRUE(done.count() > 0 || done.wait(30000));
    QApplication::processEvents();
    ASSERT_EQ(w.window.wizard().page(), WizardPage::Step7);
    EXPECT_EQ(w.label("LabelURLSucedded"), "1");

    // Summary: the convert button, the folder link, Finish and Exit.
    EXPECT_EQ(tabRing(), (QStringList{"ButtonConvertDownloaded", "LabelURLOpenFolder", "ButtonHelp", "ButtonLog",
                                      "ButtonNext", "ButtonExit"}));
    QList<QUrl> opened;
    ShellOpener previous = setShellOpener([&](const QUrl &url, std::function<void(const QString &)>) { opened << url; });
    // Space on the folder link opens the output folder once.
    QTest::keyClick(w.child<SkinLinkLabel>("LabelURLOpenFolder"), Qt::Key_Space);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QDir::cleanPath(opened.first().toLocalFile()), out.path());
    w.child<SkinLinkLabel>("LabelURLOpenFolder")->setFocus();
    // Return with the focus on the link does not open the folder again (the count stays 1) but
    // finishes, back to the mode page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    setShellOpener(std::move(previous));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(w.window.wizard().page(), WizardPage::Mode);
    // The single entry is the cancel question from the Escape press, since seen was cleared before
    // it; Finish added none.
    EXPECT_EQ(w.answers.seen.size(), 1); // Finish asks nothing
}

TEST(DownloadWindow, NothingSavedMeansNothingToConvert)
{
    // A page answering 500 means nothing is saved.
    ServiceSimulator sim({{"v", QJsonObject{{"title", "x"}, {"page_status", 500}}}});
    DownloadWindow w;
    ASSERT_TRUE(w.created);
    QTemporaryDir out;
    w.window.wizard().next();
    w.child<QLineEdit>("EditURLOutput")->setText(out.path());
    setClipboardText(watchLink("v"));
    w.flow.actionPaste()->trigger();
    QSignalSpy done(&w.flow.run(), &TDownloadRun::finished);
    w.window.wizard().next();
    ASSERT_TRUE(done.wait(30000));
    QApplication::processEvents();
    // The failed row holds the progress page until Next.
    w.window.wizard().next(); // from the failed row to the summary
    EXPECT_EQ(w.label("LabelURLSucedded"), "0");
    EXPECT_FALSE(w.child<QPushButton>("ButtonConvertDownloaded")->isEnabled());
    // Called although the button is off; it tells the user and stays on the summary.
    w.window.wizard().convertDownloaded();
    EXPECT_EQ(w.answers.texts(), QStringList{"No file downloaded! Please try again."});
    EXPECT_EQ(w.window.wizard().page(), WizardPage::Step7);
}

// Links that fail keep the progress page up, each row with its short
// reason, in columns that all fit the list (a cut text has its tooltip);
// Next (or Enter) leads on to the summary, whose convert button is off as
// nothing was saved.
TEST(DownloadWindow, FailedLinksStayInSightUntilNext)
{
    // Both links fail at the page, with 404 and 500.
    ServiceSimulator sim({{"a", QJsonObject{{"title", "Gone"}, {"page_status", 404}}},
                          {"b", QJsonObject{{"title", "Broken"}, {"page_status", 500}}}});
    DownloadWindow w;
    ASSERT_TRUE(w.created);
    w.window.show();
    QTemporaryDir out;
    w.window.wizard().next();
    w.child<QLineEdit>("EditURLOutput")->setText(out.path());
    setClipboardText(watchLink("a") + "\n" + watchLink("b"));
    w.flow.actionPaste()->trigger();
    QSignalSpy done(&w.flow.run(), &TDownloadRun::finished);
    w.window.wizard().next();
    ASSERT_TRUE(done.wait(30000));
    // Waits 100 ms to show the page does not move on by itself after the run ends.
    QTest::qWait(100); // nothing moves on by itself
    ASSERT_EQ(w.window.wizard().page(), WizardPage::Step6);
    const PageCaptions captions = w.window.wizard().captions();
    EXPECT_TRUE(captions.nextEnabled);
    EXPECT_FALSE(captions.backEnabled);
    EXPECT_EQ(captions.exit, "Exit");
    EXPECT_TRUE(captions.title.contains("each row says why")) << captions.title.toStdString();

    auto *list = w.child<QTreeWidget>("ListViewURLDownload");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const QFontMetrics metrics = list->fontMetrics();
    for (int row = 0; row < 2; ++row) {
        QTreeWidgetItem *item = list->topLevelItem(row);
        EXPECT_TRUE(item->text(1).startsWith("Failed. (")) << item->text(1).toStdString();
        // For each of the six columns, the section's right edge (viewport position plus width)
        // must fit the viewport, its width must reach the header's minimum, and the tooltip must
        // repeat the text.
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(c);
            const int right = list->header()->sectionViewportPosition(c) + list->header()->sectionSize(c);
            EXPECT_LE(right, list->viewport()->width());
            EXPECT_GE(list->header()->sectionSize(c), list->header()->minimumSectionSize());
            EXPECT_EQ(item->toolTip(c), item->text(c));
        }
    }
    // The status column gives a reason room before the others.
    EXPECT_GE(list->header()->sectionSize(1), list->header()->sectionSize(0));

    // Return sent to the window acts as Next.
    QTest::keyClick(&w.window, Qt::Key_Return);
    ASSERT_EQ(w.window.wizard().page(), WizardPage::Step7);
    EXPECT_EQ(w.label("LabelURLTotalFiles"), "2");
    EXPECT_EQ(w.label("LabelURLFailed"), "2");
    EXPECT_FALSE(w.child<QPushButton>("ButtonConvertDownloaded")->isEnabled());
}

// Closing the window while links download asks as Cancel does: No keeps
// the run going, Yes stops it and closes.
TEST(DownloadWindow, ClosingDuringARunAsksFirst)
{
    // A 2,000,000-byte slow stream keeps the run busy while the window is closed.
    ServiceSimulator sim({{"v", QJsonObject{{"title", "Slow"},
                                            {"streams", QJsonObject{{"18", QJsonObject{{"size", 2000000},
                                                                                       {"chunk", 8192},
                                                                                       {"delay_ms", 20}}}}}}}});
    DownloadWindow w;
    ASSERT_TRUE(w.created);
    w.window.show();
    QTemporaryDir out;
    w.window.wizard().next();
    w.child<QLineEdit>("EditURLOutput")->setText(out.path());
    setClipboardText(watchLink("v"));
    w.flow.actionPaste()->trigger();
    w.window.wizard().next();
    // Waits until the first row is downloading, so the close falls in the middle of the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.flow.run().Rows().value(0).Status == DownloadStatus::Downloading; }, 30000));
    w.answers.seen.clear();
    w.answers.answers = {MessageButton::No};
    // close() returns false because the close was refused after No.
    EXPECT_FALSE(w.window.close());
    EXPECT_EQ(w.answers.texts(), QStringList{"Do you really want to cancel the downloading?"});
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_TRUE(w.flow.run().Running());
    EXPECT_EQ(w.window.wizard().page(), WizardPage::Step6);

    w.answers.answers = {MessageButton::Yes};
    // Yes accepts the close; the run must then stop within 10 s and leave the folder empty.
    EXPECT_TRUE(w.window.close());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.flow.run().Running(); }, 10000));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{});
}

// A host that cannot be reached: the log says why, the row in short.
TEST(DownloadWindow, UnreachableHostIsExplainedInTheLog)
{
    // A port that was bound for a moment and freed when probe went out of scope, so connecting to
    // it fails.
    int deadPort = 0;
    {
        QTcpServer probe; // a port nobody listens on once it closes
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        deadPort = probe.serverPort();
    }
    // http_proxy is set to that port, and the log line is expected to name it, so the request goes
    // to the dead port.
    qputenv("http_proxy", QString("http://127.0.0.1:%1").arg(deadPort).toLatin1());
    DownloadWindow w;
    ASSERT_TRUE(w.created);
    TFormLog log;
    w.window.setLogWindow(&log);
    QTemporaryDir out;
    w.window.wizard().next();
    w.child<QLineEdit>("EditURLOutput")->setText(out.path());
    setClipboardText(watchLink("gone"));
    w.flow.actionPaste()->trigger();
    QString rowStatus;
    // Keeps the list text of whichever row changed last; with one link that is the failed row.
    QObject::connect(&w.flow.run(), &TDownloadRun::rowChanged, [&](int row) {
        rowStatus = w.child<QTreeWidget>("ListViewURLDownload")->topLevelItem(row)->text(1);
    });
    QSignalSpy done(&w.flow.run(), &TDownloadRun::finished);
    w.window.wizard().next();
    ASSERT_TRUE(done.wait(30000));
    qunsetenv("http_proxy");
    EXPECT_EQ(rowStatus, "Failed. (cannot connect)");
    const QStringList lines = log.lines();
    // Exactly one log line; on failure all of them are printed.
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Download error: " + watchLink("gone") +
                                    ": cannot get the video page: cannot connect to www.youtube.com"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QString("port %1").arg(deadPort))) << lines[0].toStdString();
    w.window.setLogWindow(nullptr);
}

// Pictures of a download that fails, for the documentation. Runs only when
// QUILLOR_SCREENSHOT_DIR names the folder to write them to:
//   QUILLOR_SCREENSHOT_DIR=docs/screenshots build/bin/download_tests --gtest_filter='DownloadWindow.Screenshots'
TEST(DownloadWindow, Screenshots)
{
    // Without QUILLOR_SCREENSHOT_DIR the test is skipped and writes nothing.
    const QString target = qEnvironmentVariable("QUILLOR_SCREENSHOT_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "set QUILLOR_SCREENSHOT_DIR to take the pictures";
    QDir().mkpath(target);
    // a fails at its page with 404, both of b's streams fail with 403 and 404, and c streams
    // 3,000,000 bytes slowly.
    ServiceSimulator sim(
        {{"a", QJsonObject{{"title", "Holiday at the lake"}, {"page_status", 404}}},
         {"b", QJsonObject{{"title", "Concert recording"},
                           {"streams", QJsonObject{{"18", QJsonObject{{"size", 100}, {"status", 403}}},
                                                   {"35", QJsonObject{{"size", 100}, {"status", 404}}}}}}},
         {"c", QJsonObject{{"title", "Cooking lesson"},
                           {"streams", QJsonObject{{"18", QJsonObject{{"size", 3000000}, {"chunk", 16384},
                                                                      {"delay_ms", 20}}}}}}}});
    // Uses the program folder given by QUILLOR_PROGRAM_DIR instead of the temporary one.
    DownloadWindow w{QStringLiteral(QUILLOR_PROGRAM_DIR)};
    ASSERT_TRUE(w.created) << w.window.startupError().toStdString();
    TFormLog log;
    w.window.setLogWindow(&log);
    w.window.show();
    QTemporaryDir out;
    // next() is called only when the window opened on the mode page.
    if (w.window.wizard().page() == WizardPage::Mode)
        w.window.wizard().next();
    w.child<QLineEdit>("EditURLOutput")->setText(out.path());
    setClipboardText(watchLink("a") + "\n" + watchLink("b") + "\n" + watchLink("c"));
    w.flow.actionPaste()->trigger();
    // Processes events first so pending paints are done, then saves a grab of the widget under the
    // given file name in the target folder.
    auto shoot = [&](QWidget *widget, const char *name) {
        QApplication::processEvents();
        EXPECT_TRUE(widget->grab().save(QDir(target).filePath(QString::fromLatin1(name)))) << name;
    };
    // The run's end with two links failed: the rows keep their reasons
    // until Next.
    QSignalSpy done(&w.flow.run(), &TDownloadRun::finished);
    w.window.wizard().next();
    // Allows 60 s, as c is a large, slow stream.
    ASSERT_TRUE(done.wait(60000));
    ASSERT_EQ(w.window.wizard().page(), WizardPage::Step6);
    shoot(&w.window, "download-failure.png");
    // The log window gets a fixed 680x160 size before its picture is taken.
    log.resize(680, 160);
    log.show();
    shoot(&log, "download-failure-log.png");
    w.window.setLogWindow(nullptr);
}

} // namespace

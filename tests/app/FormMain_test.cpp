// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the main window: configuration and picture failures, the
// skin layouts and shape, the log hand-over, and what closing writes.
#include <QRegularExpression>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "FFLog.h"
#include "FormLog.h"
#include "FormMain.h"
#include "ShellOpen.h"
#include "SkinButton.h"
#include "WindowFixture.h"

using namespace quillor;
using namespace quillor::testing;

namespace {

// Collects the addresses the window asks the desktop to open.
class UrlCatcher {
public:
    // Only URLs with the given scheme are recorded. Any other URL is reported back through the
    // failure callback as "not caught".
    explicit UrlCatcher(const QString &scheme)
    {
        previous_ = setShellOpener([this, scheme](const QUrl &url, std::function<void(const QString &)> failed) {
            if (url.scheme() == scheme)
                opened << url;
            else
                failed(QStringLiteral("not caught"));
        });
    }
    // The destructor puts back the opener that was active before, so other tests get the usual
    // behaviour.
    ~UrlCatcher() { setShellOpener(std::move(previous_)); }
    QList<QUrl> opened;

private:
    ShellOpener previous_;
};

} // namespace

// Each row starts from a fresh home and program folder and changes one thing. formCreate must then
// fail, with an error text that contains the row's expected fragment, and the window must stay
// hidden.
TEST(FormMain, StartupFailuresNameTheFileAndTheProblem)
{
    struct Row {
        const char *name;
        const char *key;   // key changed, nullptr for none
        const char *value; // nullptr removes the key
        bool encode;
        const char *removeFile; // file removed from the program folder
        const char *expectInError;
    } rows[] = {
        {"no configuration", nullptr, nullptr, true, "lamecore.dll", "lamecore.dll"},
        {"configuration stored unencoded", nullptr, nullptr, false, nullptr, "lamecore.dll"},
        {"skin absent", "Skin", nullptr, true, nullptr, "lamecore.dll"},
        {"default class not a number", "DefaultClass", "two", true, nullptr, "'two' is not a valid integer"},
        {"skin picture missing", nullptr, nullptr, true, "sounds/skin/main.bmp", "main.bmp"},
        {"button picture missing", nullptr, nullptr, true, "sounds/skin/bottom_4.bmp", "bottom_4.bmp"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedHome home;
        ConfigKeys keys = defaultConfigKeys();
        // Assigning a null value is how a row removes the key, as the struct's comment on value
        // states.
        if (r.key)
            keys[r.key] = r.value;
        ProgramFolder folder(keys, r.encode);
        // The removed file's path is relative to the program folder.
        if (r.removeFile)
            QFile::remove(folder.file(QString::fromLatin1(r.removeFile)));
        TFormMain window(folder.path());
        EXPECT_FALSE(window.formCreate());
        EXPECT_TRUE(window.startupError().contains(QString::fromLatin1(r.expectInError)))
            << window.startupError().toStdString();
        // processEvents lets any deferred show take place before visibility is checked.
        QApplication::processEvents();
        EXPECT_FALSE(window.isVisible());
        // Nothing was read, so closing writes nothing.
        window.close();
        EXPECT_FALSE(QFile::exists(home.settingsFile()) && !QFile(home.settingsFile()).size());
    }
}

// Lowercase "yes" does not turn the Download flag on (the log line in
// ValuesNotUsedAsWrittenAreLogged says so). The window therefore starts on Step1, whose tab is
// TabSheetStep1.
TEST(FormMain, DownloadFlagInLowerCaseStartsOnTheInputPage)
{
    ScopedHome home;
    ConfigKeys keys = defaultConfigKeys();
    keys["Download"] = "yes";
    ProgramFolder folder(keys);
    TFormMain window(folder.path());
    ASSERT_TRUE(window.formCreate());
    EXPECT_EQ(window.wizard().page(), WizardPage::Step1);
    EXPECT_EQ(window.findChild<QStackedWidget *>("PageControlMain")->currentWidget()->objectName(),
              "TabSheetStep1");
}

// Values that are read but not used as written do not stop the start, and
// the log says which key had which value.
TEST(FormMain, ValuesNotUsedAsWrittenAreLogged)
{
    ScopedHome home;
    ConfigKeys keys = defaultConfigKeys();
    keys["Download"] = "yes";
    ProgramFolder folder(keys);
    // The settings folder may not exist yet in the fresh home, so it is created before the file is
    // written.
    QDir().mkpath(QFileInfo(home.settingsFile()).path());
    QFile settings(home.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[System]\nOutputMP3Preset=two\n");
    settings.close();
    TFormMain window(folder.path());
    ASSERT_TRUE(window.formCreate());
    TFormLog log;
    window.setLogWindow(&log);
    const QStringList expected = {
        folder.file("lamecore.dll") + " [SYSTEM] Download=\"yes\" is neither True nor Yes; the flag is off",
        home.settingsFile() + " [System] OutputMP3Preset=\"two\" is not a number; 2 is used",
    };
    EXPECT_EQ(log.lines(), expected);
}

// There is one row per skin value. Skin 9 gets skin 0's positions. Skin 3 hides Minimise and
// Close, makes the buttons transparent and the title not bold.
TEST(FormMain, SkinLayoutsPlaceTheChrome)
{
    struct Row {
        const char *skin;
        QPoint minimise, help, exit, page, title;
        bool minCloseShown;
        bool transparent;
    } rows[] = {
        {"0", {696, 4}, {40, 510}, {672, 510}, {203, 74}, {24, 43}, true, false},
        {"1", {766, 3}, {25, 566}, {730, 566}, {240, 110}, {252, 70}, true, false},
        {"2", {696, 6}, {40, 513}, {672, 513}, {198, 74}, {24, 43}, true, false},
        {"3", {}, {10, 515}, {665, 515}, {203, 74}, {215, 55}, false, true},
        {"9", {696, 4}, {40, 510}, {672, 510}, {203, 74}, {24, 43}, true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string("Skin=") + r.skin);
        ScopedHome home;
        ConfigKeys keys = defaultConfigKeys();
        keys["Skin"] = r.skin;
        ProgramFolder folder(keys);
        TFormMain window(folder.path());
        ASSERT_TRUE(window.formCreate());
        QApplication::processEvents();
        auto *min = window.findChild<QWidget *>("ButtonMin");
        EXPECT_EQ(min->isVisible(), r.minCloseShown);
        EXPECT_EQ(window.findChild<QWidget *>("ButtonClose")->isVisible(), r.minCloseShown);
        // Minimise's position is compared only when it is shown; the skin 3 row leaves it empty.
        if (r.minCloseShown) {
            EXPECT_EQ(min->pos(), r.minimise);
        }
        EXPECT_EQ(window.findChild<QWidget *>("ButtonHelp")->pos(), r.help);
        EXPECT_EQ(window.findChild<QWidget *>("ButtonExit")->pos(), r.exit);
        EXPECT_EQ(window.findChild<QWidget *>("PageControlMain")->pos(), r.page);
        EXPECT_EQ(window.findChild<QWidget *>("LabelTitle")->pos(), r.title);
        EXPECT_EQ(window.findChild<QLabel *>("LabelTitle")->font().bold(), !r.transparent);
        EXPECT_EQ(window.findChild<SkinButton *>("ButtonBack")->isTransparent(), r.transparent);
        // Buttons take the size of their pictures.
        EXPECT_EQ(window.findChild<QWidget *>("ButtonNext")->size(), QSize(88, 26));
    }
}

// The default skin picture sets the window to 772 x 547. The mask leaves out the corner from (5,
// 5) to (19, 19) and starts at (20, 20).
TEST(FormMain, SkinPictureSizesAndShapesTheWindow)
{
    ScopedHome home;
    ProgramFolder folder;
    TFormMain window(folder.path());
    ASSERT_TRUE(window.formCreate());
    EXPECT_EQ(window.size(), QSize(772, 547));
    const QRegion shape = window.mask();
    EXPECT_FALSE(shape.contains(QPoint(5, 5)));   // fuchsia corner
    EXPECT_FALSE(shape.contains(QPoint(19, 19)));
    EXPECT_TRUE(shape.contains(QPoint(20, 20)));
    EXPECT_TRUE(shape.contains(QPoint(400, 300)));
}

TEST(FormMain, LibraryFailureIsLoggedAndTheWindowStillOpens)
{
    ScopedHome home;
    ProgramFolder folder;
    TFormMain window(folder.path());
    QStringList tried;
    // The hook replaces the media library loader with one that records the folders and fails. It
    // tries the program folder's lib and then ../lib.
    window.startupHooks().loadMediaLibraries = [&](const QStringList &folders, QString *error) {
        tried = folders;
        *error = QStringLiteral("Load library libavcodec.so.59 error: not found");
        return false;
    };
    bool scriptHost = false;
    window.startupHooks().createScriptHost = [&] { scriptHost = true; };
    ASSERT_TRUE(window.formCreate());
    EXPECT_EQ(tried, (QStringList{folder.path() + "/lib", folder.path() + "/../lib"}));
    // The script host is still created after the library failure, and the error becomes the only
    // log line.
    EXPECT_TRUE(scriptHost);
    TFormLog log;
    window.setLogWindow(&log);
    EXPECT_EQ(log.lines(), QStringList{"Load library libavcodec.so.59 error: not found"});
    // Lines appended after setLogWindow go straight to the log window, which then holds two lines.
    window.appendLog(QStringLiteral("later"));
    EXPECT_EQ(log.lines().size(), 2);
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    // The Log button shows the log window beside the still usable main window.
    window.findChild<QAbstractButton *>("ButtonLog")->click();
    EXPECT_TRUE(log.isVisible());
    EXPECT_FALSE(log.isModal());
}

TEST(FormMain, EngineErrorsBecomeLogLinesWithThreadAndLevel)
{
    ScopedHome home;
    ProgramFolder folder;
    TFormMain window(folder.path());
    TFormLog log;
    window.setLogWindow(&log);
    // Creating the window installs the engine's logger, so AutoCreated must be false. Otherwise
    // the messages below would not reach the window.
    auto &logger = quillor::GetLogger();
    ASSERT_FALSE(logger.AutoCreated()) << "the window owns the engine's log";
    // Only the error passes the window's threshold; the info message is dropped. The line matches
    // '#', a run of digits, '.3', then the text.
    logger.LogMessage(nullptr, quillor::llError, "cannot open the output");
    logger.LogMessage(nullptr, quillor::llInfo, "below the window's threshold");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^#\\d+\\.3: cannot open the output$"))
                    .match(log.lines().first())
                    .hasMatch())
        << log.lines().first().toStdString();
}

TEST(FormMain, ClosingWritesSettingsAndBothWindowPositions)
{
    ScopedHome home;
    ProgramFolder folder;
    ScriptedAnswers answers;
    ScopedMessageHandler seam(answers.handler());
    {
        TFormMain window(folder.path());
        ASSERT_TRUE(window.formCreate());
        EXPECT_TRUE(window.firstStart());
        TFormLog log;
        window.setLogWindow(&log);
        QApplication::processEvents();
        window.move(10, 20); // on the 800 x 600 test screen
        window.settings().OutputFileDir = QStringLiteral("/data/out/");
        // Closing with ButtonClose asks nothing, and the settings then contain the changed
        // OutputFileDir and both the [Form] and [FormLog] sections.
        window.findChild<QAbstractButton *>("ButtonClose")->click(); // no question
        EXPECT_TRUE(answers.seen.isEmpty());
        EXPECT_FALSE(window.isVisible());
    }
    QFile file(home.settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("OutputFileDir=/data/out/"));
    EXPECT_TRUE(text.contains("[Form]"));
    EXPECT_TRUE(text.contains("[FormLog]"));

    // The next start reads them back and is no first start.
    TFormMain again(folder.path());
    ASSERT_TRUE(again.formCreate());
    EXPECT_FALSE(again.firstStart());
    EXPECT_EQ(again.settings().OutputFileDir, "/data/out/");
    EXPECT_EQ(again.pos(), QPoint(10, 20));
}

TEST(FormMain, HelpMenuEntriesAndF1OpenTheConfiguredTargets)
{
    ScopedHome home;
    ProgramFolder folder;
    UrlCatcher catcher(QStringLiteral("https"));
    TFormMain window(folder.path());
    ASSERT_TRUE(window.formCreate());
    QApplication::processEvents();

    // Separators are listed as "-". The "&&" in an entry is how a literal ampersand appears in an
    // action's text.
    QStringList entries;
    for (QAction *a : window.helpMenu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList{"Help Content", "How Tos && Tutorial Videos...", "-", "Home Page...",
                                    "More Free Tools...", "-", "Check for Updates...",
                                    "Contact Technical Support...", "-", "About"}));

    // The window must be active for the F1 shortcut to reach it.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.first(), QUrl("https://help.example/content"));

    window.findChild<QAction *>("ActionContactTechnicalSupport")->trigger();
    EXPECT_EQ(catcher.opened.last(), QUrl("https://help.example/support"));
    // An empty target opens nothing.
    window.findChild<QAction *>("ActionHomePage")->trigger();
    EXPECT_EQ(catcher.opened.size(), 2);
}

// A target the desktop cannot open leaves a line in the log window, both
// when the opener refuses at once and when xdg-open itself fails (here for
// a file that does not exist, or because xdg-open is not installed).
TEST(FormMain, TargetsThatCannotBeOpenedAreReportedInTheLog)
{
    ScopedHome home;
    ProgramFolder folder;
    TFormMain window(folder.path());
    ASSERT_TRUE(window.formCreate());
    TFormLog log;
    window.setLogWindow(&log);

    {
        // This opener fails at once. The log must then hold exactly one "Cannot open" line, equal
        // to ShellFailureLine for that URL and reason.
        ShellOpener previous = setShellOpener([](const QUrl &, std::function<void(const QString &)> failed) {
            failed(QStringLiteral("no program on this desktop opens it"));
        });
        OpenWithShell(QStringLiteral("https://help.example/support"));
        // The previous opener is put back before the missing file is tried, so the real opener
        // reports that failure.
        setShellOpener(std::move(previous));
        EXPECT_EQ(log.lines().filter(QStringLiteral("Cannot open")),
                  QStringList{ShellFailureLine(QStringLiteral("https://help.example/support"),
                                               QStringLiteral("no program on this desktop opens it"))});
    }

    const QString missing = QDir(folder.path()).filePath(QStringLiteral("no-such-clip.mp4"));
    OpenWithShell(missing);
    // The real opener reports asynchronously, so the test waits up to 10 seconds for exactly one
    // line naming the path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines().filter(missing).size() == 1; }, 10000))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.lines().filter(missing).first().startsWith(QStringLiteral("Cannot open ") + missing + ": "));
}

TEST(FormMain, HelpMenuOpensUnderTheHelpButton)
{
    // The menu opens at the Help button's bottom-left corner, in global coordinates. Skin 2 moves
    // it 5 pixels to the right.
    for (const char *skin : {"0", "2"}) {
        ScopedHome home;
        ConfigKeys keys = defaultConfigKeys();
        keys["Skin"] = skin;
        ProgramFolder folder(keys);
        TFormMain window(folder.path());
        ASSERT_TRUE(window.formCreate());
        QApplication::processEvents();
        auto *help = window.findChild<QWidget *>("ButtonHelp");
        const QPoint expected = window.mapToGlobal(
            QPoint(help->x() + (QByteArray(skin) == "2" ? 5 : 0), help->y() + help->height()));
        EXPECT_EQ(window.helpMenuPosition(), expected) << skin;
    }
}

TEST(FormMain, KeyboardShortcutsDriveTheWizard)
{
    ScopedHome home;
    ProgramFolder folder;
    ScriptedAnswers answers;
    ScopedMessageHandler seam(answers.handler());
    TFormMain window(folder.path());
    ASSERT_TRUE(window.formCreate());
    QApplication::processEvents();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Mode page: Tab goes from the chosen radio button to Help, Log, Next
    // and Exit (Back is off); the arrows move between the radio buttons.
    EXPECT_EQ(tabRing(), (QStringList{"RadioButtonDownloadVideo", "ButtonHelp", "ButtonLog", "ButtonNext", "ButtonExit"}));
    // controlsWithoutFocusRing must come back empty on this page.
    EXPECT_EQ(controlsWithoutFocusRing(), QStringList());
    auto *download = window.findChild<QAbstractButton *>("RadioButtonDownloadVideo");
    auto *convert = window.findChild<QAbstractButton *>("RadioButtonConvertVideo");
    QTest::keyClick(download, Qt::Key_Down);
    EXPECT_TRUE(convert->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), convert);
    QTest::keyClick(convert, Qt::Key_Up);
    EXPECT_TRUE(download->isChecked());
    // Escape asks as Exit does.
    answers.answers = {MessageButton::No};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answers.texts(), QStringList{"Are you sure to quit now?"});
    answers.seen.clear();
    // Help and Log are on the ring, pressed with Space; Enter there still goes on.
    int logsShown = 0;
    TFormLog log;
    window.setLogWindow(&log);
    window.findChild<SkinButton *>("ButtonLog")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Adding the bool counts whether Space on the Log button showed the log window.
    logsShown += log.isVisible();
    // The log is hidden and the main window reactivated so the following key presses reach the
    // main window.
    log.hide();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(logsShown, 1);

    // Alt+N is the mnemonic of Next's caption: the button goes down and
    // clicks as it comes up a moment later.
    QTest::keyClick(&window, Qt::Key_N, Qt::AltModifier); // mode page: download is checked
    // The click comes a moment after the key press, so the test waits up to 2 seconds for the link
    // page, Step5.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.wizard().page() == WizardPage::Step5; }, 2000));
    // Link page: the list first, the bottom buttons last; Escape asks,
    // Enter is "Download" (which wants links first), also on "Paste".
    const QStringList linkRing = tabRing(20);
    // At least six controls are expected: the list first and the five bottom buttons last.
    ASSERT_GE(linkRing.size(), 6);
    EXPECT_EQ(linkRing.first(), "ListViewInputURL");
    EXPECT_EQ(linkRing.mid(linkRing.size() - 5),
              (QStringList{"ButtonHelp", "ButtonLog", "ButtonBack", "ButtonNext", "ButtonExit"}));
    EXPECT_EQ(controlsWithoutFocusRing(), QStringList());
    EXPECT_EQ(window.findChild<SkinButton *>("ButtonNext")->text(), "Dow&nload");
    answers.answers = {MessageButton::No};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answers.texts().last(), "Are you sure to cancel?");
    // With no links entered, Return in the output field or on Paste asks for links, and the page
    // stays Step5.
    for (const char *focus : {"EditURLOutput", "ButtonURLPaste"}) {
        answers.seen.clear();
        window.findChild<QWidget *>(focus)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(answers.texts(), QStringList{"Please Copy & Paste the YouTube video links you want to download."})
            << focus;
        EXPECT_EQ(window.wizard().page(), WizardPage::Step5);
    }
    answers.seen.clear();
    // Alt+Left asks first; answered Yes, it goes back to the mode page.
    answers.answers = {MessageButton::Yes};
    QTest::keyClick(&window, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(answers.texts(), QStringList{"Are you sure to cancel and go back?"});
    EXPECT_EQ(window.wizard().page(), WizardPage::Mode);
    answers.answers = {MessageButton::No};
    // Alt+F4 asks as Exit does. Answered No, the window stays open.
    QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(answers.texts().last(), "Are you sure to quit now?");
    EXPECT_TRUE(window.isVisible());

    // Download progress: only Exit (Cancel) goes; Enter does nothing,
    // Escape asks.
    window.wizard().showPage(WizardPage::Step6);
    window.findChild<QWidget *>("ListViewURLDownload")->setFocus();
    EXPECT_EQ(tabRing(), (QStringList{"ListViewURLDownload", "ButtonHelp", "ButtonLog", "ButtonExit"}));
    answers.seen.clear();
    // On the progress page Return shows no message; Escape asks about cancelling the download.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(answers.seen.isEmpty());
    answers.answers = {MessageButton::No};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answers.texts(), QStringList{"Do you really want to cancel the downloading?"});

    // Download summary: Enter finishes, also with the focus on the
    // hand-over button; Escape asks before quitting.
    window.wizard().showDownloadSummary(1, 1);
    EXPECT_EQ(tabRing(), (QStringList{"ButtonConvertDownloaded", "ButtonHelp", "ButtonLog", "ButtonNext", "ButtonExit"}));
    answers.seen.clear();
    answers.answers = {MessageButton::No};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answers.texts(), QStringList{"Are you sure to quit now?"});
    answers.seen.clear();
    // Return on the hand-over button finishes without a question and goes back to the mode page.
    QTest::keyClick(window.findChild<QWidget *>("ButtonConvertDownloaded"), Qt::Key_Return);
    EXPECT_TRUE(answers.seen.isEmpty()) << answers.texts().join('|').toStdString();
    EXPECT_EQ(window.wizard().page(), WizardPage::Mode);
}

TEST(FormMain, ShownWindowHidesVersionLabelsAndCanBeDraggedBySkinAndLogos)
{
    ScopedHome home;
    ProgramFolder folder;
    TFormMain window(folder.path());
    int inputActionsUpdated = 0;
    // The hook counts how often the input actions are updated; a start updates them exactly once.
    window.startupHooks().updateInputActions = [&] { ++inputActionsUpdated; };
    ASSERT_TRUE(window.formCreate());
    QApplication::processEvents();
    EXPECT_EQ(inputActionsUpdated, 1);
    EXPECT_FALSE(window.findChild<QWidget *>("LabelVersion")->isVisible());
    EXPECT_FALSE(window.findChild<QWidget *>("LabelMoreTools")->isVisible());
    // The version text is set even though the label is hidden.
    EXPECT_EQ(window.findChild<QLabel *>("LabelVersion")->text(), "Version: 9.8.7");

    for (const char *handle : {"", "ImageTopLogo", "ImageLeftLogo"}) {
        SCOPED_TRACE(handle);
        // An empty handle stands for the window itself, pressed at (400, 30), which lies on the
        // skin above the pages. Each drag moves the pointer by (30, 12), and the window moves from
        // (0, 0) to (30, 12).
        QWidget *target = *handle ? window.findChild<QWidget *>(handle) : &window;
        const QPoint at = *handle ? QPoint(5, 5) : QPoint(400, 30); // skin above the pages
        window.move(0, 0);
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        QTest::mouseMove(target, at + QPoint(30, 12));
        QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(30, 12));
        EXPECT_EQ(window.pos(), QPoint(30, 12));
    }
    // An empty spot of a page is no drag handle.
    QWidget *page = window.findChild<QWidget *>("TabSheetMode");
    window.move(0, 0);
    // The same drag on an empty spot of the mode page leaves the window at (0, 0).
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(500, 400));
    QTest::mouseMove(page, QPoint(530, 412));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(530, 412));
    EXPECT_EQ(window.pos(), QPoint(0, 0));
}

TEST(FormMain, BottomButtonsShowTheirStatePictures)
{
    ScopedHome home;
    ProgramFolder folder;
    TFormMain window(folder.path());
    ASSERT_TRUE(window.formCreate());
    QApplication::processEvents();
    auto *back = window.findChild<SkinButton *>("ButtonBack"); // disabled on the mode page
    auto *next = window.findChild<SkinButton *>("ButtonNext");
    // The disabled Back button shows picture 3 and the idle Next button shows 0. An enter event
    // gives 1, pressing down gives 2, and after release and a leave event it is back to 0.
    EXPECT_EQ(back->pictureState(), 3);
    EXPECT_EQ(next->pictureState(), 0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), next->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(next, &enter);
    EXPECT_EQ(next->pictureState(), 1);
    next->setDown(true);
    EXPECT_EQ(next->pictureState(), 2);
    next->setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(next, &leave);
    EXPECT_EQ(next->pictureState(), 0);
}


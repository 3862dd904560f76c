// SPDX-License-Identifier: GPL-3.0-or-later
// The window and the desktop around it: files named on the command line,
// the notification at the end of a run and the inhibitor lock during one,
// against stand-in services on a private bus.
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include "ConvertWindow.h"
#include "DesktopIntegration.h"
#include "DesktopNotifier.h"
#include "DownloadRun.h"
#include "PrivateBus.h"
#include "ProgramArguments.h"
#include "SleepInhibitor.h"
#include "StandIns.h"
#include "StartupFiles.h"

namespace quillor::testing {

namespace {

std::string longClip()
{
    return test::MediaFixture("long-640x480.mp4",
                              "-f lavfi -i testsrc=size=640x480:rate=25:duration=40 -f lavfi -i "
                              "sine=frequency=440:duration=40 -c:v libx264 -preset ultrafast -c:a aac");
}

} // namespace

TEST(StartupFiles, ArgumentsBecomeAbsolutePaths)
{
    const QString cwd = QDir::currentPath();
    struct Case {
        const char *name;
        QStringList args;
        QStringList files;
    } cases[] = {
        {"none", {"quillor"}, {}},
        {"relative and absolute", {"quillor", "a.mp4", "/x/b c.mkv"}, {cwd + "/a.mp4", "/x/b c.mkv"}},
        {"file addresses, escapes decoded", {"quillor", "file:///x/b%20c.mkv"}, {"/x/b c.mkv"}},
        {"remote addresses are not files", {"quillor", "file://host/x.mp4"}, {}},
        {"options are skipped", {"quillor", "-reverse", "--verbose", "a.mp4"}, {cwd + "/a.mp4"}},
        {"after -- a dash is a name", {"quillor", "--", "-odd.mp4", "--"}, {cwd + "/-odd.mp4", cwd + "/--"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(startupFiles(c.args), c.files) << c.name;
}

// What the program answers before any window exists: help, version,
// refusal of a mistyped option; the toolkit's options and their values
// pass through to it; after "--" nothing is an option.
TEST(ProgramArguments, AnsweredBeforeTheWindow)
{
    using A = ProgramArgumentsAction;
    struct Case {
        const char *name;
        std::vector<std::string> args;
        A action;
    } cases[] = {
        {"files only", {"quillor", "a.mp4", "-"}, A::StartWindow},
        {"help", {"quillor", "a.mp4", "--help"}, A::ShowHelp},
        {"short help", {"quillor", "-h"}, A::ShowHelp},
        {"version", {"quillor", "--version"}, A::ShowVersion},
        {"unknown option", {"quillor", "--verbose", "a.mp4"}, A::Refuse},
        {"unknown short option", {"quillor", "-x"}, A::Refuse},
        {"toolkit option with its value", {"quillor", "-platform", "--help-me", "a.mp4"}, A::StartWindow},
        {"toolkit option, two dashes and =", {"quillor", "--style=fusion", "-reverse"}, A::StartWindow},
        {"after -- a dash is a name", {"quillor", "--", "--help", "-x"}, A::StartWindow},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readProgramArguments(c.args).action, c.action) << c.name;
    EXPECT_NE(readProgramArguments({"quillor", "--verbose"}).problem.find("'--verbose'"), std::string::npos);
}

// "Open with Quillor": the files go to the input list as a drop would
// (non-media names are left out) and the input page shows, also when the
// window starts on the mode page; without files nothing changes.
TEST_F(ConvertWindow, FilesOnTheCommandLineFillTheInputList)
{
    ConfigKeys keys = convertConfigKeys();
    keys["Download"] = "True";
    start(keys);
    ASSERT_EQ(window->wizard().page(), WizardPage::Mode);
    openStartupFiles(*window, {});
    EXPECT_EQ(window->wizard().page(), WizardPage::Mode);
    EXPECT_EQ(flow->inputList().Count(), 0);

    const QString notes = media.filePath(QStringLiteral("notes.txt"));
    QFile(notes).open(QIODevice::WriteOnly);
    openStartupFiles(*window, {clip(test::H264AacMp4(), QStringLiteral("a.mp4")), notes,
                               clip(test::AudioOnlyMp3(), QStringLiteral("b.mp3"))});
    EXPECT_EQ(window->wizard().page(), WizardPage::Step1);
    EXPECT_EQ(flow->inputList().Count(), 2);
    EXPECT_TRUE(failedDialogs.isEmpty());
}

class DesktopWindow : public ConvertWindow {
protected:
    void SetUp() override
    {
        ConvertWindow::SetUp();
        ASSERT_TRUE(bus.isValid()) << "dbus-daemon did not start";
        ASSERT_TRUE(notifications.registered && logind.registered);
        ASSERT_TRUE(logind.heldLocks() == 0);
        start();
        integration = new DesktopIntegration(*window, notifier, inhibitor);
        integration->watchConversion(*flow);
        integration->watchDownload(downloads);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override
    {
        other.reset();
        ConvertWindow::TearDown();
    }

    // Another program's window takes the focus.
    void activateOtherWindow()
    {
        other = std::make_unique<QWidget>();
        other->show();
        QApplication::setActiveWindow(other.get());
        ASSERT_FALSE(window->isActiveWindow());
    }

    void addClipAndChoose(const std::string &fixture)
    {
        flow->inputPage().AddMediaFiles({clip(fixture, QStringLiteral("in%1.mp4").arg(++clips_))});
        chooseOutput(0, "AVI", 3, outputDir());
    }

    PrivateBus bus;
    QDBusConnection services = bus.connect();
    NotificationServer notifications{services};
    LogindManager logind{services};
    QDBusConnection program = bus.connect();
    DesktopNotifier notifier{program, QStringLiteral("org.example.Test")};
    SleepInhibitor inhibitor{program};
    TDownloadRun downloads{DownloadFileNaming{}};
    DesktopIntegration *integration = nullptr; // owned by the window
    std::unique_ptr<QWidget> other;

private:
    int clips_ = 0;
};

// A run that ends out of sight is announced with the summary's counts, and a
// click brings the window back; one that ends in front of the user is not.
TEST_F(DesktopWindow, RunEndNotifiesOnlyWhenTheWindowIsInactive)
{
    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        notifications.shown.clear();
        window->wizard().goToFirstPage();
        flow->inputPage().ActionClearExecute();
        addClipAndChoose(test::H264AacMp4());
        if (!active)
            activateOtherWindow();
        ASSERT_EQ(window->isActiveWindow(), active);
        convertAndWait();
        if (active) {
            // Give a stray call the time to arrive.
            QTest::qWait(300);
            EXPECT_TRUE(notifications.shown.isEmpty());
            window->wizard().next(); // Finish
            continue;
        }
        QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 1, 5000);
        const ShownNotification &n = notifications.shown.first();
        EXPECT_EQ(n.appName, QStringLiteral("Quillor"));
        EXPECT_EQ(n.summary, QStringLiteral("Quillor has finished the conversion."));
        EXPECT_EQ(n.body, QStringLiteral("Total files: 1, succeeded: 1, failed: 0"));
        EXPECT_TRUE(n.actions.contains(QStringLiteral("default")));
        EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.example.Test"));

        // A click on someone else's notification does nothing; on ours,
        // the window comes to the front.
        QSignalSpy activated(&notifier, &DesktopNotifier::activated);
        notifications.click(n.id + 100);
        notifications.click(n.id);
        ASSERT_TRUE(activated.wait(5000));
        EXPECT_EQ(activated.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
    }
}

// The lock is asked for when the progress page shows, with what, mode and
// reason, and is let go when the run ends.
TEST_F(DesktopWindow, InhibitorHeldForTheRunAndReleasedAtItsEnd)
{
    addClipAndChoose(test::H264AacMp4());
    convertAndWait();
    ASSERT_EQ(logind.requests.size(), 1);
    const InhibitRequest &r = logind.requests.first();
    EXPECT_EQ(r.what, QStringLiteral("sleep:idle"));
    EXPECT_EQ(r.mode, QStringLiteral("block"));
    EXPECT_EQ(r.who, QStringLiteral("Quillor"));
    EXPECT_TRUE(r.why.contains(QStringLiteral("conversion"))) << r.why.toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(logind.heldLocks(), 0, 5000);
    EXPECT_FALSE(inhibitor.wanted());
}

// Cancel and close during a long run both let the lock go.
TEST_F(DesktopWindow, InhibitorReleasedOnCancelAndOnClose)
{
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "close");
        if (!cancel) {
            window->wizard().next(); // Finish: back to the input page
            flow->inputPage().ActionClearExecute();
        }
        addClipAndChoose(longClip());
        QSignalSpy finished(flow.get(), &ConvertFlow::conversionFinished);
        window->wizard().next();
        ASSERT_EQ(window->wizard().page(), WizardPage::Step3);
        // Held by the program, not only in transit, while the task converts.
        QTRY_VERIFY_WITH_TIMEOUT(inhibitor.held(), 10000);
        EXPECT_EQ(logind.heldLocks(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!flow->run().Rows().empty() &&
                                     flow->run().Rows()[0].Columns[2] == QLatin1String(kTaskConverting),
                                 30000);
        if (cancel) {
            answers.answers << MessageButton::Yes;
            window->wizard().exit();
            ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
            EXPECT_EQ(window->wizard().page(), WizardPage::Step4);
        } else {
            answers.answers << MessageButton::Yes; // "cancel the conversion?"
            window->close();
        }
        QTRY_COMPARE_WITH_TIMEOUT(logind.heldLocks(), 0, 5000);
        EXPECT_FALSE(inhibitor.held());
    }
}

// A run cancelled while the window is out of sight is announced as
// cancelled, with the task it stopped counted apart from the failures.
TEST_F(DesktopWindow, CancelledRunNotifiesAsCancelled)
{
    addClipAndChoose(longClip());
    QSignalSpy finished(flow.get(), &ConvertFlow::conversionFinished);
    window->wizard().next();
    QTRY_VERIFY_WITH_TIMEOUT(!flow->run().Rows().empty() &&
                                 flow->run().Rows()[0].Columns[2] == QLatin1String(kTaskConverting),
                             30000);
    activateOtherWindow();
    answers.answers << MessageButton::Yes;
    window->wizard().exit();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 1, 5000);
    EXPECT_EQ(notifications.shown.first().summary, QStringLiteral("Quillor: the conversion was cancelled."));
    EXPECT_EQ(notifications.shown.first().body, QStringLiteral("Total files: 1, succeeded: 0, failed: 0, stopped: 1"));
}

// The download side: the lock while its progress page shows, the
// notification with the run's counts when it ends out of sight.
TEST_F(DesktopWindow, DownloadRunTakesTheLockAndNotifies)
{
    window->wizard().showPage(WizardPage::Step6);
    QTRY_VERIFY_WITH_TIMEOUT(inhibitor.held(), 5000);
    EXPECT_EQ(logind.heldLocks(), 1);
    EXPECT_TRUE(logind.requests.first().why.contains(QStringLiteral("download")));
    activateOtherWindow();
    emit downloads.finished(3, 2);
    window->wizard().showPage(WizardPage::Step7);
    QTRY_COMPARE_WITH_TIMEOUT(logind.heldLocks(), 0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 1, 5000);
    EXPECT_EQ(notifications.shown.first().summary, QStringLiteral("Quillor has finished the downloading."));
    EXPECT_EQ(notifications.shown.first().body, QStringLiteral("Total files: 3, succeeded: 2, failed: 1"));
}

// Without a notification server or logind (or without any bus) nothing is
// shown, nothing is held, and nothing fails.
TEST(DesktopServices, MissingServicesAreHarmless)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    struct Case {
        const char *name;
        QDBusConnection connection;
    } cases[] = {
        {"empty bus", bus.connect()},
        {"no bus", QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                 QStringLiteral("test-no-bus"))},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        DesktopNotifier notifier(c.connection, QStringLiteral("org.example.Test"));
        SleepInhibitor inhibitor(c.connection);
        QSignalSpy taken(&inhibitor, &SleepInhibitor::lockTaken);
        notifier.notify(QStringLiteral("summary"), QStringLiteral("body"));
        inhibitor.acquire(QStringLiteral("why"));
        QTest::qWait(300);
        EXPECT_EQ(taken.count(), 0);
        EXPECT_FALSE(inhibitor.held());
        inhibitor.release();
        EXPECT_FALSE(inhibitor.wanted());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("test-no-bus"));
}

// A release that comes before logind's answer wins: the late descriptor is
// closed at once.
TEST(DesktopServices, ReleaseBeforeTheAnswerDropsTheLock)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    QDBusConnection services = bus.connect();
    LogindManager logind(services);
    SleepInhibitor inhibitor(bus.connect());
    inhibitor.acquire(QStringLiteral("why"));
    inhibitor.release();
    QTRY_COMPARE_WITH_TIMEOUT(logind.requests.size(), 1, 5000);
    QTest::qWait(200);
    EXPECT_EQ(logind.heldLocks(), 0);
    EXPECT_FALSE(inhibitor.held());

    // And a new acquire after it gets its own lock.
    QSignalSpy taken(&inhibitor, &SleepInhibitor::lockTaken);
    inhibitor.acquire(QStringLiteral("again"));
    ASSERT_TRUE(taken.wait(5000));
    EXPECT_EQ(logind.heldLocks(), 1);
}

} // namespace quillor::testing

namespace quillor::testing {

// The program finds logind on the bus named by $QUILLOR_LOGIND_BUS_ADDRESS
// (the system bus when it is not set).
TEST(DesktopServices, LogindBusCanBeNamedByTheEnvironment)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    LogindManager logind(bus.connect());
    qputenv("QUILLOR_LOGIND_BUS_ADDRESS", bus.address().toUtf8());
    {
        SleepInhibitor inhibitor(SleepInhibitor::defaultBus());
        QSignalSpy taken(&inhibitor, &SleepInhibitor::lockTaken);
        inhibitor.acquire(QStringLiteral("why"));
        ASSERT_TRUE(taken.wait(5000));
        EXPECT_EQ(logind.requests.size(), 1);
    }
    // The lock goes with the inhibitor.
    QTRY_COMPARE_WITH_TIMEOUT(logind.heldLocks(), 0, 5000);
    qunsetenv("QUILLOR_LOGIND_BUS_ADDRESS");
    QDBusConnection::disconnectFromBus(QStringLiteral("quillor-logind"));
}

} // namespace quillor::testing

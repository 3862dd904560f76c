// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window with the convert flow on a throw-away program folder and
// home, questions answered from a script, the finish sound and the power
// off recorded instead of done.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

#include "ConvertFlow.h"
#include "ConvertSound.h"
#include "FormLog.h"
#include "FormMain.h"
#include "InputPage.h"
#include "MainThreadPump.h"
#include "MediaFixtures.h"
#include "OutputPage.h"
#include "Shutdown.h"
#include "WindowFixture.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace quillor::testing {

// The settings the convert tests start with: the defaults, with "Download" set to "False" and each
// of the eight listed format flags set to "True".
inline ConfigKeys convertConfigKeys()
{
    ConfigKeys keys = defaultConfigKeys();
    keys["Download"] = "False";
    for (const char *flag : {"AVI", "MP4", "FLV", "MOV", "IPOD", "MP3", "WAV", "OGG"})
        keys[flag] = "True";
    return keys;
}

// Each test calls start() itself, then drives the wizard with chooseOutput() and convertAndWait().
// Sounds, shutdowns and failed-file dialogs are recorded in the lists below instead of happening.
class ConvertWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        installMainThreadPump();
        std::string error;
        ASSERT_TRUE(test::LoadEngineLibraries(&error)) << error;
        // The old player and backend are kept for TearDown. The replacements record only the file
        // name, such as "done.wav", and return true for every shutdown.
        previousSound_ = setSoundPlayer([this](const QString &file) { sounds << QFileInfo(file).fileName(); });
        previousShutdown_ = setShutdownBackend([this](ShutdownKind kind) {
            shutdowns << kind;
            return true;
        });
        // clip() and outputDir() both build paths inside this temporary folder.
        ASSERT_TRUE(media.isValid());
    }

    void TearDown() override
    {
        // The flow is reset before the window it was built from, the reverse of the order start()
        // made them in.
        flow.reset();
        window.reset();
        // The recorders capture this, so the saved player and backend are moved back before the
        // fixture goes away.
        setSoundPlayer(std::move(previousSound_));
        setShutdownBackend(std::move(previousShutdown_));
    }

    // `programDir` empty: a program folder of the test's own with `keys`.
    void start(const ConfigKeys &keys = convertConfigKeys(), const QString &programDir = QString())
    {
        // A new ProgramFolder is made on every call, even when programDir is given; in that case
        // the window opens programDir instead.
        folder = std::make_unique<ProgramFolder>(keys);
        window = std::make_unique<TFormMain>(programDir.isEmpty() ? folder->path() : programDir);
        flow = std::make_unique<ConvertFlow>(*window);
        // A list of failed files is appended to failedDialogs instead of being shown.
        flow->inputPage().showFailedFiles = [this](const QStringList &entries) { failedDialogs << entries; };
        ASSERT_TRUE(window->formCreate()) << window->startupError().toStdString();
        window->setLogWindow(&log);
        // Runs the events queued while the window was created before the test acts.
        QApplication::processEvents();
    }

    // A copy of a fixture under a name of the test's own.
    QString clip(const std::string &fixture, const QString &name)
    {
        const QString path = media.filePath(name);
        // The name may contain subfolders, so they are created first. A failed copy is reported
        // but does not stop the test.
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::copy(QString::fromStdString(fixture), path));
        return path;
    }
    // Ends in "/", so a name can be appended directly, as in outputDir() + "a.avi".
    QString outputDir() const { return media.filePath(QStringLiteral("out")) + QStringLiteral("/"); }

    template <class T> T *child(const char *name) const
    {
        // Finds a widget by object name; the result is null when no child of that type has the
        // name.
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    QString text(const char *labelName) const { return child<QLabel>(labelName)->text(); }

    // Input page -> output page; picks the format and preset and the folder.
    void chooseOutput(int formatClass, const char *format, int preset, const QString &folderText)
    {
        // Must begin on the input page, and next() must land on Step2 before the output controls
        // are touched.
        ASSERT_EQ(window->wizard().page(), WizardPage::Step1);
        window->wizard().next();
        ASSERT_EQ(window->wizard().page(), WizardPage::Step2);
        const OutputFormat *f = FindFormatByName(format);
        flow->outputPage().classButton(formatClass)->click();
        flow->outputPage().formatButton(*f)->click();
        flow->outputPage().presetBox(*f)->setCurrentIndex(preset);
        child<QLineEdit>("EditOutputDir")->setText(folderText);
    }

    // Convert; returns when the summary shows.
    void convertAndWait(int seconds = 120)
    {
        // The spy exists before next(), so a finish signalled during next() itself is counted;
        // that is why count() is checked before waiting.
        QSignalSpy finished(flow.get(), &ConvertFlow::conversionFinished);
        window->wizard().next();
        ASSERT_EQ(window->wizard().page(), WizardPage::Step3);
        // For example, the default of 120 waits at most 120000 ms.
        ASSERT_TRUE(finished.count() > 0 || finished.wait(seconds * 1000)) << "the run did not end";
        ASSERT_EQ(window->wizard().page(), WizardPage::Step4);
    }

    // Column 0 holds names, 2 status and 3 percentage, read in row order.
    QStringList rowTexts(int column) const
    {
        QStringList out;
        auto *list = child<QTreeWidget>("ListViewConverting");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }
    QStringList summary() const
    {
        // Total, succeeded and failed, in that order, for example {"3", "3", "0"}.
        return {text("LabelFinishTotalFiles"), text("LabelFinishSuccessed"), text("LabelFinishFailed")};
    }

    ScopedHome home;
    QTemporaryDir media;
    ScriptedAnswers answers;
    // answers is declared just above, so it is built before its handler is taken here.
    ScopedMessageHandler messages{answers.handler()};
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<TFormMain> window;
    std::unique_ptr<ConvertFlow> flow;
    TFormLog log;
    QStringList sounds;
    QList<ShutdownKind> shutdowns;
    QList<QStringList> failedDialogs;

private:
    SoundPlayer previousSound_;
    ShutdownBackend previousShutdown_;
};

} // namespace quillor::testing

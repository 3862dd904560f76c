// SPDX-License-Identifier: GPL-3.0-or-later
// The convert flow from the keyboard: Tab runs through each page's
// controls in reading order and on to the bottom buttons, Enter is the
// page's forward command, Escape its Exit/Cancel with the usual question,
// and the captions carry their mnemonics.
#include <QRegularExpression>

#include "ConvertWindow.h"
#include "ShellOpen.h"
#include "SkinButton.h"
#include "SkinLinkLabel.h"

using namespace quillor;
using namespace quillor::testing;

TEST_F(ConvertWindow, TabEnterAndEscapeOnEveryPage)
{
    start();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(window->wizard().page(), WizardPage::Step1);

    // Input page, empty: the list, Add, the buttons. Enter asks for files.
    EXPECT_EQ(tabRing(), (QStringList{"NextGrid", "ButtonAdd", "ButtonNext", "ButtonExit"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Please add the video files you want to convert"));
    answers.answers << MessageButton::No;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Are you sure to quit now?"));
    EXPECT_TRUE(window->isVisible());

    // Alt+A is the Add button's mnemonic.
    int dialogs = 0;
    flow->inputPage().openDialog = [&] {
        ++dialogs;
        return QStringList{clip(test::AudioOnlyMp3(), QStringLiteral("a.mp3")),
                           clip(test::AudioOnlyMp3(), QStringLiteral("b.mp3"))};
    };
    QTest::keyClick(window.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs == 1; }, 2000));
    ASSERT_EQ(flow->inputPage().grid()->model()->rowCount(), 2);
    flow->inputPage().selectRow(0);
    flow->inputPage().grid()->setFocus();
    EXPECT_EQ(tabRing(), (QStringList{"NextGrid", "ButtonAdd", "ButtonDelete", "ButtonClear", "ButtonMoveDown",
                                      "ButtonPlay", "ButtonNext", "ButtonExit"}));
    // Enter on a focused page button presses that button, not Next.
    child<QPushButton>("ButtonMoveDown")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(flow->inputPage().selectedRow(), 1);
    EXPECT_EQ(window->wizard().page(), WizardPage::Step1);
    // Enter in the list is Next.
    flow->inputPage().grid()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(window->wizard().page(), WizardPage::Step2);

    // Output page: the folder line, the classes, the formats of the class,
    // its preset box, then Back, Convert, Cancel.
    flow->outputPage().classButton(2)->click();
    flow->outputPage().formatButton(*FindFormatByName("WAV"))->click();
    child<QLineEdit>("EditOutputDir")->setFocus();
    const QStringList ring = tabRing();
    EXPECT_EQ(ring, (QStringList{"EditOutputDir", "ButtonSelectDir", "ButtonToFormatVideo", "ButtonToFormatDevice",
                                 "ButtonToFormatAudio", "ButtonFormatWAV", "ButtonFormatMP3", "ButtonFormatOGG",
                                 "ImageComboBoxWAVPresets", "ButtonBack", "ButtonNext", "ButtonExit"}))
        << ring.join(' ').toStdString();
    EXPECT_EQ(child<SkinButton>("ButtonNext")->text(), QStringLiteral("Co&nvert"));
    EXPECT_EQ(child<SkinButton>("ButtonExit")->text(), QStringLiteral("Canc&el"));
    answers.answers << MessageButton::No;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Are you sure to cancel?"));
    EXPECT_EQ(window->wizard().page(), WizardPage::Step2);

    // Enter in the folder box converts.
    child<QLineEdit>("EditOutputDir")->setText(outputDir());
    QSignalSpy finished(flow.get(), &ConvertFlow::conversionFinished);
    QTest::keyClick(child<QLineEdit>("EditOutputDir"), Qt::Key_Return);
    ASSERT_EQ(window->wizard().page(), WizardPage::Step3);

    // Progress page: Next and Back are off; Escape asks before it cancels.
    EXPECT_EQ(tabRing(), (QStringList{"ListViewConverting", "CheckBoxPlayASound", "CheckBoxPreview",
                                      "CheckBoxShutdown", "ButtonExit"}));
    answers.answers << MessageButton::No;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Do you really want to cancel the conversion?"));
    ASSERT_TRUE(finished.count() > 0 || finished.wait(120000));
    ASSERT_EQ(window->wizard().page(), WizardPage::Step4);

    // Summary: the folder link, Finish and Exit. Space on the link opens
    // the folder; Enter elsewhere finishes.
    EXPECT_EQ(tabRing(), (QStringList{"LabelOpenFolder", "ButtonNext", "ButtonExit"}));
    QList<QUrl> opened;
    ShellOpener previous = setShellOpener([&](const QUrl &url, std::function<void(const QString &)>) { opened << url; });
    QTest::keyClick(child<SkinLinkLabel>("LabelOpenFolder"), Qt::Key_Space);
    setShellOpener(std::move(previous));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toLocalFile(), outputDir());
    child<SkinButton>("ButtonNext")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(window->wizard().page(), WizardPage::Step1);
    EXPECT_EQ(QApplication::focusWidget(), flow->inputPage().grid());
}

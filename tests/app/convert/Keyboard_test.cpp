// SPDX-License-Identifier: GPL-3.0-or-later
// The convert flow from the keyboard: Tab runs through each page's
// controls in reading order and on to the bottom buttons, Enter is the
// page's forward command whatever has the focus, Escape its Exit/Cancel
// with the usual question, the class and format buttons are groups moved
// through with the arrows, and the captions carry their mnemonics.
#include <QRegularExpression>
#include <QStackedWidget>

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
    EXPECT_EQ(tabRing(), (QStringList{"NextGrid", "ButtonAdd", "ButtonHelp", "ButtonLog", "ButtonNext", "ButtonExit"}));
    EXPECT_EQ(controlsWithoutFocusRing(), QStringList());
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
                                      "ButtonPlay", "ButtonHelp", "ButtonLog", "ButtonNext", "ButtonExit"}));
    // Space presses the focused page button; Enter stays the page's Next.
    child<QPushButton>("ButtonMoveDown")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(flow->inputPage().selectedRow(), 1);
    EXPECT_EQ(window->wizard().page(), WizardPage::Step1);
    // The focus is on "Add..." after adding: Enter goes on, no second dialog.
    child<QPushButton>("ButtonAdd")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(window->wizard().page(), WizardPage::Step2);

    // Output page: the folder line, the chosen class, the chosen format of
    // the class, its preset box, then Help, Log, Back, Convert, Cancel.
    flow->outputPage().classButton(2)->click();
    flow->outputPage().formatButton(*FindFormatByName("WAV"))->click();
    child<QLineEdit>("EditOutputDir")->setFocus();
    const QStringList ring = tabRing();
    EXPECT_EQ(ring, (QStringList{"EditOutputDir", "ButtonSelectDir", "ButtonToFormatAudio", "ButtonFormatWAV",
                                 "ImageComboBoxWAVPresets", "ButtonHelp", "ButtonLog", "ButtonBack", "ButtonNext",
                                 "ButtonExit"}))
        << ring.join(' ').toStdString();
    EXPECT_EQ(controlsWithoutFocusRing(), QStringList());
    // The arrows move through a group and choose as they go; the Tab stop
    // follows the choice.
    OutputPage &output = flow->outputPage();
    output.classButton(2)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), output.classButton(1));
    EXPECT_TRUE(output.classButton(1)->isChecked());
    EXPECT_FALSE(output.classButton(2)->isChecked());
    EXPECT_EQ(output.formatPages()->currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), output.classButton(2));
    EXPECT_EQ(output.formatPages()->currentIndex(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // the last one stays
    EXPECT_EQ(QApplication::focusWidget(), output.classButton(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("ButtonFormatWAV"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QPushButton *mp3 = output.formatButton(*FindFormatByName("MP3"));
    EXPECT_EQ(QApplication::focusWidget(), mp3);
    EXPECT_TRUE(mp3->isChecked());
    EXPECT_TRUE(output.presetBox(*FindFormatByName("MP3"))->isVisible());
    EXPECT_FALSE(output.presetBox(*FindFormatByName("WAV"))->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("ImageComboBoxMP3Presets"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(output.formatButton(*FindFormatByName("WAV"))->isChecked());
    // The chosen ones stand out from the others, not by a shade only.
    auto brightness = [](QWidget *w) {
        const QImage image = w->grab().toImage();
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qGray(image.pixel(x, y));
        return sum / qMax<qint64>(1, qint64(image.width()) * image.height());
    };
    EXPECT_GT(std::abs(brightness(output.classButton(2)) - brightness(output.classButton(0))), 50);
    EXPECT_GT(std::abs(brightness(output.formatButton(*FindFormatByName("WAV"))) - brightness(mp3)), 50);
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

    // Progress page: Next and Back are off, so Enter does nothing; Escape
    // asks before it cancels.
    EXPECT_EQ(tabRing(), (QStringList{"ListViewConverting", "CheckBoxPlayASound", "CheckBoxPreview",
                                      "CheckBoxShutdown", "ComboBoxFilesAtOnce", "ButtonHelp", "ButtonLog",
                                      "ButtonExit"}));
    const qsizetype asked = answers.seen.size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(answers.seen.size(), asked);
    answers.answers << MessageButton::No;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Do you really want to cancel the conversion?"));
    ASSERT_TRUE(finished.count() > 0 || finished.wait(120000));
    ASSERT_EQ(window->wizard().page(), WizardPage::Step4);

    // Summary: the folder link, Finish and Exit. Space on the link opens
    // the folder; Enter, on the link too, finishes.
    EXPECT_EQ(tabRing(), (QStringList{"LabelOpenFolder", "ButtonHelp", "ButtonLog", "ButtonNext", "ButtonExit"}));
    EXPECT_EQ(controlsWithoutFocusRing(), QStringList());
    answers.answers << MessageButton::No;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Are you sure to quit now?"));
    QList<QUrl> opened;
    ShellOpener previous = setShellOpener([&](const QUrl &url, std::function<void(const QString &)>) { opened << url; });
    QTest::keyClick(child<SkinLinkLabel>("LabelOpenFolder"), Qt::Key_Space);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toLocalFile(), outputDir());
    // A multi-line text keeps its Enter.
    auto *memo = child<QPlainTextEdit>("MemoErrorLog");
    memo->show();
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(window->wizard().page(), WizardPage::Step4);
    child<SkinLinkLabel>("LabelOpenFolder")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    setShellOpener(std::move(previous));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(window->wizard().page(), WizardPage::Step1);
    EXPECT_EQ(QApplication::focusWidget(), flow->inputPage().grid());
}

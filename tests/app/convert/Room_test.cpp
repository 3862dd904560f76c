// SPDX-License-Identifier: GPL-3.0-or-later
// Room to work in: the window grows from its designed size and the lists
// take the room, rows are selected, moved and removed several at a time
// and stay in view, and Back leaves the files listed.
#include <QRadioButton>
#include <QSizeGrip>

#include "ConvertWindow.h"
#include "SkinButton.h"

using namespace quillor;
using namespace quillor::testing;

TEST_F(ConvertWindow, EnlargedWindowGivesTheRoomToTheLists)
{
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
    EXPECT_EQ(window->minimumSize(), QSize(772, 547));
    // The grip to resize with sits in the corner, over no button.
    auto *grip = window->findChild<QSizeGrip *>();
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->geometry().bottomRight(), QPoint(771, 546));
    for (QWidget *button : window->findChildren<SkinButton *>())
        EXPECT_FALSE(button->isVisible() && button->geometry().intersects(grip->geometry())) << button->objectName().toStdString();

    const int dx = 300, dy = 250;
    window->resize(772 + dx, 547 + dy);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(772 + dx, 547 + dy));
    // The input list grows; its buttons stay under it; the wizard's buttons
    // keep to the corner, Help and Log to the left.
    EXPECT_EQ(child<QTableView>("NextGrid")->size(), QSize(560 + dx, 380 + dy));
    EXPECT_EQ(child<QPushButton>("ButtonAdd")->pos(), QPoint(0, 392 + dy));
    EXPECT_EQ(child<QWidget>("ButtonNext")->pos(), QPoint(522 + dx, 510 + dy));
    EXPECT_EQ(child<QWidget>("ButtonHelp")->pos(), QPoint(40, 510 + dy));
    EXPECT_EQ(child<QWidget>("ButtonClose")->pos(), QPoint(728 + dx, 4));
    // The progress page's list and lines, the summary's error text too.
    EXPECT_EQ(child<QTreeWidget>("ListViewConverting")->size(), QSize(560 + dx, 200 + dy));
    EXPECT_EQ(child<QWidget>("ProgressBar")->geometry(), QRect(160, 300 + dy, 340 + dx, 20));
    EXPECT_EQ(child<QWidget>("LabelProgress")->pos(), QPoint(508 + dx, 300 + dy));
    EXPECT_EQ(child<QPlainTextEdit>("MemoErrorLog")->size(), QSize(560 + dx, 230 + dy));
    // The skin covers the new room, shaped as before.
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.pixelColor(772 + dx - 3, 547 + dy - 30), QColor(40, 60, 90));
    EXPECT_EQ(shot.pixelColor(600, 30), QColor(40, 60, 90));
    EXPECT_FALSE(window->mask().contains(QPoint(5, 5)));
    EXPECT_TRUE(window->mask().contains(QPoint(772 + dx - 1, 547 + dy - 1)));

    // Never smaller than designed; back at that size, everything is where it was.
    window->resize(600, 400);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(772, 547));
    EXPECT_EQ(child<QTableView>("NextGrid")->size(), QSize(560, 380));
    EXPECT_EQ(child<QWidget>("ButtonNext")->pos(), QPoint(522, 510));

    // The size the window had is the size it comes back with (within the
    // screen: the test's screen is 800x600).
    window->resize(790, 590);
    window->close();
    flow.reset();
    window.reset();
    start();
    EXPECT_EQ(window->size(), QSize(790, 590));
    EXPECT_EQ(child<QTableView>("NextGrid")->size(), QSize(560 + 18, 380 + 43));

    // The log window opens at a size a line with a path can be read in.
    TFormLog fresh;
    EXPECT_GE(fresh.width(), 700);
    EXPECT_GE(fresh.height(), 400);
}

TEST_F(ConvertWindow, SeveralRowsMoveAndGoTogetherAndStayInView)
{
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
    InputPage &page = flow->inputPage();
    QStringList files;
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3", "g.mp3", "h.mp3"})
        files << clip(test::AudioOnlyMp3(), QString::fromLatin1(name));
    page.AddMediaFiles(files);
    QTableView *grid = page.grid();
    ASSERT_EQ(grid->model()->rowCount(), 8);
    auto names = [&] {
        QStringList out;
        for (int i = 0; i < flow->inputList().Count(); ++i)
            out << QFileInfo(flow->inputList().Row(i).FullName).fileName().left(1);
        return out.join(QString());
    };
    auto inView = [&](int row) {
        return grid->viewport()->rect().intersects(grid->visualRect(grid->model()->index(row, 0)));
    };

    // Shift with the arrows selects a run of rows.
    page.selectRow(1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(page.selectedRows(), (QList<int>{1, 2}));
    child<QPushButton>("ButtonMoveUp")->click();
    EXPECT_EQ(names(), QStringLiteral("bcadefgh"));
    EXPECT_EQ(page.selectedRows(), (QList<int>{0, 1}));
    EXPECT_FALSE(child<QPushButton>("ButtonMoveUp")->isEnabled());
    child<QPushButton>("ButtonMoveDown")->click();
    EXPECT_EQ(names(), QStringLiteral("abcdefgh"));
    // Rows apart move as one step each, and go together.
    page.selectRows({0, 3, 7});
    EXPECT_FALSE(child<QPushButton>("ButtonMoveDown")->isEnabled());
    child<QPushButton>("ButtonMoveUp")->click(); // the first cannot go up
    EXPECT_EQ(names(), QStringLiteral("abcdefgh"));
    page.selectRows({2, 3});
    child<QPushButton>("ButtonDelete")->click();
    EXPECT_EQ(names(), QStringLiteral("abefgh"));
    EXPECT_EQ(page.selectedRows(), QList<int>{2});

    // A row moved to the top from the bottom is scrolled to.
    page.selectRow(5);
    ASSERT_TRUE(inView(5));
    ASSERT_FALSE(inView(0));
    page.MoveRow(5, 0);
    EXPECT_EQ(names(), QStringLiteral("habefg"));
    EXPECT_TRUE(inView(0));
    page.selectRow(0);
    for (int i = 0; i < 5; ++i)
        child<QPushButton>("ButtonMoveDown")->click();
    EXPECT_EQ(names(), QStringLiteral("abefgh"));
    EXPECT_TRUE(inView(5));
}

TEST_F(ConvertWindow, BackFromTheFilesKeepsThemListed)
{
    ConfigKeys keys = convertConfigKeys();
    keys["Download"] = "True";
    start(keys);
    window->modeControls().radioConvert->setChecked(true);
    window->wizard().next();
    ASSERT_EQ(window->wizard().page(), WizardPage::Step1);
    flow->inputPage().AddMediaFiles({clip(test::AudioOnlyMp3(), QStringLiteral("a.mp3"))});
    ASSERT_EQ(flow->inputList().Count(), 1);
    window->wizard().back();
    EXPECT_EQ(window->wizard().page(), WizardPage::Mode);
    EXPECT_TRUE(answers.seen.isEmpty()) << answers.texts().join('|').toStdString();
    EXPECT_EQ(flow->inputList().Count(), 1);
    window->wizard().next();
    EXPECT_EQ(window->wizard().page(), WizardPage::Step1);
    EXPECT_EQ(flow->inputList().Count(), 1);
    // The same file chosen again is not listed twice.
    flow->inputPage().AddMediaFiles({media.filePath(QStringLiteral("a.mp3"))});
    EXPECT_EQ(flow->inputList().Count(), 1);
    EXPECT_EQ(log.lines().filter(QStringLiteral("a.mp3")).size(), 1);
}

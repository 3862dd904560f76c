// SPDX-License-Identifier: GPL-3.0-or-later
// Where the preview window goes: a quarter of the screen at most, its
// aspect kept, beside the main window where there is room, else in a corner
// that keeps the progress page's buttons clear.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "Previewer.h"

using namespace quillor;

// Readable rectangles and sizes in failure messages.
void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
void PrintTo(const QSize &s, std::ostream *os)
{
    *os << s.width() << "x" << s.height();
}

namespace {
// The designed main window, centred on the screen, and the band of its
// bottom buttons (Help to Cancel) that the preview must not cover.
QRect centred(const QRect &screen)
{
    return QRect(screen.center() - QPoint(772 / 2, 547 / 2), QSize(772, 547));
}
QRect buttonsOf(const QRect &main)
{
    return QRect(main.topLeft() + QPoint(40, 510), QSize(722, 26));
}
} // namespace

TEST(PreviewPlacement, BesideTheWindowElseInACornerClearOfTheButtons)
{
    const QMargins frame(4, 30, 4, 4);
    const QRect fullHd(0, 0, 1920, 1080), small(0, 0, 800, 600), laptop(0, 0, 1280, 900);
    enum Where { Right, Below, Corner };
    struct Case {
        const char *name;
        QSize picture;
        QRect screen;
        QRect main;
        Where where;
        QRect expected; // empty: only the rules are checked
    } cases[] = {
        // 566 px beside the window: the picture shrinks to the room.
        {"SD picture, full HD screen", QSize(640, 480), fullHd, centred(fullHd), Right, QRect(1357, 296, 559, 419)},
        // Rather smaller beside it than over its list.
        {"HD picture, full HD screen", QSize(1920, 1080), fullHd, centred(fullHd), Right, {}},
        // The window at the left edge: all the room is to its right.
        {"window at the left edge", QSize(1280, 720), fullHd, QRect(0, 100, 772, 547), Right,
         QRect(784, 130, 960, 540)},
        {"window at the top of a tall screen", QSize(640, 360), QRect(0, 0, 1080, 1920),
         QRect(154, 0, 772, 547), Below, {}},
        // No side has room: a top corner, over the page's upper part.
        {"SD picture, 800 x 600 screen", QSize(640, 480), small, centred(small), Corner, QRect(396, 30, 400, 300)},
        {"HD picture, 1280 x 900 screen", QSize(1280, 720), laptop, centred(laptop), Corner, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect keep = buttonsOf(c.main);
        const QRect r = PreviewPlacement(c.picture, c.screen, c.main, keep, frame);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(r, c.expected);
        }
        const QRect outer = r.marginsAdded(frame);
        EXPECT_TRUE(c.screen.contains(outer));
        EXPECT_FALSE(outer.intersects(keep));
        EXPECT_LE(double(r.width()) * r.height(), double(c.screen.width()) * c.screen.height() / 4);
        EXPECT_NEAR(double(r.width()) / r.height(), double(c.picture.width()) / c.picture.height(), 0.01);
        switch (c.where) {
        case Right: EXPECT_GT(outer.left(), c.main.right()); break;
        case Below: EXPECT_GT(outer.top(), c.main.bottom()); break;
        case Corner: EXPECT_TRUE(outer.topLeft() == c.screen.topLeft() || outer.topRight() == c.screen.topRight()); break;
        }
    }
}

TEST(PreviewPlacement, SmallPicturesKeepTheirSize)
{
    EXPECT_EQ(PreviewSize(QSize(320, 240), QRect(0, 0, 1920, 1080)), QSize(320, 240));
    // A quarter of 800 x 600 is 400 x 300 for a 4:3 picture.
    EXPECT_EQ(PreviewSize(QSize(640, 480), QRect(0, 0, 800, 600)), QSize(400, 300));
    // A panorama is held to half the screen's width.
    EXPECT_EQ(PreviewSize(QSize(4000, 500), QRect(0, 0, 1920, 1080)), QSize(960, 120));
}

TEST(PreviewWindow, EscapeClosesItAsTheUserWould)
{
    TPreviewer preview(2);
    int closedTask = -1;
    QObject::connect(&preview, &TPreviewer::closed, [&](int task) { closedTask = task; });
    preview.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&preview, &escape);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_TRUE(preview.closedByUser());
    EXPECT_EQ(closedTask, 2);
}

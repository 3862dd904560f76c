// SPDX-License-Identifier: GPL-3.0-or-later
// Where the preview window goes: within the screen's free area, scaled
// down with its aspect kept, centred.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "Previewer.h"

using namespace quillor;

TEST(PreviewGeometry, FitsTheFreeAreaOfTheScreen)
{
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        const char *name;
        QSize picture;
        QRect available;
        QRect expected;
    } cases[] = {
        {"small frame keeps its size, centred", QSize(640, 480), QRect(0, 0, 1280, 900), QRect(320, 223, 640, 480)},
        // 1272 x 866 of room: the width limits, 16:9 kept.
        {"full HD on a 1280 x 900 screen", QSize(1920, 1080), QRect(0, 0, 1280, 900), QRect(4, 105, 1272, 715)},
        // A panel at the top: the area starts lower; the height limits.
        {"wide screen, short free area", QSize(1920, 1080), QRect(0, 40, 1920, 500), QRect(546, 70, 828, 466)},
        {"free area away from the origin", QSize(800, 600), QRect(1280, 0, 800, 600), QRect(1303, 30, 754, 566)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r = PreviewGeometry(c.picture, c.available, frame);
        EXPECT_EQ(r, c.expected);
        EXPECT_TRUE(c.available.contains(r.marginsAdded(frame)));
        const double aspect = double(c.picture.width()) / c.picture.height();
        EXPECT_NEAR(double(r.width()) / r.height(), aspect, 0.01);
    }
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

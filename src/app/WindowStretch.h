// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The skinned window at any size from its designed one up.
//
// The skin picture is cut at a seam inside the page area, where it is
// plain: its four parts keep their size and the seam's row and column
// fill the extra room. The chrome right of the seam moves right, below it
// moves down. On each page the biggest list (or text) takes the extra
// room; what stands below it moves down, long lines (labels, fields, bars)
// that reach the right edge grow and small controls at the right edge move
// along.

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class QStackedWidget;
class QWidget;

namespace quillor {

class WindowStretch {
public:
    // `skin` at its own size is the smallest window; `seam` a point of it
    // in a plain part.
    void setSkin(const QImage &skin, QPoint seam);
    // Takes the designed places of the window's controls, as they are now;
    // `pages` is the page control.
    void setDesign(QWidget *window, QStackedWidget *pages);

    // The skin picture for `size` (the design's picture when not larger).
    QImage skinFor(QSize size) const;
    // Places the chrome and the pages' controls for the window's size now.
    void apply();

private:
    void remember(QWidget *w);
    QWidget *window_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QImage skin_;
    QPoint seam_;
    QSize pageBase_;
    // The designed geometry of every control placed here.
    QHash<QWidget *, QRect> base_;
    // By page: the control that takes the extra room.
    QHash<QWidget *, QWidget *> grower_;
};

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowStretch.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPainter>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QWidget>

namespace quillor {

void WindowStretch::setSkin(const QImage &skin, QPoint seam)
{
    // seam is the column and row of skin pixels that skinFor repeats to fill any extra size.
    skin_ = skin;
    seam_ = seam;
}

void WindowStretch::setDesign(QWidget *window, QStackedWidget *pages)
{
    window_ = window;
    pages_ = pages;
    // Call this at the design size: every geometry kept here is the base that apply() offsets
    // from.
    base_.clear();
    grower_.clear();
    for (QWidget *w : window_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->objectName() != QLatin1String("FocusRing") && !qobject_cast<QSizeGrip *>(w))
            remember(w);
    pageBase_ = pages_->size();
    for (int i = 0; i < pages_->count(); ++i) {
        QWidget *page = pages_->widget(i);
        QWidget *biggest = nullptr;
        for (QWidget *w : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            remember(w);
            const int area = w->width() * w->height();
            // The largest scroll area of each page, by area, becomes that page's grower; a page
            // without a scroll area has none.
            if (qobject_cast<QAbstractScrollArea *>(w) && (!biggest || area > biggest->width() * biggest->height()))
                biggest = w;
        }
        if (biggest)
            grower_.insert(page, biggest);
    }
}

void WindowStretch::remember(QWidget *w)
{
    base_.insert(w, w->geometry());
}

QImage WindowStretch::skinFor(QSize size) const
{
    const QSize s = size.expandedTo(skin_.size());
    // expandedTo never shrinks, so a size within the skin, or a null skin, returns the skin
    // unchanged.
    if (s == skin_.size() || skin_.isNull())
        return skin_;
    // Example: a 400x300 skin with seam (200,150), asked for 500x300, gives dx 100 and dy 0, so
    // column 200 is drawn 100 px wide between the two halves.
    const int dx = s.width() - skin_.width(), dy = s.height() - skin_.height();
    const int sx = seam_.x(), sy = seam_.y();
    QImage out(s, skin_.format());
    QPainter p(&out);
    const int w = skin_.width(), h = skin_.height();
    // Corners as they are, then the seam's column and row drawn wide.
    p.drawImage(QPoint(0, 0), skin_, QRect(0, 0, sx, sy));
    p.drawImage(QPoint(sx + dx, 0), skin_, QRect(sx, 0, w - sx, sy));
    p.drawImage(QPoint(0, sy + dy), skin_, QRect(0, sy, sx, h - sy));
    p.drawImage(QPoint(sx + dx, sy + dy), skin_, QRect(sx, sy, w - sx, h - sy));
    p.drawImage(QRect(sx, 0, dx, sy), skin_, QRect(sx, 0, 1, sy));
    p.drawImage(QRect(sx, sy + dy, dx, h - sy), skin_, QRect(sx, sy, 1, h - sy));
    p.drawImage(QRect(0, sy, sx, dy), skin_, QRect(0, sy, sx, 1));
    p.drawImage(QRect(sx + dx, sy, w - sx, dy), skin_, QRect(sx, sy, w - sx, 1));
    p.drawImage(QRect(sx, sy, dx, dy), skin_, QRect(sx, sy, 1, 1));
    return out;
}

void WindowStretch::apply()
{
    if (!window_)
        return;
    // Only growth beyond the skin counts; a window smaller than the skin moves nothing.
    const int dx = qMax(0, window_->width() - skin_.width());
    const int dy = qMax(0, window_->height() - skin_.height());
    for (auto it = base_.cbegin(); it != base_.cend(); ++it) {
        QWidget *w = it.key();
        const QRect b = it.value();
        // base_ also holds page children, which the second loop places.
        if (w->parentWidget() != window_)
            continue;
        if (w == pages_) {
            w->setGeometry(b.adjusted(0, 0, dx, dy));
            continue;
        }
        // The title line spans the top; the rest keeps its size.
        const bool spans = b.left() < seam_.x() && b.right() > seam_.x();
        // Controls from the seam's column rightwards move by dx, and from its row downwards by dy.
        // A control crossing the seam column above its row is widened instead of moved.
        w->setGeometry(QRect(b.topLeft() + QPoint(b.left() >= seam_.x() ? dx : 0, b.top() >= seam_.y() ? dy : 0),
                             b.size() + QSize(spans && b.top() < seam_.y() ? dx : 0, 0)));
    }
    const int pageWidth = pageBase_.width();
    for (int i = 0; i < pages_->count(); ++i) {
        QWidget *page = pages_->widget(i);
        QWidget *grower = grower_.value(page);
        // Without a grower, only controls below the page's height would move, which is none.
        const int below = grower ? base_.value(grower).bottom() : pageBase_.height();
        for (QWidget *w : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!base_.contains(w))
                remember(w); // added after the design was taken: placed as designed
            QRect g = base_.value(w);
            if (w == grower) {
                g.adjust(0, 0, dx, dy);
            } else {
                // Controls below the grower's bottom move down by its growth.
                if (g.top() > below)
                    g.translate(0, dy);
                // On a 600 px page, a 300 px edit ending at 520 reaches 480 or beyond and widens.
                // A button there moves instead, but only if it ends at 598 or further right.
                if (g.width() >= 200 && g.right() >= pageWidth - 120 && !qobject_cast<QAbstractButton *>(w))
                    g.adjust(0, 0, dx, 0); // a long line reaching the right edge
                else if (g.right() >= pageWidth - 2)
                    g.translate(dx, 0); // a small control at the right edge
            }
            w->setGeometry(g);
        }
    }
}

} // namespace quillor

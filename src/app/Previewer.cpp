// SPDX-License-Identifier: GPL-3.0-or-later
#include "Previewer.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "FFmpeg.h"

#include <algorithm>
#include <cmath>

namespace quillor {

QString PreviewCaption(std::int64_t pts)
{
    if (pts == INT64_MIN || pts < 0)
        return QStringLiteral("N/A");
    const long long ms = pts / 1000;
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.3lld", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60,
                             ms % 1000);
}

namespace {
QImage imageOf(const TTaskPicture &picture)
{
    QImage::Format format = QImage::Format_Invalid;
    switch (picture.BitsPixel) {
    case 24: format = QImage::Format_BGR888; break;
    case 32: format = QImage::Format_RGB32; break;
    case 16: format = QImage::Format_RGB16; break;
    case 15: format = QImage::Format_RGB555; break;
    case 8: format = QImage::Format_Grayscale8; break;
    default: return {};
    }
    if (!picture.Data || picture.Width <= 0 || picture.Height <= 0)
        return {};
    return QImage(picture.Data, picture.Width, picture.Height, picture.Stride, format).copy();
}
} // namespace

QSize PreviewSize(const QSize &picture, const QRect &available)
{
    if (picture.isEmpty() || available.isEmpty())
        return picture;
    // A quarter of the area; a very wide or tall picture is held to half
    // the screen's sides too.
    const double quarter = double(available.width()) * available.height() / 4.0;
    const double f = std::min({1.0, std::sqrt(quarter / (double(picture.width()) * picture.height())),
                               available.width() / 2.0 / picture.width(),
                               available.height() / 2.0 / picture.height()});
    return QSize(std::max(1, int(picture.width() * f + 1e-9)), std::max(1, int(picture.height() * f + 1e-9)));
}

namespace {
constexpr int kGap = 8; // between the main window and the preview
// Beside the main window a preview may shrink to half its size, or to
// this width; smaller it would show too little, and a corner does better.
constexpr int kUsefulWidth = 320;

// `size` scaled down to fit `room` less the frame; empty when nothing fits.
QSize fitted(const QSize &size, const QSize &room, const QMargins &frame)
{
    const QSize inner(room.width() - frame.left() - frame.right(), room.height() - frame.top() - frame.bottom());
    if (inner.width() < 1 || inner.height() < 1)
        return {};
    return size.boundedTo(inner) == size ? size : size.scaled(inner, Qt::KeepAspectRatio);
}

int overlapArea(const QRect &a, const QRect &b)
{
    const QRect i = a.intersected(b);
    return i.isEmpty() ? 0 : i.width() * i.height();
}
} // namespace

QRect PreviewPlacement(const QSize &picture, const QRect &available, const QRect &main, const QRect &keepClear,
                       const QMargins &frame)
{
    const QSize want = PreviewSize(picture, available);
    if (want.isEmpty() || available.isEmpty())
        return QRect(available.topLeft() + QPoint(frame.left(), frame.top()), want);
    auto clampInto = [&](int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); };

    // Beside the main window: the side with the most room wins.
    if (!main.isEmpty()) {
        struct Side {
            QRect room;
            bool vertical; // below or above: centred under the window
        };
        const Side sides[] = {
            {QRect(QPoint(main.right() + 1 + kGap, available.top()), available.bottomRight()), false},
            {QRect(available.topLeft(), QPoint(main.left() - 1 - kGap, available.bottom())), false},
            {QRect(QPoint(available.left(), main.bottom() + 1 + kGap), available.bottomRight()), true},
            {QRect(available.topLeft(), QPoint(available.right(), main.top() - 1 - kGap)), true},
        };
        QRect best;
        for (const Side &side : sides) {
            const QSize size = fitted(want, side.room.size(), frame);
            if (size.isEmpty() || (size.width() * 2 < want.width() && size.width() < kUsefulWidth))
                continue;
            const QSize outer = size.grownBy(frame);
            QPoint at;
            if (side.vertical) {
                at.setX(clampInto(main.center().x() - outer.width() / 2, side.room.left(),
                                  side.room.right() + 1 - outer.width()));
                at.setY(side.room.top() == available.top() ? side.room.bottom() + 1 - outer.height()
                                                           : side.room.top());
            } else {
                at.setX(side.room.left() == available.left() ? side.room.right() + 1 - outer.width()
                                                             : side.room.left());
                at.setY(clampInto(main.top(), side.room.top(), side.room.bottom() + 1 - outer.height()));
            }
            const QRect r(at, outer);
            if (r.intersects(keepClear))
                continue;
            if (best.isEmpty() || r.width() * r.height() > best.width() * best.height())
                best = r;
        }
        if (!best.isEmpty())
            return best.marginsRemoved(frame);
    }

    // No room beside it: a corner, halving the size until one keeps the
    // buttons clear.
    QSize size = fitted(want, available.size(), frame);
    for (int attempt = 0; attempt < 4 && !size.isEmpty(); ++attempt, size = size / 2) {
        const QSize outer = size.grownBy(frame);
        const QRect corners[] = {
            QRect(available.topLeft(), outer),
            QRect(QPoint(available.right() + 1 - outer.width(), available.top()), outer),
            QRect(QPoint(available.left(), available.bottom() + 1 - outer.height()), outer),
            QRect(QPoint(available.right() + 1 - outer.width(), available.bottom() + 1 - outer.height()), outer),
        };
        QRect best;
        for (const QRect &r : corners) {
            if (r.intersects(keepClear))
                continue;
            if (best.isEmpty() || overlapArea(r, main) < overlapArea(best, main))
                best = r;
        }
        if (!best.isEmpty())
            return best.marginsRemoved(frame);
    }
    return QRect(available.topLeft() + QPoint(frame.left(), frame.top()), size.isEmpty() ? want : size);
}

namespace {
// The frame a tool window's title bar and borders take before the window
// manager has told us (it does once the window is shown).
constexpr QMargins kAssumedFrame(4, 30, 4, 4);
} // namespace

TPreviewer::TPreviewer(int taskIndex, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
    , taskIndex_(taskIndex)
{
    setObjectName(QStringLiteral("Preview"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The focus stays with the main window (its Escape, its questions).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::StrongFocus); // for Escape
}

void TPreviewer::ShowFrame(const TTaskPicture &picture, int, std::int64_t pts)
{
    if (closedByUser_)
        return;
    QImage image = imageOf(picture);
    if (image.isNull())
        return;
    const bool first = !placed_;
    frame_ = std::move(image);
    if (first) {
        // On the screen of the main window, within the area that panels
        // and docks leave free, beside the main window so that its Cancel
        // stays in sight and in reach.
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), frame_.size());
        setGeometry(PreviewPlacement(frame_.size(), available, mainArea_, keepClear_, kAssumedFrame));
        placed_ = true;
    }
    if (!isVisible()) {
        show();
        // Where the window system activates what shows all the same, the
        // main window gets its focus back.
        if (QWidget *owner = parentWidget(); owner && owner->isVisible())
            owner->activateWindow();
    }
    setWindowTitle(PreviewCaption(pts));
    ++framesShown_;
    update();
}

void TPreviewer::setTaskIndex(int taskIndex)
{
    taskIndex_ = taskIndex;
    closedByUser_ = false;
}

void TPreviewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (frame_.size() == size()) {
        p.drawImage(0, 0, frame_);
        return;
    }
    // A window smaller than the frame shows all of it, scaled.
    p.fillRect(rect(), Qt::black);
    const QSize scaled = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, frame_);
}

void TPreviewer::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (closingByProgram_)
        return;
    closedByUser_ = true;
    emit closed(taskIndex_);
}

void TPreviewer::mousePressEvent(QMouseEvent *event)
{
    // The picture is a handle: dragging it moves the window.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove())
        return;
    QWidget::mousePressEvent(event);
}

void TPreviewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close(); // as the close box does
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quillor

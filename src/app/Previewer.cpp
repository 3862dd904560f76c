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

QRect PreviewGeometry(const QSize &frameSize, const QRect &available, const QMargins &frame)
{
    if (frameSize.isEmpty() || available.isEmpty())
        return QRect(available.topLeft(), frameSize);
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    QSize size = frameSize;
    if (size.width() > room.width() || size.height() > room.height())
        size.scale(room, Qt::KeepAspectRatio);
    const QSize outer = size.grownBy(frame);
    const QPoint outerTopLeft(available.left() + (available.width() - outer.width()) / 2,
                              available.top() + (available.height() - outer.height()) / 2);
    return QRect(outerTopLeft + QPoint(frame.left(), frame.top()), size);
}

namespace {
// The frame a tool window's title bar and borders take before the window
// manager has told us (it does once the window is shown).
constexpr QMargins kAssumedFrame(4, 30, 4, 4);
} // namespace

TPreviewer::TPreviewer(int taskIndex, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
    , taskIndex_(taskIndex)
{
    setObjectName(QStringLiteral("Preview"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus); // for Escape
}

void TPreviewer::ShowFrame(const TTaskPicture &picture, int, std::int64_t pts)
{
    if (closedByUser_)
        return;
    QImage image = imageOf(picture);
    if (image.isNull())
        return;
    const bool first = frame_.isNull();
    frame_ = std::move(image);
    if (first) {
        // On the screen of the main window, within the area that panels
        // and docks leave free, so the title bar and the main window's
        // Cancel stay reachable.
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), frame_.size());
        setGeometry(PreviewGeometry(frame_.size(), available, kAssumedFrame));
        show();
    }
    setWindowTitle(PreviewCaption(pts));
    ++framesShown_;
    update();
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

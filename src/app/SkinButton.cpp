// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinButton.h"

#include <QPainter>

namespace quillor {

SkinButton::SkinButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The chrome never takes the focus from the page; the wizard's own
    // buttons opt in to Tab.
    setFocusPolicy(Qt::NoFocus);
}

// A null hover, down or disabled picture reuses the normal one, so every state has a picture to
// draw. The fixed size is in device-independent pixels: a 150×50 picture at ratio 2 gives a 75×25
// button.
void SkinButton::setPictures(const QPixmap &normal, const QPixmap &hover, const QPixmap &down,
                             const QPixmap &disabled)
{
    pictures_[0] = normal;
    pictures_[1] = hover.isNull() ? normal : hover;
    pictures_[2] = down.isNull() ? normal : down;
    pictures_[3] = disabled.isNull() ? normal : disabled;
    if (!normal.isNull())
        setFixedSize(normal.deviceIndependentSize().toSize());
    update();
}

void SkinButton::setTransparent(bool on)
{
    transparent_ = on;
    update();
}

void SkinButton::setCaptionColour(const QColor &colour)
{
    captionColour_ = colour;
    update();
}

// Disabled wins over pressed, and pressed wins over hovered.
int SkinButton::pictureState() const
{
    if (!isEnabled())
        return 3;
    if (isDown())
        return 2;
    if (hovered_)
        return 1;
    return 0;
}

QSize SkinButton::sizeHint() const
{
    if (!pictures_[0].isNull())
        return pictures_[0].deviceIndependentSize().toSize();
    // Size used when there is no normal picture.
    return {75, 25};
}

void SkinButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int state = pictureState();
    // Transparent mode draws no picture, only the caption.
    if (!transparent_ && !pictures_[state].isNull())
        p.drawPixmap(rect(), pictures_[state]);
    if (text().isEmpty())
        return;
    QColor colour = captionColour_;
    if (!isEnabled())
        colour = transparent_ ? QColor(200, 200, 200) : QColor(128, 128, 128);
    p.setPen(colour);
    p.setFont(font());
    QRect r = rect();
    if (state == 2)
        r.translate(1, 1); // pressed captions sink with the picture
    // TextShowMnemonic draws an '&' marker as an underlined letter.
    p.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        // The keyboard's place: a dotted frame inside the picture.
        QPen pen(colour, 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // On a 75×25 button the dotted frame runs from (4, 4) to (70, 20).
        p.drawRect(rect().adjusted(4, 4, -5, -5));
    }
}

void SkinButton::enterEvent(QEnterEvent *event)
{
    // hovered_ is kept only by these two handlers; pictureState reads it.
    hovered_ = true;
    update();
    // The base handler is still called, so QAbstractButton's own hover handling keeps working.
    QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace quillor

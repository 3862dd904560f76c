// SPDX-License-Identifier: GPL-3.0-or-later
#include "ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace quillor {

ElidedLabel::ElidedLabel(QWidget *parent, Qt::TextElideMode mode)
    : QLabel(parent)
    , mode_(mode)
{
    // Plain text only, since shownText elides the raw text and any markup would be cut like
    // ordinary characters.
    setTextFormat(Qt::PlainText);
}

QString ElidedLabel::shownText() const
{
    // The room matches the rectangle used by paintEvent: margins on both sides and the indent on
    // the left. A negative room is clamped to 0.
    const int room = contentsRect().width() - 2 * margin() - indent();
    return fontMetrics().elidedText(text(), mode_, qMax(0, room));
}

QString ElidedLabel::tipText() const
{
    return isElided() ? text() : toolTip();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Any width will do: the text is shortened to it.
    return {fontMetrics().horizontalAdvance(QStringLiteral("...")), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect room = contentsRect().adjusted(margin() + indent(), margin(), -margin(), -margin());
    // The text is drawn with shownText instead of QLabel's own painting, so a long text is never
    // drawn uncut.
    style()->drawItemText(&p, room, int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && isElided()) {
        // When the text is not cut, QLabel handles the event and shows the label's own tooltip, if
        // any.
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

} // namespace quillor

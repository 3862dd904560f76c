// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowKeyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace quillor {

// The filter object is a child of window, so it is destroyed with it, and the destructor then
// takes the application-wide filter off.
ForwardKeys::ForwardKeys(QWidget *window, std::function<void()> forward, std::function<void()> cancel)
    : QObject(window)
    , window_(window)
    , forward_(std::move(forward))
    , cancel_(std::move(cancel))
{
    // On the application: a control that takes Enter for itself (a push
    // button, a link) would otherwise never let the window see it.
    qApp->installEventFilter(this);
}

ForwardKeys::~ForwardKeys()
{
    qApp->removeEventFilter(this);
}

namespace {
bool insideMultiLineText(const QWidget *w)
{
    // Walks up from the focused widget, so a focused child inside a text edit counts as well; a
    // null focus gives false.
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w))
            return true;
    return false;
}
} // namespace

bool ForwardKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses sent to widgets matter; everything else goes on untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter && key->key() != Qt::Key_Escape)
        return false;
    // The keypad flag is dropped so keypad Enter counts like Return. Shift, Ctrl or Alt with the
    // key let it through to the control.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    if (static_cast<QWidget *>(watched)->window() != window_)
        return false; // a dialog, a menu or another window
    // While a popup or modal dialog is open, the key belongs to it, even if the event was aimed at
    // this window.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    if (enter && insideMultiLineText(QApplication::focusWidget()))
        return false;
    // Taken before the control sees it, so nothing else reacts as well.
    event->accept();
    const auto &command = enter ? forward_ : cancel_;
    // The key is consumed even when the matching command is empty.
    if (command)
        command();
    return true;
}

FocusRing::FocusRing(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("FocusRing"));
    // Mouse events pass through to the control underneath, and because the ring takes no focus it
    // can never become its own target.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // With this as the context, the lambda is disconnected when the ring is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

void FocusRing::follow(QWidget *focused)
{
    // A null focus, meaning the application lost it, clears the target and hides the ring.
    if (focused && focused->window() != window())
        return; // another window has it; this one keeps its ring for when it comes back
    // The filter moves from the old control to the new one, so only the current target's moves and
    // resizes reach place().
    if (target_)
        target_->removeEventFilter(this);
    target_ = focused;
    if (target_)
        target_->installEventFilter(this);
    place();
}

void FocusRing::place()
{
    if (!target_ || !target_->isVisible()) {
        hide();
        return;
    }
    // The ring sits kWidth + 1 = 3 px outside the control on each side.
    const int m = kWidth + 1;
    // mapTo needs the target to lie inside window, which follow ensures. The ring is a child of
    // window, so its geometry is in window coordinates.
    const QPoint at = target_->mapTo(window(), QPoint(0, 0));
    setGeometry(QRect(at, target_->size()).adjusted(-m, -m, m, m));
    // raise keeps the ring above controls created after it.
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    // Only geometry and visibility changes of the target move the ring, and the event is never
    // swallowed.
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // One pixel comes off the right and bottom so the pens' edges stay inside the widget.
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight).darker(130), kWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // The 2 px outer line is centred 1 px in, filling the outer band; the white 1 px line lies
    // just inside it.
    p.drawRect(outer.adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(outer.adjusted(kWidth, kWidth, -kWidth, -kWidth));
}

ButtonChoice::ButtonChoice(QObject *parent)
    : QObject(parent)
{
}

void ButtonChoice::setButtons(const QList<QPushButton *> &buttons)
{
    // Buttons of the old list stop getting arrow handling before the new list is taken.
    for (QPushButton *b : std::as_const(buttons_))
        b->removeEventFilter(this);
    buttons_ = buttons;
    for (QPushButton *b : buttons_) {
        // Checkable so that setChecked in choose can show the choice.
        b->setCheckable(true);
        b->installEventFilter(this);
    }
    updateTabStop();
}

void ButtonChoice::choose(QPushButton *chosen)
{
    chosen_ = chosen;
    for (QPushButton *b : std::as_const(buttons_)) {
        const bool on = b == chosen;
        b->setChecked(on);
        // Bold and in the selection's colours: the chosen one reads as
        // chosen at a glance, not only as a shade darker.
        QFont font = b->font();
        font.setBold(on);
        b->setFont(font);
        // Each button starts from its parent's palette, so a button that loses the choice goes
        // back to plain colours.
        QPalette palette = b->parentWidget() ? b->parentWidget()->palette() : QApplication::palette();
        if (on) {
            // Disabled colours are left as they were.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                palette.setColor(group, QPalette::Button, palette.color(QPalette::Active, QPalette::Highlight));
                palette.setColor(group, QPalette::ButtonText,
                                 palette.color(QPalette::Active, QPalette::HighlightedText));
            }
        }
        b->setPalette(palette);
    }
    updateTabStop();
}

void ButtonChoice::updateTabStop()
{
    // A hidden chosen button gives up the Tab stop to the first non-hidden one. isHidden tests
    // only explicit hiding, so buttons on a page not yet shown still count.
    QPushButton *stop = chosen_ && !chosen_->isHidden() ? chosen_.data() : nullptr;
    for (QPushButton *b : std::as_const(buttons_))
        if (!stop && !b->isHidden())
            stop = b;
    for (QPushButton *b : std::as_const(buttons_))
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool ButtonChoice::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *button = qobject_cast<QPushButton *>(watched);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (!button || !buttons_.contains(button)
        || (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down))
        return false;
    // The arrows skip hidden and disabled buttons.
    QList<QPushButton *> shown;
    for (QPushButton *b : std::as_const(buttons_))
        if (!b->isHidden() && b->isEnabled())
            shown << b;
    const int at = int(shown.indexOf(button));
    QPushButton *target = nullptr;
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // value() returns null past either end, so Left or Right does nothing at the first or last
        // button.
        target = shown.value(key == Qt::Key_Left ? at - 1 : at + 1);
    } else {
        // The nearest button of the row above or below; rows of one
        // button (or the last row) fall back to the neighbour in order.
        const QPoint from = button->geometry().center();
        int best = -1;
        for (QPushButton *b : std::as_const(shown)) {
            const QPoint c = b->geometry().center();
            // A candidate must lie more than half the pressed button's height above or below it.
            const bool beyond = key == Qt::Key_Down ? c.y() > from.y() + button->height() / 2
                                                    : c.y() < from.y() - button->height() / 2;
            if (!beyond)
                continue;
            // Vertical distance weighs four times as much as horizontal: from (100,50), a button
            // at (100,90) scores 160 and beats one at (20,80), which scores 200.
            const int score = std::abs(c.y() - from.y()) * 4 + std::abs(c.x() - from.x());
            if (best < 0 || score < best) {
                best = score;
                target = b;
            }
        }
        if (!target)
            target = shown.value(key == Qt::Key_Up ? at - 1 : at + 1);
    }
    if (target) {
        target->setFocus(Qt::TabFocusReason);
        // click() toggles the checkable button and emits its click signals as a mouse click would.
        target->click();
    }
    // Arrow keys on member buttons are consumed even when there is no neighbour to move to.
    return true;
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's keyboard conventions, kept out of the window itself:
// Enter and Escape as the page's forward and cancel commands whatever has
// the focus, a focus ring that every control shows the same way, and rows
// of push buttons that behave as one group of radio buttons.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QPushButton;

namespace quillor {

// Enter runs `forward`, Escape `cancel`, for a key pressed anywhere in
// `window` (the focused control does not get it first: a focused "Add..."
// would otherwise open its dialog again). A multi-line text field keeps
// its Enter; open dialogs and menus are other windows and keep theirs.
class ForwardKeys : public QObject {
public:
    ForwardKeys(QWidget *window, std::function<void()> forward, std::function<void()> cancel);
    ~ForwardKeys() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    std::function<void()> forward_;
    std::function<void()> cancel_;
};

// A frame drawn around the focused control of `window`, above everything
// else, in the selection colour with a light inner line, so it shows on
// the skin's dark and light parts alike and on controls whose style draws
// no focus of its own.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget *window);

    // The control the ring is drawn around; null when none of the window has the focus.
    QWidget *target() const { return target_; }
    static constexpr int kWidth = 2;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *focused);
    void place();

    QPointer<QWidget> target_;
};

// Push buttons of which one is chosen, used as one group of radio
// buttons: a single Tab stop (the chosen one, or the first shown), the
// arrow keys move to the neighbour and choose it, and the chosen one is
// drawn in the selection colours.
class ButtonChoice : public QObject {
public:
    explicit ButtonChoice(QObject *parent = nullptr);

    // Buttons in the order the arrows go through them.
    void setButtons(const QList<QPushButton *> &buttons);
    const QList<QPushButton *> &buttons() const { return buttons_; }
    // Marks `chosen` (one of the buttons, or null for none) and moves the Tab stop to it.
    void choose(QPushButton *chosen);
    // The Tab stop again, after buttons were shown or hidden.
    void updateTabStop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPushButton *> buttons_;
    QPointer<QPushButton> chosen_;
};

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
// The message seam's display in the window program: modal message boxes.
#include "MessageSeam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace quillor {
namespace {

// Maps each seam button to the QMessageBox standard button that is added for it. All has no
// standard button of its own and shares YesToAll, so the answer is read back from the clicked
// widget through the made list, not from the standard button.
QMessageBox::StandardButton toStandard(MessageButton b)
{
    switch (b) {
    case MessageButton::Yes: return QMessageBox::Yes;
    case MessageButton::No: return QMessageBox::No;
    case MessageButton::OK: return QMessageBox::Ok;
    case MessageButton::Cancel: return QMessageBox::Cancel;
    case MessageButton::Abort: return QMessageBox::Abort;
    case MessageButton::Retry: return QMessageBox::Retry;
    case MessageButton::Ignore: return QMessageBox::Ignore;
    case MessageButton::All: return QMessageBox::YesToAll; // closest standard role
    case MessageButton::NoToAll: return QMessageBox::NoToAll;
    case MessageButton::YesToAll: return QMessageBox::YesToAll;
    case MessageButton::Help: return QMessageBox::Help;
    case MessageButton::Close: return QMessageBox::Close;
    }
    // Reached only for a value outside the listed cases, such as an integer cast to MessageButton;
    // OK is the fallback.
    return QMessageBox::Ok;
}

// Error gets the critical icon, Confirmation the question icon, and Custom no icon at all.
QMessageBox::Icon iconOf(MessageType t)
{
    switch (t) {
    case MessageType::Warning: return QMessageBox::Warning;
    case MessageType::Error: return QMessageBox::Critical;
    case MessageType::Information: return QMessageBox::Information;
    case MessageType::Confirmation: return QMessageBox::Question;
    case MessageType::Custom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// Shows a modal box and maps the clicked widget back to the seam button it was made for.
MessageButton MessageSeam::showMessageBox(const MessageRequest &request)
{
    // A copy, so that an empty list can be filled with OK without touching the request;
    // dismissAnswer below then sees the same list the box showed.
    QList<MessageButton> buttons = request.buttons;
    if (buttons.isEmpty())
        buttons.append(MessageButton::OK);
    // Without a widget application there is nobody to ask.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return reportOnStandardError(request);

    // The box starts with no buttons; they are added one at a time below, so their order follows
    // the request and each can take its own caption.
    QMessageBox box(iconOf(request.type), request.caption, request.text, QMessageBox::NoButton, request.parent);
    QList<std::pair<QAbstractButton *, MessageButton>> made;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QAbstractButton *button = box.addButton(toStandard(buttons[i]));
        // A null result is skipped and left out of made, but i still advances, so buttonCaptions
        // stays paired with request.buttons by position.
        if (!button)
            continue;
        // With buttons {Yes, No} and captions {"", "Keep"}, Yes keeps its standard text and No
        // reads "Keep"; a missing or empty entry keeps the standard text.
        if (i < request.buttonCaptions.size() && !request.buttonCaptions[i].isEmpty())
            button->setText(request.buttonCaptions[i]);
        made.append({button, buttons[i]});
    }
    // In a confirmation that offers Yes, Enter answers Yes.
    if (request.type == MessageType::Confirmation && buttons.contains(MessageButton::Yes))
        box.setDefaultButton(static_cast<QPushButton *>(box.button(QMessageBox::Yes)));

    // Over every other window of the program (the preview of a run among
    // them), with the focus, as soon as it shows.
    QTimer::singleShot(0, &box, [&box] {
        // Runs from the event loop that exec starts, after the box is shown. The capture by
        // reference holds because box is the timer's context object, so the call is dropped if the
        // box goes first.
        box.raise();
        box.activateWindow();
    });
    box.exec();
    // Null, or a widget missing from made, when the box is closed without a known button;
    // dismissAnswer then decides.
    QAbstractButton *clicked = box.clickedButton();
    for (const auto &[widget, kind] : made)
        if (widget == clicked)
            return kind;
    // For example, a {Yes, No} box closed with the close box answers No.
    return dismissAnswer(buttons);
}

} // namespace quillor

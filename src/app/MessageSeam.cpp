// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageSeam.h"

#include "Globals.h"

#include <cstdio>
#include <utility>

namespace quillor {
namespace {

// Function-local statics: each is created on first use and shared by every call, and an empty
// std::function means that nothing is set.
MessageHandler &currentHandler()
{
    static MessageHandler handler;
    return handler;
}

// Kept apart from the handler, so a test handler can come and go without losing the display the
// window program set.
MessageHandler &currentDisplay()
{
    static MessageHandler display;
    return display;
}

} // namespace

// The handler wins over the display, and the display over standard error. An empty std::function
// tests false here, so clearing the handler falls back to the display.
MessageButton MessageSeam::show(const MessageRequest &request)
{
    if (const MessageHandler &handler = currentHandler())
        return handler(request);
    if (const MessageHandler &display = currentDisplay())
        return display(request);
    return reportOnStandardError(request);
}

bool MessageSeam::ask(const QString &question, QWidget *parent)
{
    MessageRequest r;
    r.type = MessageType::Confirmation;
    r.caption = applicationTitle();
    r.text = question;
    r.buttons = {MessageButton::Yes, MessageButton::No};
    r.parent = parent;
    // Any other answer counts as false, including No from a dismissed dialog or from standard
    // error.
    return show(r) == MessageButton::Yes;
}

void MessageSeam::notify(const QString &notice, QWidget *parent)
{
    MessageRequest r;
    r.type = MessageType::Information;
    r.caption = applicationTitle();
    r.text = notice;
    r.buttons = {MessageButton::OK};
    r.parent = parent;
    // The answer is dropped; OK is the only button offered.
    show(r);
}

MessageHandler MessageSeam::setHandler(MessageHandler handler)
{
    // Returns the old handler so that ScopedMessageHandler can put it back.
    return std::exchange(currentHandler(), std::move(handler));
}

MessageHandler MessageSeam::setDisplay(MessageHandler display)
{
    return std::exchange(currentDisplay(), std::move(display));
}

MessageButton MessageSeam::reportOnStandardError(const MessageRequest &request)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(request.caption), qPrintable(request.text));
    // An empty list counts as OK alone, as in showMessageBox, so both paths answer OK for it.
    return dismissAnswer(request.buttons.isEmpty() ? QList<MessageButton>{MessageButton::OK} : request.buttons);
}

MessageButton MessageSeam::dismissAnswer(const QList<MessageButton> &buttons)
{
    // Cancel is checked before No: {Yes, No, Cancel} gives Cancel, and {Retry} gives Retry.
    if (buttons.contains(MessageButton::Cancel))
        return MessageButton::Cancel;
    if (buttons.contains(MessageButton::No))
        return MessageButton::No;
    if (buttons.size() == 1)
        return buttons.first();
    return MessageButton::OK;
}

} // namespace quillor

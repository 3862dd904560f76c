// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every question, notice and message dialog of the program goes through this
// one seam, so that tests (and the command-line tool) answer them without a
// person. The window program sets modal message boxes as the seam's display;
// without a display a request is written to standard error and answered as
// a dismissed dialog would be. A test installs its own handler with
// ScopedMessageHandler and records or answers the requests.
//
// The seam itself needs no widgets; only showMessageBox does.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace quillor {

// The look of a message dialog; also picks its icon and its beep.
enum class MessageType { Warning, Error, Information, Confirmation, Custom };

// The buttons a message dialog can offer, in the order they are shown;
// the answer is one of them (Cancel or No when the dialog is dismissed).
enum class MessageButton { Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Help, Close };

struct MessageRequest {
    MessageType type = MessageType::Information;
    QString caption;                 // window caption; the application title for questions and notices
    QString text;                    // the message itself
    QList<MessageButton> buttons;    // in the order they are shown
    QStringList buttonCaptions;      // i-th non-empty entry relabels the i-th button
    QWidget *parent = nullptr;       // owner window of the modal dialog, may be null
};

using MessageHandler = std::function<MessageButton(const MessageRequest &)>;

class MessageSeam {
public:
    // A question: Yes and No, question icon, application title as caption.
    // True only when the answer is Yes.
    static bool ask(const QString &question, QWidget *parent = nullptr);

    // A notice: OK, information icon, application title as caption.
    static void notify(const QString &notice, QWidget *parent = nullptr);

    // Any message dialog; returns the chosen button.
    static MessageButton show(const MessageRequest &request);

    // Replaces the handler and returns the previous one. An empty handler
    // restores the default, the display.
    static MessageHandler setHandler(MessageHandler handler);

    // What answers when no handler is set; returns the previous display.
    // The window program sets showMessageBox.
    static MessageHandler setDisplay(MessageHandler display);

    // A modal QMessageBox (in the window library); without a widget
    // application it reports on standard error.
    static MessageButton showMessageBox(const MessageRequest &request);

    // "<caption>: <text>" on standard error; the answer of a dismissed dialog.
    static MessageButton reportOnStandardError(const MessageRequest &request);

    // What a dismissed dialog (Esc, close box) answers: Cancel when offered,
    // else No, else the only button, else OK.
    static MessageButton dismissAnswer(const QList<MessageButton> &buttons);
};

// Installs a handler for the lifetime of the object, then restores the old one.
class ScopedMessageHandler {
public:
    explicit ScopedMessageHandler(MessageHandler handler)
        : previous_(MessageSeam::setHandler(std::move(handler))) {}
    ~ScopedMessageHandler() { MessageSeam::setHandler(std::move(previous_)); }
    ScopedMessageHandler(const ScopedMessageHandler &) = delete;
    ScopedMessageHandler &operator=(const ScopedMessageHandler &) = delete;

private:
    MessageHandler previous_;
};

} // namespace quillor

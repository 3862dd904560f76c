// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageSeam.h"
#include "CommonDialogs.h"

#include <gtest/gtest.h>

using namespace quillor;

// The handler captures answer by reference, so changing answer between calls sets what the next
// request returns without installing a new handler.
TEST(MessageSeam, QuestionsAndNoticesCarryTheTitleButtonsAndType)
{
    // seen records every request the handler receives in call order, so the checks below can index
    // it by call.
    QList<MessageRequest> seen;
    MessageButton answer = MessageButton::No;
    ScopedMessageHandler scope([&](const MessageRequest &r) {
        seen.append(r);
        return answer;
    });

    // With the handler answering No, ask reports false; the three ask calls and the one notify
    // leave four recorded requests.
    EXPECT_FALSE(MessageSeam::ask(QStringLiteral("Are you sure to quit now?")));
    answer = MessageButton::Yes;
    EXPECT_TRUE(MessageSeam::ask(QStringLiteral("Are you sure to quit now?")));
    answer = MessageButton::Cancel;   // anything but Yes is not Yes
    EXPECT_FALSE(MessageSeam::ask(QStringLiteral("Are you sure to cancel?")));
    // notify ignores the handler's answer; it still passes its text through as one recorded
    // request.
    MessageSeam::notify(QStringLiteral("Please add the video files you want to convert"));

    // ASSERT stops the test before seen[3] is indexed if fewer than four requests arrived.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Quillor"));
    EXPECT_EQ(seen[0].type, MessageType::Confirmation);
    // The parentheses keep the comma inside the braced list from splitting the EXPECT_EQ macro
    // arguments; the single-element list below needs none.
    EXPECT_EQ(seen[0].buttons, (QList<MessageButton>{MessageButton::Yes, MessageButton::No}));
    EXPECT_EQ(seen[3].type, MessageType::Information);
    EXPECT_EQ(seen[3].buttons, QList<MessageButton>{MessageButton::OK});
    EXPECT_EQ(seen[3].text, QStringLiteral("Please add the video files you want to convert"));
}

TEST(MessageSeam, ShowMessageDialogPassesItsOwnCaptionAndLabels)
{
    MessageRequest got;
    ScopedMessageHandler scope([&](const MessageRequest &r) {
        got = r;
        return MessageButton::Cancel;
    });
    // ShowMessageDialog returns whatever the handler answers, here Cancel, rather than an answer
    // of its own.
    EXPECT_EQ(ShowMessageDialog(QStringLiteral("Really delete log file?"), QStringLiteral("Delete log?"),
                                MessageType::Confirmation,
                                {MessageButton::Yes, MessageButton::No, MessageButton::Cancel},
                                {QStringLiteral("&Delete")}),
              MessageButton::Cancel);
    // Unlike ask, the caption is the one passed in, not the program name.
    EXPECT_EQ(got.caption, QStringLiteral("Delete log?"));
    EXPECT_EQ(got.buttons.size(), 3);
    // One label is given for three buttons and arrives unchanged, neither padded nor trimmed.
    EXPECT_EQ(got.buttonCaptions, QStringList{QStringLiteral("&Delete")});
}

TEST(MessageSeam, ScopedHandlersNestAndRestore)
{
    int outer = 0, inner = 0;
    // a stays installed for the whole test; b replaces it only inside the inner block.
    ScopedMessageHandler a([&](const MessageRequest &) { ++outer; return MessageButton::OK; });
    {
        ScopedMessageHandler b([&](const MessageRequest &) { ++inner; return MessageButton::OK; });
        MessageSeam::notify(QStringLiteral("one"));
    }
    // Once b is destroyed, a is current again, so each counter ends at 1 and neither handler saw
    // both notices.
    MessageSeam::notify(QStringLiteral("two"));
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 1);
}

// The window program shows requests on its display; a handler goes first;
// without either (the console programs) a request gets the answer of a
// dismissed dialog.
TEST(MessageSeam, HandlerThenDisplayThenTheDismissAnswer)
{
    // setHandler and setDisplay return what they replace, so clearing both here leaves no handler
    // and no display, and the end of the test can put the old ones back.
    MessageHandler previousHandler = MessageSeam::setHandler({});
    MessageHandler previousDisplay = MessageSeam::setDisplay({});
    MessageRequest r;
    r.caption = QStringLiteral("Quillor");
    r.text = QStringLiteral("message seam test");
    // The rows show the dismiss answer: Cancel when offered, else No when offered, else a lone
    // button, and OK for no buttons or for Abort with Retry.
    const struct {
        QList<MessageButton> buttons;
        MessageButton answer;
    } dismissed[] = {
        {{MessageButton::Yes, MessageButton::No, MessageButton::Cancel}, MessageButton::Cancel},
        {{MessageButton::Yes, MessageButton::No}, MessageButton::No},
        {{MessageButton::Retry}, MessageButton::Retry},
        {{}, MessageButton::OK},
        {{MessageButton::Abort, MessageButton::Retry}, MessageButton::OK},
    };
    for (const auto &row : dismissed) {
        r.buttons = row.buttons;
        EXPECT_EQ(MessageSeam::show(r), row.answer) << row.buttons.size();
    }

    int shown = 0;
    // With no handler installed, requests now reach the display.
    MessageSeam::setDisplay([&](const MessageRequest &) {
        ++shown;
        return MessageButton::Yes;
    });
    EXPECT_TRUE(MessageSeam::ask(QStringLiteral("Are you sure to quit now?")));
    {
        // The handler is asked first, so the display is not called and shown stays at 1.
        ScopedMessageHandler handler([](const MessageRequest &) { return MessageButton::No; });
        EXPECT_FALSE(MessageSeam::ask(QStringLiteral("Are you sure to quit now?")));
    }
    EXPECT_EQ(shown, 1);

    MessageSeam::setDisplay(std::move(previousDisplay));
    MessageSeam::setHandler(std::move(previousHandler));
}

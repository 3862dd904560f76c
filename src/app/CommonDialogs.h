// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stock dialogs the window and its dialogs open: the folder picker and
// a message dialog with a caption of its own.

#include "MessageSeam.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace quillor {

// On OK `folder` becomes the chosen folder (no trailing "/") and the
// result is true; on Cancel `folder` is unchanged.
bool BrowseForFolder(QWidget *owner, QString &folder, const QString &title, unsigned flags = 0x41);

// A modal message dialog with relabelled buttons, through the message
// seam. Sounds the beep of its type first.
MessageButton ShowMessageDialog(const QString &message, const QString &caption, MessageType type,
                                const QList<MessageButton> &buttons, const QStringList &buttonCaptions = {});

} // namespace quillor

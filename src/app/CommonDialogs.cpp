// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommonDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace quillor {

bool BrowseForFolder(QWidget *owner, QString &folder, const QString &title, unsigned)
{
    const QString chosen = QFileDialog::getExistingDirectory(owner, title, folder, QFileDialog::ShowDirsOnly);
    // An empty answer means the dialog was cancelled, so the caller's folder stays as it was.
    if (chosen.isEmpty())
        return false;
    QString clean = QDir::cleanPath(chosen);
    // Trailing slashes are stripped, but a lone "/" is kept so that the root folder survives.
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    folder = clean;
    return true;
}

MessageButton ShowMessageDialog(const QString &message, const QString &caption, MessageType type,
                                const QList<MessageButton> &buttons, const QStringList &buttonCaptions)
{
    // The beep needs a widget application; under a plain core application it is skipped, and the
    // request still goes through the seam.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
    MessageRequest r;
    r.type = type;
    r.caption = caption;
    r.text = message;
    r.buttons = buttons;
    r.buttonCaptions = buttonCaptions;
    r.parent = QApplication::activeWindow();
    return MessageSeam::show(r);
}

} // namespace quillor

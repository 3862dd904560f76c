// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillor {

QString GetShellFolder(const QString &name)
{
    QString folder;
    if (name.compare(QLatin1String("AppData"), Qt::CaseInsensitive) == 0) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // A fresh account may not have its configuration folder yet; the
        // base directory rules say a program creates it when it needs it.
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            QDir().mkpath(folder);
    } else if (name.compare(QLatin1String("Personal"), Qt::CaseInsensitive) == 0) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            folder.clear();
    }
    if (folder.isEmpty())
        folder = QDir::homePath();
    if (folder.isEmpty())
        return QStringLiteral("/");
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace quillor

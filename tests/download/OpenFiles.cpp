// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenFiles.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace quillor::test {

QStringList openFilesUnder(const QString &folder, qint64 pid)
{
    // The canonical form matches readlink's resolved targets, and the trailing slash keeps a
    // sibling such as folder2 from matching folder.
    const QString prefix = QDir(folder).canonicalPath() + QLatin1Char('/');
    const QString fdFolder = pid > 0 ? QStringLiteral("/proc/%1/fd").arg(pid) : QStringLiteral("/proc/self/fd");
    QStringList found;
    for (const QString &entry : QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const QByteArray link = QFile::encodeName(fdFolder + QLatin1Char('/') + entry);
        // readlink does not end the text with NUL, so n bounds it; descriptors closed since the
        // listing give -1 and are skipped.
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QString path = QFile::decodeName(QByteArray(target, n));
        if (path.startsWith(prefix))
            found << path;
    }
    return found;
}

} // namespace quillor::test

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files a process holds open, as /proc shows them: a file that has no
// name (any more) reads "/folder/name (deleted)" or "/folder/#123 (deleted)".

#include <QString>
#include <QStringList>

namespace quillor::test {

// The targets of the open descriptors of process pid (0: this process)
// that lie in folder.
QStringList openFilesUnder(const QString &folder, qint64 pid = 0);

} // namespace quillor::test

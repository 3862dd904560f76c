// SPDX-License-Identifier: GPL-3.0-or-later
#include "Globals.h"

namespace quillor {

QStringList &conversionErrorList()
{
    // A function-local static is built on its first call and lives until the process ends, so
    // every caller in any order shares one list.
    static QStringList list;
    return list;
}

QStringList &failedFilesList()
{
    static QStringList list;
    return list;
}

QStringList &downloadedFilesList()
{
    static QStringList list;
    return list;
}

} // namespace quillor

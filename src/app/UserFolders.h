// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's special folders.

#include <QString>

namespace quillor {

// "AppData" -> the user's configuration folder (created when missing),
// "Personal" -> the documents folder, else the home folder. No trailing
// "/". An unknown name or an empty answer gives the home folder, else "/".
QString GetShellFolder(const QString &name);

} // namespace quillor

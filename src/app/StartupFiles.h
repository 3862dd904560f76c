// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files named on the command line (`quillor FILE...`, what a file manager's
// "Open with" hands over): they go to the input list once the window is up,
// exactly as if they had been dropped on it.

#include <QStringList>

namespace quillor {

class TFormMain;

// The files among the program's arguments (the first, the program, is
// skipped): plain paths, made absolute against the current folder, and
// file:// addresses. "--" ends the options; before it, arguments that start
// with "-" are options of the toolkit or of the program and are skipped.
QStringList startupFiles(const QStringList &arguments);

// Hands the files to the window as a drop. When the window shows the mode
// page, the input page is shown first, so the files are seen arriving.
void openStartupFiles(TFormMain &window, const QStringList &files);

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening files, folders and web addresses with the desktop's default
// handler. Runs on the main thread.

#include <QString>
#include <QUrl>

#include <functional>

namespace quillor {

// Empty targets are ignored; when the desktop cannot open the target (no
// handler, no such file), the failure report gets a line.
void OpenWithShell(const QString &target);
// How a target reaches the desktop: `failed` is called, possibly later,
// with the reason when it could not be opened. The default runs xdg-open.
using ShellOpener = std::function<void(const QUrl &url, std::function<void(const QString &reason)> failed)>;
// Returns the previous opener; an empty one restores the default.
ShellOpener setShellOpener(ShellOpener opener);
// Where the lines of failed openings go (the main window's log); without
// one they go to standard error.
using ShellFailureReport = std::function<void(const QString &line)>;
ShellFailureReport setShellFailureReport(ShellFailureReport report);
// "Cannot open <target>: <reason>".
QString ShellFailureLine(const QString &target, const QString &reason);
// What OpenWithShell opens: a web or mail address as it is, an absolute
// path as a local file, a relative path from the data folder (the offline
// help ships there). Empty for a blank target.
QUrl ShellTargetUrl(const QString &target, const QString &dataDir);

} // namespace quillor

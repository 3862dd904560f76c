// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths and file names as the program writes them: the separator is "/",
// a folder text ends with it, a file name keeps none of the characters
// that some file systems refuse.

#include <QString>

namespace quillor {

QString EnsureTrailingBackslash(const QString &path);   // appends "/" unless present; "" -> "/"
QString StripExtension(const QString &path);            // drops the file name's extension (from its last dot)
QString ExtractExtension(const QString &path);          // the file name's extension, dot included, or ""
bool HasAnyChar(const QString &text, const QString &chars);
bool IsValidFileName(const QString &name);              // non-empty, none of \ / : * ? " < > |
QString SanitizeFileName(const QString &name);          // each of those characters -> "_"
// A file name (not a path) that does not exist yet in `folder`: the name
// itself, else name(1).ext, name(2).ext, ... up to (32768), the last untested.
// A name longer than the folder's file system takes is cut at the end of
// its stem; the extension and the number stay whole.
QString UniqueFileName(const QString &name, const QString &folder);

// The extension, dot included, is one the program accepts as dropped media.
bool IsMediaExtension(const QString &extension);

// Whether a folder is usable for output: it exists or it and its missing
// parents can be created. An empty text (or the root) is refused.
bool EnsureOutputFolder(const QString &folder);

} // namespace quillor

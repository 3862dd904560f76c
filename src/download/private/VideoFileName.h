// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What of a video's title may reach a file name. Titles come from pages on
// the internet: they may hold control characters (a newline splits a
// printed path, an escape drives the terminal), direction overrides that
// make a name read differently from what it is, nothing at all, or only
// dots (a hidden file).
#ifndef QUILLOR_INSIDE_DOWNLOAD
#error "This header is the download workflow's own; other libraries include its public headers."
#endif

#include <QString>

namespace quillor {

// The title without C0 and C1 control characters, DEL and the direction
// marks, embeddings, overrides and isolates of Unicode (a tab or line break
// becomes a space), trimmed at both ends of white space and of characters
// that show nothing (zero-width spaces and joiners, the byte-order mark).
QString CleanVideoTitle(const QString &title);

// The base of the file name a video is saved under, before the shared
// file-name rules apply: the cleaned title without leading dots, cut to a
// length every Linux file system takes; "video_" and the identifier when
// nothing visible remains (a title of only zero-width characters, say),
// just "video" without an identifier.
QString VideoFileBaseName(const QString &title, const QString &videoId);

} // namespace quillor

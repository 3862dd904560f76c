// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A video-only and an audio-only download put together into one file by
// the engine, every stream copied as it is (nothing is re-encoded).

#include <QString>

namespace quillor {

// Writes out (which must not exist) in the container format named as the
// engine names it ("mp4", "webm", "matroska") from the best video stream
// of video and the best audio stream of audio. The engine's libraries
// come from libraryFolder (empty: the system's). Returns why it failed,
// empty on success; a failed attempt leaves no out behind. Meant for a
// thread of the caller's: it blocks until the copy is done.
QString MuxWithoutReencoding(const QString &video, const QString &audio, const QString &out, const QString &format,
                             const QString &libraryFolder = QString());

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outputs' metadata and chapters, from the inputs, as the task's
// "map_meta_data" and "map_chapters" ask.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "FFmpegImpl.h"

namespace quillor {

// Call after the output streams exist and before the headers are written.
// Without maps every output takes the first input's global metadata (its
// own "metadata" entries win) and, unless the task joins, the chapters of
// the first input that has any, cut to the part that is converted. A map
// naming a file, stream, chapter or program that does not exist throws
// FFmpegException.
void CopyMetadataAndChapters(TCustomFFmpeg::Impl &d);

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stream mapping: which input stream feeds which output stream ("map",
// the best stream of each kind, or one per input when joining).
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

namespace quillor::transcode {

struct TranscodeContext;
struct OutStream;

// The input streams, then the output streams with their sources; raises
// when a map or a stream cannot be found.
void MapStreams(TranscodeContext &t);
// "Stream mapping:" to the log, one line per output stream.
void LogStreamMapping(TranscodeContext &t);
// The first input stream feeding the output stream, -1 if none.
int FirstSource(const OutStream &o);
// Whether the input stream feeds the output stream now (when joining, only
// the current input's stream does).
bool SourceIsCurrent(const TranscodeContext &t, const OutStream &o, int istIndex);

} // namespace quillor::transcode

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The video filter graph of an output stream: the pictures deinterlaced,
// tone-mapped and turned upright as the output needs, through the user's
// filters, then fitted to the encoder's size and pixel
// format. The fitting part is a graph of its own, built once the encoder
// is open and only when the pictures do not fit it already.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "Handles.h"
#include "StageState.h"

#include <string>

namespace quillor::transcode {

struct TranscodeContext;
struct InStream;
struct OutStream;

// What the other stages read of it: where the next picture goes (µs; 0
// before the encoder), the copies and drops so far, and what the graph
// does to the source's pictures.
int64_t VideoNextUs(const OutStream &o);
int64_t VideoCopies(const OutStream &o);
int64_t VideoDrops(const OutStream &o);
bool VideoDeinterlaced(const OutStream &o);
bool VideoToneMapped(const OutStream &o);

// A decoded picture of an input stream to every output it feeds.
void VideoFrameIn(TranscodeContext &t, InStream &is, AVFrame *f, int64_t us);
// The pictures the graph still holds, then the graph is gone.
void FlushVideoGraph(TranscodeContext &t, OutStream &o);

} // namespace quillor::transcode

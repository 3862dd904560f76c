// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decoding: the decoders of the input streams, and decoded frames (or
// subtitles) to the paths of the output streams they feed.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "Handles.h"

namespace quillor::transcode {

struct TranscodeContext;
struct InStream;

void OpenDecoder(TranscodeContext &t, InStream &is);
// A packet to the stream's decoder (null: what it holds back).
void Decode(TranscodeContext &t, InStream &is, const AVPacket *p);
void FlushDecoder(TranscodeContext &t, InStream &is);
const char *TypeName(AVMediaType t);

} // namespace quillor::transcode

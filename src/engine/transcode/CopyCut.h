// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a copied video stream can start. A stream that is copied, not
// re-encoded, can only begin at a key frame; when the input is read from
// a start position, its cut moves back to the key frame at or before that
// position, so nothing the user asked for is lost, and the log says so.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include <cstdint>

namespace quillor::transcode {

struct TranscodeContext;

// For every input read from a start position that feeds a copied video
// stream: finds the key frame the stream starts at, reads the input from
// there (its other streams too, so they stay in step), and lengthens the
// recording time of the outputs it feeds by the same amount, so that the
// cut still ends where it was asked to. Call once the streams are mapped,
// before the first packet is read.
void SnapCopyCutsToKeyFrames(TranscodeContext &t);

// The start a copy snaps to: the key frame's time when it lies before the
// requested position, else the position itself (a key frame after it, or
// none found, leaves the cut alone). Times in µs on the input's clock.
int64_t SnappedCopyStart(int64_t requestedUs, int64_t keyFrameUs);

} // namespace quillor::transcode

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Input reading: the input to read next, pacing, the size limit, packets
// with their time stamps put on the output's clock (offsets, scales and
// discontinuities), and where a joined input ends for the next to start.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "Handles.h"

namespace quillor::transcode {

struct TranscodeContext;

// What the reader learned of one input's time stamps.
struct InputClock {
    int64_t firstDts = AV_NOPTS_VALUE; // µs on the output clock
    // A jump was taken as damage: the stamps may jump back to where they
    // were, and that is joined up too.
    bool damaged = false;
};

enum class ReadResult { Packet, TryAgain, Ended, Stop };

// The input to read from next, -1 when none is left (or none ready).
int ChooseInput(TranscodeContext &t);
// True when the first output reached its size limit.
bool SizeLimitReached(TranscodeContext &t);
// Reads the next packet of input fi into t.pkt, paced when asked.
ReadResult ReadPacket(TranscodeContext &t, int fi);
// Puts a packet's time stamps on the output clock. Returns its time in µs
// (AV_NOPTS_VALUE if none); false when the packet is for no one.
bool StampPacket(TranscodeContext &t, int fi, AVPacket *p, int64_t &us);
// When joining: the next input continues where this one's output ended.
void ContinueJoinAfter(TranscodeContext &t, int fi);

} // namespace quillor::transcode

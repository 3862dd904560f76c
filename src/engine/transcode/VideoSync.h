// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Video frame-rate sync: how many times a filtered picture goes to the
// encoder (0: dropped, more than 1: copies fill a gap), and where on the
// encoder's clock the first copy goes. A pure decision, so that every case
// can be checked without a file.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include <cstdint>

namespace quillor::transcode {

enum class VideoSyncMode {
    Passthrough, // "vsync" 0: every picture once, at its own time
    Constant,    // 1: a steady rate, copies and drops keep the clock
    Variable,    // 2: drops only; a gap moves the clock forward
    Auto,        // -1: Variable where the format allows it, else Constant
};

VideoSyncMode VideoSyncModeOf(int vsyncOption);

struct VideoSyncInput {
    VideoSyncMode mode = VideoSyncMode::Auto;
    bool variableFpsFormat = false; // the muxer takes any frame timing
    bool hasPts = true;
    double pts = 0;      // the picture's time in encoder ticks (when hasPts)
    int64_t nextPts = 0; // where the next picture would go
    // Ticks a gap may span at most (0: any). The input's length bounds
    // every real gap; a longer one comes from damaged time stamps and is
    // joined up instead of filled or skipped.
    int64_t maxGap = 0;
};

struct VideoSyncDecision {
    int64_t copies = 1;  // 0: drop the picture
    int64_t nextPts = 0; // where the first copy goes
    bool damagedGap = false; // the gap was beyond maxGap: the picture goes on at the clock
};

VideoSyncDecision DecideVideoSync(const VideoSyncInput &in);

} // namespace quillor::transcode

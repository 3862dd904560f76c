// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audio sync decisions, kept pure so that every case can be checked
// without a file: how the sound is kept on the input's clock, how a gap
// between joined inputs is filled, and how the sample FIFO is cut into the
// encoder's frames.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include <cstdint>

namespace quillor::transcode {

struct AudioSyncInput {
    int method = 0;              // "async": 0 off, 1 jumps only, >1 also stretches by up to this many samples
    double driftThreshold = 0.1; // s: a drift beyond it is a jump even once running
    bool started = false;        // a frame was kept on the clock before
    int64_t frameUs = 0;         // the frame's time (µs)
    int64_t queuedEnd = 0;       // samples encoded or waiting in the FIFO
    int outRate = 0;             // the encoder's sample rate
    int frameSamples = 0;        // samples in the frame, at its own rate
    int frameRate = 0;           // the frame's sample rate
};

struct AudioSyncAction {
    enum Kind { None, Drop, AddSilence, Compensate } kind = None;
    // Drop: converted samples to leave out; AddSilence: samples to add;
    // Compensate: samples to stretch (+) or squeeze (-) over a second
    int samples = 0;
    double delta = 0; // where the frame stands against the sound, in samples
};

AudioSyncAction DecideAudioSync(const AudioSyncInput &in);

// Samples of silence that keep the sound in step where a joined input
// without sound ended: from what is queued to the next frame's time
// (samples at outRate), at most an hour.
int JoinGapSamples(int64_t target, int64_t queuedEnd, int outRate);

// Where the first samples of a stream go: at the first frame's time,
// never before 0.
int64_t FirstSamplePosition(int64_t frameUs, bool hasTime, int outRate);

struct FifoRead {
    bool encode = false; // false: wait for more samples
    int read = 0;        // samples taken from the FIFO
    int samples = 0;     // samples in the frame handed to the encoder
    int silence = 0;     // of which the last ones are silence padding
};

// frameSize: the encoder's fixed frame size, 0 if any size goes; final:
// the input has ended and the rest must out; smallLastFrame: the encoder
// takes a short last frame.
FifoRead DecideFifoRead(int available, int frameSize, bool final, bool smallLastFrame);

// The buffer size of the frames handed to an encoder of that frame size.
int FifoFrameCapacity(int frameSize);

} // namespace quillor::transcode

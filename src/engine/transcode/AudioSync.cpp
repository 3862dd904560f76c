// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioSync.h"

#include <algorithm>
#include <cmath>

namespace quillor::transcode {

namespace {
constexpr int64_t kMicros = 1000000;
// below this many samples the sound counts as in step
constexpr double kInStep = 50;
// a frame size for encoders that take any
constexpr int kFreeFrameSize = 4096;
} // namespace

AudioSyncAction DecideAudioSync(const AudioSyncInput &in)
{
    AudioSyncAction a;
    if (in.method == 0)
        return a;
    const double position = double(in.frameUs) * in.outRate / kMicros;
    a.delta = position - double(in.queuedEnd);
    if (std::fabs(a.delta) <= kInStep)
        return a;
    if (!in.started || std::fabs(a.delta) > in.driftThreshold * in.outRate) {
        if (a.delta < 0) {
            // no more than the frame holds, at the encoder's rate
            a.kind = AudioSyncAction::Drop;
            a.samples = int(std::min<double>(-a.delta, in.frameSamples * double(in.outRate) /
                                                           std::max(1, in.frameRate)));
        } else {
            a.kind = AudioSyncAction::AddSilence;
            a.samples = int(std::min<double>(a.delta, double(in.outRate) * 3600));
        }
    } else if (in.method > 1) {
        a.kind = AudioSyncAction::Compensate;
        a.samples = int(std::clamp<double>(a.delta, -in.method, in.method));
    }
    return a;
}

int JoinGapSamples(int64_t target, int64_t queuedEnd, int outRate)
{
    if (target <= queuedEnd)
        return 0;
    return int(std::min<int64_t>(target - queuedEnd, int64_t(outRate) * 3600));
}

int64_t FirstSamplePosition(int64_t frameUs, bool hasTime, int outRate)
{
    if (!hasTime || frameUs <= 0)
        return 0;
    // as av_rescale rounds: to the nearest, halves away from zero
    return int64_t((__int128(frameUs) * outRate + kMicros / 2) / kMicros);
}

int FifoFrameCapacity(int frameSize) { return frameSize > 0 ? frameSize : kFreeFrameSize; }

FifoRead DecideFifoRead(int available, int frameSize, bool final, bool smallLastFrame)
{
    FifoRead r;
    if (available <= 0)
        return r;
    if (frameSize <= 0) {
        r.read = r.samples = std::min(available, kFreeFrameSize);
        r.encode = true;
        return r;
    }
    if (available >= frameSize) {
        r.read = r.samples = frameSize;
        r.encode = true;
        return r;
    }
    // a short rest: only at the end, as a short frame or padded with silence
    if (!final)
        return r;
    r.encode = true;
    r.read = available;
    r.samples = smallLastFrame ? available : frameSize;
    r.silence = r.samples - available;
    return r;
}

} // namespace quillor::transcode

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audio conversion: the resampler, the FIFO that cuts the samples into
// the encoder's frames, and silence, behind one handle per output stream;
// then the audio path of a stream that uses them (sync, FIFO to encoder).
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "Handles.h"

namespace quillor::transcode {

struct TranscodeContext;
struct InStream;
struct OutStream;

class AudioConverter {
public:
    // For frames to the given encoder; false when the FIFO or its frame
    // cannot be had.
    bool open(const AVCodecContext *enc, int frameSize);
    bool isOpen() const { return bool(fifo_); }

    // True when frames of this shape need a new resampler.
    bool changes(const AVFrame *f) const;
    bool hasResampler() const { return bool(swr_); }
    // Keeps what the resampler still holds, then a new one for frames of
    // this shape; false when there is none for it.
    bool reconfigure(const AVFrame *f, int volume);
    void dropResampler() { swr_.reset(); }
    int inputRate() const { return rate_; }
    int inputFormat() const { return format_; }
    const AVChannelLayout &inputLayout() const { return layout_.get(); }
    void compensate(int samples, int overSamples) { ff().swr_set_compensation(swr_.get(), samples, overSamples); }

    // Converts input samples (null: what the resampler holds) and appends
    // them to the FIFO, leaving out the first skip converted samples.
    // Raises with the step's failure texts.
    void convert(const uint8_t **in, int inSamples, int skip = 0);
    // Appends n samples of silence (n at most silenceChunk()).
    void appendSilence(int n);
    int silenceChunk() const;
    void prepareSilence(int samples);

    // Whether this frame would come out of the resampler as it went in
    // (same format, rate and layout, no volume change) in a size the
    // encoder takes (any, or exactly its frame size): then it can go to
    // the encoder as it is, without the copy into the FIFO and the
    // cutting into the same or other frames.
    bool passesAsDecoded(const AVFrame *f, int volume) const;

    // For an encoder that takes any frame size, with nothing in the FIFO:
    // converts input samples straight into a frame for the encoder, not
    // through the FIFO. Null when the resampler gave nothing yet. Raises
    // with the step's failure texts.
    AVFrame *convertToFrame(const uint8_t **in, int inSamples);

    int queued() const { return ff().av_audio_fifo_size(fifo_.get()); }
    int frameSize() const { return frameSize_; }
    // The next frame for the encoder; null when the FIFO has not enough.
    AVFrame *nextFrame(bool final, bool smallLastFrame);

    int64_t nextSample = AV_NOPTS_VALUE; // where the next frame goes
    bool resync = false;       // the next input starts: fill a gap before its first samples
    bool syncStarted = false;  // "async" kept a frame on the clock before

private:
    // A buffer for samples of the encoder's shape to an empty frame.
    bool takeBuffer(AVFrame *f, int samples);

    const AVCodecContext *enc_ = nullptr;
    ResamplerPtr swr_;
    int rate_ = 0, format_ = -1;
    ChannelLayout layout_;
    AudioFifoPtr fifo_;
    SampleBuffer converted_;
    int convertedCapacity_ = 0;
    SampleBuffer silence_;
    int silenceCapacity_ = 0;
    FramePtr frame_;
    BufferPoolPtr pool_; // frame_'s samples
    int poolSize_ = 0;
    FramePtr direct_; // convertToFrame's
    int directCapacity_ = 0;
    int frameSize_ = 0;
};

void AudioFrameOut(TranscodeContext &t, OutStream &o, InStream &is, AVFrame *f, int64_t us);
// The rest at the end: what the resampler and the FIFO hold.
void FlushAudio(TranscodeContext &t, OutStream &o);

} // namespace quillor::transcode

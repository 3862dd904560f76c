// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Self-freeing handles for what the transcoding stages allocate from the
// libraries. Every release goes through the loader's table, never to the
// symbols directly: the libraries are bound at run time.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "FFmpegImpl.h"

#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/bsf.h>
}

namespace quillor::transcode {

struct FrameFree {
    void operator()(AVFrame *f) const { ff().av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { ff().av_packet_free(&p); }
};
struct CodecContextFree {
    void operator()(AVCodecContext *c) const
    {
        // the pass-2 statistics are the caller's to free, not the codec's
        ff().av_freep(&c->stats_in);
        ff().avcodec_free_context(&c);
    }
};
struct FilterGraphFree {
    void operator()(AVFilterGraph *g) const { ff().avfilter_graph_free(&g); }
};
struct ResamplerFree {
    void operator()(SwrContext *s) const { ff().swr_free(&s); }
};
struct AudioFifoFree {
    void operator()(AVAudioFifo *f) const { ff().av_audio_fifo_free(f); }
};
struct BitstreamFilterFree {
    void operator()(AVBSFContext *b) const { ff().av_bsf_free(&b); }
};
struct FileClose {
    void operator()(FILE *f) const { fclose(f); }
};
struct BufferPoolFree {
    void operator()(AVBufferPool *p) const { ff().av_buffer_pool_uninit(&p); }
};
struct ScalerFree {
    void operator()(SwsContext *s) const { ff().sws_freeContext(s); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using BitstreamFilterPtr = std::unique_ptr<AVBSFContext, BitstreamFilterFree>;
using FilePtr = std::unique_ptr<FILE, FileClose>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;
// The pool stays until its last buffer is given back, wherever that is.
using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolFree>;

// A stage's own state, defined in the stage's file alone: what holds it
// (a stream, the task) sees only a pointer and the stage's free function.
template <class T, void (*Free)(T *)>
struct StageFree {
    void operator()(T *state) const { Free(state); }
};
template <class T, void (*Free)(T *)>
using StagePtr = std::unique_ptr<T, StageFree<T, Free>>;

// Sample planes as av_samples_alloc_array_and_samples hands them out: an
// array of plane pointers and one buffer behind the first.
class SampleBuffer {
public:
    SampleBuffer() = default;
    SampleBuffer(SampleBuffer &&o) noexcept : planes_(o.planes_) { o.planes_ = nullptr; }
    SampleBuffer &operator=(SampleBuffer &&) = delete;
    ~SampleBuffer() { reset(); }

    // Room for samples of the given shape; false when it cannot be had.
    bool allocate(int channels, int samples, AVSampleFormat format)
    {
        reset();
        return ff().av_samples_alloc_array_and_samples(&planes_, nullptr, channels, samples, format, 0) >= 0;
    }
    void reset()
    {
        if (!planes_)
            return;
        ff().av_freep(&planes_[0]);
        ff().av_freep(&planes_);
    }
    uint8_t **planes() const { return planes_; }

private:
    uint8_t **planes_ = nullptr;
};

// A channel layout that gives back what it holds.
class ChannelLayout {
public:
    ChannelLayout() = default;
    // a layout owns at most a map, which moves with it
    ChannelLayout(ChannelLayout &&o) noexcept : layout_(o.layout_) { o.layout_ = AVChannelLayout{}; }
    ChannelLayout &operator=(ChannelLayout &&) = delete;
    ~ChannelLayout() { ff().av_channel_layout_uninit(&layout_); }

    void assign(const AVChannelLayout &from)
    {
        ff().av_channel_layout_uninit(&layout_);
        ff().av_channel_layout_copy(&layout_, &from);
    }
    const AVChannelLayout &get() const { return layout_; }
    AVChannelLayout *ptr() { return &layout_; }

private:
    AVChannelLayout layout_{};
};

} // namespace quillor::transcode

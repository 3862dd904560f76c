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

#include <string>

namespace quillor::transcode {

struct TranscodeContext;
struct InStream;
struct OutStream;

// One graph: buffer -> chain -> buffersink.
class FilterChain {
public:
    struct Source {
        int width = 0, height = 0, format = -1;
        AVRational sampleAspect{1, 1};
        AVRational timeBase{1, 1000000};
        AVRational frameRate{0, 0};
    };

    void build(const Source &source, const std::string &chain);
    void reset() { graph_.reset(); }
    bool built() const { return bool(graph_); }
    const Source &source() const { return source_; }

    // the frame stays the caller's
    int push(AVFrame *f) { return ff().av_buffersrc_add_frame_flags(src_, f, AV_BUFFERSRC_FLAG_KEEP_REF); }
    // the frame's data go to the graph; the frame is left empty
    int take(AVFrame *f) { return ff().av_buffersrc_add_frame_flags(src_, f, 0); }
    int pushEnd() { return ff().av_buffersrc_add_frame_flags(src_, nullptr, 0); }
    int pull(AVFrame *f) { return ff().av_buffersink_get_frame(sink_, f); }

    AVRational timeBase() const { return ff().av_buffersink_get_time_base(sink_); }
    AVRational sampleAspect() const { return ff().av_buffersink_get_sample_aspect_ratio(sink_); }

private:
    FilterGraphPtr graph_;
    AVFilterContext *src_ = nullptr, *sink_ = nullptr;
    Source source_;
};

struct VideoGraph {
    FilterChain main;        // upright, then the user's filters
    FilterChain fit;         // to the encoder's size and format, when needed
    bool fitDecided = false; // whether fit is needed is known for main's output
    bool laterJoinInput = false;
    std::string orientation; // what main turns its pictures with
    bool deinterlaced = false; // main deinterlaces (and holds a picture back)
    bool toneMapped = false;   // main tone-maps HDR pictures to BT.709
    AVRational sinkTb{1, 1000000};
};

// A decoded picture of an input stream to every output it feeds.
void VideoFrameIn(TranscodeContext &t, InStream &is, AVFrame *f, int64_t us);
// The pictures the graph still holds, then the graph is gone.
void FlushVideoGraph(TranscodeContext &t, OutStream &o);

} // namespace quillor::transcode

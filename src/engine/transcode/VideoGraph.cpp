// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoGraph.h"

#include "SourceCorrections.h"
#include "StreamMapping.h"
#include "Encoding.h"
#include "PictureHooks.h"
#include "Progress.h"
#include "VideoSync.h"
#include "Transcode.h"

#include <algorithm>
#include <cmath>

namespace quillor::transcode {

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

struct VideoStage {
    FilterChain main;        // upright, then the user's filters
    FilterChain fit;         // to the encoder's size and format, when needed
    bool fitDecided = false; // whether fit is needed is known for main's output
    bool laterJoinInput = false;
    std::string orientation;   // what main turns its pictures with
    bool deinterlaced = false; // main deinterlaces (and holds a picture back)
    bool toneMapped = false;   // main tone-maps HDR pictures to BT.709
    AVRational sinkTb{1, 1000000};
    int64_t nextPts = 0; // where the next picture goes, encoder ticks
    int64_t dup = 0, drop = 0;
    bool damagedGapLogged = false;
    int64_t lastPreview = 0;
};

void FreeVideoStage(VideoStage *state) { delete state; }

int64_t VideoNextUs(const OutStream &o)
{
    const AVCodecContext *e = o.enc();
    return o.video && e ? ff().av_rescale_q(o.video->nextPts, e->time_base, AV_TIME_BASE_Q) : 0;
}
int64_t VideoCopies(const OutStream &o) { return o.video ? o.video->dup : 0; }
int64_t VideoDrops(const OutStream &o) { return o.video ? o.video->drop : 0; }
bool VideoDeinterlaced(const OutStream &o) { return o.video && o.video->deinterlaced; }
bool VideoToneMapped(const OutStream &o) { return o.video && o.video->toneMapped; }

namespace {

VideoStage &stageOf(OutStream &o)
{
    if (!o.video)
        o.video.reset(new VideoStage);
    return *o.video;
}

const VideoStage &stageOf(const OutStream &o)
{
    static const VideoStage none;
    return o.video ? *o.video : none;
}

} // namespace

void FilterChain::build(const Source &source, const std::string &chain)
{
    graph_.reset(ff().avfilter_graph_alloc());
    if (!graph_)
        raise("Error opening filters!");
    AVFilterGraph *graph = graph_.get();
    // The graph's threads are set up with its first filter; a thread
    // count changed after that leaves the sliced filters (hflip,
    // transpose, yadif ...) with no slices to run, and their pictures
    // come out blank. 0: as many as the machine has.
    graph->nb_threads = 0;
    source_ = source;
    AVRational sar = source.sampleAspect;
    if (!sar.num || !sar.den)
        sar = AVRational{1, 1};
    source_.sampleAspect = sar;
    std::string args = FormatText("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", source.width,
                                  source.height, source.format, source.timeBase.num, source.timeBase.den, sar.num,
                                  sar.den);
    if (source.frameRate.num && source.frameRate.den)
        args += FormatText(":frame_rate=%d/%d", source.frameRate.num, source.frameRate.den);
    int r = ff().avfilter_graph_create_filter(&src_, ff().avfilter_get_by_name("buffer"), "src", args.c_str(),
                                              nullptr, graph);
    if (r >= 0)
        r = ff().avfilter_graph_create_filter(&sink_, ff().avfilter_get_by_name("buffersink"), "out", nullptr,
                                              nullptr, graph);
    if (r < 0)
        raise("Error opening filters: " + AvErrorString(r));
    graph->scale_sws_opts = ff().av_strdup("flags=bicubic");

    AVFilterInOut *outputs = ff().avfilter_inout_alloc();
    AVFilterInOut *inputs = ff().avfilter_inout_alloc();
    outputs->name = ff().av_strdup("in");
    outputs->filter_ctx = src_;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = ff().av_strdup("out");
    inputs->filter_ctx = sink_;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    r = ff().avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
    ff().avfilter_inout_free(&inputs);
    ff().avfilter_inout_free(&outputs);
    if (r >= 0)
        r = ff().avfilter_graph_config(graph, nullptr);
    if (r < 0)
        raise("Error opening filters: " + AvErrorString(r));
}

namespace {

// The pictures of a later input of a join whose shape differs from the
// output's: scaled to fit the frame with their display aspect kept, the
// rest black. w, h, sar: the upright pictures.
std::string fitIntoFrame(const AVCodecContext *e, int w, int h, AVRational sar)
{
    const char *pixFmt = ff().av_get_pix_fmt_name(e->pix_fmt);
    const AVRational es = e->sample_aspect_ratio.num > 0 ? e->sample_aspect_ratio : AVRational{1, 1};
    const double in = double(w) * sar.num / sar.den / h;
    const double out = double(e->width) * es.num / es.den / e->height;
    if (std::fabs(in / out - 1) < 0.01)
        return FormatText("scale=%d:%d,format=%s", e->width, e->height, pixFmt);
    int iw = e->width, ih = e->height;
    if (in > out)
        ih = std::max(2, int(std::lround(ih * out / in / 2)) * 2);
    else
        iw = std::max(2, int(std::lround(iw * in / out / 2)) * 2);
    return FormatText("scale=%d:%d,pad=%d:%d:(ow-iw)/2:(oh-ih)/2,setsar=%d/%d,format=%s", iw, ih, e->width,
                      e->height, es.num, es.den, pixFmt);
}

// Whether the filtered pictures need fitting to the encoder; builds the
// graph that does it if so. A fit that changes nothing is left out: the
// scaler would pass the pictures through as they are.
void decideFit(OutStream &o, const AVFrame &f)
{
    VideoStage &g = stageOf(o);
    const AVCodecContext *e = o.enc();
    AVRational sar = g.main.sampleAspect();
    if (!sar.num || !sar.den)
        sar = AVRational{1, 1};
    const std::string plain =
        FormatText("scale=%d:%d,format=%s", e->width, e->height, ff().av_get_pix_fmt_name(e->pix_fmt));
    // A frame of fixed size and display aspect takes a picture of another
    // shape with bars rather than stretched; so does a join's frame, which
    // the first input shaped.
    const TaskStreamPlan &plan = *o.plan;
    const bool fixedFrame = plan.filters.empty() && plan.aspect > 0 && plan.width > 0 && plan.height > 0;
    const std::string chain = g.laterJoinInput || fixedFrame ? fitIntoFrame(e, f.width, f.height, sar) : plain;
    g.fitDecided = true;
    if (chain == plain && f.width == e->width && f.height == e->height && f.format == e->pix_fmt) {
        g.sinkTb = g.main.timeBase();
        return;
    }
    FilterChain::Source s;
    s.width = f.width;
    s.height = f.height;
    s.format = f.format;
    s.sampleAspect = sar;
    s.timeBase = g.main.timeBase();
    s.frameRate = g.main.source().frameRate;
    g.fit.build(s, chain);
    g.sinkTb = g.fit.timeBase();
}

// The frame-rate sync's question for a picture that leaves the graph at
// this time (in the graph's output time base).
VideoSyncDecision decideSync(TranscodeContext &t, const OutStream &o, int64_t pts)
{
    const AVCodecContext *e = o.enc();
    const AVFormatContext *oc = t.d.outputs[o.file].ctx;
    VideoSyncInput in;
    in.mode = VideoSyncModeOf(t.opt.vsync);
    in.variableFpsFormat = oc->oformat->flags & AVFMT_VARIABLE_FPS;
    in.hasPts = pts != AV_NOPTS_VALUE;
    if (in.hasPts)
        in.pts = pts * ::av_q2d(stageOf(o).sinkTb) / ::av_q2d(e->time_base);
    in.nextPts = stageOf(o).nextPts;
    // the input's length (µs) bounds a real gap, and the output's time:
    // no gap takes it further than twice that and a minute
    const int64_t length = t.d.totalDuration;
    if (length > 0) {
        const int64_t next = ff().av_rescale_q(stageOf(o).nextPts, e->time_base, AV_TIME_BASE_Q);
        const int64_t room = std::max<int64_t>(2 * length + 60 * AV_TIME_BASE - next, 0);
        const int64_t gap = std::min<int64_t>(length + int64_t(t.opt.dtsDeltaThreshold * AV_TIME_BASE), room);
        in.maxGap = std::max<int64_t>(ff().av_rescale_q(gap, AV_TIME_BASE_Q, e->time_base), 2);
    }
    return DecideVideoSync(in);
}

void countDrop(TranscodeContext &t, OutStream &o)
{
    ++stageOf(o).drop;
    if (t.d.verbosity > 2)
        t.d.log(llVerbose, "*** drop!");
}

// Whether the sync will drop this picture (time in µs) once it leaves the
// graph, known before the graph scales it for nothing. Only for the
// engine's own filters (turning upright, fitting to the encoder): each
// picture leaves them at once with its time unchanged, so the sync sees
// it in the state it stands in now. The user's filters may hold pictures
// back or retime them. Before the first picture has come through there
// is no encoder and no fitting graph to ask about.
bool dropsBeforeFilters(TranscodeContext &t, const OutStream &o, int64_t us)
{
    const VideoStage &g = stageOf(o);
    if (us == AV_NOPTS_VALUE || !o.plan->filters.empty() || g.deinterlaced || !o.enc() || !g.fitDecided ||
        g.sinkTb.num != 1 || g.sinkTb.den != AV_TIME_BASE)
        return false;
    return decideSync(t, o, us).copies == 0;
}

void videoOut(TranscodeContext &t, OutStream &o, AVFrame *f)
{
    if (o.finished)
        return;
    TCustomFFmpeg::Impl &d = t.d;
    const AVCodecContext *e = o.enc();
    const VideoSyncDecision sync = decideSync(t, o, f->pts);
    if (sync.damagedGap && !stageOf(o).damagedGapLogged && d.verbosity >= 0) {
        stageOf(o).damagedGapLogged = true;
        d.log(llWarning, "output stream %d: a gap in the time stamps longer than the input, taken as damage and "
              "joined up", o.number);
    }
    stageOf(o).nextPts = sync.nextPts;
    int64_t nb = sync.copies;
    if (nb == 0) {
        countDrop(t, o);
        return;
    }
    if (nb > 1) {
        stageOf(o).dup += nb - 1;
        if (d.verbosity > 2)
            d.log(llVerbose, "*** %d dup!", int(nb - 1));
    }
    nb = std::min<int64_t>(nb, o.plan->maxFrames - o.frames);
    for (int64_t i = 0; i < nb; ++i) {
        // a long gap is filled with many copies: stay stoppable and
        // keep reporting meanwhile
        if (i > 0) {
            if (d.stopRequested)
                break;
            ReportWhenDue(t);
        }
        int64_t ptsUs = ff().av_rescale_q(stageOf(o).nextPts, e->time_base, AV_TIME_BASE_Q);
        f->pts = stageOf(o).nextPts;
        f->pict_type = AV_PICTURE_TYPE_NONE;
        MarkForcedKeyFrame(o, f, ptsUs);
        CallOutputHooks(t, f, int(o.frames + 1), ptsUs, stageOf(o).lastPreview);
        Encode(t, o, f);
        ++stageOf(o).nextPts;
        ++o.frames;
    }
    if (o.frames >= o.plan->maxFrames)
        o.finished = true;
}

void pullFit(TranscodeContext &t, OutStream &o)
{
    AVFrame *f = t.fitted.get();
    for (;;) {
        int r = stageOf(o).fit.pull(f);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            raise("Error opening filters: " + AvErrorString(r));
        videoOut(t, o, f);
        ff().av_frame_unref(f);
    }
}

void pullMain(TranscodeContext &t, OutStream &o)
{
    VideoStage &g = stageOf(o);
    AVFrame *f = t.filtered.get();
    for (;;) {
        int r = g.main.pull(f);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            raise("Error opening filters: " + AvErrorString(r));
        if (!o.enc())
            OpenVideoEncoder(t, o, *f, g.main.sampleAspect());
        if (!g.fitDecided)
            decideFit(o, *f);
        if (!g.fit.built()) {
            videoOut(t, o, f);
            ff().av_frame_unref(f);
            continue;
        }
        r = g.fit.take(f);
        ff().av_frame_unref(f); // left empty, unless the graph refused it
        if (r < 0)
            raise("Error opening filters!");
        pullFit(t, o);
    }
}

} // namespace

void FlushVideoGraph(TranscodeContext &t, OutStream &o)
{
    VideoStage &g = stageOf(o);
    if (g.main.built() && g.main.pushEnd() >= 0) {
        pullMain(t, o);
        if (g.fit.built() && g.fit.pushEnd() >= 0)
            pullFit(t, o);
    }
    g.main.reset();
    g.fit.reset();
    g.fitDecided = false;
}

void VideoFrameIn(TranscodeContext &t, InStream &is, AVFrame *f, int64_t us)
{
    TCustomFFmpeg::Impl &d = t.d;
    CallInputHooks(t, f, us);
    f->pts = us;
    for (int oi : is.outs) {
        OutStream &o = t.ost[oi];
        if (o.copy || o.finished)
            continue;
        VideoStage &g = stageOf(o);
        const FilterChain::Source &shape = g.main.source();
        if (!g.main.built() || f->width != shape.width || f->height != shape.height || f->format != shape.format ||
            is.orientationChain != g.orientation) {
            if (g.main.built()) {
                d.log(llInfo, "Input Stream #%d.%d frame size changed to %dx%d, %s", is.file, is.st->index, f->width,
                      f->height, ff().av_get_pix_fmt_name(AVPixelFormat(f->format)));
                FlushVideoGraph(t, o);
            }
            FilterChain::Source s;
            s.width = f->width;
            s.height = f->height;
            s.format = f->format;
            s.sampleAspect = f->sample_aspect_ratio.num ? f->sample_aspect_ratio : is.st->sample_aspect_ratio;
            s.frameRate = is.st->r_frame_rate;
            // the picture is deinterlaced (fields are rows of the stored
            // picture), tone-mapped and turned upright before the user's
            // filters see it
            SourceCorrections fix = CorrectionsFor(*is.st, *f, *o.codec, *o.plan, d.self);
            auto chainOf = [&](const SourceCorrections &c) {
                std::string chain;
                const std::string *parts[] = {&c.deinterlace, &c.toneMap, &is.orientationChain, &o.plan->filters};
                for (const std::string *part : parts)
                    if (!part->empty())
                        chain += (chain.empty() ? "" : ",") + *part;
                return chain.empty() ? std::string("null") : chain;
            };
            try {
                g.main.build(s, chainOf(fix));
            } catch (const FFmpegException &e) {
                // the corrections are a gain, not a condition: a picture
                // they cannot take goes on as it is
                if (fix.deinterlace.empty() && fix.toneMap.empty())
                    throw;
                d.log(llWarning, "%s; the pictures are not deinterlaced or tone-mapped", e.what());
                fix = SourceCorrections{};
                g.main.build(s, chainOf(fix));
            }
            g.orientation = is.orientationChain;
            g.deinterlaced = !fix.deinterlace.empty();
            g.toneMapped = !fix.toneMap.empty();
            g.laterJoinInput = d.joining && o.plan->filters.empty() && int(&is - &t.ist[0]) != FirstSource(o);
        }
        if (dropsBeforeFilters(t, o, us)) {
            countDrop(t, o);
            continue;
        }
        if (g.main.push(f) < 0)
            raise("Error opening filters!");
        pullMain(t, o);
    }
}

} // namespace quillor::transcode

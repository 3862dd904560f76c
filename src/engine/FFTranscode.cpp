// The transcoding loop of a task: stream set-up, then read, decode,
// filter, convert, encode and write until the inputs are exhausted, the
// task is asked to stop, or a limit is reached; then flush and write the
// trailer so that the output is a valid file in every case but an error.

#include "FFOrientation.h"
#include "FFTranscodeCodecs.h"
#include "FFTranscodeMetadata.h"
#include "FFVideoHook.h"
#include "FFVideoStats.h"
#include "FFUtils.h"
#include "FFmpegImpl.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/intreadwrite.h>
}

namespace quillor {

namespace {

[[noreturn]] void raise(const std::string &text) { throw FFmpegException(text); }

// Failure texts of the audio output step (conversion, FIFO, encoding),
// worded as this program has always reported them; users' logs and the
// window's messages carry them as they stand. They name the routines of
// the classic transcoder this step descends from, not functions here:
// each constant's name says what failed.
constexpr char kAudioBufferAllocFailed[] = "Out of memory in do_audio_out";
constexpr char kAudioBufferTooLarge[] = "Buffer sizes too large in do_audio_out";
constexpr char kAudioFifoWriteFailed[] = "av_fifo_realloc2() failed";
constexpr char kAudioConvertFailed[] = "av_audio_convert() failed";

// µs: a jump of the time stamps beyond this, in a format that does not
// allow discontinuities, is damage, not a gap to fill with copies.
constexpr int64_t kDamagedTimeStampJump = int64_t(86400) * AV_TIME_BASE;

const char *typeName(AVMediaType t)
{
    switch (t) {
    case AVMEDIA_TYPE_VIDEO:
        return "video";
    case AVMEDIA_TYPE_AUDIO:
        return "audio";
    case AVMEDIA_TYPE_SUBTITLE:
        return "subtitle";
    default:
        return "unknown";
    }
}

AVPixelFormat hookPixelFormat(int bits)
{
    switch (bits) {
    case 8:
        return AV_PIX_FMT_GRAY8;
    case 15:
        return AV_PIX_FMT_RGB555LE;
    case 16:
        return AV_PIX_FMT_RGB565LE;
    case 32:
        return AV_PIX_FMT_BGR0;
    default:
        return AV_PIX_FMT_BGR24;
    }
}

// Converts frames to the packed pictures the hooks and the preview see,
// and back. Scalers and buffers are kept between frames.
struct PictureConverter {
    SwsContext *toPic = nullptr;
    SwsContext *fromPic = nullptr;
    std::vector<uint8_t> buffer;
    TTaskPicture picture;

    ~PictureConverter()
    {
        if (toPic)
            ff().sws_freeContext(toPic);
        if (fromPic)
            ff().sws_freeContext(fromPic);
    }

    TTaskPicture &convert(const AVFrame *f, int bits)
    {
        AVPixelFormat pf = hookPixelFormat(bits);
        // the buffer is sized for the format the scaler writes, whatever
        // depth was asked for
        const int bpp = pf == AV_PIX_FMT_GRAY8 ? 1 : pf == AV_PIX_FMT_BGR24 ? 3 : pf == AV_PIX_FMT_BGR0 ? 4 : 2;
        picture.Width = f->width;
        picture.Height = f->height;
        picture.BitsPixel = bits == 8 || bits == 15 || bits == 16 || bits == 32 ? bits : 24;
        picture.Stride = (f->width * bpp + 3) & ~3;
        buffer.resize(size_t(picture.Stride) * f->height);
        picture.Data = buffer.data();
        toPic = ff().sws_getCachedContext(toPic, f->width, f->height, AVPixelFormat(f->format), f->width, f->height, pf,
                                          SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!toPic)
            raise("Cannot get resampling context");
        uint8_t *dst[4] = {picture.Data, nullptr, nullptr, nullptr};
        int dstStride[4] = {picture.Stride, 0, 0, 0};
        ff().sws_scale(toPic, f->data, f->linesize, 0, f->height, dst, dstStride);
        return picture;
    }

    void writeBack(AVFrame *f, int bits)
    {
        if (ff().av_frame_make_writable(f) < 0)
            return;
        AVPixelFormat pf = hookPixelFormat(bits);
        fromPic = ff().sws_getCachedContext(fromPic, f->width, f->height, pf, f->width, f->height,
                                            AVPixelFormat(f->format), SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!fromPic)
            return;
        const uint8_t *src[4] = {picture.Data, nullptr, nullptr, nullptr};
        int srcStride[4] = {picture.Stride, 0, 0, 0};
        ff().sws_scale(fromPic, src, srcStride, 0, f->height, f->data, f->linesize);
    }
};

struct InStream {
    AVStream *st = nullptr;
    int file = 0;
    AVCodecContext *dec = nullptr;
    std::vector<int> outs;
    bool decoding = false;
    bool finished = false;
    bool flushed = false;
    int64_t nextDts = AV_NOPTS_VALUE; // µs
    TDisplayOrientation orientation;  // what turns its pictures upright
    std::string orientationChain;     // the filters that do it; empty: none
};

struct OutStream {
    const TaskStreamSpec *spec = nullptr;
    int file = 0;
    int index = 0;
    AVStream *st = nullptr;
    const AVCodec *codec = nullptr;
    AVCodecContext *enc = nullptr;
    bool copy = false;
    std::vector<int> sourceOf; // per input file when joining, else one entry
    bool finished = false;
    bool copyStarted = false;
    // video
    AVFilterGraph *graph = nullptr;
    AVFilterContext *bsrc = nullptr, *bsink = nullptr;
    int gW = 0, gH = 0, gFmt = -1;
    std::string gOrientation;
    AVRational sinkTb{1, 1000000};
    int64_t nextPts = 0;
    int64_t frames = 0;
    int64_t dup = 0, drop = 0;
    float quality = -1;
    int64_t lastPreview = 0;
    std::shared_ptr<TVideoStats> stats;   // "psnr", "qphist", "vstats"
    std::vector<int64_t> forcedKeyFrames; // µs, ascending
    size_t nextForcedKeyFrame = 0;
    // audio
    SwrContext *swr = nullptr;
    int swrRate = 0, swrFmt = -1;
    AVChannelLayout swrLayout{};
    AVAudioFifo *fifo = nullptr;
    uint8_t **conv = nullptr;
    int convCap = 0;
    AVFrame *aframe = nullptr;
    int frameSize = 0;
    int64_t nextSample = AV_NOPTS_VALUE;
    bool resync = false; // the next input starts: fill a gap before its first samples
    bool asyncStarted = false;
    // all
    AVBSFContext *bsf = nullptr;
    FILE *passLog = nullptr;
    int64_t endUs = 0;
    int64_t bytes = 0;
};



struct RunState {
    std::vector<InStream> ist;
    std::vector<OutStream> ost;
    AVPacket *pkt = nullptr;
    AVPacket *opkt = nullptr;
    AVFrame *frame = nullptr;
    AVFrame *filtered = nullptr;
    int64_t startTime = 0;
    int64_t lastReport = 0;
    int currentInput = 0;
    int fileIndex = 0; // the input read last, for the progress reports
    PictureConverter inHookConv, outHookConv, previewConv, moduleHookConv;
    std::vector<uint8_t> subtitleBuffer;
    bool inputHookStopped = false, outputHookStopped = false;
    std::vector<uint8_t> audioHookBuffer;

    ~RunState()
    {
        for (auto &o : ost) {
            if (o.graph)
                ff().avfilter_graph_free(&o.graph);
            if (o.swr)
                ff().swr_free(&o.swr);
            ff().av_channel_layout_uninit(&o.swrLayout);
            if (o.fifo)
                ff().av_audio_fifo_free(o.fifo);
            if (o.conv) {
                ff().av_freep(&o.conv[0]);
                ff().av_freep(&o.conv);
            }
            if (o.aframe)
                ff().av_frame_free(&o.aframe);
            if (o.bsf)
                ff().av_bsf_free(&o.bsf);
            if (o.passLog)
                fclose(o.passLog);
            if (o.enc) {
                ff().av_freep(&o.enc->stats_in); // the user's to free
                ff().avcodec_free_context(&o.enc);
            }
        }
        for (auto &i : ist)
            if (i.dec)
                ff().avcodec_free_context(&i.dec);
        if (pkt)
            ff().av_packet_free(&pkt);
        if (opkt)
            ff().av_packet_free(&opkt);
        if (frame)
            ff().av_frame_free(&frame);
        if (filtered)
            ff().av_frame_free(&filtered);
    }
};



// Options that today's codec context applies to audio and video alike but
// that the presets meant for the picture only.
bool videoOnlyShared(const std::string &n)
{
    static const char *const names[] = {"b", "maxrate", "minrate", "bufsize", "bt", "flags", "level",
                                        "qmin", "qmax", "qdiff", "g", "mpv_flags", "trellis"};
    for (const char *x : names)
        if (n == x)
            return true;
    return false;
}

bool allowsExperimental(const TaskStreamSpec &spec)
{
    for (auto &[n, v] : spec.libOptions)
        if (n == "strict")
            return v == "experimental" || v == "-2";
    return false;
}

void applyCodecOptions(AVCodecContext *enc, const AVCodec *codec, const OptionPairs &raw, const void *sender)
{
    OptionPairs pairs = TranslateCodecOptions(codec, raw, sender);
    const int mediaFlag = codec->type == AVMEDIA_TYPE_VIDEO   ? AV_OPT_FLAG_VIDEO_PARAM
                          : codec->type == AVMEDIA_TYPE_AUDIO ? AV_OPT_FLAG_AUDIO_PARAM
                                                              : AV_OPT_FLAG_SUBTITLE_PARAM;
    for (auto &[name, value] : pairs) {
        const AVClass *generic = ff().avcodec_get_class();
        const AVOption *o = ff().av_opt_find(&generic, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
        if (o) {
            if (!(o->flags & mediaFlag) || !(o->flags & AV_OPT_FLAG_ENCODING_PARAM))
                continue;
            if (codec->type != AVMEDIA_TYPE_VIDEO && videoOnlyShared(name))
                continue;
            int r = ff().av_opt_set(enc, name.c_str(), value.c_str(), 0);
            if (r < 0)
                GetLogger().LogFormatted(sender, llWarning, "Invalid value \"%s\" for option \"%s\"", value.c_str(),
                                         name.c_str());
            continue;
        }
        if (!enc->priv_data)
            continue;
        int r = ff().av_opt_set(enc->priv_data, name.c_str(), value.c_str(), 0);
        if (r < 0 && r != AVERROR_OPTION_NOT_FOUND)
            GetLogger().LogFormatted(sender, llWarning, "Invalid value \"%s\" for option \"%s\"", value.c_str(),
                                     name.c_str());
    }
}



// ---------------------------------------------------------------------------

struct Transcoder {
    TCustomFFmpeg::Impl &d;
    RunState run;
    TaskOptionState &opt;

    explicit Transcoder(TCustomFFmpeg::Impl &impl) : d(impl), opt(impl.opt) {}

    std::string streamLabel(const OutStream &o)
    {
        return FormatText("#%d.%d (%s)", o.file, o.index, o.codec ? o.codec->name : o.copy ? "copy" : "?");
    }

    // --- set-up ---------------------------------------------------------

    void openDecoder(InStream &is, int fileIndex)
    {
        if (is.dec)
            return;
        AVCodecParameters *par = is.st->codecpar;
        const AVCodec *codec = nullptr;
        const std::string &forced = d.inputs[fileIndex].decoderNames[par->codec_type == AVMEDIA_TYPE_VIDEO   ? 0
                                                                     : par->codec_type == AVMEDIA_TYPE_AUDIO ? 1
                                                                                                             : 2];
        if (!forced.empty() && forced != "copy")
            codec = ff().avcodec_find_decoder_by_name(forced.c_str());
        if (!codec)
            codec = ff().avcodec_find_decoder(par->codec_id);
        if (!codec)
            raise(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)", int(par->codec_id), fileIndex,
                         is.st->index, typeName(par->codec_type)));
        is.dec = ff().avcodec_alloc_context3(codec);
        if (!is.dec || ff().avcodec_parameters_to_context(is.dec, par) < 0)
            raise("av_mallocz fail");
        is.dec->pkt_timebase = is.st->time_base;
        is.dec->thread_count = opt.threads;
        if (ff().avcodec_open2(is.dec, codec, nullptr) < 0)
            raise(FormatText("Error while opening decoder for input stream #%d.%d (%s)", fileIndex, is.st->index,
                         typeName(par->codec_type)));
        is.decoding = true;
    }

    int bestStream(int fileFrom, int fileTo, AVMediaType type)
    {
        int best = -1;
        for (int f = fileFrom; f < fileTo; ++f) {
            int s = ff().av_find_best_stream(d.inputs[f].ctx, type, -1, -1, nullptr, 0);
            if (s >= 0 && d.inputs[f].ctx->streams[s]->discard != AVDISCARD_ALL) {
                best = d.inputs[f].firstStream + s;
                break;
            }
        }
        return best;
    }

    void mapStreams()
    {
        int totalSpecs = 0;
        for (size_t f = 0; f < d.outputs.size(); ++f) {
            if (d.outputs[f].specs.empty())
                raise(FormatText("Output file #%d does not contain any stream", int(f)));
            totalSpecs += int(d.outputs[f].specs.size());
        }
        if (!opt.maps.empty() && int(opt.maps.size()) != totalSpecs)
            raise("Number of stream maps must match number of output streams");
        int mapIndex = 0;
        for (size_t f = 0; f < d.outputs.size(); ++f) {
            TaskOutputFile &out = d.outputs[f];
            for (size_t k = 0; k < out.specs.size(); ++k) {
                OutStream o;
                o.spec = &out.specs[k];
                o.file = int(f);
                o.index = int(k);
                o.copy = o.spec->copy;
                AVMediaType type = o.spec->type;
                if (!opt.maps.empty()) {
                    const TaskStreamMap &m = opt.maps[mapIndex++];
                    if (m.file < 0 || m.file >= int(d.inputs.size()) || m.stream < 0 ||
                        m.stream >= int(d.inputs[m.file].ctx->nb_streams))
                        raise(FormatText("Could not find input stream #%d.%d", m.file, m.stream));
                    if (m.syncFile < 0 || m.syncFile >= int(d.inputs.size()) || m.syncStream < 0 ||
                        m.syncStream >= int(d.inputs[m.syncFile].ctx->nb_streams))
                        raise(FormatText("Could not find sync stream #%d.%d", m.syncFile, m.syncStream));
                    AVMediaType it = d.inputs[m.file].ctx->streams[m.stream]->codecpar->codec_type;
                    if (it != type)
                        raise(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", m.file, m.stream,
                                     typeName(it), int(f), int(k), typeName(type)));
                    o.sourceOf.push_back(d.inputs[m.file].firstStream + m.stream);
                } else if (d.joining) {
                    bool any = false;
                    for (size_t i = 0; i < d.inputs.size(); ++i) {
                        int s = bestStream(int(i), int(i) + 1, type);
                        o.sourceOf.push_back(s);
                        any = any || s >= 0;
                    }
                    if (o.sourceOf[0] < 0 && !any)
                        raise(FormatText("Could not find input stream matching output stream #%d.%d (%s)", int(f),
                                     int(k), typeName(type)));
                } else {
                    int s = bestStream(0, int(d.inputs.size()), type);
                    if (s < 0)
                        raise(FormatText("Could not find input stream matching output stream #%d.%d (%s)", int(f),
                                     int(k), typeName(type)));
                    o.sourceOf.push_back(s);
                }
                run.ost.push_back(std::move(o));
            }
        }
        for (size_t i = 0; i < run.ost.size(); ++i)
            for (int s : run.ost[i].sourceOf)
                if (s >= 0)
                    run.ist[s].outs.push_back(int(i));
    }

    int firstSource(const OutStream &o)
    {
        for (int s : o.sourceOf)
            if (s >= 0)
                return s;
        return -1;
    }

    void setupCopy(OutStream &o, AVFormatContext *oc)
    {
        InStream &is = run.ist[firstSource(o)];
        AVMediaType t = o.spec->type;
        if (t == AVMEDIA_TYPE_AUDIO && o.spec->volume != 256)
            raise("-acodec copy and -vol are incompatible (frames are not decoded)");
        if (t == AVMEDIA_TYPE_AUDIO && d.self->OnAudioHook)
            raise("-acodec copy and AudioHook are incompatible (frames are not decoded)");
        if (t == AVMEDIA_TYPE_VIDEO && (d.self->OnVideoInputHook || d.self->OnVideoOutputHook || !opt.vhooks.empty()))
            raise("-vcodec copy and VideoHook are incompatible (frames are not decoded)");
        if (t == AVMEDIA_TYPE_VIDEO && d.previewFlags)
            raise("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        // The program's long-standing text, after the field of the
        // classic transcoder that held the input's extradata size.
        if (is.st->codecpar->extradata_size > (1 << 28))
            raise("icodec.extradata_size is invalid (too large)");
        o.st = ff().avformat_new_stream(oc, nullptr);
        if (!o.st)
            raise("Could not alloc stream");
        ff().avcodec_parameters_copy(o.st->codecpar, is.st->codecpar);
        o.st->codecpar->codec_tag = o.spec->tag;
        o.st->time_base = is.st->time_base;
        o.st->sample_aspect_ratio = is.st->sample_aspect_ratio;
        o.st->avg_frame_rate = is.st->avg_frame_rate;
        // the packets stay as they are, so do the hints on how to show them
        // (the display matrix among them)
        copySideData(is.st, o.st, -1);
    }

    // Copies stream side data of one type (-1: of every type).
    void copySideData(const AVStream *from, AVStream *to, int type)
    {
        for (int i = 0; i < from->nb_side_data; ++i) {
            const AVPacketSideData &sd = from->side_data[i];
            if (type >= 0 && sd.type != type)
                continue;
            uint8_t *dst = ff().av_stream_new_side_data(to, sd.type, sd.size);
            if (!dst)
                raise("av_mallocz fail");
            std::memcpy(dst, sd.data, sd.size);
        }
    }

    // Builds buffer -> user filters -> scale -> format -> buffersink for
    // frames of the given shape. With enc null only the user's filters are
    // built (to learn the size they produce).
    void buildGraph(OutStream &o, int w, int h, int fmt, AVRational sar, AVRational rate,
                    const std::string &orientation, int *outW, int *outH, bool fitIntoFrame = false)
    {
        if (o.graph)
            ff().avfilter_graph_free(&o.graph);
        o.graph = ff().avfilter_graph_alloc();
        if (!o.graph)
            raise("Error opening filters!");
        // The graph's threads are set up with its first filter; a thread
        // count changed after that leaves the sliced filters (hflip,
        // transpose, yadif ...) with no slices to run, and their pictures
        // come out blank. 0: as many as the machine has.
        o.graph->nb_threads = 0;
        if (!sar.num || !sar.den)
            sar = AVRational{1, 1};
        std::string args = FormatText("video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d", w, h, fmt,
                                  sar.num, sar.den);
        if (rate.num && rate.den)
            args += FormatText(":frame_rate=%d/%d", rate.num, rate.den);
        int r = ff().avfilter_graph_create_filter(&o.bsrc, ff().avfilter_get_by_name("buffer"), "src", args.c_str(),
                                                  nullptr, o.graph);
        if (r >= 0)
            r = ff().avfilter_graph_create_filter(&o.bsink, ff().avfilter_get_by_name("buffersink"), "out", nullptr,
                                                  nullptr, o.graph);
        if (r < 0)
            raise("Error opening filters: " + AvErrorString(r));
        o.graph->scale_sws_opts = ff().av_strdup("flags=bicubic");

        // the picture is turned upright before the user's filters see it
        std::string chain = orientation;
        if (!o.spec->filters.empty())
            chain += (chain.empty() ? "" : ",") + o.spec->filters;
        if (chain.empty())
            chain = "null";
        if (o.enc && fitIntoFrame)
            chain += fitChain(o, w, h, sar, orientation);
        else if (o.enc)
            chain += FormatText(",scale=%d:%d,format=%s", o.enc->width, o.enc->height,
                            ff().av_get_pix_fmt_name(o.enc->pix_fmt));
        AVFilterInOut *outputs = ff().avfilter_inout_alloc();
        AVFilterInOut *inputs = ff().avfilter_inout_alloc();
        outputs->name = ff().av_strdup("in");
        outputs->filter_ctx = o.bsrc;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = ff().av_strdup("out");
        inputs->filter_ctx = o.bsink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        r = ff().avfilter_graph_parse_ptr(o.graph, chain.c_str(), &inputs, &outputs, nullptr);
        ff().avfilter_inout_free(&inputs);
        ff().avfilter_inout_free(&outputs);
        if (r >= 0)
            r = ff().avfilter_graph_config(o.graph, nullptr);
        if (r < 0)
            raise("Error opening filters: " + AvErrorString(r));
        o.gW = w;
        o.gH = h;
        o.gFmt = fmt;
        o.gOrientation = orientation;
        o.sinkTb = ff().av_buffersink_get_time_base(o.bsink);
        if (outW)
            *outW = ff().av_buffersink_get_w(o.bsink);
        if (outH)
            *outH = ff().av_buffersink_get_h(o.bsink);
    }

    // A later input of a join whose shape differs from the output's: scaled
    // to fit the frame with its display aspect kept, the rest black.
    std::string fitChain(const OutStream &o, int w, int h, AVRational sar, const std::string &orientation)
    {
        const AVCodecContext *e = o.enc;
        const char *pixFmt = ff().av_get_pix_fmt_name(e->pix_fmt);
        const bool turned = orientation.find("transpose") != std::string::npos;
        if (turned) {
            std::swap(w, h);
            sar = AVRational{sar.den, sar.num};
        }
        const AVRational es = e->sample_aspect_ratio.num > 0 ? e->sample_aspect_ratio : AVRational{1, 1};
        const double in = double(w) * sar.num / sar.den / h;
        const double out = double(e->width) * es.num / es.den / e->height;
        if (std::fabs(in / out - 1) < 0.01)
            return FormatText(",scale=%d:%d,format=%s", e->width, e->height, pixFmt);
        int iw = e->width, ih = e->height;
        if (in > out)
            ih = std::max(2, int(std::lround(ih * out / in / 2)) * 2);
        else
            iw = std::max(2, int(std::lround(iw * in / out / 2)) * 2);
        return FormatText(",scale=%d:%d,pad=%d:%d:(ow-iw)/2:(oh-ih)/2,setsar=%d/%d,format=%s", iw, ih, e->width,
                          e->height, es.num, es.den, pixFmt);
    }

    void setupVideoEncoder(OutStream &o, AVFormatContext *oc, const std::string &fileName)
    {
        InStream &is = run.ist[firstSource(o)];
        AVCodecContext *dec = is.dec;
        std::string error;
        o.codec = ChooseEncoder(o.spec->codecName, AVMEDIA_TYPE_VIDEO, d.outputs[o.file].format, fileName,
                                allowsExperimental(*o.spec), d.self, error);
        if (!o.codec)
            raise(error.rfind("Encoder", 0) == 0 ? error + FormatText(" for output stream #%d.%d (video)", o.file, o.index)
                                                 : error);
        if (dec->pix_fmt == AV_PIX_FMT_NONE)
            raise("Video pixel format is unknown, stream cannot be encoded");
        AVRational srcRate = is.st->r_frame_rate;
        if (!srcRate.num || !srcRate.den || ::av_q2d(srcRate) > 1000)
            srcRate = is.st->avg_frame_rate;

        int w = dec->width, h = dec->height;
        AVRational srcSar = is.st->sample_aspect_ratio.num ? is.st->sample_aspect_ratio : dec->sample_aspect_ratio;
        if (!srcSar.num || !srcSar.den)
            srcSar = AVRational{1, 1};
        AVRational sar = srcSar;
        if (is.orientation.SwapsAxes()) {
            std::swap(w, h);
            sar = AVRational{srcSar.den, srcSar.num};
        }
        if (!o.spec->filters.empty()) {
            buildGraph(o, dec->width, dec->height, dec->pix_fmt, srcSar, srcRate, is.orientationChain, &w, &h);
            sar = ff().av_buffersink_get_sample_aspect_ratio(o.bsink);
            if (!sar.num)
                sar = AVRational{1, 1};
            ff().avfilter_graph_free(&o.graph);
        }
        const int baseW = w, baseH = h;
        if (o.spec->width > 0 && o.spec->height > 0) {
            w = o.spec->width;
            h = o.spec->height;
        }
        FitFrameSize(o.codec, w, h, d.self);

        o.enc = ff().avcodec_alloc_context3(o.codec);
        if (!o.enc)
            raise("Could not alloc stream");
        AVCodecContext *e = o.enc;
        // named library options first; the fields the task sets win
        applyCodecOptions(e, o.codec, o.spec->libOptions, d.self);
        e->width = w;
        e->height = h;
        e->pix_fmt = FitPixelFormat(o.codec, o.spec->pixFmt, dec->pix_fmt);
        AVRational rate = FitFrameRate(o.codec, o.spec->frameRate.num ? o.spec->frameRate : srcRate,
                                       o.spec->forceFps, d.self);
        e->framerate = rate;
        e->time_base = AVRational{rate.den, rate.num};
        // sample aspect: the requested display aspect, else the source's
        // display aspect kept across the new size
        AVRational outSar;
        if (o.spec->aspect > 0) {
            ff().av_reduce(&outSar.num, &outSar.den, std::llround(double(o.spec->aspect) * h * 10000),
                           int64_t(w) * 10000, 255);
        } else {
            ff().av_reduce(&outSar.num, &outSar.den, int64_t(sar.num) * baseW * h, int64_t(sar.den) * baseH * w, 255);
        }
        e->sample_aspect_ratio = outSar;
        if (o.spec->videoBitrate > 0)
            e->bit_rate = o.spec->videoBitrate;
        if (o.spec->qscale > 0) {
            e->flags |= AV_CODEC_FLAG_QSCALE;
            e->global_quality = int(FF_QP2LAMBDA * o.spec->qscale);
        }
        if (o.spec->intraOnly)
            e->gop_size = 0;
        auto matrix = [&](const std::vector<uint16_t> &m) -> uint16_t * {
            if (m.size() != 64)
                return nullptr;
            auto *p = static_cast<uint16_t *>(ff().av_malloc(64 * sizeof(uint16_t)));
            std::copy(m.begin(), m.end(), p);
            return p;
        };
        if (!o.spec->intraMatrix.empty())
            e->intra_matrix = matrix(o.spec->intraMatrix);
        if (!o.spec->interMatrix.empty())
            e->inter_matrix = matrix(o.spec->interMatrix);
        e->thread_count = o.spec->threads;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (opt.psnr)
            e->flags |= AV_CODEC_FLAG_PSNR;
        if (opt.psnr || opt.qphist || opt.vstats) {
            o.stats = std::make_shared<TVideoStats>();
            if (opt.vstats && !o.stats->OpenFile(opt.vstatsFile))
                raise(FormatText("Cannot open the video statistics file %s", o.stats->FileName().c_str()));
        }
        setupPass(o);
        if (!o.spec->forceKeyFrames.empty()) {
            std::stringstream list(o.spec->forceKeyFrames);
            std::string item;
            while (std::getline(list, item, ','))
                o.forcedKeyFrames.push_back(ParseTime("force_key_frames", item, true));
            std::sort(o.forcedKeyFrames.begin(), o.forcedKeyFrames.end());
        }
        if (ff().avcodec_open2(e, o.codec, nullptr) < 0)
            raise(FormatText("Error while opening encoder for output stream #%d.%d (video) - maybe incorrect parameters "
                         "such as bit_rate, rate, width or height. Please check error log message to find out more "
                         "detail information.",
                         o.file, o.index));
    }

    void setupPass(OutStream &o)
    {
        if (!o.spec->pass)
            return;
        std::string name = (o.spec->passLogFile.empty() ? std::string("ffmpeg2pass") : o.spec->passLogFile) + "-" +
                           std::to_string(run.ost.empty() ? 0 : &o - &run.ost[0]) + ".log";
        if (name.size() > 1023)
            name.resize(1023);
        if (o.spec->pass == 1) {
            o.enc->flags |= AV_CODEC_FLAG_PASS1;
            o.passLog = fopen(name.c_str(), "wb");
            if (!o.passLog)
                raise(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
        } else {
            o.enc->flags |= AV_CODEC_FLAG_PASS2;
            std::ifstream in(name, std::ios::binary);
            if (!in)
                raise(FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
            std::ostringstream ss;
            ss << in.rdbuf();
            std::string text = ss.str();
            o.enc->stats_in = static_cast<char *>(ff().av_malloc(text.size() + 1));
            if (!o.enc->stats_in)
                raise(FormatText("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
                             name.c_str()));
            std::memcpy(o.enc->stats_in, text.c_str(), text.size() + 1);
        }
    }

    void setupAudioEncoder(OutStream &o, AVFormatContext *oc, const std::string &fileName)
    {
        InStream &is = run.ist[firstSource(o)];
        AVCodecContext *dec = is.dec;
        std::string error;
        o.codec = ChooseEncoder(o.spec->codecName, AVMEDIA_TYPE_AUDIO, d.outputs[o.file].format, fileName,
                                allowsExperimental(*o.spec), d.self, error);
        if (!o.codec)
            raise(error.rfind("Encoder", 0) == 0 ? error + FormatText(" for output stream #%d.%d (audio)", o.file, o.index)
                                                 : error);
        o.enc = ff().avcodec_alloc_context3(o.codec);
        if (!o.enc)
            raise("Could not alloc stream");
        AVCodecContext *e = o.enc;
        applyCodecOptions(e, o.codec, o.spec->libOptions, d.self);
        int rate = o.spec->sampleRate > 0 ? o.spec->sampleRate : dec->sample_rate;
        e->sample_rate = FitSampleRate(o.codec, rate > 0 ? rate : 44100, d.self);
        int channels = o.spec->channels > 0 ? o.spec->channels : dec->ch_layout.nb_channels;
        ff().av_channel_layout_uninit(&e->ch_layout);
        FitChannelLayout(o.codec, channels > 0 ? channels : 2, &e->ch_layout, d.self);
        e->sample_fmt = FitSampleFormat(o.codec, o.spec->sampleFmt != AV_SAMPLE_FMT_NONE ? o.spec->sampleFmt
                                                                                         : dec->sample_fmt);
        e->time_base = AVRational{1, e->sample_rate};
        if (o.spec->audioBitrate > 0)
            e->bit_rate = o.spec->audioBitrate;
        if (o.spec->audioQscale >= 0) {
            e->flags |= AV_CODEC_FLAG_QSCALE;
            e->global_quality = int(FF_QP2LAMBDA * o.spec->audioQscale);
        }
        e->thread_count = o.spec->threads;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (ff().avcodec_open2(e, o.codec, nullptr) < 0)
            raise(FormatText("Error while opening encoder for output stream #%d.%d (audio) - maybe incorrect parameters "
                         "such as bit_rate, rate, width or height. Please check error log message to find out more "
                         "detail information.",
                         o.file, o.index));
        o.frameSize = (o.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : e->frame_size;
        o.fifo = ff().av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels, 1024);
        o.aframe = ff().av_frame_alloc();
        if (!o.fifo || !o.aframe)
            raise(FormatText("Cannot allocate the sample FIFO of output stream #%d.%d (audio)", o.file, o.index));
    }

    void setupSubtitleEncoder(OutStream &o, const std::string &fileName)
    {
        InStream &is = run.ist[firstSource(o)];
        std::string error;
        o.codec = ChooseEncoder(o.spec->codecName, AVMEDIA_TYPE_SUBTITLE, d.outputs[o.file].format, fileName,
                                allowsExperimental(*o.spec), d.self, error);
        if (!o.codec)
            raise(error.rfind("Encoder", 0) == 0
                      ? error + FormatText(" for output stream #%d.%d (subtitle)", o.file, o.index)
                      : error);
        // text becomes text and pictures pictures; nothing draws or reads them
        const int kinds = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
        const AVCodecDescriptor *from = ff().avcodec_descriptor_get(is.st->codecpar->codec_id);
        const AVCodecDescriptor *to = ff().avcodec_descriptor_get(o.codec->id);
        if (from && to && (from->props & kinds) && !(to->props & from->props & kinds))
            raise("Subtitle encoding currently only possible from text to text or bitmap to bitmap");
        o.enc = ff().avcodec_alloc_context3(o.codec);
        if (!o.enc)
            raise("Could not alloc stream");
        AVCodecContext *e = o.enc;
        applyCodecOptions(e, o.codec, o.spec->libOptions, d.self);
        e->time_base = AV_TIME_BASE_Q;
        e->width = is.dec->width;
        e->height = is.dec->height;
        if (is.dec->subtitle_header && is.dec->subtitle_header_size > 0) {
            // the styles the decoder turned the text into
            e->subtitle_header = static_cast<uint8_t *>(ff().av_mallocz(size_t(is.dec->subtitle_header_size) + 1));
            if (!e->subtitle_header)
                raise("av_mallocz fail");
            std::memcpy(e->subtitle_header, is.dec->subtitle_header, size_t(is.dec->subtitle_header_size));
            e->subtitle_header_size = is.dec->subtitle_header_size;
        }
        if (ff().avcodec_open2(e, o.codec, nullptr) < 0)
            raise(FormatText("Error while opening encoder for output stream #%d.%d (subtitle) - maybe incorrect "
                             "parameters such as bit_rate, rate, width or height. Please check error log message to "
                             "find out more detail information.",
                             o.file, o.index));
    }

    void setup()
    {
        for (size_t f = 0; f < d.inputs.size(); ++f) {
            TaskInputFile &in = d.inputs[f];
            in.firstStream = int(run.ist.size());
            in.streamCount = int(in.ctx->nb_streams);
            for (int s = 0; s < in.streamCount; ++s) {
                InStream is;
                is.st = in.ctx->streams[s];
                is.file = int(f);
                if (in.autorotate && is.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                    is.orientation = StreamOrientation(is.st);
                    is.orientationChain = is.orientation.FilterChain();
                    if (!is.orientation.Identity() && d.verbosity > 0)
                        d.log(llVerbose, "Input stream #%d.%d is shown %s: turning its pictures upright", int(f),
                              int(s), is.orientation.Description().c_str());
                }
                run.ist.push_back(is);
            }
        }
        mapStreams();
        // decoders of every source stream
        for (auto &o : run.ost)
            if (!o.copy)
                for (int s : o.sourceOf)
                    if (s >= 0)
                        openDecoder(run.ist[s], run.ist[s].file);
        for (auto &o : run.ost) {
            TaskOutputFile &out = d.outputs[o.file];
            AVFormatContext *oc = out.ctx;
            if (o.copy) {
                setupCopy(o, oc);
            } else {
                if (o.spec->type == AVMEDIA_TYPE_VIDEO)
                    setupVideoEncoder(o, oc, out.name);
                else if (o.spec->type == AVMEDIA_TYPE_AUDIO)
                    setupAudioEncoder(o, oc, out.name);
                else
                    setupSubtitleEncoder(o, out.name);
                o.st = ff().avformat_new_stream(oc, nullptr);
                if (!o.st)
                    raise("Could not alloc stream");
                ff().avcodec_parameters_from_context(o.st->codecpar, o.enc);
                // keep the tag the encoder chose unless one was asked for:
                // raw pictures carry their layout in it (I420 and the like)
                if (o.spec->tag)
                    o.st->codecpar->codec_tag = o.spec->tag;
                o.st->time_base = o.enc->time_base;
                if (o.spec->type == AVMEDIA_TYPE_VIDEO) {
                    o.st->avg_frame_rate = o.enc->framerate;
                    o.st->sample_aspect_ratio = o.enc->sample_aspect_ratio;
                    // pictures kept as stored still need the player to turn
                    // them; upright ones must not be turned again
                    const InStream &src = run.ist[firstSource(o)];
                    if (!d.inputs[src.file].autorotate)
                        copySideData(src.st, o.st, AV_PKT_DATA_DISPLAYMATRIX);
                }
            }
            if (o.spec->streamId >= 0)
                o.st->id = o.spec->streamId;
            if (!o.spec->language.empty())
                ff().av_dict_set(&o.st->metadata, "language", o.spec->language.c_str(), 0);
            if (!o.spec->bitstreamFilters.empty()) {
                std::string chain;
                for (auto &b : o.spec->bitstreamFilters)
                    chain += (chain.empty() ? "" : ",") + b;
                int r = ff().av_bsf_list_parse_str(chain.c_str(), &o.bsf);
                if (r >= 0) {
                    ff().avcodec_parameters_copy(o.bsf->par_in, o.st->codecpar);
                    o.bsf->time_base_in = o.st->time_base;
                    r = ff().av_bsf_init(o.bsf);
                }
                if (r < 0)
                    raise(FormatText("Unknown bitstream filter %s", chain.c_str()));
                ff().avcodec_parameters_copy(o.st->codecpar, o.bsf->par_out);
            }
        }
        CopyMetadataAndChapters(d);
        // a "rotate" tag copied from a stream whose pictures were turned
        // upright would make a player turn them again
        for (auto &o : run.ost) {
            const int src = firstSource(o);
            if (!o.copy && o.spec->type == AVMEDIA_TYPE_VIDEO && src >= 0 && !run.ist[src].orientation.Identity())
                ff().av_dict_set(&o.st->metadata, "rotate", nullptr, 0);
        }
        for (size_t f = 0; f < d.outputs.size(); ++f) {
            TaskOutputFile &out = d.outputs[f];
            if (ff().avformat_write_header(out.ctx, nullptr) < 0)
                raise(FormatText("Could not write header for output file #%d (incorrect codec parameters ?)", int(f)));
            out.headerWritten = true;
        }
        if (d.verbosity >= 0) {
            d.log(llInfo, "Stream mapping:");
            for (auto &o : run.ost) {
                int s = firstSource(o);
                d.log(llInfo, "  Stream #%d.%d -> #%d.%d (%s)", run.ist[s].file, run.ist[s].st->index, o.file,
                      o.index, o.copy ? "copy" : o.codec->name);
            }
        }
    }

    // --- writing ------------------------------------------------------------

    void mux(OutStream &o, AVPacket *p)
    {
        AVFormatContext *oc = d.outputs[o.file].ctx;
        p->stream_index = o.st->index;
        if (p->pts != AV_NOPTS_VALUE) {
            int64_t end = ff().av_rescale_q(p->pts + p->duration, o.st->time_base, AV_TIME_BASE_Q);
            o.endUs = std::max(o.endUs, end);
        }
        o.bytes += p->size;
        int r = ff().av_interleaved_write_frame(oc, p);
        if (r < 0)
            raise(LibraryErrorText("av_interleaved_write_frame()", r));
        // writes go through a buffer: a failed write shows up here first
        if (oc->pb && oc->pb->error < 0)
            raise(LibraryErrorText(d.outputs[o.file].name, oc->pb->error));
    }

    void writePacket(OutStream &o, AVPacket *p)
    {
        if (!o.bsf) {
            mux(o, p);
            return;
        }
        int r = ff().av_bsf_send_packet(o.bsf, p);
        while (r >= 0) {
            r = ff().av_bsf_receive_packet(o.bsf, p);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r >= 0) {
                mux(o, p);
                ff().av_packet_unref(p);
            }
        }
        std::string text = FormatText("%s failed for stream %d, codec %s: ", o.bsf->filter->name, o.st->index,
                                  o.copy ? "copy" : o.codec->name) +
                           AvErrorString(r);
        if (opt.xerror)
            raise(text);
        d.log(llError, "%s", text.c_str());
    }

    void encode(OutStream &o, AVFrame *f)
    {
        const bool video = o.spec->type == AVMEDIA_TYPE_VIDEO;
        int r = ff().avcodec_send_frame(o.enc, f);
        if (r < 0 && r != AVERROR_EOF)
            raise(video ? "Video encoding failed" : "Audio encoding failed");
        AVPacket *p = run.opkt;
        for (;;) {
            r = ff().avcodec_receive_packet(o.enc, p);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                break;
            if (r < 0)
                raise(video ? "Video encoding failed" : "Audio encoding failed");
            if (o.passLog && o.enc->stats_out)
                fputs(o.enc->stats_out, o.passLog);
            if (video) {
                size_t sz = 0;
                uint8_t *q = ff().av_packet_get_side_data(p, AV_PKT_DATA_QUALITY_STATS, &sz);
                int pictType = 0;
                uint64_t errors[3] = {0, 0, 0};
                bool haveErrors = false;
                if (q && sz >= 4) {
                    // quality (int32), picture type, error count, 2 spare bytes, errors (uint64 each)
                    int32_t lambda = 0;
                    std::memcpy(&lambda, q, 4);
                    o.quality = float(lambda) / FF_QP2LAMBDA;
                    if (sz >= 6) {
                        pictType = q[4];
                        const int count = std::min<int>(q[5], 3);
                        haveErrors = count == 3 && sz >= 8 + 3 * sizeof(uint64_t);
                        if (haveErrors)
                            std::memcpy(errors, q + 8, sizeof errors);
                    }
                }
                if (o.stats) {
                    static const char kTypes[] = "?IPBSipb";
                    const double tb = ::av_q2d(o.enc->time_base);
                    o.stats->AddFrame(o.quality, pictType >= 0 && pictType <= 7 ? kTypes[pictType] : '?', p->size,
                                      opt.psnr && haveErrors ? errors : nullptr, o.enc->width, o.enc->height,
                                      p->pts == AV_NOPTS_VALUE ? 0 : (p->pts + std::max<int64_t>(p->duration, 1)) * tb,
                                      tb);
                }
            }
            ff().av_packet_rescale_ts(p, o.enc->time_base, o.st->time_base);
            writePacket(o, p);
            ff().av_packet_unref(p);
        }
    }

    // --- video --------------------------------------------------------------

    void callVideoHook(const TCustomFFmpeg::VideoHookFn &hook, PictureConverter &conv, bool &stopped, AVFrame *f,
                       int frameNumber, int64_t pts)
    {
        if (!hook || stopped)
            return;
        TTaskPicture &pic = conv.convert(f, d.hookBits);
        bool update = true, stop = false;
        hook(d.self, pic, frameNumber, pts, update, stop);
        if (update)
            conv.writeBack(f, d.hookBits);
        if (stop)
            stopped = true;
    }

    void videoOut(OutStream &o, AVFrame *f)
    {
        if (o.finished)
            return;
        AVFormatContext *oc = d.outputs[o.file].ctx;
        double inPts = f->pts == AV_NOPTS_VALUE
                           ? double(o.nextPts)
                           : f->pts * ::av_q2d(o.sinkTb) / ::av_q2d(o.enc->time_base);
        int64_t nb = 1;
        if (opt.vsync != 0) {
            double delta = inPts - double(o.nextPts);
            if (delta < -1.1) {
                nb = 0;
            } else if (opt.vsync == 2 || (opt.vsync < 0 && (oc->oformat->flags & AVFMT_VARIABLE_FPS))) {
                if (delta <= -0.6)
                    nb = 0;
                else if (delta > 0.6)
                    o.nextPts = std::llround(inPts);
            } else if (delta > 1.1) {
                nb = std::llround(delta);
            }
        } else if (f->pts != AV_NOPTS_VALUE) {
            o.nextPts = std::max<int64_t>(o.nextPts, std::llround(inPts));
        }
        if (nb == 0) {
            ++o.drop;
            if (d.verbosity > 2)
                d.log(llVerbose, "*** drop!");
            return;
        }
        if (nb > 1) {
            o.dup += nb - 1;
            if (d.verbosity > 2)
                d.log(llVerbose, "*** %d dup!", int(nb - 1));
        }
        nb = std::min<int64_t>(nb, o.spec->maxFrames - o.frames);
        for (int64_t i = 0; i < nb; ++i) {
            // a long gap is filled with many copies: stay stoppable and
            // keep reporting meanwhile
            if (i > 0) {
                if (d.stopRequested)
                    break;
                reportWhenDue();
            }
            int64_t ptsUs = ff().av_rescale_q(o.nextPts, o.enc->time_base, AV_TIME_BASE_Q);
            f->pts = o.nextPts;
            f->pict_type = AV_PICTURE_TYPE_NONE;
            if (o.nextForcedKeyFrame < o.forcedKeyFrames.size() && ptsUs >= o.forcedKeyFrames[o.nextForcedKeyFrame]) {
                f->pict_type = AV_PICTURE_TYPE_I;
                while (o.nextForcedKeyFrame < o.forcedKeyFrames.size() &&
                       ptsUs >= o.forcedKeyFrames[o.nextForcedKeyFrame])
                    ++o.nextForcedKeyFrame;
            }
            callVideoHook(d.self->OnVideoOutputHook, run.outHookConv, run.outputHookStopped, f, int(o.frames + 1),
                          ptsUs);
            const uint8_t preview = d.previewFlags;
            if (preview & (kPreviewWindow | kPreviewBitmap)) {
                int64_t now = NowMicros();
                if (now - o.lastPreview >= 100000) {
                    o.lastPreview = now;
                    const TTaskPicture &pic = run.previewConv.convert(f, d.hookBits);
                    if (preview & kPreviewWindow)
                        d.showInPreviewWindow(pic, int(o.frames + 1), ptsUs);
                    if ((preview & kPreviewBitmap) && d.self->OnPreviewBitmap)
                        d.self->OnPreviewBitmap(d.self, pic, int(o.frames + 1), ptsUs);
                }
            }
            encode(o, f);
            ++o.nextPts;
            ++o.frames;
        }
        if (o.frames >= o.spec->maxFrames)
            o.finished = true;
    }

    void pullGraph(OutStream &o)
    {
        for (;;) {
            int r = ff().av_buffersink_get_frame(o.bsink, run.filtered);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                raise("Error opening filters: " + AvErrorString(r));
            videoOut(o, run.filtered);
            ff().av_frame_unref(run.filtered);
        }
    }

    void flushGraph(OutStream &o)
    {
        if (!o.graph)
            return;
        if (ff().av_buffersrc_add_frame_flags(o.bsrc, nullptr, 0) < 0) {
            ff().avfilter_graph_free(&o.graph);
            return;
        }
        pullGraph(o);
        ff().avfilter_graph_free(&o.graph);
    }

    // Whether the frame-rate sync of videoOut will drop a picture of this
    // time stamp (µs), decided before the graph scales it for nothing. Only
    // when the graph is the engine's own (turning upright, scaling, pixel
    // format): those pass each picture straight through with its time
    // stamp, so videoOut would see the same stamp in the same state. User
    // filters may hold pictures back or retime them.
    bool dropsBeforeFilters(const OutStream &o, int64_t us)
    {
        if (opt.vsync == 0 || us == AV_NOPTS_VALUE || !o.spec->filters.empty() || o.finished ||
            o.sinkTb.num != 1 || o.sinkTb.den != AV_TIME_BASE)
            return false;
        const AVFormatContext *oc = d.outputs[o.file].ctx;
        const double inPts = us * ::av_q2d(o.sinkTb) / ::av_q2d(o.enc->time_base); // as videoOut reckons it
        const double delta = inPts - double(o.nextPts);
        if (delta < -1.1)
            return true;
        const bool variable = opt.vsync == 2 || (opt.vsync < 0 && (oc->oformat->flags & AVFMT_VARIABLE_FPS));
        return variable && delta <= -0.6;
    }

    void videoFrame(InStream &is, AVFrame *f, int64_t us)
    {
        callVideoHook(d.self->OnVideoInputHook, run.inHookConv, run.inputHookStopped, f, 0, us);
        if (!opt.vhooks.empty()) {
            TTaskPicture &pic = run.moduleHookConv.convert(f, 24);
            QuillorHookPicture picture{pic.Data, pic.Stride, pic.Width, pic.Height, 24};
            for (auto &module : opt.vhooks)
                module->Process(picture, us);
            run.moduleHookConv.writeBack(f, 24);
        }
        f->pts = us;
        for (int oi : is.outs) {
            OutStream &o = run.ost[oi];
            if (o.copy || o.finished)
                continue;
            if (!o.graph || f->width != o.gW || f->height != o.gH || f->format != o.gFmt ||
                is.orientationChain != o.gOrientation) {
                if (o.graph) {
                    d.log(llInfo, "Input Stream #%d.%d frame size changed to %dx%d, %s", is.file, is.st->index,
                          f->width, f->height, ff().av_get_pix_fmt_name(AVPixelFormat(f->format)));
                    flushGraph(o);
                }
                AVRational sar = f->sample_aspect_ratio.num ? f->sample_aspect_ratio : is.st->sample_aspect_ratio;
                const bool laterJoinInput = d.joining && o.spec->filters.empty() &&
                                            int(&is - &run.ist[0]) != firstSource(o);
                buildGraph(o, f->width, f->height, f->format, sar, is.st->r_frame_rate, is.orientationChain, nullptr,
                           nullptr, laterJoinInput);
            }
            if (dropsBeforeFilters(o, us)) {
                ++o.drop;
                if (d.verbosity > 2)
                    d.log(llVerbose, "*** drop!");
                continue;
            }
            if (ff().av_buffersrc_add_frame_flags(o.bsrc, f, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
                raise("Error opening filters!");
            pullGraph(o);
        }
    }

    // --- audio --------------------------------------------------------------

    void callAudioHook(AVFrame *f, int64_t us)
    {
        if (!d.self->OnAudioHook)
            return;
        const int ch = f->ch_layout.nb_channels;
        const int bps = ff().av_get_bytes_per_sample(AVSampleFormat(f->format));
        const int size = f->nb_samples * ch * bps;
        AVSampleFormat packed = ff().av_get_packed_sample_fmt(AVSampleFormat(f->format));
        if (ff().av_frame_make_writable(f) < 0)
            return;
        if (!ff().av_sample_fmt_is_planar(AVSampleFormat(f->format))) {
            d.self->OnAudioHook(d.self, us, f->data[0], size, f->sample_rate, ch, packed);
            return;
        }
        // the hook sees interleaved samples; planar frames go through a copy
        run.audioHookBuffer.resize(size_t(size));
        uint8_t *buf = run.audioHookBuffer.data();
        for (int s = 0; s < f->nb_samples; ++s)
            for (int c = 0; c < ch; ++c)
                std::memcpy(buf + (size_t(s) * ch + c) * bps, f->extended_data[c] + size_t(s) * bps, bps);
        d.self->OnAudioHook(d.self, us, buf, size, f->sample_rate, ch, packed);
        for (int s = 0; s < f->nb_samples; ++s)
            for (int c = 0; c < ch; ++c)
                std::memcpy(f->extended_data[c] + size_t(s) * bps, buf + (size_t(s) * ch + c) * bps, bps);
    }

    void drainFifo(OutStream &o, bool final)
    {
        AVCodecContext *e = o.enc;
        for (;;) {
            int avail = ff().av_audio_fifo_size(o.fifo);
            int want = o.frameSize > 0 ? o.frameSize : std::min(avail, 4096);
            if (avail <= 0 || (avail < want) || (o.frameSize > 0 && avail < o.frameSize && !final))
                if (!(final && avail > 0))
                    return;
            int n = std::min(avail, want);
            int alloc = o.frameSize > 0 ? o.frameSize : 4096;
            if (!o.aframe->buf[0]) {
                o.aframe->format = e->sample_fmt;
                o.aframe->sample_rate = e->sample_rate;
                ff().av_channel_layout_copy(&o.aframe->ch_layout, &e->ch_layout);
                o.aframe->nb_samples = alloc;
                if (ff().av_frame_get_buffer(o.aframe, 0) < 0)
                    raise(kAudioBufferAllocFailed);
            }
            if (ff().av_frame_make_writable(o.aframe) < 0)
                raise(kAudioBufferAllocFailed);
            o.aframe->nb_samples = alloc;
            ff().av_audio_fifo_read(o.fifo, reinterpret_cast<void **>(o.aframe->extended_data), n);
            if (n < alloc && o.frameSize > 0) {
                if (o.codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) {
                    o.aframe->nb_samples = n;
                } else {
                    ff().av_samples_set_silence(o.aframe->extended_data, n, alloc - n, e->ch_layout.nb_channels,
                                                e->sample_fmt);
                }
            } else {
                o.aframe->nb_samples = n;
            }
            o.aframe->pts = o.nextSample;
            o.nextSample += o.aframe->nb_samples;
            encode(o, o.aframe);
            ++o.frames;
            if (o.frames >= o.spec->maxFrames) {
                o.finished = true;
                return;
            }
        }
    }

    // Appends silence to the stream's FIFO, a second at a time, encoding
    // as it goes: a long gap neither fills the memory nor keeps a stop
    // request or the progress waiting.
    void fillSilence(OutStream &o, int samples)
    {
        AVCodecContext *e = o.enc;
        const int chunk = std::max(1, std::min(samples, e->sample_rate));
        uint8_t **silence = nullptr;
        if (ff().av_samples_alloc_array_and_samples(&silence, nullptr, e->ch_layout.nb_channels, chunk,
                                                    e->sample_fmt, 0) < 0)
            raise(kAudioBufferAllocFailed);
        ff().av_samples_set_silence(silence, 0, chunk, e->ch_layout.nb_channels, e->sample_fmt);
        for (int left = samples; left > 0 && !o.finished;) {
            const int n = std::min(left, chunk);
            if (ff().av_audio_fifo_write(o.fifo, reinterpret_cast<void **>(silence), n) < n) {
                ff().av_freep(&silence[0]);
                ff().av_freep(&silence);
                raise(kAudioFifoWriteFailed);
            }
            left -= n;
            if (left > 0) {
                drainFifo(o, false);
                if (d.stopRequested)
                    break;
                reportWhenDue();
            }
        }
        ff().av_freep(&silence[0]);
        ff().av_freep(&silence);
    }

    // Converts input samples to the encoder's format and appends them to
    // the FIFO, leaving out the first skip converted samples.
    void convertInto(OutStream &o, const uint8_t **in, int inSamples, int skip = 0)
    {
        int cap = ff().swr_get_out_samples(o.swr, inSamples);
        if (cap <= 0)
            cap = inSamples + 256;
        if (cap > o.convCap) {
            if (o.conv) {
                ff().av_freep(&o.conv[0]);
                ff().av_freep(&o.conv);
            }
            if (ff().av_samples_alloc_array_and_samples(&o.conv, nullptr, o.enc->ch_layout.nb_channels, cap,
                                                        o.enc->sample_fmt, 0) < 0)
                raise(kAudioBufferTooLarge);
            o.convCap = cap;
        }
        int n = ff().swr_convert(o.swr, o.conv, o.convCap, in, inSamples);
        if (n < 0)
            raise(kAudioConvertFailed);
        skip = std::min(skip, std::max(n, 0));
        if (n - skip > 0) {
            void *planes[AV_NUM_DATA_POINTERS] = {};
            const bool planar = ff().av_sample_fmt_is_planar(o.enc->sample_fmt);
            const int channels = o.enc->ch_layout.nb_channels;
            const int step = ff().av_get_bytes_per_sample(o.enc->sample_fmt) * (planar ? 1 : channels);
            for (int p = 0; p < (planar ? std::min(channels, AV_NUM_DATA_POINTERS) : 1); ++p)
                planes[p] = o.conv[p] + size_t(skip) * step;
            if (ff().av_audio_fifo_write(o.fifo, planes, n - skip) < n - skip)
                raise(kAudioFifoWriteFailed);
        }
    }

    void audioOut(OutStream &o, InStream &is, AVFrame *f, int64_t us)
    {
        if (o.finished)
            return;
        AVCodecContext *e = o.enc;
        if (!o.swr || f->sample_rate != o.swrRate || f->format != o.swrFmt ||
            ff().av_channel_layout_compare(&f->ch_layout, &o.swrLayout) != 0) {
            if (o.swr) {
                d.log(llInfo, "Input stream #%d.%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s ch:%d",
                      is.file, is.st->index, o.swrRate, ff().av_get_sample_fmt_name(AVSampleFormat(o.swrFmt)),
                      o.swrLayout.nb_channels, f->sample_rate, ff().av_get_sample_fmt_name(AVSampleFormat(f->format)),
                      f->ch_layout.nb_channels);
                convertInto(o, nullptr, 0); // keep what the old converter still holds
                ff().swr_free(&o.swr);
            }
            AVChannelLayout inLayout{};
            if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                ff().av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
            else
                ff().av_channel_layout_copy(&inLayout, &f->ch_layout);
            int r = ff().swr_alloc_set_opts2(&o.swr, &e->ch_layout, e->sample_fmt, e->sample_rate, &inLayout,
                                             AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
            ff().av_channel_layout_uninit(&inLayout);
            if (r >= 0 && o.spec->volume != 256)
                ff().av_opt_set_double(o.swr, "rematrix_volume", o.spec->volume / 256.0, 0);
            if (r < 0 || ff().swr_init(o.swr) < 0)
                raise(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", f->ch_layout.nb_channels,
                             f->sample_rate, e->ch_layout.nb_channels, e->sample_rate));
            o.swrRate = f->sample_rate;
            o.swrFmt = f->format;
            ff().av_channel_layout_uninit(&o.swrLayout);
            ff().av_channel_layout_copy(&o.swrLayout, &f->ch_layout);
        }
        if (o.nextSample == AV_NOPTS_VALUE)
            o.nextSample = us != AV_NOPTS_VALUE && us > 0 ? ff().av_rescale(us, e->sample_rate, AV_TIME_BASE) : 0;
        if (o.resync && us != AV_NOPTS_VALUE) {
            // an input without sound in between: keep the sound in step
            // with the pictures by filling the gap with silence
            o.resync = false;
            int64_t target = ff().av_rescale(us, e->sample_rate, AV_TIME_BASE);
            int64_t pending = o.nextSample + ff().av_audio_fifo_size(o.fifo);
            if (target > pending) {
                int gap = int(std::min<int64_t>(target - pending, int64_t(e->sample_rate) * 3600));
                fillSilence(o, gap);
                if (d.verbosity > 2)
                    d.log(llVerbose, "adding %d audio samples of silence", gap);
            }
        }
        int drop = 0;
        if (opt.async != 0 && us != AV_NOPTS_VALUE) {
            // keep the sound on the input's clock
            const double position = double(us) * e->sample_rate / AV_TIME_BASE;
            const double delta = position - double(o.nextSample + ff().av_audio_fifo_size(o.fifo));
            if (std::fabs(delta) > 50) {
                if (!o.asyncStarted || std::fabs(delta) > opt.adriftThreshold * e->sample_rate) {
                    if (delta < 0) {
                        drop = int(std::min<double>(-delta, f->nb_samples * double(e->sample_rate) /
                                                                std::max(1, f->sample_rate)));
                        if (d.verbosity > 2)
                            d.log(llVerbose, "discarding %d audio samples", drop);
                    } else {
                        int gap = int(std::min<double>(delta, double(e->sample_rate) * 3600));
                        fillSilence(o, gap);
                        if (d.verbosity > 2)
                            d.log(llVerbose, "adding %d audio samples of silence", gap);
                    }
                } else if (opt.async > 1) {
                    int comp = int(std::clamp<double>(delta, -opt.async, opt.async));
                    ff().swr_set_compensation(o.swr, comp, e->sample_rate);
                    if (d.verbosity > 2)
                        d.log(llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d", delta, comp,
                              f->nb_samples);
                }
            }
            o.asyncStarted = true;
        }
        if (drop == 0 && passesThrough(o, f)) {
            drainFifo(o, false); // silence added above goes first
            // a frame of a fixed size must not overtake what is left of one
            if (o.frameSize == 0 || ff().av_audio_fifo_size(o.fifo) == 0) {
                encodeAsDecoded(o, f);
                return;
            }
        }
        convertInto(o, const_cast<const uint8_t **>(f->extended_data), f->nb_samples, drop);
        drainFifo(o, false);
    }

    // Whether decoded samples can go to the encoder as they are: already
    // in its format, rate and layout, at no volume change and no clock
    // correction, in a frame of the size the encoder takes (any size, or
    // exactly its frame size). The converter then would only copy them,
    // and the FIFO cut them into the same or other frames for nothing. (A
    // converter made for this same format holds nothing back: it does not
    // resample.)
    bool passesThrough(const OutStream &o, const AVFrame *f)
    {
        const AVCodecContext *e = o.enc;
        if ((o.frameSize != 0 && f->nb_samples != o.frameSize) || opt.async != 0 || o.spec->volume != 256 ||
            f->format != e->sample_fmt || f->sample_rate != e->sample_rate)
            return false;
        if (ff().av_channel_layout_compare(&f->ch_layout, &e->ch_layout) == 0)
            return true;
        // the converter takes channels of no stated order in the default
        // order for their count, as audioOut sets it up
        if (f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            return false;
        AVChannelLayout usual{};
        ff().av_channel_layout_default(&usual, f->ch_layout.nb_channels);
        const bool same = ff().av_channel_layout_compare(&usual, &e->ch_layout) == 0;
        ff().av_channel_layout_uninit(&usual);
        return same;
    }

    // Encodes a decoded frame as drainFifo encodes a frame from the FIFO.
    void encodeAsDecoded(OutStream &o, AVFrame *f)
    {
        if (o.finished)
            return;
        const int64_t pts = f->pts;
        f->pts = o.nextSample;
        o.nextSample += f->nb_samples;
        encode(o, f);
        f->pts = pts; // other outputs of this input still see the decoder's
        if (++o.frames >= o.spec->maxFrames)
            o.finished = true;
    }

    void flushAudio(OutStream &o)
    {
        if (o.swr)
            convertInto(o, nullptr, 0);
        drainFifo(o, true);
    }

    // --- decoding -----------------------------------------------------------

    void decodeError(InStream &is)
    {
        std::string text = FormatText("Error while decoding stream #%d.%d (%s)", is.file, is.st->index,
                                  typeName(is.st->codecpar->codec_type));
        if (opt.xerror)
            raise(text);
        if (d.verbosity >= 0)
            d.log(llWarning, "%s", text.c_str());
    }

    void decode(InStream &is, const AVPacket *p)
    {
        if (!is.dec)
            return;
        if (is.dec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            decodeSubtitle(is, p);
            return;
        }
        int r = ff().avcodec_send_packet(is.dec, p);
        if (r < 0 && r != AVERROR_EOF && r != AVERROR(EAGAIN))
            decodeError(is);
        const TaskOutputFile &out = d.outputs[0];
        for (;;) {
            r = ff().avcodec_receive_frame(is.dec, run.frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0) {
                decodeError(is);
                return;
            }
            AVFrame *f = run.frame;
            int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            int64_t us = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ff().av_rescale_q(ts, is.st->time_base, AV_TIME_BASE_Q);
            bool keep = true;
            if (us != AV_NOPTS_VALUE) {
                int64_t dur = 0;
                if (is.st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && f->sample_rate > 0)
                    dur = ff().av_rescale(f->nb_samples, AV_TIME_BASE, f->sample_rate);
                // before the start position, or past the recording length
                if (us + dur <= 0 && (d.inputs[is.file].startTime > 0 || us + dur < 0))
                    keep = false;
                if (out.recordingTime != kNoLimit && us >= out.recordingTime)
                    keep = false;
            }
            if (keep) {
                if (is.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                    videoFrame(is, f, us);
                } else if (is.st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                    callAudioHook(f, us);
                    for (int oi : is.outs)
                        if (!run.ost[oi].copy)
                            audioOut(run.ost[oi], is, f, us);
                }
            }
            ff().av_frame_unref(f);
        }
    }

    void decodeSubtitle(InStream &is, const AVPacket *p)
    {
        if (!p)
            return; // nothing held back to flush
        AVSubtitle sub{};
        int got = 0;
        if (ff().avcodec_decode_subtitle2(is.dec, &sub, &got, const_cast<AVPacket *>(p)) < 0) {
            decodeError(is);
            return;
        }
        if (!got)
            return;
        struct Free {
            AVSubtitle *s;
            ~Free() { ff().avsubtitle_free(s); }
        } release{&sub};
        const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (ts == AV_NOPTS_VALUE)
            raise("Subtitle packets must have a pts");
        const int64_t us = ff().av_rescale_q(ts, is.st->time_base, AV_TIME_BASE_Q);
        const int istIndex = int(&is - &run.ist[0]);
        for (int oi : is.outs) {
            OutStream &o = run.ost[oi];
            if (!o.copy && !o.finished && sourceIsCurrent(o, istIndex))
                subtitleOut(o, sub, us);
        }
    }

    void subtitleOut(OutStream &o, const AVSubtitle &sub, int64_t us)
    {
        // shown from the packet's time plus its own delay, for as long as it says
        int64_t pts = us + ff().av_rescale_q(sub.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
        const TaskOutputFile &out = d.outputs[o.file];
        if (pts < 0 || (out.recordingTime != kNoLimit && pts >= out.recordingTime))
            return;
        AVSubtitle s = sub;
        s.pts = pts;
        s.end_display_time -= s.start_display_time;
        s.start_display_time = 0;
        // picture subtitles of DVB are drawn, then cleared by an empty one
        const int passes = o.codec->id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
        run.subtitleBuffer.resize(1 << 20);
        for (int i = 0; i < passes; ++i) {
            if (i == 1)
                s.num_rects = 0;
            const int size =
                ff().avcodec_encode_subtitle(o.enc, run.subtitleBuffer.data(), int(run.subtitleBuffer.size()), &s);
            if (size < 0)
                raise("Subtitle encoding failed");
            AVPacket *pk = run.opkt;
            ff().av_packet_unref(pk);
            pk->data = run.subtitleBuffer.data();
            pk->size = size;
            pk->pts = ff().av_rescale_q(s.pts, AV_TIME_BASE_Q, o.st->time_base);
            pk->duration = ff().av_rescale_q(s.end_display_time, AVRational{1, 1000}, o.st->time_base);
            if (i == 1)
                pk->pts += pk->duration;
            pk->dts = pk->pts;
            writePacket(o, pk);
            pk->data = nullptr;
            pk->size = 0;
        }
    }

    void flushDecoder(InStream &is)
    {
        if (!is.dec || is.flushed)
            return;
        is.flushed = true;
        decode(is, nullptr);
    }

    // --- packets ------------------------------------------------------------

    void copyPacket(OutStream &o, InStream &is, AVPacket *p, int64_t us)
    {
        if (o.finished)
            return;
        if (!o.copyStarted && !(p->flags & AV_PKT_FLAG_KEY) && !opt.copyinkf)
            return;
        if (d.inputs[is.file].startTime > 0 && us != AV_NOPTS_VALUE && us < 0)
            return;
        o.copyStarted = true;
        AVPacket *c = run.opkt;
        if (ff().av_packet_ref(c, p) < 0)
            raise("av_mallocz fail");
        ff().av_packet_rescale_ts(c, is.st->time_base, o.st->time_base);
        c->pos = -1;
        writePacket(o, c);
        ff().av_packet_unref(c);
        if (o.spec->type == AVMEDIA_TYPE_VIDEO)
            ++o.frames;
    }

    void processPacket(int fi, AVPacket *p)
    {
        TaskInputFile &in = d.inputs[fi];
        if (p->stream_index < 0 || p->stream_index >= in.streamCount)
            return; // a stream that appeared after set-up has no record
        InStream &is = run.ist[in.firstStream + p->stream_index];
        if (is.outs.empty() || is.finished)
            return;
        if (opt.dump)
            ff().av_pkt_dump_log2(nullptr, AV_LOG_INFO, p, opt.hex, is.st);
        AVRational tb = is.st->time_base;
        int64_t off = ff().av_rescale_q(in.tsOffset, AV_TIME_BASE_Q, tb);
        double scale = p->stream_index < kMaxStreams ? in.tsScale[p->stream_index] : 1.0;
        if (p->dts != AV_NOPTS_VALUE)
            p->dts = int64_t(p->dts * scale) + off;
        if (p->pts != AV_NOPTS_VALUE)
            p->pts = int64_t(p->pts * scale) + off;

        // time stamps that jump: in formats that allow it a discontinuity,
        // elsewhere a real gap unless it is too large to be anything but
        // damage
        if (!opt.copyts && is.nextDts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE) {
            int64_t dtsUs = ff().av_rescale_q(p->dts, tb, AV_TIME_BASE_Q);
            int64_t delta = dtsUs - is.nextDts;
            if (in.ctx->iformat->flags & AVFMT_TS_DISCONT) {
                if (std::llabs(delta) > int64_t(opt.dtsDeltaThreshold * AV_TIME_BASE) ||
                    dtsUs + AV_TIME_BASE / 10 < is.nextDts) {
                    in.tsOffset -= delta;
                    int64_t dtb = ff().av_rescale_q(delta, AV_TIME_BASE_Q, tb);
                    p->dts -= dtb;
                    if (p->pts != AV_NOPTS_VALUE)
                        p->pts -= dtb;
                    if (d.verbosity > 2)
                        d.log(llVerbose, "timestamp discontinuity %" PRId64 ", new offset= %" PRId64, delta,
                              in.tsOffset);
                }
            } else {
                if (std::llabs(delta) > kDamagedTimeStampJump) {
                    if (d.verbosity >= 0)
                        d.log(llWarning, "DTS %" PRId64 ", next:%" PRId64 " st:%d invalid dropping", p->dts,
                              is.nextDts, p->stream_index);
                    p->dts = AV_NOPTS_VALUE;
                }
                if (p->pts != AV_NOPTS_VALUE &&
                    std::llabs(ff().av_rescale_q(p->pts, tb, AV_TIME_BASE_Q) - is.nextDts) > kDamagedTimeStampJump) {
                    if (d.verbosity >= 0)
                        d.log(llWarning, "PTS %" PRId64 ", next:%" PRId64 " invalid dropping st:%d", p->pts,
                              is.nextDts, p->stream_index);
                    p->pts = AV_NOPTS_VALUE;
                }
            }
        }
        if (p->dts != AV_NOPTS_VALUE)
            is.nextDts = ff().av_rescale_q(p->dts + p->duration, tb, AV_TIME_BASE_Q);

        int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        int64_t us = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ff().av_rescale_q(ts, tb, AV_TIME_BASE_Q);
        const TaskOutputFile &out = d.outputs[0];
        if (out.recordingTime != kNoLimit && us != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE &&
            ff().av_rescale_q(p->dts, tb, AV_TIME_BASE_Q) >= out.recordingTime) {
            is.finished = true;
            flushDecoder(is);
            return;
        }
        bool needDecode = false;
        for (int oi : is.outs) {
            OutStream &o = run.ost[oi];
            if (!sourceIsCurrent(o, in.firstStream + p->stream_index))
                continue;
            if (o.copy)
                copyPacket(o, is, p, us);
            else
                needDecode = true;
        }
        if (needDecode)
            decode(is, p);
    }

    bool sourceIsCurrent(const OutStream &o, int istIndex)
    {
        if (!d.joining)
            return true;
        return run.currentInput < int(o.sourceOf.size()) && o.sourceOf[run.currentInput] == istIndex;
    }

    // --- progress -----------------------------------------------------------

    void report(bool final, int fileIndex)
    {
        TaskOutputFile &out0 = d.outputs[0];
        int64_t size = 0;
        if (out0.ctx && out0.ctx->pb) {
            size = ff().avio_size(out0.ctx->pb);
            if (size < 0)
                size = ff().avio_seek(out0.ctx->pb, 0, SEEK_CUR);
        }
        TTaskProgress p;
        p.FileIndex = final ? -1 : fileIndex;
        p.TotalDuration = d.totalDuration;
        OutStream *video = nullptr;
        for (auto &o : run.ost)
            if (!o.copy && o.spec->type == AVMEDIA_TYPE_VIDEO) {
                video = &o;
                break;
            }
        if (video) {
            if (video->frames == 0)
                return;
            p.FrameNumber = int(video->frames);
            double secs = (NowMicros() - run.startTime) / 1e6;
            p.FPS = secs > 1 ? int(video->frames / secs + 0.5) : 0;
            p.Quality = video->quality;
        }
        int64_t cur = 0;
        for (auto &o : run.ost)
            if (o.endUs > 0 && (cur == 0 || o.endUs < cur))
                cur = o.endUs;
        double t = std::max(cur / 1e6, 0.01);
        p.CurrentDuration = int64_t(t * 1000000);
        p.CurrentSize = size;
        p.BitRate = float(size * 8 / t / 1000);
        if (d.self->OnProgress) {
            d.self->OnProgress(d.self, p);
        } else if (d.verbosity >= 0) {
            int64_t dup = 0, drop = 0;
            for (auto &o : run.ost) {
                dup += o.dup;
                drop += o.drop;
            }
            std::string head = FormatText("frame=%5d fps=%3d q=%3.1f ", p.FrameNumber, p.FPS, p.Quality);
            if (final)
                head += "L";
            if (video && video->stats) {
                if (opt.qphist)
                    head += video->stats->HistogramText() + " ";
                if (opt.psnr)
                    head += "PSNR=" + video->stats->PsnrText(final);
            }
            d.log(llVerbose, "%ssize=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s dup=%d drop=%d", head.c_str(),
                  size / 1024.0, t, p.BitRate, int(dup), int(drop));
        }
        if (final && d.verbosity >= 0) {
            int64_t v = 0, a = 0;
            for (auto &o : run.ost)
                if (o.spec->type == AVMEDIA_TYPE_VIDEO || o.spec->type == AVMEDIA_TYPE_AUDIO)
                    (o.spec->type == AVMEDIA_TYPE_VIDEO ? v : a) += o.bytes;
            double overhead = v + a > 0 ? 100.0 * (size - v - a) / double(v + a) : 0;
            d.log(llInfo, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%", v / 1024.0,
                  a / 1024.0, 0.0, overhead);
        }
    }

    void reportWhenDue()
    {
        int64_t now = NowMicros();
        if (now - run.lastReport > d.progressInterval) {
            run.lastReport = now;
            report(false, run.fileIndex);
        }
    }

    // --- the loop -----------------------------------------------------------

    int chooseInput()
    {
        if (d.joining)
            return run.currentInput < int(d.inputs.size()) ? run.currentInput : -1;
        int best = -1;
        int64_t bestTime = 0;
        for (size_t f = 0; f < d.inputs.size(); ++f) {
            TaskInputFile &in = d.inputs[f];
            if (in.eof || in.tryAgain)
                continue;
            bool wanted = false;
            int64_t t = INT64_MAX;
            for (int s = 0; s < in.streamCount; ++s) {
                InStream &is = run.ist[in.firstStream + s];
                if (is.finished)
                    continue;
                for (int oi : is.outs)
                    if (!run.ost[oi].finished) {
                        wanted = true;
                        // "isync": by where the inputs stand, not the outputs
                        t = std::min(t, !opt.isync                       ? run.ost[oi].endUs
                                        : is.nextDts == AV_NOPTS_VALUE ? INT64_MIN
                                                                       : is.nextDts);
                    }
            }
            if (wanted && (best < 0 || t < bestTime)) {
                best = int(f);
                bestTime = t;
            }
        }
        return best;
    }

    bool allFinished()
    {
        for (auto &o : run.ost)
            if (!o.finished)
                return false;
        return true;
    }

    void inputEnded(int fi)
    {
        TaskInputFile &in = d.inputs[fi];
        in.eof = true;
        for (int s = 0; s < in.streamCount; ++s)
            flushDecoder(run.ist[in.firstStream + s]);
        if (!d.joining)
            return;
        // the next input continues where this one's output ended
        for (auto &o : run.ost)
            if (!o.copy && o.spec->type == AVMEDIA_TYPE_VIDEO)
                flushGraph(o);
        // where each stream stands: frames handed to the encoders count,
        // even those an encoder still holds back
        int64_t end = 0;
        for (auto &o : run.ost) {
            if (o.copy || !o.enc)
                end = std::max(end, o.endUs);
            else if (o.spec->type == AVMEDIA_TYPE_VIDEO)
                end = std::max(end, ff().av_rescale_q(o.nextPts, o.enc->time_base, AV_TIME_BASE_Q));
            else if (o.spec->type == AVMEDIA_TYPE_AUDIO && o.nextSample != AV_NOPTS_VALUE)
                end = std::max(end, ff().av_rescale(o.nextSample + ff().av_audio_fifo_size(o.fifo), AV_TIME_BASE,
                                                    o.enc->sample_rate));
        }
        // and where the input itself ended (its last picture lasts a while)
        for (int s = 0; s < in.streamCount; ++s) {
            const InStream &is = run.ist[in.firstStream + s];
            if (!is.outs.empty() && is.nextDts != AV_NOPTS_VALUE)
                end = std::max(end, is.nextDts);
        }
        for (auto &o : run.ost)
            o.resync = true;
        if (fi + 1 < int(d.inputs.size()))
            d.inputs[fi + 1].tsOffset += end;
        ++run.currentInput;
    }

    void loop()
    {
        run.startTime = NowMicros();
        run.lastReport = run.startTime;
        while (!d.stopRequested) {
            int fi = chooseInput();
            if (fi < 0) {
                bool again = false;
                for (auto &in : d.inputs)
                    if (in.tryAgain) {
                        again = true;
                        in.tryAgain = false;
                    }
                if (!again || d.joining)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            run.fileIndex = fi;
            TaskOutputFile &out0 = d.outputs[0];
            if (out0.limitFileSize > 0 && out0.ctx->pb && ff().avio_seek(out0.ctx->pb, 0, SEEK_CUR) >= out0.limitFileSize)
                break;
            int r = ff().av_read_frame(d.inputs[fi].ctx, run.pkt);
            if (r == AVERROR(EAGAIN)) {
                d.inputs[fi].tryAgain = true;
                continue;
            }
            if (r < 0) {
                if (d.stopRequested)
                    break;
                inputEnded(fi);
                if (opt.shortest && !d.joining)
                    break;
                continue;
            }
            if (opt.re && run.pkt->dts != AV_NOPTS_VALUE) {
                // read no faster than the input plays (live outputs)
                AVStream *st = d.inputs[fi].ctx->streams[run.pkt->stream_index];
                int64_t due = ff().av_rescale_q(run.pkt->dts, st->time_base, AV_TIME_BASE_Q) + d.inputs[fi].tsOffset;
                while (!d.stopRequested && due > NowMicros() - run.startTime)
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(
                        10, std::max<int64_t>(1, (due - (NowMicros() - run.startTime)) / 1000))));
            }
            processPacket(fi, run.pkt);
            ff().av_packet_unref(run.pkt);
            if (allFinished())
                break;
            reportWhenDue();
        }
    }

    void finish()
    {
        for (auto &is : run.ist)
            flushDecoder(is);
        for (auto &o : run.ost) {
            // subtitle encoders hold nothing back
            if (o.copy || !o.enc || o.spec->type == AVMEDIA_TYPE_SUBTITLE)
                continue;
            if (o.spec->type == AVMEDIA_TYPE_VIDEO)
                flushGraph(o);
            else if (o.spec->type == AVMEDIA_TYPE_AUDIO)
                flushAudio(o);
            encode(o, nullptr);
        }
        for (auto &o : run.ost)
            if (o.bsf) {
                ff().av_bsf_send_packet(o.bsf, nullptr);
                AVPacket *p = run.opkt;
                while (ff().av_bsf_receive_packet(o.bsf, p) >= 0) {
                    mux(o, p);
                    ff().av_packet_unref(p);
                }
            }
        for (auto &out : d.outputs)
            if (out.headerWritten) {
                out.headerWritten = false;
                int r = ff().av_write_trailer(out.ctx);
                if (r < 0)
                    raise(LibraryErrorText("av_write_trailer()", r));
                // a file that could not be written completely is a failure,
                // never a finished conversion
                if (out.ctx->pb) {
                    ff().avio_flush(out.ctx->pb);
                    if (out.ctx->pb->error < 0)
                        raise(LibraryErrorText(out.name, out.ctx->pb->error));
                }
                // nor is one whose name no longer leads to what was written
                // (its folder was removed, or another file took its place)
                if (out.fileOpened && !out.stillOurFile())
                    raise(FormatText("%s: the output file was removed while it was being written",
                                     out.name.c_str()));
            }
        // a stream the output announced but never received (an input that
        // cannot be decoded at all) makes an unplayable file; after a stop
        // that came before any data, the file is only headers
        bool anyData = false;
        for (auto &o : run.ost)
            anyData = anyData || o.bytes > 0;
        if (d.stopRequested && !anyData)
            d.stoppedBeforeData = true;
        if (!d.stopRequested)
            for (auto &o : run.ost)
                if (o.bytes == 0)
                    raise(FormatText("Output stream #%d.%d (%s) received no data: its input could not be read or "
                                     "decoded",
                                     o.file, o.index, typeName(o.spec->type)));
        report(true, -1);
    }
};

} // namespace

void TCustomFFmpeg::Impl::transcode()
{
    Transcoder t(*this);
    t.run.pkt = ff().av_packet_alloc();
    t.run.opkt = ff().av_packet_alloc();
    t.run.frame = ff().av_frame_alloc();
    t.run.filtered = ff().av_frame_alloc();
    if (!t.run.pkt || !t.run.opkt || !t.run.frame || !t.run.filtered)
        throw FFmpegException("av_mallocz fail");
    t.setup();

    // A stop request interrupts blocking reads of this thread's contexts.
    auto tid = std::this_thread::get_id();
    TInterruptCB::instance().AddInterruptHandler(tid, this, &Impl::stopCheck);
    struct Unregister {
        Impl *d;
        std::thread::id tid;
        bool done = false;
        void operator()()
        {
            if (!done)
                TInterruptCB::instance().RemoveInterruptHandler(tid, d, &Impl::stopCheck);
            done = true;
        }
        ~Unregister() { (*this)(); }
    } unregister{this, tid};
    t.loop();
    // the trailer must be written even after a stop request
    unregister();
    t.finish();
    std::lock_guard<std::mutex> l(stateMutex);
    finished = !stopRequested;
}

} // namespace quillor

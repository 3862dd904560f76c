// SPDX-License-Identifier: GPL-3.0-or-later
#include "Encoding.h"

#include "Decoding.h"
#include "FFTranscodeCodecs.h"
#include "FFVideoStats.h"
#include "SourceCorrections.h"
#include "StreamMapping.h"
#include "EncoderThread.h"
#include "Muxing.h"
#include "VideoGraph.h"
#include "Transcode.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quillor::transcode {

// Per output stream state of one encoder, created on first use by stageOf; OutStream holds it only
// through a pointer whose free function is FreeEncoderStage.
struct EncoderStage {
    // The opened codec context; its deleter also frees stats_in, which applyPass fills for pass 2.
    CodecContextPtr ctx;
    // Open only in pass 1; each packet's stats_out line is appended to it, on the encoder thread
    // or in Encode.
    FilePtr passLog;
    // Last quality a packet reported, in quantiser units; -1 until one does.
    float quality = -1;
    std::shared_ptr<TVideoStats> stats;   // "psnr", "qphist", "vstats"
    // Sorted by PrepareVideoEncoder so that MarkForcedKeyFrame can walk it with a single cursor.
    std::vector<int64_t> forcedKeyFrames; // µs, ascending
    // Index of the first forced time no picture has reached yet.
    size_t nextForcedKeyFrame = 0;
    // Kept for the pass-2 error message raised by applyPass.
    std::string passLogName;
    std::string passStats; // pass 2: what pass 1 logged
    // Audio and video encoders run on a thread of their own, but for the
    // statistics, which the progress reports read as they grow. Last, so
    // that it stops before what it uses goes.
    std::unique_ptr<EncoderThread> thread;
    // Reused on every call of encodeOnThread, so its storage is not allocated again for each
    // frame.
    std::vector<EncoderThread::Output> taken; // from the thread, written
};

// The free function a stage pointer calls; it lives here because only this file sees EncoderStage
// whole.
void FreeEncoderStage(EncoderStage *state) { delete state; }

// These accessors give null or -1 for a stream whose stage has not been created yet, such as a
// stream copied without an encoder.
AVCodecContext *EncoderContext(const OutStream &o) { return o.encoder ? o.encoder->ctx.get() : nullptr; }
AVCodecContext *OutStream::enc() const { return EncoderContext(*this); }
float EncoderQuality(const OutStream &o) { return o.encoder ? o.encoder->quality : -1; }
TVideoStats *EncoderStats(const OutStream &o) { return o.encoder ? o.encoder->stats.get() : nullptr; }

// Frames pass here in rising time order, so the cursor only moves forward.
void MarkForcedKeyFrame(OutStream &o, AVFrame *f, int64_t ptsUs)
{
    if (!o.encoder)
        return;
    EncoderStage &enc = *o.encoder;
    if (enc.nextForcedKeyFrame < enc.forcedKeyFrames.size() && ptsUs >= enc.forcedKeyFrames[enc.nextForcedKeyFrame]) {
        f->pict_type = AV_PICTURE_TYPE_I;
        while (enc.nextForcedKeyFrame < enc.forcedKeyFrames.size() &&
               ptsUs >= enc.forcedKeyFrames[enc.nextForcedKeyFrame])
            ++enc.nextForcedKeyFrame;
    }
}

namespace {

// Options that today's codec context applies to audio and video alike but
// that the presets meant for the picture only.
bool videoOnlyShared(const std::string &n)
{
    // A linear search is enough for thirteen names checked once per option when an encoder opens.
    static const char *const names[] = {"b", "maxrate", "minrate", "bufsize", "bt", "flags", "level",
                                        "qmin", "qmax", "qdiff", "g", "mpv_flags", "trellis"};
    for (const char *x : names)
        if (n == x)
            return true;
    return false;
}

// Only the first "strict" entry counts; both the name and the numeric form -2 allow experimental
// encoders.
bool allowsExperimental(const TaskStreamPlan &plan)
{
    for (auto &[n, v] : plan.libOptions)
        if (n == "strict")
            return v == "experimental" || v == "-2";
    return false;
}

// Generic options are checked against AVCodecContext's class and set only when they are encoding
// options for this stream's media type; names the generic class lacks go to the encoder's private
// options.
void applyCodecOptions(AVCodecContext *enc, const AVCodec *codec, const OptionPairs &raw, const void *sender)
{
    OptionPairs pairs = TranslateCodecOptions(codec, raw, sender);
    const int mediaFlag = codec->type == AVMEDIA_TYPE_VIDEO   ? AV_OPT_FLAG_VIDEO_PARAM
                          : codec->type == AVMEDIA_TYPE_AUDIO ? AV_OPT_FLAG_AUDIO_PARAM
                                                              : AV_OPT_FLAG_SUBTITLE_PARAM;
    for (auto &[name, value] : pairs) {
        const AVClass *generic = ff().avcodec_get_class();
        // AV_OPT_SEARCH_FAKE_OBJ looks the name up in the class without a context instance.
        const AVOption *o = ff().av_opt_find(&generic, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
        if (o) {
            // An option for another media type or for decoding is skipped without a warning.
            if (!(o->flags & mediaFlag) || !(o->flags & AV_OPT_FLAG_ENCODING_PARAM))
                continue;
            if (codec->type != AVMEDIA_TYPE_VIDEO && videoOnlyShared(name))
                continue;
            int r = ff().av_opt_set(enc, name.c_str(), value.c_str(), 0);
            if (r < 0)
                GetLogger().LogFormatted(sender, llWarning, "Invalid value \"%s\" for option \"%s\"", value.c_str(),
                                         name.c_str());
            // A generic option never falls through to the private options, even when setting it
            // failed.
            continue;
        }
        // Encoders without private options have no priv_data, so unknown names are dropped here.
        if (!enc->priv_data)
            continue;
        int r = ff().av_opt_set(enc->priv_data, name.c_str(), value.c_str(), 0);
        // A name neither the generic nor the private options know is ignored quietly; only bad
        // values are reported.
        if (r < 0 && r != AVERROR_OPTION_NOT_FOUND)
            GetLogger().LogFormatted(sender, llWarning, "Invalid value \"%s\" for option \"%s\"", value.c_str(),
                                     name.c_str());
    }
}

void openFailed(const OutStream &o)
{
    raise(FormatText("Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect parameters such "
                     "as bit_rate, rate, width or height. Please check error log message to find out more detail "
                     "information.",
                     o.file, o.index, TypeName(o.plan->type)));
}

// Creates the stage on first use, so every function below can call it without checking first.
EncoderStage &stageOf(OutStream &o)
{
    if (!o.encoder)
        o.encoder.reset(new EncoderStage);
    return *o.encoder;
}

// Replaces any context the stage already had; raises when allocation fails.
AVCodecContext *allocate(OutStream &o)
{
    stageOf(o).ctx.reset(ff().avcodec_alloc_context3(o.codec));
    if (!stageOf(o).ctx)
        raise("Could not alloc stream");
    return stageOf(o).ctx.get();
}

// The pass log: written by pass 1, read whole by pass 2.
void preparePass(OutStream &o)
{
    if (!o.plan->pass)
        return;
    // With no log name set the base is ffmpeg2pass: stream number 3 gives "ffmpeg2pass-3.log".
    std::string name = (o.plan->passLogFile.empty() ? std::string("ffmpeg2pass") : o.plan->passLogFile) + "-" +
                       std::to_string(o.number) + ".log";
    // Keeps the name within 1023 characters.
    if (name.size() > 1023)
        name.resize(1023);
    stageOf(o).passLogName = name;
    if (o.plan->pass == 1) {
        // Opened in binary mode and kept open for the whole encode, so each packet's line is
        // appended.
        stageOf(o).passLog.reset(fopen(name.c_str(), "wb"));
        if (!stageOf(o).passLog)
            raise(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
        return;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in)
        raise(FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    std::ostringstream ss;
    // Reads the whole file at once, so pass 2 needs pass 1 to have finished writing it.
    ss << in.rdbuf();
    stageOf(o).passStats = ss.str();
}

// Must run before avcodec_open2, which reads the pass flags and stats_in.
void applyPass(OutStream &o, AVCodecContext *e)
{
    if (o.plan->pass == 1) {
        e->flags |= AV_CODEC_FLAG_PASS1;
    } else if (o.plan->pass) {
        e->flags |= AV_CODEC_FLAG_PASS2;
        const std::string &text = stageOf(o).passStats;
        // One byte more than the text so the copy keeps its terminating NUL; the codec context's
        // deleter frees it.
        e->stats_in = static_cast<char *>(ff().av_malloc(text.size() + 1));
        if (!e->stats_in)
            raise(FormatText("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
                             stageOf(o).passLogName.c_str()));
        std::memcpy(e->stats_in, text.c_str(), text.size() + 1);
    }
}

} // namespace

void ChooseStreamEncoder(TranscodeContext &t, OutStream &o)
{
    const TaskOutputFile &out = t.d.outputs[o.file];
    std::string error;
    // The error text is filled only when no encoder is found.
    o.codec = ChooseEncoder(o.plan->codecName, o.plan->type, out.format, out.name, allowsExperimental(*o.plan),
                            t.d.self, error);
    if (!o.codec)
        raise(error.rfind("Encoder", 0) == 0
                  ? error + FormatText(" for output stream #%d.%d (%s)", o.file, o.index, TypeName(o.plan->type))
                  : error);
}

void PrepareVideoEncoder(TranscodeContext &t, OutStream &o)
{
    const TaskOptionState &opt = t.opt;
    // The first source stream's decoder must already know its pixel format.
    if (t.ist[FirstSource(o)].dec->pix_fmt == AV_PIX_FMT_NONE)
        raise("Video pixel format is unknown, stream cannot be encoded");
    // Any one of the three options makes Encode take the synchronous path, because stats are kept
    // only there.
    if (opt.psnr || opt.qphist || opt.vstats) {
        stageOf(o).stats = std::make_shared<TVideoStats>();
        if (opt.vstats && !stageOf(o).stats->OpenFile(opt.vstatsFile))
            raise(FormatText("Cannot open the video statistics file %s", stageOf(o).stats->FileName().c_str()));
    }
    preparePass(o);
    if (!o.plan->forceKeyFrames.empty()) {
        std::stringstream list(o.plan->forceKeyFrames);
        std::string item;
        // A comma separated list of times; each item is parsed to µs.
        while (std::getline(list, item, ','))
            stageOf(o).forcedKeyFrames.push_back(ParseTime("force_key_frames", item, true));
        std::sort(stageOf(o).forcedKeyFrames.begin(), stageOf(o).forcedKeyFrames.end());
    }
}

// Called with the first filtered picture, so width, height and colours come from what the filters
// produced.
void OpenVideoEncoder(TranscodeContext &t, OutStream &o, const AVFrame &first, AVRational filteredAspect)
{
    TCustomFFmpeg::Impl &d = t.d;
    const TaskStreamPlan &plan = *o.plan;
    const InStream &is = t.ist[FirstSource(o)];
    const AVCodecContext *dec = is.dec.get();
    AVRational srcRate = is.st->r_frame_rate;
    // A frame rate that is missing or above 1000 fps falls back to the stream's average rate.
    if (!srcRate.num || !srcRate.den || ::av_q2d(srcRate) > 1000)
        srcRate = is.st->avg_frame_rate;

    int w = first.width, h = first.height;
    AVRational sar;
    // Without filters the aspect comes from the source stream, else from its decoder, else square
    // pixels.
    if (plan.filters.empty()) {
        // the stream's aspect, turned with its pictures
        AVRational srcSar = is.st->sample_aspect_ratio.num ? is.st->sample_aspect_ratio : dec->sample_aspect_ratio;
        if (!srcSar.num || !srcSar.den)
            srcSar = AVRational{1, 1};
        // A picture turned by a quarter turn swaps its axes, so a 4:3 pixel aspect becomes 3:4.
        sar = is.orientation.SwapsAxes() ? AVRational{srcSar.den, srcSar.num} : srcSar;
    } else {
        sar = filteredAspect.num ? filteredAspect : AVRational{1, 1};
    }
    // The size before any requested resize, needed to carry the source's display aspect over to
    // the new size.
    const int baseW = w, baseH = h;
    if (plan.width > 0 && plan.height > 0) {
        w = plan.width;
        h = plan.height;
    }
    // May change w and h to a size the encoder accepts.
    FitFrameSize(o.codec, w, h, d.self);

    AVCodecContext *e = allocate(o);
    // named library options first; the fields the task sets win
    applyCodecOptions(e, o.codec, plan.libOptions, d.self);
    e->width = w;
    e->height = h;
    // The plan's format is tried first, then the decoder's, then whatever the encoder can take.
    e->pix_fmt = FitPixelFormat(o.codec, plan.pixFmt, dec->pix_fmt);
    TagEncoderColours(e, first, VideoToneMapped(o));
    if (VideoDeinterlaced(o))
        e->field_order = AV_FIELD_PROGRESSIVE;
    AVRational rate = FitFrameRate(o.codec, plan.frameRate.num ? plan.frameRate : srcRate, plan.forceFps, d.self);
    e->framerate = rate;
    // The time base is the inverse of the rate: 30000/1001 fps gives 1001/30000.
    e->time_base = AVRational{rate.den, rate.num};
    // sample aspect: the requested display aspect, else the source's
    // display aspect kept across the new size
    AVRational outSar;
    // Example with a display aspect of 16/9 at 720x576: 10240000/7200000 reduces to 64:45.
    if (plan.aspect > 0)
        ff().av_reduce(&outSar.num, &outSar.den, std::llround(double(plan.aspect) * h * 10000), int64_t(w) * 10000,
                       255);
    else
        ff().av_reduce(&outSar.num, &outSar.den, int64_t(sar.num) * baseW * h, int64_t(sar.den) * baseH * w, 255);
    e->sample_aspect_ratio = outSar;
    if (plan.videoBitrate > 0)
        e->bit_rate = plan.videoBitrate;
    if (plan.qscale > 0) {
        e->flags |= AV_CODEC_FLAG_QSCALE;
        // global_quality is in lambda units, so the scale is multiplied by FF_QP2LAMBDA.
        e->global_quality = int(FF_QP2LAMBDA * plan.qscale);
    }
    if (plan.intraOnly)
        e->gop_size = 0;
    // A matrix that does not have exactly 64 entries leaves the codec's default in place.
    auto matrix = [&](const std::vector<uint16_t> &m) -> uint16_t * {
        if (m.size() != 64)
            return nullptr;
        auto *p = static_cast<uint16_t *>(ff().av_malloc(64 * sizeof(uint16_t)));
        std::copy(m.begin(), m.end(), p);
        return p;
    };
    if (!plan.intraMatrix.empty())
        e->intra_matrix = matrix(plan.intraMatrix);
    if (!plan.interMatrix.empty())
        e->inter_matrix = matrix(plan.interMatrix);
    // A per-stream thread count wins over the engine's limit.
    e->thread_count = plan.threads > 0 ? plan.threads : d.codecThreadLimit;
    // Containers that want codec headers in their own header need the encoder to put them in
    // extradata.
    if (d.outputs[o.file].ctx->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (t.opt.psnr)
        e->flags |= AV_CODEC_FLAG_PSNR;
    applyPass(o, e);
    // The stream parameters and the file header follow only after the encoder has opened.
    if (ff().avcodec_open2(e, o.codec, nullptr) < 0)
        openFailed(o);
    TakeEncoderParameters(t, o);
    KeepHdrMetadata(o.st, first, VideoToneMapped(o));
    StreamReady(t, o);
    WriteHeaderWhenReady(t, o.file);
}

void OpenAudioEncoder(TranscodeContext &t, OutStream &o)
{
    TCustomFFmpeg::Impl &d = t.d;
    const TaskStreamPlan &plan = *o.plan;
    const AVCodecContext *dec = t.ist[FirstSource(o)].dec.get();
    AVCodecContext *e = allocate(o);
    applyCodecOptions(e, o.codec, plan.libOptions, d.self);
    // A rate from neither the plan nor the decoder falls back to 44100, which FitSampleRate may
    // then change to one the encoder supports.
    int rate = plan.sampleRate > 0 ? plan.sampleRate : dec->sample_rate;
    e->sample_rate = FitSampleRate(o.codec, rate > 0 ? rate : 44100, d.self);
    int channels = plan.channels > 0 ? plan.channels : dec->ch_layout.nb_channels;
    // Clears the layout the context was allocated with before FitChannelLayout writes one;
    // channels fall back to 2 when nothing gives a count.
    ff().av_channel_layout_uninit(&e->ch_layout);
    FitChannelLayout(o.codec, channels > 0 ? channels : 2, &e->ch_layout, d.self);
    e->sample_fmt =
        FitSampleFormat(o.codec, plan.sampleFmt != AV_SAMPLE_FMT_NONE ? plan.sampleFmt : dec->sample_fmt);
    // One tick per sample: at 48000 Hz the time base is 1/48000.
    e->time_base = AVRational{1, e->sample_rate};
    if (plan.audioBitrate > 0)
        e->bit_rate = plan.audioBitrate;
    if (plan.audioQscale >= 0) {
        e->flags |= AV_CODEC_FLAG_QSCALE;
        e->global_quality = int(FF_QP2LAMBDA * plan.audioQscale);
    }
    e->thread_count = plan.threads > 0 ? plan.threads : d.codecThreadLimit;
    if (d.outputs[o.file].ctx->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (ff().avcodec_open2(e, o.codec, nullptr) < 0)
        openFailed(o);
    // 0 for encoders that accept any frame size, else the fixed size the encoder set when it
    // opened.
    const int frameSize = (o.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : e->frame_size;
    if (!o.audio.open(e, frameSize))
        raise(FormatText("Cannot allocate the sample FIFO of output stream #%d.%d (audio)", o.file, o.index));
}

void OpenSubtitleEncoder(TranscodeContext &t, OutStream &o)
{
    const InStream &is = t.ist[FirstSource(o)];
    const AVCodecContext *dec = is.dec.get();
    // text becomes text and pictures pictures; nothing draws or reads them
    const int kinds = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
    const AVCodecDescriptor *from = ff().avcodec_descriptor_get(is.st->codecpar->codec_id);
    const AVCodecDescriptor *to = ff().avcodec_descriptor_get(o.codec->id);
    // Raises only when the source codec is known as text or bitmap and the target shares neither
    // kind with it; text to bitmap gives TEXT & BITMAP = 0 and fails.
    if (from && to && (from->props & kinds) && !(to->props & from->props & kinds))
        raise("Subtitle encoding currently only possible from text to text or bitmap to bitmap");
    AVCodecContext *e = allocate(o);
    applyCodecOptions(e, o.codec, o.plan->libOptions, t.d.self);
    // Subtitle times reach the encoder in µs, as EncodeSubtitle computes them.
    e->time_base = AV_TIME_BASE_Q;
    e->width = dec->width;
    e->height = dec->height;
    if (dec->subtitle_header && dec->subtitle_header_size > 0) {
        // the styles the decoder turned the text into
        e->subtitle_header = static_cast<uint8_t *>(ff().av_mallocz(size_t(dec->subtitle_header_size) + 1));
        if (!e->subtitle_header)
            raise("av_mallocz fail");
        std::memcpy(e->subtitle_header, dec->subtitle_header, size_t(dec->subtitle_header_size));
        e->subtitle_header_size = dec->subtitle_header_size;
    }
    if (ff().avcodec_open2(e, o.codec, nullptr) < 0)
        openFailed(o);
}

namespace {

// Quality, picture type and errors from a packet's quality side data:
// quality (int32), picture type, error count, 2 spare bytes, errors
// (uint64 each).
struct PacketQuality {
    // Stays -1 when the packet carries no quality side data.
    float quality = -1;
    int pictType = 0;
    uint64_t errors[3] = {0, 0, 0};
    bool haveErrors = false;
};

// Reads the side data bytewise with memcpy, so alignment does not matter.
PacketQuality readQuality(const AVPacket &p)
{
    PacketQuality r;
    size_t sz = 0;
    const uint8_t *q = ff().av_packet_get_side_data(&p, AV_PKT_DATA_QUALITY_STATS, &sz);
    // Fewer than 4 bytes cannot hold the lambda, so the packet reports nothing.
    if (!q || sz < 4)
        return r;
    int32_t lambda = 0;
    std::memcpy(&lambda, q, 4);
    r.quality = float(lambda) / FF_QP2LAMBDA;
    if (sz >= 6) {
        r.pictType = q[4];
        // The error values are read only when all three are present and the data holds 8 + 3*8 =
        // 32 bytes.
        const int count = std::min<int>(q[5], 3);
        r.haveErrors = count == 3 && sz >= 8 + 3 * sizeof(uint64_t);
        if (r.haveErrors)
            std::memcpy(r.errors, q + 8, sizeof r.errors);
    }
    return r;
}

const char *failureText(const OutStream &o)
{
    return o.plan->type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed" : "Audio encoding failed";
}

// Frames that may wait for the encoder's thread: a few pictures (each
// one is megabytes); sound frames up to about 32768 samples, so that an
// encoder of small frames (Vorbis takes 64 samples at a time) gets them
// in batches.
size_t threadQueueLength(const OutStream &o)
{
    // Video queue length is fixed at 8 pictures.
    if (o.plan->type == AVMEDIA_TYPE_VIDEO)
        return 8;
    const int frameSize = o.enc()->frame_size;
    // Frame size 1024 gives 32 frames and 64 gives 512; 2048 gives 16, raised to the minimum of
    // 32.
    return frameSize > 0 ? size_t(std::clamp(32768 / frameSize, 32, 1024)) : 32;
}

// Starts the encoder thread on the first call and afterwards only feeds it, then writes whatever
// packets it has finished.
void encodeOnThread(TranscodeContext &t, OutStream &o, AVFrame *f)
{
    EncoderStage &enc = stageOf(o);
    if (!enc.thread) {
        const bool video = o.plan->type == AVMEDIA_TYPE_VIDEO;
        AVCodecContext *e = o.enc();
        FILE *passLog = enc.passLog.get();
        // The callback runs on the encoder thread for each packet, right after it was received, so
        // stats_out still belongs to that packet.
        enc.thread = std::make_unique<EncoderThread>(
            e, threadQueueLength(o), failureText(o), [e, passLog, video](const AVPacket &p, EncoderThread::Output &out) {
                // the encoder's log line belongs to the packet just taken
                if (passLog && e->stats_out)
                    fputs(e->stats_out, passLog);
                if (video)
                    out.quality = readQuality(p).quality;
            });
    }
    // A null frame tells the thread to flush the encoder.
    if (f)
        enc.thread->send(f);
    else
        enc.thread->finish();
    // what was written last time goes back with the call
    std::vector<EncoderThread::Output> &ready = stageOf(o).taken;
    enc.thread->take(ready);
    // Packets are written here, on the caller's thread, in the order the thread produced them.
    for (auto &out : ready) {
        if (out.quality >= 0)
            enc.quality = out.quality;
        WritePacket(t, o, out.packet.get(), o.enc()->time_base);
    }
}

// Raw sample encoders only copy: handing their frames to a thread would
// cost more than it gives.
bool onlyCopies(const AVCodec *codec)
{
    // The range covers the codec IDs from PCM_S16LE up to, not including, ADPCM_IMA_QT.
    return codec->id >= AV_CODEC_ID_PCM_S16LE && codec->id < AV_CODEC_ID_ADPCM_IMA_QT;
}

} // namespace

void Encode(TranscodeContext &t, OutStream &o, AVFrame *f)
{
    const bool video = o.plan->type == AVMEDIA_TYPE_VIDEO;
    AVCodecContext *e = o.enc();
    EncoderStage &enc = stageOf(o);
    // Streams that keep statistics or only copy samples are encoded on the caller's thread below.
    if (!enc.stats && !onlyCopies(o.codec)) {
        encodeOnThread(t, o, f);
        return;
    }
    int r = ff().avcodec_send_frame(e, f);
    // AVERROR_EOF is accepted so that a flush sent to an already flushed encoder still drains.
    if (r < 0 && r != AVERROR_EOF)
        raise(failureText(o));
    // The context's shared output packet; it is unreferenced after each write so it can be reused.
    AVPacket *p = t.opkt.get();
    for (;;) {
        r = ff().avcodec_receive_packet(e, p);
        // EAGAIN means the encoder needs more input; EOF means it is fully drained.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0)
            raise(failureText(o));
        if (enc.passLog && e->stats_out)
            fputs(e->stats_out, enc.passLog.get());
        if (video) {
            const PacketQuality q = readQuality(*p);
            if (q.quality >= 0)
                enc.quality = q.quality;
            if (enc.stats) {
                // Indexed by the packet's picture type; a type outside 0..7 prints as '?'.
                static const char kTypes[] = "?IPBSipb";
                const double tb = ::av_q2d(e->time_base);
                // The time passed is the packet's end in seconds, pts plus a duration of at least
                // one tick; a packet without pts counts as 0.
                enc.stats->AddFrame(enc.quality, q.pictType >= 0 && q.pictType <= 7 ? kTypes[q.pictType] : '?',
                                    p->size, t.opt.psnr && q.haveErrors ? q.errors : nullptr, e->width, e->height,
                                    p->pts == AV_NOPTS_VALUE ? 0 : (p->pts + std::max<int64_t>(p->duration, 1)) * tb,
                                    tb);
            }
        }
        WritePacket(t, o, p, e->time_base);
        ff().av_packet_unref(p);
    }
}

void EncodeSubtitle(TranscodeContext &t, OutStream &o, const AVSubtitle &sub, int64_t us)
{
    // shown from the packet's time plus its own delay, for as long as it says
    int64_t pts = us + ff().av_rescale_q(sub.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
    const TaskOutputFile &out = t.d.outputs[o.file];
    // Subtitles before zero or at or past the output's recording limit are dropped without being
    // encoded.
    if (pts < 0 || (out.recordingTime != kNoLimit && pts >= out.recordingTime))
        return;
    AVSubtitle s = sub;
    s.pts = pts;
    // Makes the end relative to the new pts: start 500 and end 2500 become start 0 and end 2000.
    s.end_display_time -= s.start_display_time;
    s.start_display_time = 0;
    // picture subtitles of DVB are drawn, then cleared by an empty one
    const int passes = o.codec->id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    // A 1 MiB buffer shared by every subtitle encode.
    t.subtitleBuffer.resize(1 << 20);
    for (int i = 0; i < passes; ++i) {
        // The second pass encodes the same subtitle with no rectangles, which is the clearing one.
        if (i == 1)
            s.num_rects = 0;
        const int size =
            ff().avcodec_encode_subtitle(o.enc(), t.subtitleBuffer.data(), int(t.subtitleBuffer.size()), &s);
        if (size < 0)
            raise("Subtitle encoding failed");
        AVPacket *pk = t.opkt.get();
        ff().av_packet_unref(pk);
        pk->data = t.subtitleBuffer.data();
        pk->size = size;
        const AVRational tb = o.st->time_base;
        pk->pts = ff().av_rescale_q(s.pts, AV_TIME_BASE_Q, tb);
        pk->duration = ff().av_rescale_q(s.end_display_time, AVRational{1, 1000}, tb);
        // The clearing packet goes at the end of the display time: pts 10.5 s with 2 s duration
        // gives 12.5 s.
        if (i == 1)
            pk->pts += pk->duration;
        pk->dts = pk->pts;
        WritePacket(t, o, pk, tb);
        // Leaves the shared packet with no pointer into subtitleBuffer once it has been written.
        pk->data = nullptr;
        pk->size = 0;
    }
}

} // namespace quillor::transcode

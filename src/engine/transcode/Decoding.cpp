// SPDX-License-Identifier: GPL-3.0-or-later
#include "Decoding.h"

#include <algorithm>

#include "StreamMapping.h"
#include "AudioConversion.h"
#include "Encoding.h"
#include "PictureHooks.h"
#include "VideoGraph.h"
#include "Transcode.h"

namespace quillor::transcode {

namespace {

// Raises when the xerror option is set; otherwise it logs a warning when verbosity is 0 or more
// and returns, so the caller moves on to the next packet or frame.
void decodeError(TranscodeContext &t, InStream &is)
{
    std::string text = FormatText("Error while decoding stream #%d.%d (%s)", is.file, is.st->index,
                                  TypeName(is.st->codecpar->codec_type));
    if (t.opt.xerror)
        raise(text);
    if (t.d.verbosity >= 0)
        t.d.log(llWarning, "%s", text.c_str());
}

// Subtitles use the one-packet-in, one-subtitle-out call rather than send/receive. A null packet
// returns at once, so a subtitle decoder is never drained.
void decodeSubtitle(TranscodeContext &t, InStream &is, const AVPacket *p)
{
    if (!p)
        return; // nothing held back to flush
    AVSubtitle sub{};
    int got = 0;
    // The decode call takes a non-const packet, hence the const_cast.
    if (ff().avcodec_decode_subtitle2(is.dec.get(), &sub, &got, const_cast<AVPacket *>(p)) < 0) {
        decodeError(t, is);
        return;
    }
    if (!got)
        return;
    // The guard frees the subtitle on every exit after a subtitle was produced, including the
    // throw for a missing pts and any throw from EncodeSubtitle.
    struct Free {
        AVSubtitle *s;
        ~Free() { ff().avsubtitle_free(s); }
    } release{&sub};
    // pts is preferred and dts is the fallback. For example, pts 90000 in a 1/90000 time base
    // becomes 1,000,000 µs.
    const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (ts == AV_NOPTS_VALUE)
        raise("Subtitle packets must have a pts");
    const int64_t us = ff().av_rescale_q(ts, is.st->time_base, AV_TIME_BASE_Q);
    // The index comes from pointer arithmetic, so `is` must be an element of t.ist.
    const int istIndex = int(&is - &t.ist[0]);
    for (int oi : is.outs) {
        OutStream &o = t.ost[oi];
        // Only re-encoded, unfinished outputs whose current source is this stream get the
        // subtitle; copied streams take the packet path instead.
        if (!o.copy && !o.finished && SourceIsCurrent(t, o, istIndex))
            EncodeSubtitle(t, o, sub, us);
    }
}

} // namespace

const char *TypeName(AVMediaType t)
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

void OpenDecoder(TranscodeContext &t, InStream &is)
{
    if (is.dec)
        return;
    const int fileIndex = is.file;
    AVCodecParameters *par = is.st->codecpar;
    const AVCodec *codec = nullptr;
    // Index 0 is the forced video decoder, 1 audio, and 2 every other type.
    const std::string &forced = t.d.inputs[fileIndex].decoderNames[par->codec_type == AVMEDIA_TYPE_VIDEO   ? 0
                                                                   : par->codec_type == AVMEDIA_TYPE_AUDIO ? 1
                                                                                                           : 2];
    // An empty name, "copy", or a name no decoder answers to all fall back to the decoder for the
    // codec id.
    if (!forced.empty() && forced != "copy")
        codec = ff().avcodec_find_decoder_by_name(forced.c_str());
    if (!codec)
        codec = ff().avcodec_find_decoder(par->codec_id);
    if (!codec)
        raise(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)", int(par->codec_id),
                         fileIndex, is.st->index, TypeName(par->codec_type)));
    is.dec.reset(ff().avcodec_alloc_context3(codec));
    if (!is.dec || ff().avcodec_parameters_to_context(is.dec.get(), par) < 0)
        raise("av_mallocz fail");
    // This gives the decoder's timestamps the stream's time base, which Decode then rescales to
    // µs.
    is.dec->pkt_timebase = is.st->time_base;
    // The threads option is used when positive, else the engine's limit.
    is.dec->thread_count = t.opt.threads > 0 ? t.opt.threads : t.d.codecThreadLimit;
    if (ff().avcodec_open2(is.dec.get(), codec, nullptr) < 0)
        raise(FormatText("Error while opening decoder for input stream #%d.%d (%s)", fileIndex, is.st->index,
                         TypeName(par->codec_type)));
}

namespace {

// Cuts a decoded audio frame that starts at `us` (output clock) to the
// samples from `fromUs` (AV_NOPTS_VALUE: no start) up to `toUs` (kNoLimit:
// no end), so that a cut is as exact as a sample rather than a whole frame
// of the source codec (23 ms of AAC) at either end. Moves `us` with the
// first sample kept; false when no sample is left.
bool cutAudioFrame(AVFrame *f, AVRational timeBase, int64_t &us, int64_t fromUs, int64_t toUs)
{
    // Frames without a rate or samples pass through uncut.
    if (f->sample_rate <= 0 || f->nb_samples <= 0)
        return true;
    int64_t skip = 0, end = f->nb_samples;
    // Example: a frame at us = -10,000 with fromUs = 0 at 48000 Hz gives skip = 480 samples,
    // capped at the frame's length.
    if (fromUs != AV_NOPTS_VALUE && us < fromUs)
        skip = std::min<int64_t>(end, ff().av_rescale(fromUs - us, f->sample_rate, AV_TIME_BASE));
    // Example: a frame at 9.99 s with toUs = 10 s at 48000 Hz gives end = 480; a frame starting
    // after toUs gives end 0.
    if (toUs != kNoLimit)
        end = std::clamp<int64_t>(ff().av_rescale(toUs - us, f->sample_rate, AV_TIME_BASE), 0, end);
    if (skip >= end)
        return false;
    if (skip > 0) {
        const AVSampleFormat format = AVSampleFormat(f->format);
        const int bytes = ff().av_get_bytes_per_sample(format);
        const int channels = f->ch_layout.nb_channels;
        const bool planar = ff().av_sample_fmt_is_planar(format);
        const int planes = planar ? channels : 1;
        // Planar formats move each channel's plane by skip*bytes. Packed formats move their single
        // plane by skip*bytes*channels; for example, s16 stereo with skip 480 moves it 1920 bytes.
        const int64_t offset = skip * bytes * (planar ? 1 : channels);
        // The frame's buffers stay referenced as they are; only its view
        // of them moves, and the two pointer arrays may be one.
        for (int c = 0; c < planes; ++c) {
            // When data and extended_data are one array, moving only extended_data keeps a plane
            // from moving twice.
            if (f->extended_data != f->data && c < AV_NUM_DATA_POINTERS)
                f->data[c] += offset;
            f->extended_data[c] += offset;
        }
        const AVRational sampleBase{1, f->sample_rate};
        // The timestamps move by the skipped samples in the stream's time base, and us moves by
        // the same amount in µs.
        if (f->pts != AV_NOPTS_VALUE)
            f->pts += ff().av_rescale_q(skip, sampleBase, timeBase);
        if (f->best_effort_timestamp != AV_NOPTS_VALUE)
            f->best_effort_timestamp += ff().av_rescale_q(skip, sampleBase, timeBase);
        us += ff().av_rescale(skip, AV_TIME_BASE, f->sample_rate);
    }
    f->nb_samples = int(end - skip);
    return true;
}

} // namespace

void Decode(TranscodeContext &t, InStream &is, const AVPacket *p)
{
    if (!is.dec)
        return;
    AVCodecContext *dec = is.dec.get();
    if (dec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        decodeSubtitle(t, is, p);
        return;
    }
    int r = ff().avcodec_send_packet(dec, p);
    // A failed send is reported, but the loop below still takes the frames the decoder already
    // holds.
    if (r < 0 && r != AVERROR_EOF && r != AVERROR(EAGAIN))
        decodeError(t, is);
    // Cuts use only the first output's recording time.
    const TaskOutputFile &out = t.d.outputs[0];
    const AVMediaType type = is.st->codecpar->codec_type;
    AVFrame *f = t.frame.get();
    for (;;) {
        r = ff().avcodec_receive_frame(dec, f);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0) {
            decodeError(t, is);
            return;
        }
        int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        int64_t us = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ff().av_rescale_q(ts, is.st->time_base, AV_TIME_BASE_Q);
        bool keep = true;
        if (us != AV_NOPTS_VALUE) {
            int64_t dur = 0;
            if (type == AVMEDIA_TYPE_AUDIO && f->sample_rate > 0)
                dur = ff().av_rescale(f->nb_samples, AV_TIME_BASE, f->sample_rate);
            // before the start position, or past the recording length
            if (us + dur <= 0 && (t.d.inputs[is.file].startTime > 0 || us + dur < 0))
                keep = false;
            if (out.recordingTime != kNoLimit && us >= out.recordingTime)
                keep = false;
            // Audio is cut at 0 only when the input was read from a start position, and at the
            // recording time when there is one.
            if (keep && type == AVMEDIA_TYPE_AUDIO)
                keep = cutAudioFrame(f, is.st->time_base, us,
                                     t.d.inputs[is.file].startTime > 0 ? 0 : AV_NOPTS_VALUE, out.recordingTime);
        }
        if (keep) {
            if (type == AVMEDIA_TYPE_VIDEO) {
                VideoFrameIn(t, is, f, us);
            } else if (type == AVMEDIA_TYPE_AUDIO) {
                // The hook sees the cut frame once, before each re-encoded output gets it.
                CallAudioHook(t, f, us);
                for (int oi : is.outs)
                    if (!t.ost[oi].copy)
                        AudioFrameOut(t, t.ost[oi], is, f, us);
            }
        }
        // The shared t.frame is emptied for the next receive.
        ff().av_frame_unref(f);
    }
}

void FlushDecoder(TranscodeContext &t, InStream &is)
{
    // The flushed flag makes the null packet go to the decoder once.
    if (!is.dec || is.flushed)
        return;
    is.flushed = true;
    Decode(t, is, nullptr);
}

} // namespace quillor::transcode

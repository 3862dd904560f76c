// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputReader.h"

#include "Muxing.h"
#include "VideoGraph.h"
#include "Transcode.h"
#include "UnicodeProtocol.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <thread>

namespace quillor::transcode {

namespace {
// µs: a jump of the time stamps beyond this, in a format that does not
// allow discontinuities, is damage, not a gap to fill with copies.
constexpr int64_t kDamagedTimeStampJump = int64_t(86400) * AV_TIME_BASE;

// The input's length in µs as the file tells it, 0 when unknown.
int64_t KnownLength(const AVFormatContext *ic)
{
    return ic->duration != AV_NOPTS_VALUE && ic->duration > 0 ? ic->duration : 0;
}

// Whether a jump of a stream's time stamps (delta µs from where the stream
// should go on, `elapsed` µs since the input's first time stamp) is
// damage in a format without discontinuities. Every real gap is filled
// with copies of a picture and with silence, so damaged stamps would turn
// a file of seconds into hours of them. Neither a gap longer than the
// whole input nor a time far beyond its length (twice it and a minute) is
// real. Once a jump was damage, a jump back is the stamps returning.
bool DamagedJump(const AVFormatContext *ic, const InputClock &clock, int64_t delta, int64_t elapsed,
                 int64_t thresholdUs)
{
    if (clock.damaged && delta < -AV_TIME_BASE / 10)
        return true;
    const int64_t length = KnownLength(ic);
    if (length == 0 || delta <= AV_TIME_BASE)
        return false;
    if (elapsed > 2 * length + 60 * AV_TIME_BASE)
        return true;
    // a length guessed from the bit rate may leave real gaps out
    return ic->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE && delta > length + thresholdUs;
}
} // namespace

int ChooseInput(TranscodeContext &t)
{
    TCustomFFmpeg::Impl &d = t.d;
    if (d.joining)
        return t.currentInput < int(d.inputs.size()) ? t.currentInput : -1;
    int best = -1;
    int64_t bestTime = 0;
    for (size_t f = 0; f < d.inputs.size(); ++f) {
        TaskInputFile &in = d.inputs[f];
        if (in.eof || in.tryAgain)
            continue;
        bool wanted = false;
        int64_t time = INT64_MAX;
        for (int s = 0; s < in.streamCount; ++s) {
            InStream &is = t.ist[in.firstStream + s];
            if (is.finished)
                continue;
            for (int oi : is.outs)
                if (!t.ost[oi].finished) {
                    wanted = true;
                    // "isync": by where the inputs stand, not the outputs
                    time = std::min(time, !t.opt.isync                  ? MuxedEndUs(t.ost[oi])
                                          : is.nextDts == AV_NOPTS_VALUE ? INT64_MIN
                                                                         : is.nextDts);
                }
        }
        if (wanted && (best < 0 || time < bestTime)) {
            best = int(f);
            bestTime = time;
        }
    }
    return best;
}

bool SizeLimitReached(TranscodeContext &t)
{
    TaskOutputFile &out0 = t.d.outputs[0];
    return out0.limitFileSize > 0 && out0.ctx->pb && ff().avio_seek(out0.ctx->pb, 0, SEEK_CUR) >= out0.limitFileSize;
}

ReadResult ReadPacket(TranscodeContext &t, int fi)
{
    TCustomFFmpeg::Impl &d = t.d;
    AVPacket *p = t.pkt.get();
    AVFormatContext *ic = d.inputs[fi].ctx;
    if (t.prefetch.size() < d.inputs.size())
        t.prefetch.resize(d.inputs.size());
    // In a rewrap, local files are read ahead, each from its first read on
    // (the inputs of a join one after the other). A stream from the
    // network keeps its reads, and the waits they may have, on this
    // thread, an input read at its playing speed has nothing to gain, and
    // beside decoders and encoders the reading is too small a share to be
    // worth a thread.
    if (!t.prefetch[fi].started) {
        t.prefetch[fi].started = true;
        if (t.rewrap && !t.opt.re && IsUnicodeIO(ic->pb))
            t.prefetch[fi].reader = PacketPrefetch::Start(d, ic);
    }
    PacketPrefetch *ahead = t.prefetch[fi].reader.get();
    int r = ahead ? ahead->Read(p) : ff().av_read_frame(ic, p);
    if (r == AVERROR(EAGAIN))
        return ReadResult::TryAgain;
    if (r < 0)
        return d.stopRequested ? ReadResult::Stop : ReadResult::Ended;
    if (t.opt.re && p->dts != AV_NOPTS_VALUE) {
        // read no faster than the input plays (live outputs)
        const int64_t start = t.progress.startTime;
        AVStream *st = ic->streams[p->stream_index];
        int64_t due = ff().av_rescale_q(p->dts, st->time_base, AV_TIME_BASE_Q) + d.inputs[fi].tsOffset;
        while (!d.stopRequested && due > NowMicros() - start)
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::min<int64_t>(10, std::max<int64_t>(1, (due - (NowMicros() - start)) / 1000))));
    }
    return ReadResult::Packet;
}

bool StampPacket(TranscodeContext &t, int fi, AVPacket *p, int64_t &us)
{
    TCustomFFmpeg::Impl &d = t.d;
    const TaskOptionState &opt = t.opt;
    TaskInputFile &in = d.inputs[fi];
    if (p->stream_index < 0 || p->stream_index >= in.streamCount)
        return false; // a stream that appeared after set-up has no record
    InStream &is = t.ist[in.firstStream + p->stream_index];
    if (is.outs.empty() || is.finished)
        return false;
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
    if (t.inputClocks.size() < d.inputs.size())
        t.inputClocks.resize(d.inputs.size());
    InputClock &clock = t.inputClocks[fi];
    if (clock.firstDts == AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE)
        clock.firstDts = ff().av_rescale_q(p->dts, tb, AV_TIME_BASE_Q);
    if (!opt.copyts && is.nextDts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE) {
        int64_t dtsUs = ff().av_rescale_q(p->dts, tb, AV_TIME_BASE_Q);
        int64_t delta = dtsUs - is.nextDts;
        const int64_t threshold = int64_t(opt.dtsDeltaThreshold * AV_TIME_BASE);
        // the packet goes on where its stream stood, and so do the ones
        // after it
        auto continueClock = [&] {
            in.tsOffset -= delta;
            int64_t dtb = ff().av_rescale_q(delta, AV_TIME_BASE_Q, tb);
            p->dts -= dtb;
            if (p->pts != AV_NOPTS_VALUE)
                p->pts -= dtb;
        };
        if (in.ctx->iformat->flags & AVFMT_TS_DISCONT) {
            if (std::llabs(delta) > threshold || dtsUs + AV_TIME_BASE / 10 < is.nextDts) {
                continueClock();
                if (d.verbosity > 2)
                    d.log(llVerbose, "timestamp discontinuity %" PRId64 ", new offset= %" PRId64, delta,
                          in.tsOffset);
            }
        } else if (DamagedJump(in.ctx, clock, delta, dtsUs - clock.firstDts, threshold)) {
            if (d.verbosity >= 0 && (!clock.damaged || d.verbosity > 2))
                d.log(llWarning, "time stamps of stream %d jump by %.3f s, more than the input can hold: taken as "
                      "damaged and joined up", p->stream_index, delta / 1e6);
            clock.damaged = true;
            continueClock();
        } else {
            if (std::llabs(delta) > kDamagedTimeStampJump) {
                if (d.verbosity >= 0)
                    d.log(llWarning, "DTS %" PRId64 ", next:%" PRId64 " st:%d invalid dropping", p->dts, is.nextDts,
                          p->stream_index);
                p->dts = AV_NOPTS_VALUE;
            }
            if (p->pts != AV_NOPTS_VALUE &&
                std::llabs(ff().av_rescale_q(p->pts, tb, AV_TIME_BASE_Q) - is.nextDts) > kDamagedTimeStampJump) {
                if (d.verbosity >= 0)
                    d.log(llWarning, "PTS %" PRId64 ", next:%" PRId64 " invalid dropping st:%d", p->pts, is.nextDts,
                          p->stream_index);
                p->pts = AV_NOPTS_VALUE;
            }
        }
    }
    // a presentation time far ahead of the decoding time is damage too:
    // the picture would be shown after a gap no real file has
    const int64_t length = KnownLength(in.ctx);
    if (!opt.copyts && length > 0 && p->pts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE &&
        ff().av_rescale_q(p->pts - p->dts, tb, AV_TIME_BASE_Q) > length + int64_t(opt.dtsDeltaThreshold * AV_TIME_BASE)) {
        if (d.verbosity >= 0)
            d.log(llWarning, "PTS %" PRId64 ", DTS %" PRId64 " st:%d: presentation time beyond the input, dropping",
                  p->pts, p->dts, p->stream_index);
        p->pts = AV_NOPTS_VALUE;
    }
    if (p->dts != AV_NOPTS_VALUE)
        is.nextDts = ff().av_rescale_q(p->dts + p->duration, tb, AV_TIME_BASE_Q);

    int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    us = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ff().av_rescale_q(ts, tb, AV_TIME_BASE_Q);
    return true;
}

void ContinueJoinAfter(TranscodeContext &t, int fi)
{
    TCustomFFmpeg::Impl &d = t.d;
    TaskInputFile &in = d.inputs[fi];
    // where each stream stands: frames handed to the encoders count,
    // even those an encoder still holds back
    int64_t end = 0;
    for (auto &o : t.ost) {
        const AVCodecContext *e = o.enc();
        if (o.copy || !e)
            end = std::max(end, MuxedEndUs(o));
        else if (o.plan->type == AVMEDIA_TYPE_VIDEO)
            end = std::max(end, VideoNextUs(o));
        else if (o.plan->type == AVMEDIA_TYPE_AUDIO && o.audio.nextSample != AV_NOPTS_VALUE)
            end = std::max(end, ff().av_rescale(o.audio.nextSample + o.audio.queued(), AV_TIME_BASE, e->sample_rate));
    }
    // and where the input itself ended (its last picture lasts a while)
    for (int s = 0; s < in.streamCount; ++s) {
        const InStream &is = t.ist[in.firstStream + s];
        if (!is.outs.empty() && is.nextDts != AV_NOPTS_VALUE)
            end = std::max(end, is.nextDts);
    }
    for (auto &o : t.ost)
        o.audio.resync = true;
    if (fi + 1 < int(d.inputs.size()))
        d.inputs[fi + 1].tsOffset += end;
    ++t.currentInput;
}

} // namespace quillor::transcode

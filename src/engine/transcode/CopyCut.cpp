// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyCut.h"

#include "FFmpegImpl.h"
#include "Transcode.h"

#include <algorithm>

namespace quillor::transcode {

namespace {

// Packets read at most to find the key frame: a stream whose first key
// frame after a seek lies further than this is not worth the wait (the
// copy then starts at whatever key frame comes, as it would anyway).
constexpr int kKeyFrameSearchPackets = 2000;

// The time (µs, input clock) of the first key frame of stream `index`
// read from the current position; AV_NOPTS_VALUE when none is found.
int64_t firstKeyFrameUs(AVFormatContext *ic, int index)
{
    AVPacket *p = ff().av_packet_alloc();
    if (!p)
        return AV_NOPTS_VALUE;
    int64_t found = AV_NOPTS_VALUE;
    for (int n = 0; n < kKeyFrameSearchPackets && ff().av_read_frame(ic, p) >= 0; ++n) {
        const bool key = p->stream_index == index && (p->flags & AV_PKT_FLAG_KEY);
        // The decoding time: the copy keeps packets from the one whose
        // decoding time is the start, and the key frame must be among them.
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        if (key && ts != AV_NOPTS_VALUE)
            found = ff().av_rescale_q(ts, ic->streams[index]->time_base, AV_TIME_BASE_Q);
        ff().av_packet_unref(p);
        if (key)
            break;
    }
    ff().av_packet_free(&p);
    return found;
}

} // namespace

int64_t SnappedCopyStart(int64_t requestedUs, int64_t keyFrameUs)
{
    if (keyFrameUs == AV_NOPTS_VALUE || keyFrameUs >= requestedUs)
        return requestedUs;
    return keyFrameUs;
}

void SnapCopyCutsToKeyFrames(TranscodeContext &t)
{
    TCustomFFmpeg::Impl &d = t.d;
    if (d.joining)
        return;
    for (size_t fi = 0; fi < d.inputs.size(); ++fi) {
        TaskInputFile &in = d.inputs[fi];
        if (in.requestedStart <= 0 || !in.ctx)
            continue;
        // the first copied video stream read from this input
        const InStream *video = nullptr;
        for (const OutStream &o : t.ost) {
            if (!o.copy || o.plan->type != AVMEDIA_TYPE_VIDEO || o.plan->attachedPicture)
                continue;
            for (int s : o.sourceOf)
                if (s >= 0 && t.ist[s].file == int(fi) && !video)
                    video = &t.ist[s];
        }
        if (!video)
            continue;
        // The input stands where opening it sought to; the same seek
        // brings it back after the look ahead.
        const int64_t position = in.startTime;
        const int64_t key = firstKeyFrameUs(in.ctx, video->st->index);
        if (ff().av_seek_frame(in.ctx, -1, position, AVSEEK_FLAG_BACKWARD) < 0) {
            d.log(llWarning, "%s: could not seek back to %0.3f", in.name.c_str(), position / 1e6);
            continue;
        }
        const int64_t start = SnappedCopyStart(position, key);
        if (start == position) {
            if (d.verbosity >= 0)
                d.log(llInfo, "%s: the copied video starts at the first key frame after %0.3f s", in.name.c_str(),
                      in.requestedStart / 1e6);
            continue;
        }
        const int64_t earlier = position - start;
        in.startTime = start;
        if (!in.copyts)
            in.tsOffset += earlier; // the key frame is the output's time 0
        // The cut still ends where it was asked to.
        for (auto &out : d.outputs)
            if (out.recordingTime != kNoLimit)
                out.recordingTime += earlier;
        if (d.verbosity >= 0)
            d.log(llInfo,
                  "%s: the video is copied, so the cut starts at the key frame at %0.3f s, %0.3f s before the "
                  "start asked for (%0.3f s)",
                  in.name.c_str(), (in.requestedStart - earlier) / 1e6, earlier / 1e6, in.requestedStart / 1e6);
    }
}

} // namespace quillor::transcode

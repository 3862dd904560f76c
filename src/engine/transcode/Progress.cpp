// SPDX-License-Identifier: GPL-3.0-or-later
#include "Progress.h"

#include "FFVideoStats.h"
#include "Encoding.h"
#include "Muxing.h"
#include "VideoGraph.h"
#include "Transcode.h"

#include <algorithm>

namespace quillor::transcode {

// Builds one progress record from three sources: the first output file's byte count, the frame
// count of the first video stream that is encoded rather than copied, and the earliest muxed end
// time. The record goes to OnProgress, or is logged when that is not set. With final set, the file
// index is -1 and the byte totals per media type are logged as well.
void Report(TranscodeContext &t, bool final, int fileIndex)
{
    TCustomFFmpeg::Impl &d = t.d;
    TaskOutputFile &out0 = d.outputs[0];
    int64_t size = 0;
    if (out0.ctx && out0.ctx->pb) {
        // what the file holds, or what was handed to it when more of that
        // still waits in the write buffer (writes go out 256 KB at a time)
        size = std::max(ff().avio_size(out0.ctx->pb), ff().avio_seek(out0.ctx->pb, 0, SEEK_CUR));
    }
    TTaskProgress p;
    p.FileIndex = final ? -1 : fileIndex;
    p.TotalDuration = d.totalDuration;
    const OutStream *video = nullptr;
    for (auto &o : t.ost)
        if (!o.copy && o.plan->type == AVMEDIA_TYPE_VIDEO) {
            video = &o;
            break;
        }
    if (video) {
        // When a video stream is encoded, no report goes out before its first frame has been
        // encoded.
        if (video->frames == 0)
            return;
        p.FrameNumber = int(video->frames);
        double secs = (NowMicros() - t.progress.startTime) / 1e6;
        // The rate is rounded to the nearest whole number, e.g. 250 frames over 4 s gives int(62.5
        // + 0.5) = 63. It stays 0 during the first second.
        p.FPS = secs > 1 ? int(video->frames / secs + 0.5) : 0;
        p.Quality = EncoderQuality(*video);
    }
    int64_t cur = 0;
    // Progress is the smallest positive muxed end over all output streams, so the stream that lags
    // sets it. Streams with nothing muxed yet (0) are skipped.
    for (auto &o : t.ost)
        if (MuxedEndUs(o) > 0 && (cur == 0 || MuxedEndUs(o) < cur))
            cur = MuxedEndUs(o);
    // The time is clamped to 10 ms, so the bitrate has no zero divisor. For example, 2,000,000
    // bytes at 4 s gives 2,000,000·8/4/1000 = 4000 kbit/s.
    double secs = std::max(cur / 1e6, 0.01);
    p.CurrentDuration = int64_t(secs * 1000000);
    p.CurrentSize = size;
    p.BitRate = float(size * 8 / secs / 1000);
    if (d.self->OnProgress) {
        d.self->OnProgress(d.self, p);
    } else if (d.verbosity >= 0) {
        int64_t dup = 0, drop = 0;
        for (auto &o : t.ost) {
            dup += VideoCopies(o);
            drop += VideoDrops(o);
        }
        std::string head = FormatText("frame=%5d fps=%3d q=%3.1f ", p.FrameNumber, p.FPS, p.Quality);
        // "L" marks the closing line.
        if (final)
            head += "L";
        if (video && EncoderStats(*video)) {
            if (t.opt.qphist)
                head += EncoderStats(*video)->HistogramText() + " ";
            if (t.opt.psnr)
                head += "PSNR=" + EncoderStats(*video)->PsnrText(final);
        }
        d.log(llVerbose, "%ssize=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s dup=%d drop=%d", head.c_str(),
              size / 1024.0, secs, p.BitRate, int(dup), int(drop));
    }
    if (final && d.verbosity >= 0) {
        int64_t v = 0, a = 0;
        for (auto &o : t.ost)
            if (o.plan->type == AVMEDIA_TYPE_VIDEO || o.plan->type == AVMEDIA_TYPE_AUDIO)
                (o.plan->type == AVMEDIA_TYPE_VIDEO ? v : a) += MuxedBytes(o);
        // Overhead is what the file holds beyond the audio and video payload, as a percentage of
        // that payload. For example, a 1,050 kB file with 1,000 kB of payload gives 5%.
        double overhead = v + a > 0 ? 100.0 * (size - v - a) / double(v + a) : 0;
        d.log(llInfo, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%", v / 1024.0,
              a / 1024.0, 0.0, overhead);
    }
}

void ReportWhenDue(TranscodeContext &t)
{
    // An interval of 0 reports after every step of the loop, however fast
    // the steps follow each other on the clock.
    int64_t now = NowMicros();
    if (now - t.progress.lastReport >= t.d.progressInterval) {
        t.progress.lastReport = now;
        // A due report is never the final one; it carries the index of the input read last.
        Report(t, false, t.progress.fileIndex);
    }
}

} // namespace quillor::transcode

// SPDX-License-Identifier: GPL-3.0-or-later
// The transcoding loop of a task: stream set-up, then read, decode,
// filter, convert, encode and write until the inputs are exhausted, the
// task is asked to stop, or a limit is reached; then flush and write the
// trailer so that the output is a valid file in every case but an error.
// Each step is a stage of its own under transcode/; this file only sets
// them up, runs them and finishes them.

#include "FFTranscodeMetadata.h"
#include "FFmpegImpl.h"
#include "UnicodeProtocol.h"
#include "transcode/AudioConversion.h"
#include "transcode/CopyCut.h"
#include "transcode/Decoding.h"
#include "transcode/Encoding.h"
#include "transcode/InputReader.h"
#include "transcode/Muxing.h"
#include "transcode/Progress.h"
#include "transcode/StreamMapping.h"
#include "transcode/Transcode.h"
#include "transcode/VideoGraph.h"

#include <chrono>
#include <thread>

namespace quillor {

namespace {

using namespace transcode;

class Transcoder {
public:
    explicit Transcoder(TCustomFFmpeg::Impl &impl) : t_(impl), d_(impl) {}

    void setup()
    {
        t_.pkt.reset(ff().av_packet_alloc());
        t_.opkt.reset(ff().av_packet_alloc());
        t_.frame.reset(ff().av_frame_alloc());
        t_.filtered.reset(ff().av_frame_alloc());
        t_.fitted.reset(ff().av_frame_alloc());
        if (!t_.pkt || !t_.opkt || !t_.frame || !t_.filtered || !t_.fitted)
            raise("av_mallocz fail");
        MapStreams(t_);
        SnapCopyCutsToKeyFrames(t_);
        // decoders of every source stream
        for (auto &o : t_.ost)
            if (!o.copy)
                for (int s : o.sourceOf)
                    if (s >= 0)
                        OpenDecoder(t_, t_.ist[s]);
        for (auto &o : t_.ost) {
            const AVMediaType type = o.plan->type;
            if (o.copy) {
                SetupStreamCopy(t_, o);
            } else {
                ChooseStreamEncoder(t_, o);
                // a video encoder opens with the first filtered picture
                if (type == AVMEDIA_TYPE_VIDEO)
                    PrepareVideoEncoder(t_, o);
                else if (type == AVMEDIA_TYPE_AUDIO)
                    OpenAudioEncoder(t_, o);
                else
                    OpenSubtitleEncoder(t_, o);
                CreateOutputStream(t_, o);
                if (type != AVMEDIA_TYPE_VIDEO)
                    TakeEncoderParameters(t_, o);
            }
            if (o.copy || type != AVMEDIA_TYPE_VIDEO)
                StreamReady(t_, o);
        }
        CopyMetadataAndChapters(d_);
        // a "rotate" tag copied from a stream whose pictures were turned
        // upright would make a player turn them again
        for (auto &o : t_.ost) {
            const int src = FirstSource(o);
            if (!o.copy && o.plan->type == AVMEDIA_TYPE_VIDEO && src >= 0 && !t_.ist[src].orientation.Identity())
                ff().av_dict_set(&o.st->metadata, "rotate", nullptr, 0);
        }
        // A rewrap is reading and writing: both go beside the muxer.
        t_.rewrap = !t_.ost.empty();
        for (auto &o : t_.ost)
            t_.rewrap = t_.rewrap && o.copy;
        if (t_.rewrap)
            for (auto &out : d_.outputs)
                if (out.ctx)
                    StartWritingBehind(out.ctx->pb);
        for (size_t f = 0; f < d_.outputs.size(); ++f)
            WriteHeaderWhenReady(t_, int(f));
        LogStreamMapping(t_);
    }

    void run()
    {
        t_.progress.startTime = NowMicros();
        t_.progress.lastReport = t_.progress.startTime;
        while (!d_.stopRequested) {
            int fi = ChooseInput(t_);
            if (fi < 0) {
                bool again = false;
                for (auto &in : d_.inputs)
                    if (in.tryAgain) {
                        again = true;
                        in.tryAgain = false;
                    }
                if (!again || d_.joining)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            t_.progress.fileIndex = fi;
            if (SizeLimitReached(t_))
                break;
            const ReadResult r = ReadPacket(t_, fi);
            if (r == ReadResult::TryAgain) {
                d_.inputs[fi].tryAgain = true;
                continue;
            }
            if (r == ReadResult::Stop)
                break;
            if (r == ReadResult::Ended) {
                inputEnded(fi);
                if (t_.opt.shortest && !d_.joining)
                    break;
                continue;
            }
            route(fi, t_.pkt.get());
            ff().av_packet_unref(t_.pkt.get());
            if (allFinished())
                break;
            ReportWhenDue(t_);
        }
    }

    void finish()
    {
        for (auto &is : t_.ist)
            FlushDecoder(t_, is);
        for (auto &o : t_.ost) {
            // subtitle encoders hold nothing back
            if (o.copy || o.plan->type == AVMEDIA_TYPE_SUBTITLE)
                continue;
            // the graph's last pictures may open the encoder yet
            if (o.plan->type == AVMEDIA_TYPE_VIDEO)
                FlushVideoGraph(t_, o);
            if (!o.enc())
                continue;
            if (o.plan->type == AVMEDIA_TYPE_AUDIO)
                FlushAudio(t_, o);
            Encode(t_, o, nullptr);
        }
        FinishOutputs(t_);
        // a stream the output announced but never received (an input that
        // cannot be decoded at all) makes an unplayable file; after a stop
        // that came before any data, the file is only headers
        bool anyData = false;
        for (auto &o : t_.ost)
            anyData = anyData || MuxedBytes(o) > 0;
        if (d_.stopRequested && !anyData)
            d_.stoppedBeforeData = true;
        if (!d_.stopRequested) {
            // a picture stream that never got a picture held its file's
            // header back
            for (auto &o : t_.ost)
                if (!MuxReady(o))
                    RaiseNoData(o);
            // (a cover the demuxer never handed over leaves the sound
            // as good as it was: the muxers write it without)
            for (auto &o : t_.ost)
                if (MuxedBytes(o) == 0 && !o.plan->attachedPicture)
                    RaiseNoData(o);
        }
        Report(t_, true, -1);
    }

private:
    // A packet to the outputs its stream feeds: copied, or decoded.
    void route(int fi, AVPacket *p)
    {
        int64_t us = AV_NOPTS_VALUE;
        if (!StampPacket(t_, fi, p, us))
            return;
        TaskInputFile &in = d_.inputs[fi];
        const int istIndex = in.firstStream + p->stream_index;
        InStream &is = t_.ist[istIndex];
        const TaskOutputFile &out = d_.outputs[0];
        if (out.recordingTime != kNoLimit && us != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE &&
            ff().av_rescale_q(p->dts, is.st->time_base, AV_TIME_BASE_Q) >= out.recordingTime) {
            is.finished = true;
            FlushDecoder(t_, is);
            return;
        }
        bool needDecode = false;
        for (int oi : is.outs) {
            OutStream &o = t_.ost[oi];
            if (!SourceIsCurrent(t_, o, istIndex))
                continue;
            if (o.copy)
                CopyPacket(t_, o, is, p, us);
            else
                needDecode = true;
        }
        if (needDecode)
            Decode(t_, is, p);
    }

    bool allFinished() const
    {
        for (auto &o : t_.ost)
            if (!o.finished)
                return false;
        return true;
    }

    void inputEnded(int fi)
    {
        TaskInputFile &in = d_.inputs[fi];
        in.eof = true;
        for (int s = 0; s < in.streamCount; ++s)
            FlushDecoder(t_, t_.ist[in.firstStream + s]);
        if (!d_.joining)
            return;
        // the next input continues where this one's output ended
        for (auto &o : t_.ost)
            if (!o.copy && o.plan->type == AVMEDIA_TYPE_VIDEO)
                FlushVideoGraph(t_, o);
        ContinueJoinAfter(t_, fi);
    }

    TranscodeContext t_;
    TCustomFFmpeg::Impl &d_;
};

} // namespace

void TCustomFFmpeg::Impl::transcode()
{
    Transcoder t(*this);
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
    t.run();
    // the trailer must be written even after a stop request
    unregister();
    t.finish();
    std::lock_guard<std::mutex> l(stateMutex);
    finished = !stopRequested;
}

} // namespace quillor

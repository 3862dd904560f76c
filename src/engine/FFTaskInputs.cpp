// SPDX-License-Identifier: GPL-3.0-or-later
// A task's input files: opened and analysed as they are added, closed again
// while the task waits, opened anew when it runs; and closing every file of
// the task at its end.

#include "FFmpeg.h"
#include "FFUtils.h"

#include "FFOptionTable.h"
#include "FFmpegImpl.h"
#include "IoInterruptScope.h"
#include "MainThreadQueue.h"
#include "UnicodeProtocol.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillor {

namespace {

// A waiting task's input is closed after it has been analysed and opened
// anew when the task starts, so that thousands of waiting tasks hold no
// file. The first few stay open instead: a run of one or two files (most
// runs) then does not open and analyse each file twice, and what all
// waiting tasks hold together is still this small bound.
constexpr int kWaitingInputsHeld = 2;
std::atomic<int> waitingInputsHeld{0};

bool holdWaitingInput()
{
    int held = waitingInputsHeld.load();
    while (held < kWaitingInputsHeld)
        if (waitingInputsHeld.compare_exchange_weak(held, held + 1))
            return true;
    return false;
}

void releaseWaitingInput(TaskInputFile &in)
{
    if (in.heldWhileWaiting) {
        in.heldWhileWaiting = false;
        waitingInputsHeld.fetch_sub(1);
    }
}

// Finds a codec by name for a media type with the texts of the task.
const AVCodec *findCodecByName(const std::string &name, AVMediaType type, bool encoder, std::string &error)
{
    const char *kind = encoder ? "encoder" : "decoder";
    const AVCodec *c = encoder ? ff().avcodec_find_encoder_by_name(name.c_str())
                               : ff().avcodec_find_decoder_by_name(name.c_str());
    if (!c) {
        error = FormatText("Unknown %s '%s'", kind, name.c_str());
        return nullptr;
    }
    if (c->type != type) {
        error = FormatText("Invalid %s type '%s'", kind, name.c_str());
        return nullptr;
    }
    return c;
}

} // namespace

bool TCustomFFmpeg::Impl::failOpen(const std::string &text)
{
    std::lock_guard<std::mutex> l(stateMutex);
    lastError = text;
    return false;
}

bool TCustomFFmpeg::Impl::openInput(const std::string &fileName, bool asLocalFile)
{
    TaskInputFile in;
    in.name = fileName;
    in.localFile = asLocalFile;
    if (!opt.forcedFormat.empty()) {
        in.forcedFormat = ff().av_find_input_format(opt.forcedFormat.c_str());
        // The forced name is used up either way: a later input is not
        // refused for a format that was asked for this one.
        const std::string name = std::exchange(opt.forcedFormat, std::string());
        if (!in.forcedFormat)
            return failOpen(FormatText("Unknown input format: \"%s\"", name.c_str()));
    }
    if (in.forcedFormat) {
        if (opt.audio.sampleRate > 0)
            in.demuxerOptions.emplace_back("sample_rate", std::to_string(opt.audio.sampleRate));
        if (opt.audio.channels > 0)
            in.demuxerOptions.emplace_back("channels", std::to_string(opt.audio.channels));
        if (opt.video.frameRate.num)
            in.demuxerOptions.emplace_back("framerate",
                                           FormatText("%d/%d", opt.video.frameRate.num, opt.video.frameRate.den));
        if (opt.video.width > 0)
            in.demuxerOptions.emplace_back("video_size", FormatText("%dx%d", opt.video.width, opt.video.height));
        if (opt.video.pixFmt != AV_PIX_FMT_NONE)
            in.demuxerOptions.emplace_back("pixel_format", ff().av_get_pix_fmt_name(opt.video.pixFmt));
    }
    for (auto &[n, v] : opt.formatLibOptions)
        in.demuxerOptions.emplace_back(n, v);
    if (opt.loopInput) // pictures read again and again (bounded by "t")
        in.demuxerOptions.emplace_back("loop", "1");

    // forced decoders are checked before anything is read
    struct Forced {
        const std::string *name;
        AVMediaType type;
    } forcedDecoders[] = {{&opt.videoStream.codecName, AVMEDIA_TYPE_VIDEO},
                          {&opt.audioStream.codecName, AVMEDIA_TYPE_AUDIO},
                          {&opt.subtitleStream.codecName, AVMEDIA_TYPE_SUBTITLE}};
    for (auto &f : forcedDecoders) {
        if (f.name->empty() || *f.name == "copy")
            continue;
        std::string error;
        if (!findCodecByName(*f.name, f.type, false, error))
            return failOpen(error);
    }

    in.programId = opt.programId;
    opt.programId = -1;
    in.vn = opt.vn;
    in.an = opt.an;
    in.sn = opt.sn;
    in.requestedStart = opt.startTime;
    in.requestedTsOffset = opt.inputTsOffset;
    in.copyts = opt.copyts;
    std::string error;
    if (!openInputContext(in, error))
        return failOpen(error);
    AVFormatContext *ic = in.ctx;

    in.decoderNames[0] = opt.videoStream.codecName;
    in.decoderNames[1] = opt.audioStream.codecName;
    in.decoderNames[2] = opt.subtitleStream.codecName;
    in.autorotate = opt.autorotate;
    for (double &s : in.tsScale)
        s = 1.0;
    for (auto &[idx, scale] : opt.tsScale)
        in.tsScale[idx] = scale;
    for (unsigned s = 0; s < ic->nb_streams; ++s) {
        AVStream *st = ic->streams[s];
        AVMediaType t = st->codecpar->codec_type;
        // informational only; the output rate is chosen at set-up
        const AVRational codecRate = st->avg_frame_rate, containerRate = st->r_frame_rate;
        if (t == AVMEDIA_TYPE_VIDEO && codecRate.num && codecRate.den && containerRate.num && containerRate.den &&
            ::av_cmp_q(codecRate, containerRate) != 0)
            log(llInfo,
                "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> %2.2f (%d/%d)",
                int(s), ::av_q2d(codecRate), codecRate.num, codecRate.den, ::av_q2d(containerRate), containerRate.num,
                containerRate.den);
        const bool cover = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) && st->attached_pic.size > 0;
        in.streams.push_back({t, st->discard == AVDISCARD_ALL, containerRate, cover, st->codecpar->codec_id});
    }
    in.duration = ic->duration != AV_NOPTS_VALUE && ic->duration > 0 ? ic->duration : 0;

    // The remaining length, so that the progress of an input read from a
    // start position can reach its end.
    if (in.duration > 0) {
        int64_t remaining = std::max<int64_t>(0, in.duration - opt.startTime);
        if (remaining > totalDuration)
            totalDuration = remaining;
    }
    if (verbosity >= 0)
        ff().av_dump_format(ic, static_cast<int>(inputs.size()), fileName.c_str(), 0);
    // A local file is closed until the task starts (unless it is one of the
    // few held open); a URL the program built is not asked twice.
    if (in.localFile) {
        if (holdWaitingInput())
            in.heldWhileWaiting = true;
        else
            CloseInputContext(&in.ctx);
    }
    in.streams.shrink_to_fit();
    inputs.push_back(std::move(in));
    ResetAfterInput(opt);
    return true;
}

bool TCustomFFmpeg::Impl::openInputContext(TaskInputFile &in, std::string &error)
{
    AVFormatContext *ic = ff().avformat_alloc_context();
    if (!ic) {
        error = "avformat_alloc_context failed";
        return false;
    }
    ic->interrupt_callback = EngineInterruptCallback();
    AVDictionary *demuxerOptions = nullptr;
    for (auto &[n, v] : in.demuxerOptions)
        ff().av_dict_set(&demuxerOptions, n.c_str(), v.c_str(), 0);

    InterruptScope scope(this);
    ioStamp = NowMicros();
    int r = OpenInputContext(&ic, in.name, in.forcedFormat, &demuxerOptions, in.localFile);
    ff().av_dict_free(&demuxerOptions);
    if (r < 0) {
        error = LibraryErrorText(in.name, r);
        return false;
    }

    if (in.programId >= 0) {
        bool found = false;
        for (unsigned p = 0; p < ic->nb_programs; ++p) {
            AVProgram *prog = ic->programs[p];
            if (prog->id != in.programId)
                continue;
            found = true;
            for (unsigned s = 0; s < ic->nb_streams; ++s)
                ic->streams[s]->discard = AVDISCARD_ALL;
            for (unsigned k = 0; k < prog->nb_stream_indexes; ++k)
                ic->streams[prog->stream_index[k]]->discard = AVDISCARD_DEFAULT;
        }
        if (!found) {
            CloseInputContext(&ic);
            error = "Specified program id not found";
            return false;
        }
    }

    if (self->OnBeforeFindStreamInfo)
        self->OnBeforeFindStreamInfo(self, ic);
    ioStamp = NowMicros();
    r = ff().avformat_find_stream_info(ic, nullptr);
    if (r < 0) {
        // A quiet task (verbosity below 0) only logs less; an input whose
        // streams could not be analysed is refused all the same.
        error = FormatText("%s: could not find codec parameters", in.name.c_str());
        if (verbosity >= 0)
            log(llInfo, "%s", error.c_str());
        CloseInputContext(&ic);
        return false;
    }

    int64_t position = in.requestedStart + (ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0);
    if (in.requestedStart > 0) {
        ioStamp = NowMicros();
        if (ff().av_seek_frame(ic, -1, position, AVSEEK_FLAG_BACKWARD) < 0 && verbosity > 0)
            log(llWarning, "%s: could not seek to position %0.3f", in.name.c_str(), position / 1000000.0);
    }
    for (unsigned s = 0; s < ic->nb_streams; ++s) {
        AVMediaType t = ic->streams[s]->codecpar->codec_type;
        if ((t == AVMEDIA_TYPE_VIDEO && in.vn) || (t == AVMEDIA_TYPE_AUDIO && in.an) ||
            (t == AVMEDIA_TYPE_SUBTITLE && in.sn))
            ic->streams[s]->discard = AVDISCARD_ALL;
    }
    in.ctx = ic;
    in.startTime = position;
    in.tsOffset = in.requestedTsOffset - (in.copyts ? 0 : position);
    return true;
}

void TCustomFFmpeg::Impl::openInputsForRun()
{
    for (auto &in : inputs) {
        releaseWaitingInput(in); // running now, not waiting
        if (in.ctx)
            continue;
        std::string error;
        if (!openInputContext(in, error))
            throw FFmpegException(error);
        // The set-up of the outputs counted on the streams it had then.
        bool same = in.ctx->nb_streams == in.streams.size();
        for (unsigned s = 0; same && s < in.ctx->nb_streams; ++s)
            same = in.ctx->streams[s]->codecpar->codec_type == in.streams[s].type;
        if (!same)
            throw FFmpegException(FormatText("%s: the file has changed since it was added", in.name.c_str()));
    }
}

bool TCustomFFmpeg::Impl::inputHas(size_t i, AVMediaType t) const
{
    for (const TaskInputStream &s : inputs[i].streams)
        if (s.type == t && !s.discarded)
            return true;
    return false;
}

void TCustomFFmpeg::Impl::closeFiles(bool removeOutputs)
{
    for (auto &out : outputs) {
        if (out.reservation) {
            // not given its final name: a task that failed, or one that
            // never got as far as finishing its outputs
            if (out.ctx) {
                if (out.ctx->pb && !(out.format->flags & AVFMT_NOFILE))
                    CloseOutputIO(&out.ctx->pb);
                ff().avformat_free_context(out.ctx);
                out.ctx = nullptr;
            }
            out.reservation->Discard();
            continue;
        }
        if (!out.ctx)
            continue;
        if (out.ctx->pb && !(out.format->flags & AVFMT_NOFILE))
            CloseOutputIO(&out.ctx->pb);
        ff().avformat_free_context(out.ctx);
        out.ctx = nullptr;
        if (out.stillOurFile()) {
            struct stat st;
            if (::stat(out.name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (removeOutputs || st.st_size == 0))
                ::unlink(out.name.c_str());
        }
    }
    outputs.clear();
    for (auto &in : inputs) {
        releaseWaitingInput(in);
        if (in.ctx)
            CloseInputContext(&in.ctx);
    }
    inputs.clear();
    opt.libOptions.clear();
    opt.formatLibOptions.clear();
}

} // namespace quillor

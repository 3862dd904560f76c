// SPDX-License-Identifier: GPL-3.0-or-later
// A task's output files: the streams each gets (a cover picture included),
// opening them under their reserved names, joining, and finishing them.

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

void TCustomFFmpeg::Impl::addStreamPlan(TaskOutputFile &out, AVMediaType type)
{
    TaskStreamPlan s;
    s.type = type;
    s.libOptions = opt.libOptions;
    s.threads = opt.threads;
    // A stream takes the records of its own media type; the others keep
    // their defaults.
    if (type == AVMEDIA_TYPE_VIDEO) {
        static_cast<OutputStreamOptions &>(s) = opt.videoStream;
        static_cast<VideoEncodingOptions &>(s) = opt.video;
        if (opt.deinterlace)
            s.filters = s.filters.empty() ? "yadif" : "yadif," + s.filters;
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        static_cast<OutputStreamOptions &>(s) = opt.audioStream;
        static_cast<AudioEncodingOptions &>(s) = opt.audio;
    } else {
        static_cast<OutputStreamOptions &>(s) = opt.subtitleStream;
    }
    s.copy = s.codecName == "copy";
    int index = static_cast<int>(out.plans.size());
    for (auto &[i, v] : opt.streamIds)
        if (i == index)
            s.streamId = v;
    out.plans.push_back(std::move(s));
}

namespace {

// The containers that keep a cover picture beside the sound, and the
// picture codecs all of them take as they are.
bool holdsCoverPicture(const AVOutputFormat *fmt)
{
    for (const char *name : {"mp3", "flac", "ipod", "mp4", "mov"})
        if (std::strcmp(fmt->name, name) == 0)
            return true;
    return false;
}

bool coverCodecTaken(AVCodecID id) { return id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_PNG; }

// Whether `fmt` holds `id` as it is, in a file that players take. MP4's
// muxer also writes codecs that hardly any player reads there (Vorbis,
// and FLAC only as an experiment): an MP4 keeps what the file type
// registers for it.
bool containerTakes(const AVOutputFormat *fmt, AVCodecID id)
{
    if (ff().avformat_query_codec(fmt, id, FF_COMPLIANCE_NORMAL) != 1)
        return false;
    if (std::strcmp(fmt->name, "mp4") != 0)
        return true;
    static constexpr AVCodecID kPlayable[] = {
        AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_AV1,  AV_CODEC_ID_VP9,      AV_CODEC_ID_MPEG4,
        AV_CODEC_ID_AAC,  AV_CODEC_ID_MP3,  AV_CODEC_ID_AC3,  AV_CODEC_ID_EAC3,     AV_CODEC_ID_ALAC,
        AV_CODEC_ID_OPUS, AV_CODEC_ID_MOV_TEXT};
    return std::find(std::begin(kPlayable), std::end(kPlayable), id) != std::end(kPlayable);
}

bool isTextSubtitle(AVCodecID id)
{
    const AVCodecDescriptor *d = ff().avcodec_descriptor_get(id);
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

bool isBitmapSubtitle(AVCodecID id)
{
    const AVCodecDescriptor *d = ff().avcodec_descriptor_get(id);
    return d && (d->props & AV_CODEC_PROP_BITMAP_SUB);
}

} // namespace

void TCustomFFmpeg::Impl::addEveryStreamPlan(TaskOutputFile &out)
{
    const TaskInputFile &in = inputs[0];
    // The picture an encoder gets: the first moving one, else a cover,
    // whose picture becomes the video as in an output of one stream a type.
    int mainVideo = -1;
    for (int pass = 0; pass < 2 && mainVideo < 0; ++pass)
        for (size_t s = 0; s < in.streams.size() && mainVideo < 0; ++s)
            if (in.streams[s].type == AVMEDIA_TYPE_VIDEO && !in.streams[s].discarded &&
                in.streams[s].coverPicture == (pass == 1))
                mainVideo = int(s);
    const bool videoEncoded = opt.videoStream.codecName != "copy";
    for (size_t s = 0; s < in.streams.size(); ++s) {
        const TaskInputStream &st = in.streams[s];
        if (st.discarded)
            continue;
        // one encoder per picture: the hooks and the preview follow the
        // main one; a cover is copied nowhere (it is no track of the file)
        if (st.type == AVMEDIA_TYPE_VIDEO && (videoEncoded ? int(s) != mainVideo : st.coverPicture))
            continue;
        const OutputStreamOptions *wanted = nullptr;
        if (st.type == AVMEDIA_TYPE_VIDEO && !opt.vn)
            wanted = &opt.videoStream;
        else if (st.type == AVMEDIA_TYPE_AUDIO && !opt.an)
            wanted = &opt.audioStream;
        else if (st.type == AVMEDIA_TYPE_SUBTITLE && !opt.sn && !opt.subtitleStream.codecName.empty())
            wanted = &opt.subtitleStream;
        if (!wanted)
            continue;
        const char *codecName = ff().avcodec_get_name(st.codec);
        addStreamPlan(out, st.type);
        TaskStreamPlan &plan = out.plans.back();
        plan.sourceStream = int(s);
        if (plan.copy && !containerTakes(out.format, st.codec)) {
            AVCodecID fallback = st.type == AVMEDIA_TYPE_VIDEO   ? out.format->video_codec
                                 : st.type == AVMEDIA_TYPE_AUDIO ? out.format->audio_codec
                                                                 : out.format->subtitle_codec;
            // many formats name no subtitle codec of their own: the first
            // text format that it holds
            for (AVCodecID text : {AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_WEBVTT, AV_CODEC_ID_SUBRIP, AV_CODEC_ID_ASS})
                if (st.type == AVMEDIA_TYPE_SUBTITLE && fallback == AV_CODEC_ID_NONE &&
                    containerTakes(out.format, text))
                    fallback = text;
            const AVCodec *encoder = fallback == AV_CODEC_ID_NONE ? nullptr : ff().avcodec_find_encoder(fallback);
            const bool subtitleFits = st.type != AVMEDIA_TYPE_SUBTITLE || (isTextSubtitle(st.codec) && encoder &&
                                                                           isTextSubtitle(encoder->id));
            if (!encoder || !subtitleFits) {
                log(llWarning, "Input stream #0.%d (%s) is left out: %s cannot hold it", int(s), codecName,
                    out.format->name);
                out.plans.pop_back();
                continue;
            }
            plan.copy = false;
            plan.codecName = encoder->name;
            plan.tag = 0;
            log(llWarning, "Input stream #0.%d (%s) cannot be kept as it is in %s: it is encoded with %s", int(s),
                codecName, out.format->name, encoder->name);
        } else if (!plan.copy && st.type == AVMEDIA_TYPE_SUBTITLE) {
            const AVCodec *encoder = ff().avcodec_find_encoder_by_name(plan.codecName.c_str());
            const bool text = encoder && isTextSubtitle(encoder->id);
            if (!encoder || (text ? !isTextSubtitle(st.codec) : !isBitmapSubtitle(st.codec))) {
                log(llWarning, "Input stream #0.%d (%s subtitles) is left out: %s takes %s subtitles", int(s),
                    codecName, plan.codecName.c_str(), text ? "text" : "picture");
                out.plans.pop_back();
            }
        }
    }
}

void TCustomFFmpeg::Impl::addCoverPicturePlan(TaskOutputFile &out, bool join)
{
    if (!holdsCoverPicture(out.format))
        return;
    // when joining, the first file's cover stands for the whole
    const size_t n = join ? std::min<size_t>(1, inputs.size()) : inputs.size();
    // from what each input held when it was added: a waiting input is closed
    for (size_t i = 0; i < n; ++i)
        for (size_t s = 0; s < inputs[i].streams.size(); ++s) {
            const TaskInputStream &st = inputs[i].streams[s];
            if (!st.coverPicture || st.discarded)
                continue;
            if (!coverCodecTaken(st.codec)) {
                log(llInfo, "The cover picture of input #%d (%s) is not kept: %s takes JPEG or PNG pictures", int(i),
                    ff().avcodec_get_name(st.codec), out.format->name);
                return;
            }
            TaskStreamPlan plan;
            plan.type = AVMEDIA_TYPE_VIDEO;
            plan.copy = true;
            plan.attachedPicture = true;
            plan.pictureFile = int(i);
            plan.pictureStream = int(s);
            out.plans.push_back(std::move(plan));
            return;
        }
}

int TCustomFFmpeg::Impl::openOutput(const std::string &fileName, bool join)
{
    auto fail = [&](const std::string &text) {
        failOpen(text);
        return -1;
    };
    if (joining)
        return fail("Cannot join more than one output file.");

    const AVOutputFormat *fmt = nullptr;
    if (!opt.forcedFormat.empty()) {
        fmt = ff().av_guess_format(opt.forcedFormat.c_str(), nullptr, nullptr);
        if (!fmt)
            return fail(FormatText("Requested output format '%s' is not a suitable output format",
                               opt.forcedFormat.c_str()));
    } else {
        fmt = ff().av_guess_format(nullptr, fileName.c_str(), nullptr);
        if (!fmt)
            return fail(FormatText("Unable to find a suitable output format for '%s'", fileName.c_str()));
    }
    TaskOutputFile out;
    out.format = fmt;
    out.name = fileName;

    // which media types this output gets
    auto anyInputHas = [&](AVMediaType t) {
        if (inputs.empty())
            return true;
        size_t n = join ? 1 : inputs.size();
        for (size_t i = 0; i < n; ++i)
            if (inputHas(i, t))
                return true;
        return false;
    };
    bool video = !opt.vn && (opt.videoStream.codecName == "copy" || !opt.videoStream.codecName.empty() || fmt->video_codec != AV_CODEC_ID_NONE) &&
                 anyInputHas(AVMEDIA_TYPE_VIDEO);
    bool audio = !opt.an && (opt.audioStream.codecName == "copy" || !opt.audioStream.codecName.empty() || fmt->audio_codec != AV_CODEC_ID_NONE) &&
                 anyInputHas(AVMEDIA_TYPE_AUDIO);
    // Subtitles only on request: most of the formats' default subtitle
    // codecs cannot take the picture subtitles many inputs carry.
    bool subtitle = !opt.sn && !opt.subtitleStream.codecName.empty() && anyInputHas(AVMEDIA_TYPE_SUBTITLE);
    // A format that cannot be written without both (the PSP's) is refused
    // here, before a file exists, rather than failing at its header.
    if (std::strcmp(fmt->name, "psp") == 0 && !(video && audio))
        return fail(FormatText("The PSP format needs one video and one audio stream, and the input has no %s",
                               video ? "sound" : "picture"));
    if (opt.allStreams && !inputs.empty() && !(join && inputs.size() > 1) && opt.maps.empty()) {
        addEveryStreamPlan(out);
    } else {
        if (video)
            addStreamPlan(out, AVMEDIA_TYPE_VIDEO);
        if (audio)
            addStreamPlan(out, AVMEDIA_TYPE_AUDIO);
        if (subtitle)
            addStreamPlan(out, AVMEDIA_TYPE_SUBTITLE);
    }
    // A sound-only output still keeps the input's cover where its container
    // holds one, as a picture attached to the file rather than a video
    // stream; a stream map asked for leaves the streams to it.
    if (opt.vn && audio && opt.maps.empty())
        addCoverPicturePlan(out, join);

    out.recordingTime = opt.recordingTime;
    out.limitFileSize = opt.limitFileSize;
    out.startTime = opt.startTime;
    out.metadata = opt.metadata;
    out.formatOptions = opt.formatLibOptions;
    out.recTimestamp = opt.recTimestamp;
    out.muxDelay = opt.muxDelay;
    out.muxPreload = opt.muxPreload;
    out.loopOutput = opt.loopOutput;

    if (!(fmt->flags & AVFMT_NOFILE)) {
        if ((fmt->flags & AVFMT_NEEDNUMBER) && !ff().av_filename_number_test(fileName.c_str()))
            return fail(LibraryErrorText(fileName, AVERROR(EINVAL)));
        // One file, written under a hidden name from the start of the run;
        // a sequence of numbered files is written as named.
        out.viaPart = !(fmt->flags & AVFMT_NEEDNUMBER);
        // Nothing is created before the task starts, but a folder that
        // cannot take the file is refused now, as opening it would be.
        const auto slash = fileName.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0)
            return fail(LibraryErrorText(fileName, AVERROR(errno)));
        if (!S_ISDIR(st.st_mode))
            return fail(LibraryErrorText(fileName, AVERROR(ENOTDIR)));
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return fail(LibraryErrorText(fileName, AVERROR(errno)));
        if (::stat(fileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return fail(LibraryErrorText(fileName, AVERROR(EISDIR)));
    }
    // The context is made once now to check its settings, and again when
    // the task starts: a waiting task keeps only the settings.
    std::string error;
    AVFormatContext *check = makeOutputContext(out, LocalFileNameForLibrary(fileName), true, error);
    if (!check)
        return fail(error);
    ff().avformat_free_context(check);

    {
        std::lock_guard<std::mutex> l(stateMutex);
        outputNames.push_back(fileName);
    }
    outputs.push_back(std::move(out));
    ResetAfterOutput(opt);
    joinRequested = join;
    if (join && inputs.size() > 1)
        joining = true;
    bool twoPass = false;
    for (const TaskOutputFile &o : outputs)
        for (const TaskStreamPlan &s : o.plans)
            twoPass = twoPass || s.pass > 0;
    orderMatters = joinRequested || joining || twoPass;
    return static_cast<int>(outputs.size());
}

AVFormatContext *TCustomFFmpeg::Impl::makeOutputContext(const TaskOutputFile &out, const std::string &url,
                                                        bool logWarnings, std::string &error)
{
    AVFormatContext *oc = nullptr;
    if (ff().avformat_alloc_output_context2(&oc, out.format, nullptr, url.c_str()) < 0 || !oc) {
        error = "avformat_alloc_context failed";
        return nullptr;
    }
    oc->interrupt_callback = EngineInterruptCallback();
    SetLocalFileIO(oc);
    for (auto &[k, v] : out.metadata)
        ff().av_dict_set(&oc->metadata, k.c_str(), v.c_str(), 0);
    if (out.recTimestamp > 0) {
        time_t t = static_cast<time_t>(out.recTimestamp);
        char buf[64];
        struct tm tmv;
        gmtime_r(&t, &tmv);
        strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000000Z", &tmv);
        ff().av_dict_set(&oc->metadata, "creation_time", buf, 0);
    }
    oc->max_delay = static_cast<int>(out.muxDelay * 1000000);
    for (auto &[n, v] : out.formatOptions) {
        int r = ff().av_opt_set(oc, n.c_str(), v.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (r < 0 && r != AVERROR_OPTION_NOT_FOUND && logWarnings)
            log(llWarning, "Invalid value \"%s\" for option \"%s\"", v.c_str(), n.c_str());
    }
    if (out.muxPreload > 0)
        ff().av_opt_set_int(oc, "preload", static_cast<int64_t>(out.muxPreload * 1000000), AV_OPT_SEARCH_CHILDREN);
    // "loop_output": how often a player repeats the file, where the format
    // can say so (GIF: 0 for ever, -1 once)
    if (out.loopOutput != std::numeric_limits<int>::min())
        ff().av_opt_set_int(oc, "loop", out.loopOutput, AV_OPT_SEARCH_CHILDREN);
    return oc;
}

void TCustomFFmpeg::Impl::openOutputsForRun()
{
    for (size_t i = 0; i < outputs.size(); ++i) {
        TaskOutputFile &out = outputs[i];
        if (out.ctx)
            continue;
        std::string fileName = out.name;
        int fd = -1;
        if (out.viaPart) {
            // The name is taken now, by a hidden file of our own: another
            // program that picked the same name meanwhile gets the next.
            out.reservation = std::make_shared<OutputReservation>();
            if (!out.reservation->Reserve(out.name))
                throw FFmpegException(out.reservation->LastError());
            out.name = out.reservation->FinalPath();
            fileName = out.reservation->PartPath();
            {
                std::lock_guard<std::mutex> l(stateMutex);
                outputNames[i] = out.name;
            }
            fd = ::dup(out.reservation->Fd());
            if (fd < 0)
                throw FFmpegException(LibraryErrorText(fileName, AVERROR(errno)));
        }
        std::string error;
        out.ctx = makeOutputContext(out, LocalFileNameForLibrary(fileName), false, error);
        if (!out.ctx) {
            if (fd >= 0)
                ::close(fd);
            throw FFmpegException(error);
        }
        if (out.format->flags & AVFMT_NOFILE)
            continue;
        InterruptScope scope(this);
        ioStamp = NowMicros();
        const int r = fd >= 0 ? OpenOutputIOOnFile(&out.ctx->pb, fd) : OpenOutputIO(&out.ctx->pb, fileName, AVIO_FLAG_WRITE);
        if (r < 0)
            throw FFmpegException(LibraryErrorText(out.name, r));
        out.fileOpened = true;
        struct stat st;
        if (::stat(fileName.c_str(), &st) == 0) {
            out.fileDevice = st.st_dev;
            out.fileInode = st.st_ino;
        }
    }
}

void TCustomFFmpeg::Impl::setupJoin()
{
    if (!joining)
        return;
    int64_t sum = 0;
    for (auto &in : inputs)
        sum += in.duration;
    totalDuration = sum > 0 ? sum : -1;
}

bool TaskOutputFile::stillOurFile() const
{
    if (reservation)
        return reservation->StillOurs();
    struct stat st;
    return fileOpened && ::stat(name.c_str(), &st) == 0 && st.st_dev == fileDevice && st.st_ino == fileInode;
}

void TCustomFFmpeg::Impl::finishOutputFiles(bool removeOutputs)
{
    std::string failure;
    for (size_t i = 0; i < outputs.size(); ++i) {
        TaskOutputFile &out = outputs[i];
        // the files written as named are closeFiles' own
        if (!out.ctx || !out.reservation)
            continue;
        int closed = 0;
        if (out.ctx->pb && !(out.format->flags & AVFMT_NOFILE))
            closed = CloseOutputIO(&out.ctx->pb);
        ff().avformat_free_context(out.ctx);
        out.ctx = nullptr;
        if (!out.reservation->Reserved())
            continue;
        struct stat st;
        const bool empty = ::fstat(out.reservation->Fd(), &st) != 0 || st.st_size == 0;
        if (removeOutputs || empty) {
            out.reservation->Discard();
            continue;
        }
        // a file whose last blocks could not be written is no output
        if (closed < 0) {
            out.reservation->Discard();
            if (failure.empty())
                failure = LibraryErrorText(out.name, closed);
            continue;
        }
        if (!out.reservation->Publish()) {
            out.reservation->Discard();
            if (failure.empty())
                failure = out.reservation->LastError();
            continue;
        }
        out.name = out.reservation->FinalPath();
        std::lock_guard<std::mutex> l(stateMutex);
        outputNames[i] = out.name;
    }
    if (!failure.empty())
        throw FFmpegException(failure);
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FFDecode.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "FFLoad.h"
#include "FFLog.h"
#include "FFOrientation.h"
#include "FFUtils.h"
#include "ScalerPicture.h"
#include "FFmpeg.h"
#include "UnicodeProtocol.h"
#include "FFDecodeReports.h"

namespace quillor {

using namespace decode_reports;

namespace {

// Saturates instead of wrapping. A bit rate of 5,000,000,000 becomes INT32_MAX.
std::int32_t clampInt32(std::int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

std::string metadata(const AVDictionary *dict, const char *key)
{
    const AVDictionaryEntry *e = ff().av_dict_get(dict, key, nullptr, 0);
    // Empty when the key is absent or its entry has no value.
    return e && e->value ? e->value : "";
}

// The leading number of a metadata value ("2011-04-02" -> 2011, "3/12" -> 3).
std::int32_t leadingNumber(const std::string &text)
{
    // strtol stops at the first non-digit. Text that does not begin with a number gives 0.
    return text.empty() ? 0 : static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// A time base the rescaling can work with.
void repairTimeBase(AVStream *st)
{
    // The denominator is repaired before the numerator. So 0/0 becomes 0/1 and then 1/1, and 25/0
    // becomes 25/25. Either way the base is non-zero at both ends.
    if (st->time_base.den == 0)
        st->time_base.den = st->time_base.num != 0 ? st->time_base.num : 1;
    if (st->time_base.num == 0)
        st->time_base.num = 1;
}

std::int64_t toMicroseconds(std::int64_t value, AVRational timeBase)
{
    // The library's "no value" becomes -1. Anything else is rescaled to AV_TIME_BASE units, so
    // 90000 ticks at 1/90000 give 1000000.
    return value == NoValue ? -1 : ff().av_rescale_q(value, timeBase, AVRational{1, AV_TIME_BASE});
}

std::string codecName(const AVCodecParameters *par)
{
    // The decoder and the codec's own name may each be absent. CodecNameFromParts combines
    // whatever exists with the codec id and tag.
    const AVCodec *decoder = ff().avcodec_find_decoder(par->codec_id);
    const char *ownName = nullptr;
    if (par->codec_id != AV_CODEC_ID_NONE)
        ownName = ff().avcodec_get_name(par->codec_id);
    return CodecNameFromParts(decoder ? decoder->name : nullptr, decoder ? decoder->long_name : nullptr,
                              par->codec_id, ownName, par->codec_tag);
}

} // namespace

// ---------------------------------------------------------------- TCustomDecoder

TCustomDecoder::~TCustomDecoder() = default;

void TCustomDecoder::CheckLibraries()
{
    const char *missing = nullptr;
    // The libraries are checked in a fixed order and the first missing one is named. Its message
    // is both kept in lastError_ and thrown.
    if (!FFLoader().OneLibraryLoaded(lkAVCodec))
        missing = "LibAVCodec not loaded.";
    else if (!FFLoader().OneLibraryLoaded(lkAVFormat))
        missing = "LibAVFormat not loaded.";
    else if (!FFLoader().OneLibraryLoaded(lkAVUtil))
        missing = "LibAVUtil not loaded.";
    else if (!FFLoader().OneLibraryLoaded(lkSwScale))
        missing = "LibSwScale not loaded.";
    if (missing) {
        lastError_ = missing;
        throw FFmpegException(missing);
    }
}

void TCustomDecoder::ResetFileValues()
{
    // -1 marks every size, count and first-stream index as unknown until a file's values are read.
    mediaFileSize_ = -1;
    streamCount_ = programCount_ = -1;
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
    firstAudioStream_ = firstVideoStream_ = firstSubtitleStream_ = -1;
}

void TCustomDecoder::ReadFileValues()
{
    ResetFileValues();
    // The I/O context's size is used first. avio_size can be zero or negative for streams of
    // unknown length.
    const std::int64_t containerSize = context_->pb ? ff().avio_size(context_->pb) : 0;
    if (containerSize > 0) {
        mediaFileSize_ = containerSize;
    } else {
        const std::string path =
            !openedName_.empty() ? openedName_ : MapFileNameFromLibrary(context_->url ? context_->url : "");
        struct stat st {};
        // The fallback uses stat on the opened name, or on the name mapped back from the library's
        // url. stat failure gives -1, a regular file gives its size, and anything else (a pipe, a
        // device) keeps the zero or negative container size.
        if (::stat(path.c_str(), &st) != 0)
            mediaFileSize_ = -1;
        else if (S_ISREG(st.st_mode))
            mediaFileSize_ = st.st_size;
        else
            mediaFileSize_ = containerSize;
    }
    streamCount_ = static_cast<int>(context_->nb_streams);
    programCount_ = static_cast<int>(context_->nb_programs);
    // Counts start at 0 only here. A kind with no stream keeps its first index at -1.
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
    for (int i = 0; i < streamCount_; ++i) {
        switch (context_->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            // Post-increment: the count is 0 only at the first stream of its kind, so only that
            // stream's index is recorded.
            if (videoStreamCount_++ == 0)
                firstVideoStream_ = i;
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (audioStreamCount_++ == 0)
                firstAudioStream_ = i;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (subtitleStreamCount_++ == 0)
                firstSubtitleStream_ = i;
            break;
        default:
            break;
        }
    }
}

void TCustomDecoder::ReportError(int libraryLevel, const std::string &text)
{
    GetLogger().LogMessage(this, LevelFromLibrary(libraryLevel), text);
    // Debug lines trace where a read stands; they are no failure and must
    // not hide the last one from the caller.
    if (libraryLevel < kDebug)
        lastError_ = text;
}

// ---------------------------------------------------------------- TFFDecoder

TFFDecoder::~TFFDecoder()
{
    CloseMediaFile();
    // The context is closed first. The frees are guarded because the function pointers are absent
    // when the libraries never loaded.
    if (ff().av_frame_free) {
        ff().av_frame_free(&picture_);
        ff().av_frame_free(&work_);
    }
    if (ff().av_packet_free) {
        ff().av_packet_free(&packet_);
        // Every slot is freed, including ones never used for a packet.
        for (AVPacket *&held : held_)
            ff().av_packet_free(&held);
    }
    if (converter_ && ff().sws_freeContext)
        ff().sws_freeContext(converter_);
}

bool TFFDecoder::OpenMediaFile(const std::string &fileName, const std::string &formatName)
{
    // CheckLibraries throws before anything changes. After it, the previous file is closed even if
    // this open fails.
    CheckLibraries();
    CloseMediaFile();

    const AVInputFormat *format = nullptr;
    // An empty name lets the library probe the format. An unknown name fails without opening
    // anything.
    if (!formatName.empty()) {
        format = ff().av_find_input_format(formatName.c_str());
        if (!format) {
            lastError_ = FormatText("Unknown input format: %s", formatName.c_str());
            return false;
        }
    }
    AVFormatContext *ctx = ff().avformat_alloc_context();
    if (!ctx) {
        ReportError(kError, LibraryErrorText(fileName, AVERROR(ENOMEM)));
        return false;
    }
    // The non-blocking flag must be set before the open to apply to it.
    ctx->flags |= AVFMT_FLAG_NONBLOCK;
    const int r = OpenInputContext(&ctx, fileName, format, nullptr);
    if (r < 0) {
        ReportError(kError, LibraryErrorText(fileName, r));
        CloseMediaFile();
        return false;
    }
    // Ownership is set only after a successful open, and CloseMediaFile closes only owned
    // contexts.
    context_ = ctx;
    ownsContext_ = true;
    openedName_ = fileName;
    // context_ is already owned here, so CloseMediaFile releases it on this failure.
    if (ff().avformat_find_stream_info(context_, nullptr) < 0) {
        lastError_ = FormatText("%s: could not find codec parameters", fileName.c_str());
        CloseMediaFile();
        return false;
    }
    // ReadFileValues must come first: SetStreamState reads the first video and audio indexes it
    // sets.
    ReadFileValues();
    SetStreamState();
    // Stored last, because the CloseMediaFile calls on the failure paths clear it.
    forcedFormatName_ = formatName;
    return true;
}

void TFFDecoder::AttachContext(AVFormatContext *context)
{
    // Attaching the current context again changes nothing, not even the stream state. A null
    // context only closes the current one.
    if (context == context_)
        return;
    CheckLibraries();
    CloseMediaFile();
    if (!context)
        return;
    context_ = context;
    // This context is not owned: closing drops it without closing it, and SeekCheck refuses to
    // seek it.
    ownsContext_ = false;
    ReadFileValues();
    SetStreamState();
}

void TFFDecoder::SetStreamState()
{
    // The first video stream is chosen, else the first audio stream, else none (-1).
    currentStream_ = firstVideoStream_ >= 0 ? firstVideoStream_ : firstAudioStream_;
    std::int64_t start = NoValue;
    if (currentStream_ >= 0)
        start = context_->streams[currentStream_]->start_time;
    else
        start = context_->start_time;
    // The offset is in the chosen stream's time base, or in AV_TIME_BASE units when only the
    // container's start is known. An unknown start counts as 0.
    startOffset_ = start == NoValue ? 0 : start;
}

void TFFDecoder::CloseMediaFile()
{
    // Decoders are released before the context they read from.
    CloseDecoders();
    FreeDeinterlacer();
    currentStream_ = -1;
    decodeStream_ = -1;
    endReached_ = false;
    startOffset_ = 0;
    ClearPicture();
    DropHeldPacket();
    forcedFormatName_.clear();
    if (context_ && ownsContext_)
        CloseInputContext(&context_);
    context_ = nullptr;
    ownsContext_ = false;
    openedName_.clear();
    ResetFileValues();
}

std::string TFFDecoder::OpenedFileName()
{
    if (!context_) {
        ReportError(kWarning, kNotLoaded);
        return {};
    }
    // The name given to OpenMediaFile is preferred over mapping the library's url back.
    if (!openedName_.empty())
        return openedName_;
    return MapFileNameFromLibrary(context_->url ? context_->url : "");
}

void TFFDecoder::ReadFileStreamInfo(TFileStreamInfo &info)
{
    // Reset first, so an early return leaves defaults.
    info = TFileStreamInfo{};
    if (!context_) {
        ReportError(kWarning, kNotLoaded);
        return;
    }
    // In AV_TIME_BASE units; the library's "no value" becomes -1.
    info.StartTime = context_->start_time == NoValue ? -1 : context_->start_time;
    info.Duration = context_->duration == NoValue ? -1 : context_->duration;
    info.BitRate = clampInt32(context_->bit_rate);
    // Today's libraries keep year, track and time stamp only as metadata.
    info.Timestamp = 0;
    const AVDictionary *meta = context_->metadata;
    // "year" is preferred, then "date", so "2011-04-02" gives 2011.
    std::string year = metadata(meta, "year");
    if (year.empty())
        year = metadata(meta, "date");
    info.Year = leadingNumber(year);
    info.Track = leadingNumber(metadata(meta, "track"));
    info.Title = metadata(meta, "title");
    info.Author = metadata(meta, "author");
    // "author" falls back to "artist".
    if (info.Author.empty())
        info.Author = metadata(meta, "artist");
    info.Copyright = metadata(meta, "copyright");
    info.Comment = metadata(meta, "comment");
    info.Album = metadata(meta, "album");
    info.Genre = metadata(meta, "genre");
}

template <typename Info>
const AVStream *TFFDecoder::ReadCommonStreamInfo(int streamIndex, int mediaType, Info &info)
{
    const bool audio = mediaType == AVMEDIA_TYPE_AUDIO;
    const char *kind = audio ? "audio" : "video";
    info = Info{};
    if (!context_) {
        ReportError(kWarning, kNotLoaded);
        return nullptr;
    }
    // A negative index means the first stream of the requested kind.
    if (streamIndex < 0) {
        streamIndex = audio ? firstAudioStream_ : firstVideoStream_;
        if (streamIndex < 0) {
            ReportError(kError, FormatText("no %s stream.", kind));
            return nullptr;
        }
    }
    if (streamIndex >= streamCount_) {
        ReportError(kError, FormatText("stream index #%d is invalid.", streamIndex));
        return nullptr;
    }
    AVStream *st = context_->streams[streamIndex];
    const AVCodecParameters *par = st->codecpar;
    if (par->codec_type != mediaType) {
        ReportError(kError, FormatText("stream #%d is not %s stream.", streamIndex, kind));
        return nullptr;
    }
    // Repaired in place, so the rescaling below never meets a zero denominator.
    repairTimeBase(st);
    info.Language = metadata(st->metadata, "language");
    info.CodecName = codecName(par);
    // The short name falls back to the full one when there is no codec id.
    info.CodecShortName = par->codec_id != AV_CODEC_ID_NONE ? ff().avcodec_get_name(par->codec_id) : info.CodecName;
    // The raw values stay in the stream's time base beside their microsecond forms (-1 when
    // unknown).
    info.StreamStartTime = st->start_time;
    info.StartTime = toMicroseconds(st->start_time, st->time_base);
    info.StreamDuration = st->duration;
    info.Duration = toMicroseconds(st->duration, st->time_base);
    info.BitRate = clampInt32(par->bit_rate);
    return st;
}

void TFFDecoder::ReadAudioStreamInfo(int streamIndex, TAudioStreamInfo &info)
{
    const AVStream *st = ReadCommonStreamInfo(streamIndex, AVMEDIA_TYPE_AUDIO, info);
    if (!st)
        return;
    const AVCodecParameters *par = st->codecpar;
    info.Channels = par->ch_layout.nb_channels;
    info.SampleRate = par->sample_rate;
    info.SampleFormat = par->format;
}

void TFFDecoder::ReadVideoStreamInfo(int streamIndex, TVideoStreamInfo &info)
{
    const AVStream *st = ReadCommonStreamInfo(streamIndex, AVMEDIA_TYPE_VIDEO, info);
    if (!st)
        return;
    const AVCodecParameters *par = st->codecpar;
    info.Width = par->width;
    info.Height = par->height;
    // The stream's aspect ratio is preferred when its numerator is non-zero. 1440x1080 at 4:3
    // gives 1.777. An unknown ratio or a zero height gives 0.
    const AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    if (sar.num == 0 || sar.den == 0 || par->height == 0)
        info.DisplayAspectRatio = 0.0f;
    else
        info.DisplayAspectRatio =
            static_cast<float>(static_cast<double>(sar.num) / sar.den * par->width / par->height);
    info.PixelFormat = par->format;
    // The average rate is used when both its parts are non-zero, else the base rate.
    const AVRational rate = (st->avg_frame_rate.num && st->avg_frame_rate.den) ? st->avg_frame_rate : st->r_frame_rate;
    info.FrameRateNum = rate.num;
    info.FrameRateDen = rate.den;
    const TDisplayOrientation orientation = StreamOrientation(st);
    info.Rotation = orientation.Rotation;
    // When the orientation swaps axes, a 1920x1080 stream shows as 1080x1920.
    info.DisplayWidth = orientation.SwapsAxes() ? par->height : par->width;
    info.DisplayHeight = orientation.SwapsAxes() ? par->width : par->height;
}

bool TFFDecoder::IsStillImage() const
{
    // A single picture: the image sequence demuxer, or one of the
    // per-format image demuxers ("png_pipe", "jpeg_pipe", ...).
    if (!context_ || !context_->iformat || !context_->iformat->name)
        return false;
    const std::string name = context_->iformat->name;
    // The size test requires at least one character before "_pipe".
    return name == "image2" ||
           (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

bool TFFDecoder::SeekCheck()
{
    if (!context_) {
        ReportError(kWarning, kNotLoaded);
        return false;
    }
    // An attached context is refused by an exception after the warning, not by returning false.
    if (!ownsContext_) {
        ReportError(kWarning, kReadonly);
        throw FFmpegException(kReadonly);
    }
    return true;
}

void TFFDecoder::DropHeldPacket()
{
    // Only the used slots are released. The packets themselves stay allocated for reuse, and
    // heldStream_ -1 means nothing is held.
    for (int i = 0; i < heldCount_; ++i)
        ff().av_packet_unref(held_[i]);
    heldCount_ = 0;
    heldStream_ = -1;
}

// The forward seek of the current stream: to the first key frame at or
// after `target` (in the stream's time base), else to the last one before
// it. Returns the library's result.
int TFFDecoder::SeekToKeyFrameAfter(std::int64_t target, int flags, bool onePicture)
{
    AVStream *st = context_->streams[currentStream_];
    auto indexed = [&](int how) { return ff().avformat_index_get_entry_from_timestamp(st, target, how) != nullptr; };
    auto seek = [&](int how) { return ff().av_seek_frame(context_, currentStream_, target, how); };
    // The caller's flags plus the backward flag.
    const int backward = flags | AVSEEK_FLAG_BACKWARD;
    auto forwardElseBack = [&] {
        // Forward first, then backward if the forward seek fails.
        const int r = seek(flags);
        return r >= 0 ? r : seek(backward);
    };
    if (indexed(0))
        return forwardElseBack();
    // The index lists pictures past the target but no key frame among them
    // (mp4 and avi list every picture): nothing to land on after it.
    if (indexed(AVSEEK_FLAG_ANY))
        return seek(backward);
    // The index does not reach past the target. The library's forward seek
    // would read the rest of the file looking for a key frame, for some
    // formats twice, and fail when there is none. Landing before the
    // target costs what the library needs anyway, and may load the file's
    // own index (matroska cues are read on the first seek).
    if (seek(backward) < 0)
        return forwardElseBack();
    // The backward seek may have loaded the file's own index, so the index is asked again.
    if (indexed(0))
        return forwardElseBack();
    // Success lands on the held key frame; 0 reports it as the library's success.
    if (ReadToKeyFrameAfter(target, onePicture))
        return 0;
    // None after it: back to the one before, to read on from there.
    return seek(backward);
}

// Reads on from where a backward seek landed to the first key frame at or
// after `target` and holds that packet for the decoding. Without one it is
// false, unless `holdLanding`: then the picture the seek landed on is held
// (with the packet after it) and true, and the reader stays at the end, so
// nothing follows that picture.
bool TFFDecoder::ReadToKeyFrameAfter(std::int64_t target, bool holdLanding)
{
    // The work packet and all held slots are allocated on first use. A failed allocation gives
    // false, which counts as no key frame found.
    if (!packet_ && !(packet_ = ff().av_packet_alloc()))
        return false;
    for (AVPacket *&held : held_)
        if (!held && !(held = ff().av_packet_alloc()))
            return false;
    while (ff().av_read_frame(context_, packet_) >= 0) {
        // pts is preferred, else dts. A packet with neither is never the landing.
        const std::int64_t ts = packet_->pts != NoValue ? packet_->pts : packet_->dts;
        const bool ours = packet_->stream_index == currentStream_;
        const bool after = ours && (packet_->flags & AV_PKT_FLAG_KEY) && ts != NoValue && ts >= target;
        // Reaching the key frame discards any landing packets held before it, so it alone is held.
        if (after)
            DropHeldPacket();
        // Other streams' packets, and this stream's beyond kHeldPackets, are released and lost.
        if (after || (ours && holdLanding && heldCount_ < kHeldPackets)) {
            ff().av_packet_move_ref(held_[heldCount_++], packet_);
            heldStream_ = currentStream_;
            if (after)
                return true;
            continue;
        }
        ff().av_packet_unref(packet_);
    }
    // The read ended at the file's end or an error. It is true only when landing packets were
    // held.
    return heldCount_ > 0;
}

bool TFFDecoder::SeekMedia(std::uint8_t flags, std::int64_t position)
{
    // The plain form never holds the landing picture.
    return SeekMedia(flags, position, false);
}

bool TFFDecoder::SeekMedia(std::uint8_t flags, std::int64_t position, bool onePicture)
{
    if (!SeekCheck())
        return false;
    // Still images are refused with an info message.
    if (IsStillImage()) {
        ReportError(kInfo, "\"image2\" format cannot to be seeked.");
        return false;
    }
    AVIOContext *pb = context_->pb;
    if (pb)
        ReportError(kDebug, FormatText("current position %lld bytes", static_cast<long long>(ff().avio_seek(pb, 0, SEEK_CUR))));
    if (position < 0)
        position = 0;
    std::int64_t target = position;
    // A time position is in microseconds. It is rescaled to the stream's base and the start offset
    // is added: 2000000 at 1/90000 gives 180000, plus a start of 900 gives 180900. Byte positions
    // pass unchanged.
    if (!(flags & AVSEEK_FLAG_BYTE)) {
        if (currentStream_ >= 0) {
            AVStream *st = context_->streams[currentStream_];
            repairTimeBase(st);
            target = ff().av_rescale_q(position, AVRational{1, AV_TIME_BASE}, st->time_base);
        }
        if (startOffset_ > 0)
            target += startOffset_;
    }
    // Everything decoded or held before the seek is discarded, so none of it reaches the pictures
    // after it.
    if (videoDecoder_)
        ff().avcodec_flush_buffers(videoDecoder_);
    FreeDeinterlacer();
    endReached_ = false;
    ClearPicture();
    DropHeldPacket();

    int r;
    // Only the library's four seek flags (backward, byte, any, frame) pass on; zero is a plain
    // time seek.
    const int seekFlags = flags & 0x0F;
    // Only a plain time seek past the start, with a current stream, takes the key-frame-after
    // path.
    if (position > 0 && currentStream_ >= 0 && seekFlags == 0) {
        // No key frame after the position (a clip with one key frame at its
        // start): the last one before it, instead of ending up nowhere.
        r = SeekToKeyFrameAfter(target, seekFlags, onePicture);
    } else if (position > 0) {
        r = ff().av_seek_frame(context_, currentStream_, target, seekFlags);
        // The backward retry is added only when neither backward nor byte was asked for.
        if (r < 0 && !(flags & (AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE)))
            r = ff().av_seek_frame(context_, currentStream_, target, seekFlags | AVSEEK_FLAG_BACKWARD);
    } else {
        // Position 0 is tried backward, then forward, then by byte 0 on stream -1.
        r = ff().av_seek_frame(context_, currentStream_, 0, (flags & 0x0F) | AVSEEK_FLAG_BACKWARD);
        if (r < 0)
            r = ff().av_seek_frame(context_, currentStream_, 0, (flags & 0x0F) & ~AVSEEK_FLAG_BACKWARD);
        // A stream without an index (raw elementary streams) cannot seek by
        // time at all; the start is still reachable by its byte position.
        if (r < 0 && !(flags & AVSEEK_FLAG_BYTE))
            r = ff().av_seek_frame(context_, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    }
    const bool ok = r >= 0;
    if (!ok) {
        const std::string at = openedName_.empty() ? "" : openedName_ + ": "; // the log mixes many files
        if (flags & AVSEEK_FLAG_BYTE)
            ReportError(kError, at + FormatText("could not seek to position %lld bytes", static_cast<long long>(position)));
        else
            ReportError(kError, at + FormatText("could not seek to position %0.3f seconds", position / 1000000.0));
    }
    if (pb) {
        ReportError(kDebug, FormatText("seek to position %lld bytes", static_cast<long long>(ff().avio_seek(pb, 0, SEEK_CUR))));
        // A held packet was read before the end: the decoding starts there.
        if (ff().avio_feof(pb) && heldStream_ < 0) {
            if (ok)
                ReportError(kInfo, kEof);
            endReached_ = true;
            return false;
        }
    }
    return ok;
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's pictures: opening the video decoder, decoding the picture at
// the current position (or a cover), deinterlacing it, and handing it out as
// a bitmap of the size asked for.
#include "FFDecode.h"

#include <algorithm>

#include "FFDecodeReports.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFOrientation.h"
#include "FFUtils.h"
#include "ScalerPicture.h"

namespace quillor {

using namespace decode_reports;

// Keeps one video decoder at a time. The open decoder is reused only for the same stream. Any
// other stream frees it and the deinterlace graph first, so on failure videoDecoder_ is null and
// videoDecoderStream_ is -1. The caller must pass a valid stream index of an open context.
bool TFFDecoder::OpenVideoDecoder(int stream)
{
    // Reusing the decoder keeps the pictures it buffered from earlier packets, which
    // DecodeVideoPicture asks for before reading anything new.
    if (videoDecoder_ && videoDecoderStream_ == stream)
        return true;
    CloseDecoders();
    FreeDeinterlacer();
    const AVCodecParameters *par = context_->streams[stream]->codecpar;
    // A stream without a frame size is refused before any decoder is allocated.
    if (par->width == 0 || par->height == 0) {
        ReportError(kError, "frame size of codec is invalid.");
        return false;
    }
    const AVCodec *codec = ff().avcodec_find_decoder(par->codec_id);
    if (!codec) {
        ReportError(kError, FormatText("Unsupported codec (id=%d) for input file stream #%d", par->codec_id, stream));
        return false;
    }
    AVCodecContext *ctx = ff().avcodec_alloc_context3(codec);
    // A failed allocation leaves ctx null, and the chain stops before the parameters are copied.
    bool ok = ctx && ff().avcodec_parameters_to_context(ctx, par) >= 0;
    if (ok) {
        // The packet time base lets the decoder interpret packet time stamps, which are in the
        // stream's own time base.
        ctx->pkt_timebase = context_->streams[stream]->time_base;
        // One picture is wanted as soon as possible: slice threads add no
        // delay, frame threads would hold pictures back.
        ctx->thread_count = DecoderThreads > 0 ? DecoderThreads : 0;
        ctx->thread_type = FF_THREAD_SLICE;
        ok = ff().avcodec_open2(ctx, codec, nullptr) >= 0;
    }
    if (!ok) {
        // Frees the context that was only partly set up, whichever step failed, and leaves ctx
        // null.
        ff().avcodec_free_context(&ctx);
        ReportError(kError, FormatText("Error while opening codec for input file stream #%d", stream));
        return false;
    }
    videoDecoder_ = ctx;
    videoDecoderStream_ = stream;
    return true;
}

void TFFDecoder::CloseDecoders()
{
    if (videoDecoder_)
        ff().avcodec_free_context(&videoDecoder_);
    videoDecoderStream_ = -1;
}

// Keeps the frame allocated for reuse and only drops its buffers. The function pointer is checked
// because the libraries may not be loaded.
void TFFDecoder::ClearPicture()
{
    if (picture_ && ff().av_frame_unref)
        ff().av_frame_unref(picture_);
    pictureReady_ = false;
    picturePTS_ = NoValue;
}

// Makes one receive attempt. EAGAIN (the decoder wants more input) and EOF (fully drained) return
// false without setting failed; only other errors set it.
bool TFFDecoder::ReceivePicture(int stream, bool &failed)
{
    failed = false;
    const int r = ff().avcodec_receive_frame(videoDecoder_, work_);
    if (r >= 0) {
        StorePicture(stream);
        return true;
    }
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
        failed = true;
    return false;
}

// Takes pictures from three sources in order: pictures the decoder still buffers, then packets
// held by the last seek, then packets read from the file.
bool TFFDecoder::DecodeVideoPicture(int streamIndex)
{
    if (!SeekCheck())
        return false;
    // For example, with streamIndex -1, no stream decoded yet and firstVideoStream_ 2, stream 2 is
    // decoded.
    int stream = streamIndex;
    if (stream < 0) {
        stream = decodeStream_ >= 0 ? decodeStream_ : firstVideoStream_;
        if (stream < 0) {
            ReportError(kError, "no video stream.");
            return false;
        }
    } else {
        if (stream >= streamCount_) {
            ReportError(kError, FormatText("stream index #%d is invalid.", stream));
            return false;
        }
        if (context_->streams[stream]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            ReportError(kError, FormatText("stream #%d is not video stream.", stream));
            return false;
        }
    }
    // Switching streams drops the stored picture, so PictureToBitmap never shows a picture from
    // the previous stream.
    if (stream != decodeStream_) {
        ClearPicture();
        decodeStream_ = stream;
    }
    // A still image has one picture, so repeated calls keep returning it instead of reading past
    // the end.
    if (pictureReady_ && IsStillImage())
        return true;
    // A cover picture is decoded only when no picture is stored yet.
    if (context_->streams[stream]->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return pictureReady_ || DecodeAttachedPicture(stream);
    // Once the end has been reached, no further reads are tried.
    if (endReached_) {
        ReportError(kInfo, kEof);
        return false;
    }
    if (!OpenVideoDecoder(stream))
        return false;
    // The frame and packet are allocated once and reused by every call.
    if (!work_ && !(work_ = ff().av_frame_alloc()))
        return false;
    if (!packet_ && !(packet_ = ff().av_packet_alloc()))
        return false;

    bool failed = false;
    // Pictures the decoder still holds from earlier packets come first.
    if (ReceivePicture(stream, failed))
        return true;
    // Packets the seek read ahead come next; a stream other than the one
    // the seek was for has no use for them.
    if (heldStream_ >= 0) {
        // Held packets are always dropped, even for another stream. After the first picture comes
        // out, the rest are not sent. For example, a key frame coded as two fields needs both
        // packets before it gives a picture.
        const bool ours = heldStream_ == stream;
        bool got = false;
        for (int i = 0; i < heldCount_; ++i)
            if (ours && !got && ff().avcodec_send_packet(videoDecoder_, held_[i]) >= 0)
                got = ReceivePicture(stream, failed);
        DropHeldPacket();
        if (got)
            return true;
    }
    for (;;) {
        const int r = ff().av_read_frame(context_, packet_);
        if (r == AVERROR(EAGAIN)) {
            ReportError(kInfo, "no data, please try again.");
            return false;
        }
        // A failed read with the I/O context at end of file counts as the end, just like
        // AVERROR_EOF.
        if (r == AVERROR_EOF || (r < 0 && context_->pb && ff().avio_feof(context_->pb))) {
            // The decoder may still hold pictures: a seek close to the end
            // of a short clip must still give one.
            ff().avcodec_send_packet(videoDecoder_, nullptr);
            // Sending the null packet starts draining. Later calls take the remaining pictures
            // through the first ReceivePicture.
            if (ReceivePicture(stream, failed))
                return true;
            ReportError(kInfo, kEof);
            // endReached_ makes later calls stop at the check before the decoder is opened.
            endReached_ = true;
            return false;
        }
        if (r < 0) {
            ReportError(kInfo, FormatText("unknown error #%d.", r));
            return false;
        }
        // Packets of other streams are released and skipped.
        if (packet_->stream_index != stream) {
            ff().av_packet_unref(packet_);
            continue;
        }
        const int sent = ff().avcodec_send_packet(videoDecoder_, packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            // A damaged packet: leave it and read on.
            ff().av_packet_unref(packet_);
            continue;
        }
        // The packet is released in both cases, because the decoder has taken its own reference or
        // copy.
        const bool got = ReceivePicture(stream, failed);
        if (got) {
            ReportError(kDebug, FormatText("pkt.st_idx=%d, dts=%lld, pts=%lld, flags=%d, pict_type=%d",
                                           packet_->stream_index, static_cast<long long>(packet_->dts),
                                           static_cast<long long>(packet_->pts), packet_->flags, PictureType()));
            ff().av_packet_unref(packet_);
            return true;
        }
        ff().av_packet_unref(packet_);
    }
}

// A cover picture is one packet that the demuxer keeps aside: it is not
// read again after a seek, so it is decoded from there.
bool TFFDecoder::DecodeAttachedPicture(int stream)
{
    // The stream owns the cover packet, so it is sent but never released here.
    const AVPacket &cover = context_->streams[stream]->attached_pic;
    if (cover.size <= 0) {
        ReportError(kInfo, kEof);
        return false;
    }
    if (!OpenVideoDecoder(stream))
        return false;
    if (!work_ && !(work_ = ff().av_frame_alloc()))
        return false;
    // Flushing first keeps pictures buffered from file packets from coming out in place of the
    // cover.
    ff().avcodec_flush_buffers(videoDecoder_);
    bool failed = false;
    // The null packet drains the decoder, so the single cover packet gives its picture at once.
    const bool got = ff().avcodec_send_packet(videoDecoder_, &cover) >= 0 &&
                     ff().avcodec_send_packet(videoDecoder_, nullptr) >= 0 && ReceivePicture(stream, failed);
    // ready for the next file position or the next call
    ff().avcodec_flush_buffers(videoDecoder_);
    if (!got)
        ReportError(kError, FormatText("Error while decoding the picture of stream #%d", stream));
    return got;
}

// Moves the decoder output from work_ into picture_, deinterlaced if asked. The time stamp is
// converted to microseconds from the stream start. For example, with time base 1/90000, start_time
// 900000 and pts 1080000: 180000 ticks become 2000000 µs.
void TFFDecoder::StorePicture(int stream)
{
    if (!picture_)
        picture_ = ff().av_frame_alloc();
    ff().av_frame_unref(picture_);
    // The frame's best-effort time stamp is its presentation time; the
    // packet read last belongs to a later picture when the decoder delays.
    std::int64_t pts = work_->best_effort_timestamp;
    if (pts == NoValue)
        pts = work_->pts;
    if (pts == NoValue)
        pts = work_->pkt_dts;
    // A failed deinterlace switches Deinterlace off for later pictures. This picture is kept as
    // decoded.
    if (Deinterlace && !DeinterlacePicture())
        Deinterlace = false;
    // work_ holds the picture to keep (deinterlaced or as decoded).
    ff().av_frame_ref(picture_, work_);
    ff().av_frame_unref(work_);
    pictureReady_ = true;
    picturePTS_ = NoValue;
    if (pts != NoValue) {
        AVStream *st = context_->streams[stream];
        if (st->start_time != NoValue)
            pts -= st->start_time;
        picturePTS_ = ff().av_rescale_q(pts, st->time_base, AVRational{1, AV_TIME_BASE});
        ReportError(kDebug, FormatText("decode PTS: %0.3f", picturePTS_ / 1000000.0));
    }
}

// Builds a fresh buffer, yadif and buffersink graph for each picture and frees it before
// returning. The buffer source is described by work_'s size and format, and a zero aspect
// denominator becomes 1.
bool TFFDecoder::DeinterlacePicture()
{
    // yadif on one picture: feed it, signal the end, take what comes out.
    FreeDeinterlacer();
    char args[256];
    const AVStream *st = context_->streams[decodeStream_];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", work_->width,
                  work_->height, work_->format, st->time_base.num, st->time_base.den,
                  work_->sample_aspect_ratio.num, work_->sample_aspect_ratio.den ? work_->sample_aspect_ratio.den : 1);
    AVFilterContext *yadif = nullptr;
    deinterlaceGraph_ = ff().avfilter_graph_alloc();
    bool ok = deinterlaceGraph_ &&
              ff().avfilter_graph_create_filter(&deinterlaceIn_, ff().avfilter_get_by_name("buffer"), "in", args,
                                                nullptr, deinterlaceGraph_) >= 0 &&
              ff().avfilter_graph_create_filter(&yadif, ff().avfilter_get_by_name("yadif"), "deinterlace",
                                                "mode=send_frame:parity=auto:deint=all", nullptr,
                                                deinterlaceGraph_) >= 0 &&
              ff().avfilter_graph_create_filter(&deinterlaceOut_, ff().avfilter_get_by_name("buffersink"), "out",
                                                nullptr, nullptr, deinterlaceGraph_) >= 0 &&
              ff().avfilter_link(deinterlaceIn_, 0, yadif, 0) >= 0 &&
              ff().avfilter_link(yadif, 0, deinterlaceOut_, 0) >= 0 &&
              ff().avfilter_graph_config(deinterlaceGraph_, nullptr) >= 0;
    if (!ok) {
        ReportError(kError, "deinterlace buffer malloc error.");
        FreeDeinterlacer();
        return false;
    }
    AVFrame *input = ff().av_frame_alloc();
    // Sending the end after the one frame makes yadif output it without waiting for a following
    // frame, as in send_frame mode one frame comes out for each frame put in.
    ok = input && ff().av_frame_ref(input, work_) >= 0 &&
         ff().av_buffersrc_add_frame_flags(deinterlaceIn_, input, 0) >= 0 &&
         ff().av_buffersrc_add_frame_flags(deinterlaceIn_, nullptr, 0) >= 0;
    ff().av_frame_free(&input);
    AVFrame *output = ok ? ff().av_frame_alloc() : nullptr;
    ok = output && ff().av_buffersink_get_frame(deinterlaceOut_, output) >= 0;
    if (ok) {
        // These values are copied from the decoded frame, so PictureKeyFrame and PictureType
        // report the decoded picture.
        output->best_effort_timestamp = work_->best_effort_timestamp;
        output->key_frame = work_->key_frame;
        output->pict_type = work_->pict_type;
        // On success work_ holds the deinterlaced frame; on failure it keeps the decoded one.
        ff().av_frame_unref(work_);
        ff().av_frame_ref(work_, output);
    } else {
        ReportError(kError, "deinterlacing failed.");
    }
    ff().av_frame_free(&output);
    FreeDeinterlacer();
    return ok;
}

// Freeing the graph also frees its filters, so the input and output pointers are only cleared.
void TFFDecoder::FreeDeinterlacer()
{
    if (deinterlaceGraph_ && ff().avfilter_graph_free)
        ff().avfilter_graph_free(&deinterlaceGraph_);
    deinterlaceGraph_ = nullptr;
    deinterlaceIn_ = deinterlaceOut_ = nullptr;
}

// These values are zero or false while no picture is stored.
int TFFDecoder::PictureWidth() const { return pictureReady_ ? picture_->width : 0; }
int TFFDecoder::PictureHeight() const { return pictureReady_ ? picture_->height : 0; }
bool TFFDecoder::PictureKeyFrame() const { return pictureReady_ && picture_->key_frame; }
// Any type outside 0..7 is reported as 0.
int TFFDecoder::PictureType() const
{
    const int t = pictureReady_ ? static_cast<int>(picture_->pict_type) : 0;
    return t >= 0 && t <= 7 ? t : 0;
}

bool TFFDecoder::PictureToBitmap(EngineBitmap &bitmap)
{
    return PictureToBitmap(bitmap, 0, 0);
}

// Scales in the stored orientation, then turns the result. For example, a stored 1920x1080 picture
// turned 90 degrees, with a box of 160x120, gives bw=120 and bh=160. fitW=284 exceeds 120, so the
// output is 120x67, which becomes 67x120 after turning and fits the box.
bool TFFDecoder::PictureToBitmap(EngineBitmap &bitmap, int boxWidth, int boxHeight)
{
    if (!pictureReady_) {
        ReportError(kError, "picture not ready, please decode first");
        return false;
    }
    TDisplayOrientation orientation;
    if (Autorotate && decodeStream_ >= 0 && decodeStream_ < streamCount_)
        orientation = StreamOrientation(context_->streams[decodeStream_]);
    const int w = picture_->width, h = picture_->height;
    int outW = w, outH = h;
    if (boxWidth > 0 && boxHeight > 0) {
        // The box holds the upright picture; the stored one is scaled
        // before it is turned.
        const long bw = orientation.SwapsAxes() ? boxHeight : boxWidth;
        const long bh = orientation.SwapsAxes() ? boxWidth : boxHeight;
        // The picture is only ever scaled down. A picture that already fits keeps its size.
        if (w > bw || h > bh) {
            const long fitW = bh * w / h;
            if (fitW <= bw) {
                // At least one pixel is kept on the short side when the aspect ratio is extreme.
                outW = static_cast<int>(std::max(1L, fitW));
                outH = static_cast<int>(bh);
            } else {
                outW = static_cast<int>(bw);
                outH = static_cast<int>(std::max(1L, bw * h / w));
            }
        }
    }
    // Area averaging for a large step down: every source pixel counts, as
    // in a smoothly scaled picture.
    const int method = outW == w && outH == h ? SWS_BICUBIC : SWS_AREA;
    // The cached context is reused while the sizes, format and method stay the same, and is
    // rebuilt when any of them changes.
    converter_ = ff().sws_getCachedContext(converter_, w, h, static_cast<AVPixelFormat>(picture_->format), outW,
                                           outH, AV_PIX_FMT_BGR24, method, nullptr, nullptr, nullptr);
    // The bitmap is sized before conversion, and the caller receives it at outW x outH even when
    // conversion fails.
    EngineBitmap result;
    result.resize(outW, outH);
    if (!converter_) {
        bitmap = std::move(result);
        ReportError(kError, "Cannot initialize the toRGB conversion context");
        return false;
    }
    ScalerPicture scratch;
    if (!ScaleToBitmap(converter_, *picture_, scratch, result, outW, outH)) {
        bitmap = std::move(result);
        ReportError(kError, "Cannot allocate the picture for the toRGB conversion");
        return false;
    }
    // The picture is turned after scaling, so only the smaller bitmap is rotated.
    if (!orientation.Identity())
        OrientBitmap(result, orientation);
    bitmap = std::move(result);
    return true;
}

} // namespace quillor

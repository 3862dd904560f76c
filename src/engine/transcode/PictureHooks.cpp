// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureHooks.h"

#include "FFVideoHook.h"
#include "Transcode.h"

#include <cstring>

namespace quillor::transcode {

namespace {

// Maps the hook's bit depth to a pixel format; any depth other than 8, 15, 16 or 32 falls back to
// 24-bit BGR.
AVPixelFormat hookPixelFormat(int bits)
{
    switch (bits) {
    case 8:
        return AV_PIX_FMT_GRAY8;
    case 15:
        return AV_PIX_FMT_RGB555LE;
    case 16:
        return AV_PIX_FMT_RGB565LE;
    case 32:
        return AV_PIX_FMT_BGR0;
    default:
        return AV_PIX_FMT_BGR24;
    }
}

} // namespace

// Scales the frame, at its own size, into a scratch picture in the hook's format and returns
// picture_, whose Data and Stride point at that scratch picture, so a later writeBack reads
// whatever the hook changed there.
TTaskPicture &PictureConverter::convert(const AVFrame *f, int bits)
{
    AVPixelFormat pf = hookPixelFormat(bits);
    picture_.Width = f->width;
    picture_.Height = f->height;
    // Kept in step with hookPixelFormat: asking for 12 bits gives BGR24, so the picture reports
    // 24.
    picture_.BitsPixel = bits == 8 || bits == 15 || bits == 16 || bits == 32 ? bits : 24;
    // the hooks see the scaler's own picture, rows as long as the library
    // made them (a multiple of four bytes and more)
    AVFrame *pic = scratch_.Get(pf, f->width, f->height);
    if (!pic)
        raise("Cannot allocate the hook picture");
    picture_.Data = pic->data[0];
    picture_.Stride = pic->linesize[0];
    // a cached scaler that no longer fits is freed by the call itself
    toPic_.reset(ff().sws_getCachedContext(toPic_.release(), f->width, f->height, AVPixelFormat(f->format),
                                           f->width, f->height, pf, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!toPic_)
        raise("Cannot get resampling context");
    ff().sws_scale(toPic_.get(), f->data, f->linesize, 0, f->height, pic->data, pic->linesize);
    return picture_;
}

// The reverse of convert, with the same bits. When there is no scratch picture, the frame cannot
// be made writable, or no scaler can be had, it returns quietly and the frame keeps its unhooked
// pixels.
void PictureConverter::writeBack(AVFrame *f, int bits)
{
    AVFrame *pic = scratch_.Frame();
    if (!pic || ff().av_frame_make_writable(f) < 0)
        return;
    AVPixelFormat pf = hookPixelFormat(bits);
    fromPic_.reset(ff().sws_getCachedContext(fromPic_.release(), f->width, f->height, pf, f->width, f->height,
                                             AVPixelFormat(f->format), SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!fromPic_)
        return;
    // the hook wrote the pixels; the scaler reads past the last one
    RepeatRowEnds(pic);
    ff().sws_scale(fromPic_.get(), pic->data, pic->linesize, 0, f->height, f->data, f->linesize);
    // and so will the next scaler that reads this frame
    RepeatRowEnds(f);
}

// Each use has its own converter, so each keeps its own scratch picture and cached scalers. A
// stopped flag, once set by a hook's stop request, keeps that hook from being called again for the
// run.
struct HookStage {
    PictureConverter input, output, preview, module;
    bool inputStopped = false, outputStopped = false;
    std::vector<uint8_t> audioBuffer;
};

void FreeHookStage(HookStage *state) { delete state; }

namespace {

// Created on the first hook call of a run.
HookStage &stageOf(TranscodeContext &t)
{
    if (!t.hooks)
        t.hooks.reset(new HookStage);
    return *t.hooks;
}

// The hook may clear update to skip the write-back. Setting stop skips every later call to it.
void callVideoHook(TranscodeContext &t, const TCustomFFmpeg::VideoHookFn &hook, PictureConverter &conv,
                   bool &stopped, AVFrame *f, int frameNumber, int64_t pts)
{
    if (!hook || stopped)
        return;
    TTaskPicture &pic = conv.convert(f, t.d.hookBits);
    bool update = true, stop = false;
    hook(t.d.self, pic, frameNumber, pts, update, stop);
    if (update)
        conv.writeBack(f, t.d.hookBits);
    if (stop)
        stopped = true;
}

} // namespace

void CallInputHooks(TranscodeContext &t, AVFrame *f, int64_t us)
{
    HookStage &h = stageOf(t);
    callVideoHook(t, t.d.self->OnVideoInputHook, h.input, h.inputStopped, f, 0, us);
    // Modules always get 24-bit pictures, whatever hookBits is. They run in order on the same
    // picture, followed by one write-back.
    if (!t.opt.vhooks.empty()) {
        TTaskPicture &pic = h.module.convert(f, 24);
        QuillorHookPicture picture{pic.Data, pic.Stride, pic.Width, pic.Height, 24};
        for (auto &module : t.opt.vhooks)
            module->Process(picture, us);
        h.module.writeBack(f, 24);
    }
}

void CallOutputHooks(TranscodeContext &t, AVFrame *f, int frameNumber, int64_t ptsUs, int64_t &lastPreview)
{
    HookStage &h = stageOf(t);
    callVideoHook(t, t.d.self->OnVideoOutputHook, h.output, h.outputStopped, f, frameNumber, ptsUs);
    // Previews are limited to one per 100000 µs. At 30 frames a second that is about every third
    // frame. lastPreview belongs to the caller.
    const uint8_t preview = t.d.previewFlags;
    if (!(preview & (kPreviewWindow | kPreviewBitmap)))
        return;
    int64_t now = NowMicros();
    if (now - lastPreview < 100000)
        return;
    lastPreview = now;
    const TTaskPicture &pic = h.preview.convert(f, t.d.hookBits);
    if (preview & kPreviewWindow)
        t.d.showInPreviewWindow(pic, frameNumber, ptsUs);
    if ((preview & kPreviewBitmap) && t.d.self->OnPreviewBitmap)
        t.d.self->OnPreviewBitmap(t.d.self, pic, frameNumber, ptsUs);
}

// For 1024 samples, 2 channels and 4-byte floats, size is 1024*2*4 = 8192 bytes. The hook is told
// the packed format, since it always sees interleaved samples.
void CallAudioHook(TranscodeContext &t, AVFrame *f, int64_t us)
{
    TCustomFFmpeg *self = t.d.self;
    if (!self->OnAudioHook)
        return;
    const int ch = f->ch_layout.nb_channels;
    const int bps = ff().av_get_bytes_per_sample(AVSampleFormat(f->format));
    const int size = f->nb_samples * ch * bps;
    AVSampleFormat packed = ff().av_get_packed_sample_fmt(AVSampleFormat(f->format));
    // The hook may write into the samples, so the frame must not share its buffers.
    if (ff().av_frame_make_writable(f) < 0)
        return;
    if (!ff().av_sample_fmt_is_planar(AVSampleFormat(f->format))) {
        self->OnAudioHook(self, us, f->data[0], size, f->sample_rate, ch, packed);
        return;
    }
    // the hook sees interleaved samples; planar frames go through a copy
    std::vector<uint8_t> &interleaved = stageOf(t).audioBuffer;
    interleaved.resize(size_t(size));
    uint8_t *buf = interleaved.data();
    for (int s = 0; s < f->nb_samples; ++s)
        for (int c = 0; c < ch; ++c)
            std::memcpy(buf + (size_t(s) * ch + c) * bps, f->extended_data[c] + size_t(s) * bps, bps);
    self->OnAudioHook(self, us, buf, size, f->sample_rate, ch, packed);
    // Copies the buffer back so the hook's changes reach the planar frame.
    for (int s = 0; s < f->nb_samples; ++s)
        for (int c = 0; c < ch; ++c)
            std::memcpy(f->extended_data[c] + size_t(s) * bps, buf + (size_t(s) * ch + c) * bps, bps);
}

} // namespace quillor::transcode

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScalerPicture.h"

#include "EngineBitmap.h"
#include "FFLoad.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quillor {

ScalerPicture::~ScalerPicture()
{
    if (frame_)
        ff().av_frame_free(&frame_);
}

// Hands back the cached frame when its format and size match and its buffer is writable (not
// shared by another reference); otherwise it drops the old buffer and allocates a new one. Returns
// null for a non-positive size or when allocation fails. After a failed buffer allocation the
// frame object stays, empty.
AVFrame *ScalerPicture::Get(AVPixelFormat format, int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (frame_ && frame_->format == format && frame_->width == width && frame_->height == height &&
        ff().av_frame_is_writable(frame_))
        return frame_;
    if (!frame_ && !(frame_ = ff().av_frame_alloc()))
        return nullptr;
    ff().av_frame_unref(frame_);
    frame_->format = format;
    frame_->width = width;
    frame_->height = height;
    // alignment 0: what the running CPU's SIMD code needs, with the
    // library's padding after the last row
    if (ff().av_frame_get_buffer(frame_, 0) < 0) {
        ff().av_frame_unref(frame_);
        return nullptr;
    }
    return frame_;
}

// Pads each plane row by repeating the row's last sample group from the tight width up to the line
// size. Hardware and bitstream formats are skipped.
void RepeatRowEnds(AVFrame *f)
{
    const AVPixelFormat format = AVPixelFormat(f->format);
    const AVPixFmtDescriptor *desc = ff().av_pix_fmt_desc_get(format);
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
        return;
    int tight[4] = {};
    if (ff().av_image_fill_linesizes(tight, format, f->width) < 0)
        return;
    // a palette is no picture plane
    const int planes = (desc->flags & AV_PIX_FMT_FLAG_PAL) ? 1 : 4;
    for (int p = 0; p < planes && f->data[p]; ++p) {
        const bool chroma = p == 1 || p == 2;
        // Rounds the chroma size up: width 5 with shift 1 gives -((-5)>>1) = 3.
        const int samples = chroma ? -((-f->width) >> desc->log2_chroma_w) : f->width;
        const int rows = chroma ? -((-f->height) >> desc->log2_chroma_h) : f->height;
        // A plane whose tight width is not a whole number of samples, such as a bit-packed one, is
        // left alone.
        if (samples <= 0 || tight[p] <= 0 || tight[p] % samples != 0)
            continue;
        const int group = tight[p] / samples; // bytes of one sample (or pair, or pixel)
        for (int y = 0; y < rows; ++y) {
            uint8_t *row = f->data[p] + std::ptrdiff_t(y) * f->linesize[p];
            // Only whole groups are filled, so a tail shorter than a group keeps its bytes. For
            // example, BGR24 at width 4 gives tight 12 and group 3.
            for (int x = tight[p]; x + group <= f->linesize[p]; x += group)
                std::memcpy(row + x, row + tight[p] - group, std::size_t(group));
        }
    }
}

// A width or height of zero or less means the source's size. The scaler's output must be BGR24 at
// w×h. On failure the bitmap has already been resized.
bool ScaleToBitmap(SwsContext *scaler, const AVFrame &source, ScalerPicture &scratch, EngineBitmap &bitmap,
                   int width, int height)
{
    const int w = width > 0 ? width : source.width, h = height > 0 ? height : source.height;
    bitmap.resize(w, h);
    AVFrame *picture = scratch.Get(AV_PIX_FMT_BGR24, w, h);
    if (!picture)
        return false;
    ff().sws_scale(scaler, source.data, source.linesize, 0, source.height, picture->data, picture->linesize);
    const std::size_t rowBytes = std::size_t(w) * 3;
    for (int y = 0; y < h; ++y)
        std::memcpy(bitmap.row(y), picture->data[0] + std::size_t(y) * picture->linesize[0], rowBytes);
    return true;
}

} // namespace quillor

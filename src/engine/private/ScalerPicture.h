// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures the scaler writes into. libswscale writes whole SIMD blocks,
// past the last pixel of a row and past the last row, and reads ahead the
// same way: a buffer sized to the pixels alone is overrun. So the engine
// never hands the scaler a buffer of its own: every picture it converts
// lands in a frame the library allocated (aligned rows, padded end), and is
// copied out of it where the caller needs tightly sized rows.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;
struct SwsContext;

namespace quillor {

struct EngineBitmap;

class ScalerPicture {
public:
    ScalerPicture() = default;
    ~ScalerPicture();
    ScalerPicture(const ScalerPicture &) = delete;
    ScalerPicture &operator=(const ScalerPicture &) = delete;

    // A writable picture of this format and size, kept between calls while
    // they stay the same; null when it cannot be allocated.
    AVFrame *Get(AVPixelFormat format, int width, int height);
    AVFrame *Frame() const { return frame_; }

private:
    AVFrame *frame_ = nullptr;
};

// Repeats the last sample of every row of each picture plane into the
// row's padding. Where the scaler halves or interpolates the colour of an
// odd width it reads the sample past the last one, and the library leaves
// the padding of a picture it allocated undefined: a picture the engine
// has written is made safe to scale again, its right edge keeping its
// colour.
void RepeatRowEnds(AVFrame *picture);

// Converts the whole of `source` into a BGR24 EngineBitmap of the same size
// (or of width x height, when the scaler was made to scale to that) through
// `scaler` (made for that conversion) and a library-allocated picture. False when no picture could be allocated; the bitmap is then
// left black at the right size.
bool ScaleToBitmap(SwsContext *scaler, const AVFrame &source, ScalerPicture &scratch, EngineBitmap &bitmap,
                   int width = 0, int height = 0);

} // namespace quillor

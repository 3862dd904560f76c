// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a video stream is meant to be shown. Phones store a portrait clip as
// landscape pixels plus a display matrix (stream side data) that tells a
// player to turn, and sometimes mirror, every picture. The engine turns
// decoded pictures upright itself, so its outputs and thumbnails look the
// way a player shows the input, and the outputs carry no matrix any more.
//
// Only quarter turns and mirrors are honoured; a matrix with any other
// angle is taken as the nearest quarter turn.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include <cstdint>
#include <string>

#include "EngineBitmap.h"

struct AVStream;

namespace quillor {

struct TDisplayOrientation {
    bool HFlip = false; // mirror left to right first ...
    int Rotation = 0;   // ... then turn clockwise by 0, 90, 180 or 270 degrees

    bool Identity() const { return !HFlip && Rotation == 0; }
    // The upright picture is as wide as the stored one is high.
    bool SwapsAxes() const { return Rotation == 90 || Rotation == 270; }
    // The filter chain that makes a stored picture upright ("transpose=clock",
    // "hflip,vflip", ...); empty when nothing needs to change.
    std::string FilterChain() const;
    // "rotated 90 degrees clockwise", "mirrored" ...: for log lines.
    std::string Description() const;
};

// The orientation a 3x3 display matrix (libavutil's layout, 16.16 fixed
// point) asks for; an unusable matrix gives the identity.
TDisplayOrientation OrientationOfMatrix(const std::int32_t matrix[9]);

// The orientation of a stream's display matrix side data; the identity
// when it has none. Needs the libraries to be bound.
TDisplayOrientation StreamOrientation(const AVStream *stream);

// Turns a bitmap (24 bits per pixel) upright in place.
void OrientBitmap(EngineBitmap &bitmap, const TDisplayOrientation &orientation);

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fitting requested encoding parameters to what an encoder accepts.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "FFmpegImpl.h"

#include <string>

namespace quillor {

// The encoder for a stream: by name (with the translations of dropped
// encoders), else the format's default, else the first codec the muxer
// accepts that has an encoder. An experimental encoder is refused unless
// allowExperimental ("strict" "experimental"). Null with error set when
// none fits.
const AVCodec *ChooseEncoder(const std::string &requested, AVMediaType type, const AVOutputFormat *fmt,
                             const std::string &fileName, bool allowExperimental, const void *sender,
                             std::string &error);

int FitSampleRate(const AVCodec *c, int rate, const void *sender);
AVSampleFormat FitSampleFormat(const AVCodec *c, AVSampleFormat want);
void FitChannelLayout(const AVCodec *c, int channels, AVChannelLayout *out, const void *sender);
// want: the requested format or NONE; source: the decoder's. Without a
// request, the encoders of codecs that players decode in 8-bit 4:2:0 only
// (H.264, MPEG-1/2/4, WMV, FLV, H.263, Theora, MJPEG ...) get that format
// whatever the source is; the others get the source's format or the
// closest one they take.
AVPixelFormat FitPixelFormat(const AVCodec *c, AVPixelFormat want, AVPixelFormat source);
AVRational FitFrameRate(const AVCodec *c, AVRational rate, bool force, const void *sender);
void FitFrameSize(const AVCodec *c, int &w, int &h, const void *sender);

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting what a preset asks for to what an encoder of today's libraries
// accepts: encoder names that were dropped, sample rates, channel layouts,
// sample and pixel formats, frame rates and frame sizes. A preset must
// never fail just because an encoder is pickier than the one it was
// written for; each change is logged.

#include "FFTranscodeCodecs.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace quillor {

namespace {

// The format attribute lets the compiler check each call's arguments against its printf-style
// text; vsnprintf cuts a message longer than the 1024-byte buffer short instead of writing past
// it, and the result is logged at info level for sender.
void info(const void *sender, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void info(const void *sender, const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    GetLogger().LogMessage(sender, llInfo, buf);
}

} // namespace

// Returns nullptr with error filled when no encoder fits; a named request is checked for media
// type and the experimental flag, while an empty request is resolved from the format and file name
// alone.
const AVCodec *ChooseEncoder(const std::string &requested, AVMediaType type, const AVOutputFormat *fmt,
                             const std::string &fileName, bool allowExperimental, const void *sender,
                             std::string &error)
{
    const char *kind = "encoder";
    if (!requested.empty()) {
        const AVCodec *c = ff().avcodec_find_encoder_by_name(requested.c_str());
        if (!c) {
            // A name this library build no longer knows is retried under the one
            // TranslateEncoderName gives, and an empty translation means there is none to try.
            std::string alt = TranslateEncoderName(requested);
            if (!alt.empty() && (c = ff().avcodec_find_encoder_by_name(alt.c_str())))
                info(sender, "encoder \"%s\" is not available, using \"%s\"", requested.c_str(), alt.c_str());
        }
        if (!c) {
            error = "Unknown " + std::string(kind) + " '" + requested + "'";
            return nullptr;
        }
        // An encoder of another media type is refused, e.g. an audio encoder named for a video
        // stream.
        if (c->type != type) {
            error = "Invalid " + std::string(kind) + " type '" + requested + "'";
            return nullptr;
        }
        // Experimental encoders need allowExperimental; otherwise the error names the option to
        // add and, below, another encoder of the same codec id.
        if ((c->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && !allowExperimental) {
            error = std::string(kind) + " '" + c->name +
                    "' is experimental and might produce bad results.\r\nAdd '-strict experimental' if you want to "
                    "use it.";
            // a non-experimental encoder of the same codec
            void *it = nullptr;
            // av_codec_iterate visits every registered codec; only the first non-experimental
            // encoder found for the codec id is named in the error.
            while (const AVCodec *other = ff().av_codec_iterate(&it))
                if (other->id == c->id && ff().av_codec_is_encoder(other) &&
                    !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) {
                    error += "\r\nOr use the non experimental " + std::string(kind) + " '" + other->name + "'.";
                    break;
                }
            return nullptr;
        }
        return c;
    }
    // av_guess_codec picks the format's default codec for this media type, taking the file name
    // into account.
    AVCodecID id = ff().av_guess_codec(fmt, nullptr, fileName.c_str(), nullptr, type);
    if (id != AV_CODEC_ID_NONE)
        if (const AVCodec *c = ff().avcodec_find_encoder(id))
            return c;
    // The format's default has no encoder in this build (3GP's AMR-NB,
    // for one): take the first codec the muxer accepts that has one.
    void *it = nullptr;
    // The registry order decides which encoder wins when the muxer accepts several.
    while (const AVCodec *c = ff().av_codec_iterate(&it)) {
        if (c->type != type || !ff().av_codec_is_encoder(c))
            continue;
        if (c->capabilities & AV_CODEC_CAP_EXPERIMENTAL)
            continue;
        if (ff().avformat_query_codec(fmt, c->id, FF_COMPLIANCE_NORMAL) == 1) {
            // id can still be AV_CODEC_ID_NONE here, so the descriptor may be null and the log
            // then says "none".
            const AVCodecDescriptor *want = ff().avcodec_descriptor_get(id);
            info(sender, "no encoder for the default codec \"%s\" of format \"%s\", using \"%s\"",
                 want ? want->name : "none", fmt->name, c->name);
            return c;
        }
    }
    // The id in the message is the guessed one, which may be AV_CODEC_ID_NONE.
    error = "Encoder (codec id " + std::to_string(static_cast<int>(id)) + ") not found";
    return nullptr;
}

// The zero-terminated list is searched for an exact match; failing that, the closest rate by
// absolute difference wins, an earlier entry on a tie, e.g. 32000 against {44100, 48000} gives
// 44100 (12100 away against 16000).
int FitSampleRate(const AVCodec *c, int rate, const void *sender)
{
    if (!c->supported_samplerates)
        return rate;
    int best = 0;
    for (const int *p = c->supported_samplerates; *p; ++p) {
        if (*p == rate)
            return rate;
        if (!best || std::abs(*p - rate) < std::abs(best - rate))
            best = *p;
    }
    GetLogger().LogFormatted(sender, llWarning, "Requested sampling rate unsupported using closest supported (%d)",
                             best);
    return best;
}

// Preference runs: the requested format, then the same sample type in the other layout, then the
// encoder's first format; e.g. packed S16 against an encoder taking only planar S16P gives S16P,
// without a log.
AVSampleFormat FitSampleFormat(const AVCodec *c, AVSampleFormat want)
{
    if (!c->sample_fmts)
        return want;
    for (const AVSampleFormat *p = c->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
        if (*p == want)
            return want;
    // the same sample type in the other layout (planar/packed) costs nothing
    AVSampleFormat packed = ff().av_get_packed_sample_fmt(want);
    AVSampleFormat planar = ff().av_get_planar_sample_fmt(want);
    for (const AVSampleFormat *p = c->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
        if (*p == packed || *p == planar)
            return *p;
    return c->sample_fmts[0];
}

// With no layout list, or an empty one, out gets the default layout for the channel count;
// otherwise the first layout with that count is copied, else the nearest count, the earlier on a
// tie, e.g. 6 channels against {mono, stereo} gives stereo.
void FitChannelLayout(const AVCodec *c, int channels, AVChannelLayout *out, const void *sender)
{
    if (!c->ch_layouts || !c->ch_layouts[0].nb_channels) {
        ff().av_channel_layout_default(out, channels);
        return;
    }
    const AVChannelLayout *best = nullptr;
    for (const AVChannelLayout *p = c->ch_layouts; p->nb_channels; ++p) {
        if (p->nb_channels == channels) {
            ff().av_channel_layout_copy(out, p);
            return;
        }
        if (!best || std::abs(p->nb_channels - channels) < std::abs(best->nb_channels - channels))
            best = p;
    }
    info(sender, "%d channels are not supported by encoder \"%s\", using %d", channels, c->name, best->nb_channels);
    ff().av_channel_layout_copy(out, best);
}

namespace {

// Codecs of players and devices that decode 8-bit 4:2:0 only: what else
// the encoder can write (4:4:4, 4:2:2, 10 bits) is a profile those refuse.
bool playersTakeOnly420(AVCodecID id)
{
    // Only these codec ids make FitPixelFormat default to plain 4:2:0 when no format was asked
    // for.
    switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_RV10:
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_THEORA:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_MJPEG:
        return true;
    default:
        return false;
    }
}

// A null list counts as empty.
bool listed(const AVPixelFormat *list, AVPixelFormat f)
{
    for (const AVPixelFormat *p = list; p && *p != AV_PIX_FMT_NONE; ++p)
        if (*p == f)
            return true;
    return false;
}

} // namespace

// The order of checks sets the result: a default 4:2:0 for the codecs above, then the JPEG rules,
// then the request or source as it stands, and only last the encoder's own list.
AVPixelFormat FitPixelFormat(const AVCodec *c, AVPixelFormat want, AVPixelFormat source)
{
    if (want == AV_PIX_FMT_NONE && playersTakeOnly420(c->id)) {
        // the JPEG encoders take full-range YUV at normal compliance
        const AVPixelFormat plain = c->id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        if (!c->pix_fmts || listed(c->pix_fmts, plain))
            return plain;
    }
    // MJPEG also reaches here when its encoder does not list full-range 4:2:0 or a format was
    // asked for; a wanted format outside the three full-range ones is swapped for the closest of
    // them.
    if (c->id == AV_CODEC_ID_MJPEG || c->id == AV_CODEC_ID_LJPEG) {
        // at normal compliance the JPEG encoders take full-range YUV only
        static const AVPixelFormat jpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                             AV_PIX_FMT_NONE};
        for (const AVPixelFormat *p = jpeg; *p != AV_PIX_FMT_NONE; ++p)
            if (*p == want)
                return want;
        return ff().avcodec_find_best_pix_fmt_of_list(jpeg, want != AV_PIX_FMT_NONE ? want : source, 0, nullptr);
    }
    // An encoder that lists no formats is given the request, else the source format, unchecked.
    if (!c->pix_fmts)
        return want != AV_PIX_FMT_NONE ? want : source;
    AVPixelFormat pick = want != AV_PIX_FMT_NONE ? want : source;
    for (const AVPixelFormat *p = c->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == pick)
            return pick;
    // An explicit request the encoder lacks falls to its first listed format rather than to the
    // one closest to the source.
    if (want != AV_PIX_FMT_NONE)
        return c->pix_fmts[0];
    return ff().avcodec_find_best_pix_fmt_of_list(c->pix_fmts, source, 0, nullptr);
}

// A rate with a zero numerator or denominator becomes 25/1; unless force is set, a rate outside
// the encoder's list is replaced by the nearest listed one and logged.
AVRational FitFrameRate(const AVCodec *c, AVRational rate, bool force, const void *sender)
{
    if (!rate.num || !rate.den)
        rate = AVRational{25, 1};
    if (!force && c->supported_framerates) {
        int idx = ff().av_find_nearest_q_idx(rate, c->supported_framerates);
        AVRational r = c->supported_framerates[idx];
        if (::av_cmp_q(r, rate) != 0) {
            info(sender, "frame rate %d/%d is not supported by encoder \"%s\", using %d/%d", rate.num, rate.den,
                 c->name, r.num, r.den);
            rate = r;
        }
    }
    // MPEG-4 part 2 (and its relatives) keep the time base in 16 bits
    if (c->id == AV_CODEC_ID_MPEG4 && rate.num > 65535) {
        AVRational r;
        ff().av_reduce(&r.num, &r.den, rate.num, rate.den, 65535);
        rate = r;
    }
    return rate;
}

void FitFrameSize(const AVCodec *c, int &w, int &h, const void *sender)
{
    const int ow = w, oh = h;
    // roundTo rounds to the nearest multiple of m and never below m, e.g. roundTo(250, 16) = 258 /
    // 16 * 16 = 256 and roundTo(5, 16) = 16.
    auto roundTo = [](int v, int m) { return std::max(m, (v + m / 2) / m * m); };
    switch (c->id) {
    case AV_CODEC_ID_H263: {
        // the H.263 picture formats: sqcif, qcif, cif, 4cif, 16cif
        static const int sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
        int best = 0;
        double bestCost = 1e300;
        for (int i = 0; i < 5; ++i) {
            // The cost is the size of the log of the area ratio, so twice too large and twice too
            // small weigh the same; e.g. 640x480 (307200) against 4cif (405504) costs about 0.28
            // and against cif about 1.11, giving 704x576 whatever the aspect.
            double cost = std::fabs(std::log(double(sizes[i][0]) * sizes[i][1] / (double(w) * h)));
            if (cost < bestCost) {
                bestCost = cost;
                best = i;
            }
        }
        w = sizes[best][0];
        h = sizes[best][1];
        break;
    }
    case AV_CODEC_ID_RV10:
        w = roundTo(w, 16);
        h = roundTo(h, 16);
        break;
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_SVQ1:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_FLV1:
        w = roundTo(w, 4);
        h = roundTo(h, 4);
        break;
    default:
        break;
    }
    // These caps come after rounding, so a rounded size can still be cut down to 2048x1152.
    if (c->id == AV_CODEC_ID_H263P || c->id == AV_CODEC_ID_FLV1) {
        w = std::min(w, 2048);
        h = std::min(h, 1152);
    }
    // the common 4:2:0 encoders need even sizes
    w += w & 1;
    h += h & 1;
    // A log entry is written only when either side changed.
    if (w != ow || h != oh)
        info(sender, "frame size %dx%d is not supported by encoder \"%s\", using %dx%d", ow, oh, c->name, w, h);
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceCorrections.h"

#include "FFTranscodeCodecs.h"
#include "Transcode.h"

#include <cstring>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

namespace quillor::transcode {

namespace {

// This is a plain substring search, so a name inside a longer filter name or inside an option
// value also matches; e.g. "yadif_cuda" matches "yadif".
bool mentions(const std::string &filters, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (filters.find(n) != std::string::npos)
            return true;
    return false;
}

// Whether the preset or the user asked the encoder to code fields
// ("flags" "+ildct" or "+ilme"): the pictures stay interlaced for it.
bool codesFields(const TaskStreamPlan &plan)
{
    for (const auto &[name, value] : plan.libOptions) {
        if (name != "flags")
            continue;
        for (const char *flag : {"ildct", "ilme"}) {
            const size_t at = value.find(flag);
            // A flag counts when it starts the value or is not preceded by '-'. So "+ildct" and
            // "ildct" count, but "-ildct" does not.
            if (at != std::string::npos && (at == 0 || value[at - 1] != '-'))
                return true;
        }
    }
    return false;
}

bool hasFilter(const char *name) { return ff().avfilter_get_by_name(name) != nullptr; }

std::string deinterlacer(const AVStream &st, const AVFrame &f, const TaskStreamPlan &plan)
{
    // Nothing is added when the user's filters already deinterlace, when the encoder codes fields,
    // or for pictures narrower than 3 or lower than 4.
    if (FiltersDeinterlace(plan.filters) || codesFields(plan) || f.width < 3 || f.height < 4)
        return {};
    const AVFieldOrder order = st.codecpar->field_order;
    const bool streamInterlaced =
        order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
    if (!streamInterlaced && !f.interlaced_frame)
        return {};
    // bwdif is preferred and yadif is the fallback. With neither in the loaded FFmpeg, the
    // pictures go on interlaced.
    const char *filter = hasFilter("bwdif") ? "bwdif" : hasFilter("yadif") ? "yadif" : nullptr;
    if (!filter)
        return {};
    // A stream that says it is interlaced has every picture deinterlaced,
    // flagged or not; otherwise only the pictures the decoder flags (a
    // broadcast that mixes both).
    return FormatText("%s=mode=send_frame:parity=auto:deint=%s", filter,
                      streamInterlaced ? "all" : "interlaced");
}

bool isHdr(AVColorTransferCharacteristic trc)
{
    return trc == AVCOL_TRC_SMPTE2084 || trc == AVCOL_TRC_ARIB_STD_B67;
}

// zscale's names of what the picture says, with BT.2020 for what it does
// not say (HDR comes in BT.2020 but for the odd P3 master).
const char *primariesName(AVColorPrimaries p)
{
    switch (p) {
    case AVCOL_PRI_BT709:
        return "709";
    case AVCOL_PRI_SMPTE431:
        return "smpte431";
    case AVCOL_PRI_SMPTE432:
        return "smpte432";
    default:
        return "2020";
    }
}

const char *matrixName(AVColorSpace m)
{
    switch (m) {
    case AVCOL_SPC_BT709:
        return "709";
    case AVCOL_SPC_BT2020_CL:
        return "2020_cl";
    default:
        return "2020_ncl";
    }
}

std::string toneMapper(const AVStream &st, const AVFrame &f, const AVCodec &codec, const TaskStreamPlan &plan,
                       const void *sender)
{
    // The frame's own transfer tag wins; the stream's fills in only when the frame leaves it
    // unspecified.
    AVColorTransferCharacteristic trc = f.color_trc;
    if (trc == AVCOL_TRC_UNSPECIFIED)
        trc = st.codecpar->color_trc;
    // Only PQ and HLG are tone-mapped. A user chain that names tonemap, zscale or libplacebo is
    // left to do its own colour handling.
    if (!isHdr(trc) || mentions(plan.filters, {"tonemap", "zscale", "libplacebo"}))
        return {};
    const AVPixFmtDescriptor *out =
        ff().av_pix_fmt_desc_get(FitPixelFormat(&codec, plan.pixFmt, AVPixelFormat(f.format)));
    // Tone mapping happens only when the encoder's resolved format has at most 8 bits of luma and
    // is not RGB. Deeper or RGB outputs keep the HDR signal.
    if (!out || out->comp[0].depth > 8 || (out->flags & AV_PIX_FMT_FLAG_RGB))
        return {};
    if (!hasFilter("zscale") || !hasFilter("tonemap")) {
        GetLogger().LogMessage(sender, llWarning,
                               "HDR source: no zscale or tonemap filter in this FFmpeg, colours are not tone-mapped");
        return {};
    }
    // Frame tags come first and stream tags fill in. A value the name helpers do not know becomes
    // BT.2020.
    AVColorPrimaries pri = f.color_primaries != AVCOL_PRI_UNSPECIFIED ? f.color_primaries : st.codecpar->color_primaries;
    AVColorSpace matrix = f.colorspace != AVCOL_SPC_UNSPECIFIED ? f.colorspace : st.codecpar->color_space;
    // Only JPEG range counts as full; unspecified is taken as limited.
    const bool full = f.color_range == AVCOL_RANGE_JPEG;
    // to linear light (100 nits as 1.0), BT.709 primaries, the highlights
    // rolled off (hable), back to BT.709's curve and matrix in 8 bits
    return FormatText("zscale=tin=%s:pin=%s:min=%s:rin=%s:t=linear:npl=100,format=gbrpf32le,zscale=p=709,"
                      "tonemap=tonemap=hable:desat=0,zscale=t=709:m=709:r=limited,format=yuv420p",
                      trc == AVCOL_TRC_SMPTE2084 ? "smpte2084" : "arib-std-b67", primariesName(pri),
                      matrixName(matrix), full ? "full" : "limited");
}

const AVPixFmtDescriptor *describe(int format) { return ff().av_pix_fmt_desc_get(AVPixelFormat(format)); }

bool isYuv(const AVPixFmtDescriptor *d)
{
    return d && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && d->nb_components >= 3;
}

// Full range is judged by the format name alone (a "yuvj" prefix); the frame's color_range is not
// consulted.
bool isFullRangeFormat(const AVPixFmtDescriptor *d) { return d && std::string(d->name).rfind("yuvj", 0) == 0; }

} // namespace

bool FiltersDeinterlace(const std::string &filters)
{
    return mentions(filters, {"yadif", "bwdif", "w3fdif", "kerndeint", "nnedi", "estdif", "mcdeint"});
}

SourceCorrections CorrectionsFor(const AVStream &st, const AVFrame &f, const AVCodec &codec,
                                 const TaskStreamPlan &plan, const void *sender)
{
    SourceCorrections c;
    // Each correction is judged on its own, and either may come back empty.
    c.deinterlace = deinterlacer(st, f, plan);
    c.toneMap = toneMapper(st, f, codec, plan, sender);
    return c;
}

void KeepHdrMetadata(AVStream *st, const AVFrame &first, bool toneMapped)
{
    // Tone-mapped pictures no longer match the HDR mastering data, so nothing is copied.
    if (toneMapped)
        return;
    for (int i = 0; i < first.nb_side_data; ++i) {
        const AVFrameSideData *sd = first.side_data[i];
        AVPacketSideDataType type;
        size_t size;
        if (sd->type == AV_FRAME_DATA_MASTERING_DISPLAY_METADATA) {
            type = AV_PKT_DATA_MASTERING_DISPLAY_METADATA;
            size = sizeof(AVMasteringDisplayMetadata);
        } else if (sd->type == AV_FRAME_DATA_CONTENT_LIGHT_LEVEL) {
            type = AV_PKT_DATA_CONTENT_LIGHT_LEVEL;
            size = sizeof(AVContentLightMetadata);
        } else {
            continue;
        }
        // Side data shorter than the struct it should hold is skipped rather than read past its
        // end.
        if (sd->size < size)
            continue;
        // A failed allocation throws; entries already added to the stream remain.
        uint8_t *dst = ff().av_stream_new_side_data(st, type, size);
        if (!dst)
            throw FFmpegException("av_mallocz fail");
        // Only the fixed struct size is copied, even when the side data is larger.
        std::memcpy(dst, sd->data, size);
    }
}

void TagEncoderColours(AVCodecContext *e, const AVFrame &first, bool toneMapped)
{
    // These tags match the end of the tone mapping chain: BT.709 curve, matrix and primaries,
    // limited range.
    if (toneMapped) {
        e->color_primaries = AVCOL_PRI_BT709;
        e->color_trc = AVCOL_TRC_BT709;
        e->colorspace = AVCOL_SPC_BT709;
        e->color_range = AVCOL_RANGE_MPEG;
        return;
    }
    const AVPixFmtDescriptor *in = describe(first.format), *out = describe(e->pix_fmt);
    // An encoder format that is not YUV gets no tags at all.
    if (!isYuv(out))
        return;
    // A yuvj output is tagged full. A yuvj input going to an ordinary YUV output is tagged
    // limited. In any other case the encoder's range is left as it is.
    if (isFullRangeFormat(out))
        e->color_range = AVCOL_RANGE_JPEG;
    else if (isFullRangeFormat(in))
        e->color_range = AVCOL_RANGE_MPEG; // the scaler squeezes it
    if (!isYuv(in)) {
        // RGB and palette pictures become YUV through the scaler's
        // default matrix, BT.601's
        e->colorspace = AVCOL_SPC_SMPTE170M;
        return;
    }
    // YUV to YUV: the scaler resamples and leaves the colours as they are
    e->color_primaries = first.color_primaries;
    e->color_trc = first.color_trc;
    e->colorspace = first.colorspace;
}

} // namespace quillor::transcode

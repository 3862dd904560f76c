// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the engine does to a source's pictures, before the user's filters,
// so that they suit the output: interlaced pictures are deinterlaced for a
// progressive output, and HDR pictures (PQ or HLG) are tone-mapped to
// BT.709 for an output of 8 bits. Stream copy never comes here.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "Handles.h"

#include <string>

namespace quillor {
struct TaskStreamPlan;
}

namespace quillor::transcode {

struct SourceCorrections {
    std::string deinterlace; // filter text, empty: none
    std::string toneMap;     // filter chain, empty: none
};

// The corrections for the pictures of `st` that go to an encoder of
// `codec` as `plan` asks, judged by the stream and its first picture `f`.
// `sender`: whose log lines tell what could not be done.
SourceCorrections CorrectionsFor(const AVStream &st, const AVFrame &f, const AVCodec &codec,
                                 const TaskStreamPlan &plan, const void *sender);

// Whether the user's filter text deinterlaces already.
bool FiltersDeinterlace(const std::string &filters);

// The colour tags of a YUV encoder fed with pictures like `first`:
// BT.709 after tone mapping; the picture's own when it is YUV too (the
// scaler resamples it and leaves its colours alone); BT.601's matrix for
// RGB and palette pictures, which the scaler converts with it.
void TagEncoderColours(AVCodecContext *e, const AVFrame &first, bool toneMapped);

// The mastering display and content light levels that `first` carries
// become side data of the output stream `st`, where the container keeps
// them (MKV, MP4): an HDR picture is shown with the brightness it was made
// for. Pictures tone-mapped to BT.709 take none.
void KeepHdrMetadata(AVStream *st, const AVFrame &first, bool toneMapped);

} // namespace quillor::transcode

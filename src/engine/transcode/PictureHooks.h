// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The task's hooks on pictures and sound: the packed pictures they and the
// preview see, converted from the frames and back.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "Handles.h"
#include "StageState.h"
#include "ScalerPicture.h"

#include <vector>

namespace quillor::transcode {

struct TranscodeContext;

// Converts frames to the packed pictures the hooks and the preview see,
// and back. Scalers and buffers are kept between frames.
class PictureConverter {
public:
    TTaskPicture &convert(const AVFrame *f, int bits);
    void writeBack(AVFrame *f, int bits);

private:
    ScalerPtr toPic_, fromPic_;
    ScalerPicture scratch_; // what the hooks see, allocated for the scaler
    TTaskPicture picture_;
};

// The input hook and the loaded hook modules on a decoded picture.
void CallInputHooks(TranscodeContext &t, AVFrame *f, int64_t us);
// The output hook and the preview on a picture about to be encoded.
void CallOutputHooks(TranscodeContext &t, AVFrame *f, int frameNumber, int64_t ptsUs, int64_t &lastPreview);
void CallAudioHook(TranscodeContext &t, AVFrame *f, int64_t us);

} // namespace quillor::transcode

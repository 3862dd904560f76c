// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stages' own state, as the streams and the task hold it: each type is
// defined in its stage's file alone, so no other stage can reach into it;
// what others need to know of it, the stage's header offers as functions.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "Handles.h"

namespace quillor::transcode {

// The encoder's state of an output stream (its context, pass log,
// statistics, forced key frames and thread): Encoding.cpp.
struct EncoderStage;
void FreeEncoderStage(EncoderStage *state);
using EncoderStagePtr = StagePtr<EncoderStage, FreeEncoderStage>;

// The muxer's state of an output stream and of the task's files (the
// packets that wait for a header): Muxing.cpp.
struct MuxStream;
struct MuxFiles;
void FreeMuxStream(MuxStream *state);
void FreeMuxFiles(MuxFiles *state);
using MuxStreamPtr = StagePtr<MuxStream, FreeMuxStream>;
using MuxFilesPtr = StagePtr<MuxFiles, FreeMuxFiles>;

// The video stage's state of an output stream (its graphs and its clock):
// VideoGraph.cpp.
struct VideoStage;
void FreeVideoStage(VideoStage *state);
using VideoStagePtr = StagePtr<VideoStage, FreeVideoStage>;

// The hooks' own state of a task (their converters, whether a hook asked
// to stop): PictureHooks.cpp.
struct HookStage;
void FreeHookStage(HookStage *state);
using HookStagePtr = StagePtr<HookStage, FreeHookStage>;

} // namespace quillor::transcode

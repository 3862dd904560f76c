// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the stages of a transcoding run share: the task, its input and
// output streams and the buffers of the loop. Each stage's own state is
// opaque here (StageState.h); a stage file includes the headers of the
// stages it calls.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "AudioConversion.h"
#include "FFOrientation.h"
#include "Handles.h"
#include "InputReader.h"
#include "PacketPrefetch.h"
#include "Progress.h"
#include "StageState.h"

#include <string>
#include <vector>

namespace quillor::transcode {

[[noreturn]] inline void raise(const std::string &text) { throw FFmpegException(text); }

struct InStream {
    AVStream *st = nullptr;
    int file = 0;
    CodecContextPtr dec;
    std::vector<int> outs;
    bool finished = false;
    bool flushed = false;
    int64_t nextDts = AV_NOPTS_VALUE; // µs
    TDisplayOrientation orientation;  // what turns its pictures upright
    std::string orientationChain;     // the filters that do it; empty: none
};

struct OutStream {
    const TaskStreamPlan *plan = nullptr;
    int file = 0;
    int index = 0;  // within its file
    int number = 0; // among all output streams
    AVStream *st = nullptr;
    const AVCodec *codec = nullptr;
    bool copy = false;
    std::vector<int> sourceOf; // per input file when joining, else one entry
    bool finished = false;
    int64_t frames = 0;
    // the stages' own state
    EncoderStagePtr encoder;
    MuxStreamPtr mux;
    VideoStagePtr video;
    AudioConverter audio;

    AVCodecContext *enc() const;
};

struct TranscodeContext {
    TCustomFFmpeg::Impl &d;
    TaskOptionState &opt;
    std::vector<InStream> ist;
    std::vector<InputClock> inputClocks; // per input file
    std::vector<OutStream> ost;
    MuxFilesPtr muxFiles;
    PacketPtr pkt, opkt;
    FramePtr frame, filtered, fitted;
    ProgressState progress;
    HookStagePtr hooks;
    std::vector<uint8_t> subtitleBuffer;
    int currentInput = 0; // when joining
    bool rewrap = false;  // every output stream copies
    // per input, made at its first read; last, so that the readers stop
    // before anything they might still touch is gone
    std::vector<InputPrefetch> prefetch;

    explicit TranscodeContext(TCustomFFmpeg::Impl &impl) : d(impl), opt(impl.opt) {}
};

} // namespace quillor::transcode

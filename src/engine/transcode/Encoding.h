// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Encoding: the encoder of an output stream (its choice, options and pass
// log), and frames in, packets out to the muxer.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "EncoderThread.h"
#include "Handles.h"
#include "StageState.h"

#include <memory>
#include <string>
#include <vector>

namespace quillor {
class TVideoStats;
}

namespace quillor::transcode {

struct TranscodeContext;
struct OutStream;

// The stream's opened encoder; null before it opens.
AVCodecContext *EncoderContext(const OutStream &o);
// The quality of the last packet that told it (below 0: none did).
float EncoderQuality(const OutStream &o);
// The statistics the encoder keeps ("psnr", "qphist", "vstats"); null when none.
TVideoStats *EncoderStats(const OutStream &o);
// Marks a picture at ptsUs as a key frame when a forced key frame is due.
void MarkForcedKeyFrame(OutStream &o, AVFrame *f, int64_t ptsUs);


// The encoder for the stream; raises with the stream's name when none fits.
void ChooseStreamEncoder(TranscodeContext &t, OutStream &o);
// What can be known of a video encoder before its first picture: the
// statistics and pass log files, the forced key frames.
void PrepareVideoEncoder(TranscodeContext &t, OutStream &o);
// A video encoder is opened from the first filtered picture: its size,
// aspect and format are what the user's filters made of the input.
void OpenVideoEncoder(TranscodeContext &t, OutStream &o, const AVFrame &first, AVRational filteredAspect);
void OpenAudioEncoder(TranscodeContext &t, OutStream &o);
void OpenSubtitleEncoder(TranscodeContext &t, OutStream &o);
// Sends a frame (null: the end) and hands what comes out to the muxer.
void Encode(TranscodeContext &t, OutStream &o, AVFrame *f);
void EncodeSubtitle(TranscodeContext &t, OutStream &o, const AVSubtitle &sub, int64_t us);

} // namespace quillor::transcode

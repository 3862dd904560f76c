// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Muxing: output streams, stream copy, bitstream filters, header, packets
// and trailer. A file's header is written once every stream of it is
// ready (a video encoder opens with its first picture); packets that come
// before that wait, in a bounded queue.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "Handles.h"
#include "StageState.h"


namespace quillor::transcode {

struct TranscodeContext;
struct InStream;
struct OutStream;

// What the other stages read of it: where the stream's last packet ends
// (µs, written or waiting), the bytes handed to the muxer, and whether
// its parameters are known (the header may be written).
int64_t MuxedEndUs(const OutStream &o);
int64_t MuxedBytes(const OutStream &o);
bool MuxReady(const OutStream &o);

// The stream in its file, with the id and language asked for.
void CreateOutputStream(TranscodeContext &t, OutStream &o);
void SetupStreamCopy(TranscodeContext &t, OutStream &o);
// The encoder's parameters to the stream; the stream is then ready.
void TakeEncoderParameters(TranscodeContext &t, OutStream &o);
// Its bitstream filters once its parameters are known; the stream is
// then ready.
void StreamReady(TranscodeContext &t, OutStream &o);
// Writes the header of the file once every stream of it is ready, and
// then what waited for it.
void WriteHeaderWhenReady(TranscodeContext &t, int file);
// Raises for the first stream that never received data.
[[noreturn]] void RaiseNoData(const OutStream &o);
// Copies stream side data of one type (-1: of every type).
void CopySideData(const AVStream *from, AVStream *to, int type);

// A packet with time stamps in timeBase to the stream's file.
void WritePacket(TranscodeContext &t, OutStream &o, AVPacket *p, AVRational timeBase);
void CopyPacket(TranscodeContext &t, OutStream &o, InStream &is, AVPacket *p, int64_t us);
// The bitstream filters' rest, then the trailers of the files whose
// header was written.
void FinishOutputs(TranscodeContext &t);

} // namespace quillor::transcode

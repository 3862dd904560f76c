// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The value parsers and handlers of the option table's rows whose values
// have a syntax of their own (FFOptionsValues.cpp). Each handler throws
// FFmpegException on a value it refuses. Not for use outside the engine.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "FFmpegImpl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillor::optionvalues {

using Impl = TCustomFFmpeg::Impl;

int64_t toInt64(const std::string &value);
int toInt(const std::string &value);
double toDouble(const std::string &value);
bool toFlag(const std::string &value);
uint32_t toTag(const std::string &value);
std::vector<uint16_t> parseMatrix(const std::string &text);
void streamMap(Impl &d, const std::string &v);
void metadataMap(Impl &d, const std::string &v);
void chapterMap(Impl &d, const std::string &v);
void inputTsScale(Impl &d, const std::string &v);
void metadata(Impl &d, const std::string &v);
void frameRate(Impl &d, const std::string &v);
void frameSize(Impl &d, const std::string &v);
void aspect(Impl &d, const std::string &v);
void pixelFormat(Impl &d, const std::string &v);
void sampleFormat(Impl &d, const std::string &v);
void qscale(Impl &d, const std::string &v);
void pass(Impl &d, const std::string &v);
void videoStats(Impl &d, const std::string &v);
void videoHook(Impl &d, const std::string &v);
void streamId(Impl &d, const std::string &v);

} // namespace quillor::optionvalues

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the decoder reports to the probe's log, at the library's levels.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "FFLoad.h"

namespace quillor::decode_reports {

inline constexpr int kError = AV_LOG_ERROR;     // 16
inline constexpr int kWarning = AV_LOG_WARNING; // 24
inline constexpr int kInfo = AV_LOG_INFO;       // 32
inline constexpr int kDebug = AV_LOG_DEBUG;     // 48

inline constexpr char kNotLoaded[] = "file not loaded.";
inline constexpr char kReadonly[] = "file cannot be seeked, handle is readonly.";
inline constexpr char kEof[] = "stream eof reached.";

} // namespace quillor::decode_reports

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Progress: the task's reports while it runs and the last one.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include <cstdint>

namespace quillor::transcode {

struct TranscodeContext;

struct ProgressState {
    int64_t startTime = 0;
    int64_t lastReport = 0;
    int fileIndex = 0; // the input read last
};

void Report(TranscodeContext &t, bool final, int fileIndex);
void ReportWhenDue(TranscodeContext &t);

} // namespace quillor::transcode

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// While a file of a task is opened, the library's blocking I/O asks the task
// whether to give up (a stop, or no progress for the I/O time-out); the
// scope registers that question for the calling thread and takes it back.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "FFmpegImpl.h"

#include <cstdint>
#include <limits>
#include <thread>

namespace quillor {

struct InterruptScope {
    TCustomFFmpeg::Impl *d;
    explicit InterruptScope(TCustomFFmpeg::Impl *impl) : d(impl)
    {
        TInterruptCB::instance().AddInterruptHandler(std::this_thread::get_id(), d,
                                                     &TCustomFFmpeg::Impl::timeoutCheck);
    }
    ~InterruptScope()
    {
        d->ioStamp = std::numeric_limits<int64_t>::max();
        TInterruptCB::instance().RemoveInterruptHandler(std::this_thread::get_id(), d,
                                                        &TCustomFFmpeg::Impl::timeoutCheck);
    }
};

} // namespace quillor

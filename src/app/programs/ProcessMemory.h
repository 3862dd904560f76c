// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the programs' processes take their memory.

#include <sys/prctl.h>

namespace quillor {

// Turns transparent huge pages off for this process. libx264 asks for them
// for its large buffers (nothing else here does, with the kernel's usual
// "madvise" setting): each one is zeroed 2 MB at a time when first touched
// and rounds its buffer up to 2 MB. On a 5 s 1080p H.264 conversion on
// two cores that was 0.9 s of kernel time (a sixth of the run's CPU time)
// and 21 MB more at the peak, for no gain in the encoder's own time.
inline void UseSmallPagesOnly()
{
    ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
}

} // namespace quillor

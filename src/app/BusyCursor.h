// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A nesting busy cursor: the wait cursor shows until the outermost pair
// ends. Main thread only.

namespace quillor {

void BeginBusy();
void EndBusy();
int busyDepth();

} // namespace quillor

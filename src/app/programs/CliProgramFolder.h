// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder quillor-cli runs from, as the kernel has it (so through the
// link in bin/ to the program folder): its libraries and its download
// program are there.
#include <string>

namespace quillor::cli {

// Without a trailing slash; "." when it cannot be read.
std::string ProgramFolder();

} // namespace quillor::cli

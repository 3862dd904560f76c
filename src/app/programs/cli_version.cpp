// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliCommands.h"

#include <cstdio>

namespace quillor::cli {
// Ignores any arguments, prints the name with QUILLOR_VERSION and returns 0.
int version(const std::vector<std::string> &)
{
    std::puts("quillor-cli " QUILLOR_VERSION);
    return 0;
}
} // namespace quillor::cli

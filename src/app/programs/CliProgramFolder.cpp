// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliProgramFolder.h"

#include <unistd.h>

namespace quillor::cli {

std::string ProgramFolder()
{
    char buf[4096];
    // readlink() does not terminate the buffer, so the string is built from the returned length n.
    // The path is then cut at its last slash: "/a/b/quillor-cli" gives "/a/b".
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

} // namespace quillor::cli

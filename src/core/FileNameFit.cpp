// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileNameFit.h"

#include <unistd.h>

#include "Utf8Text.h"

namespace quillor {

std::size_t FileNameLimit(const std::string &folder)
{
    // An empty folder is looked up as the current directory; pathconf returns -1 on error or when
    // there is no limit, and then 255 is used.
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (limit > 0 && static_cast<unsigned long>(limit) < kFileNameLimit)
        return static_cast<std::size_t>(limit);
    return kFileNameLimit;
}

std::string FitFileName(std::string_view stem, std::string_view suffix, std::string_view extension,
                        std::size_t limit)
{
    if (stem.size() + suffix.size() + extension.size() <= limit)
        return std::string(stem) + std::string(suffix) + std::string(extension);
    std::string whole;
    // With limit 255, suffix "(1)" and a 252-byte extension, 3 + 252 + 1 = 256 exceeds 255, so the
    // extension is folded into the stem and cut with it.
    if (suffix.size() + extension.size() + 1 > limit) {
        whole = std::string(stem) + std::string(extension);
        stem = whole;
        extension = {};
    }
    // The room clamps to 0 rather than wrapping when the suffix and extension alone reach the
    // limit.
    const std::size_t room = limit > suffix.size() + extension.size() ? limit - suffix.size() - extension.size() : 0;
    return std::string(Utf8Prefix(stem, room)) + std::string(suffix) + std::string(extension);
}

std::string UniqueFileNameIn(std::string_view name, std::size_t limit,
                             const std::function<bool(const std::string &name)> &taken)
{
    // The last dot splits the extension, so "a.tar.gz" keeps ".gz" and ".mp4" has an empty stem.
    const std::size_t dot = name.find_last_of('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    std::string candidate = FitFileName(stem, {}, extension, limit);
    if (!taken(candidate))
        return candidate;
    for (int i = 1; i <= kMaxNameCopies; ++i) {
        candidate = FitFileName(stem, "(" + std::to_string(i) + ")", extension, limit);
        // The final count breaks without calling `taken`, so that candidate is returned untested.
        if (i == kMaxNameCopies || !taken(candidate))
            break;
    }
    return candidate;
}

} // namespace quillor

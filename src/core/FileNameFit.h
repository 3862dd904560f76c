// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names that fit the file system and do not replace anything: the
// conversion outputs and the downloaded videos are both named here.
//
// A name is cut to the folder's limit in bytes at the end of its stem, so
// that the extension and the "(n)" that tells copies apart stay whole, and
// never inside a UTF-8 character.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillor {

// NAME_MAX: what the common Linux file systems hold.
inline constexpr std::size_t kFileNameLimit = 255;

// The longest file name, in bytes, that `folder` takes: the folder's own
// limit when it reports a smaller one, else 255. (vfat reports 1530 bytes
// but holds 255 characters, which 255 bytes of UTF-8 never exceed.)
std::size_t FileNameLimit(const std::string &folder);

// `stem` + `suffix` + `extension` in at most `limit` bytes: the stem loses
// whole characters at its end. An extension so long that the suffix and one
// byte of the stem no longer fit beside it is no extension worth keeping:
// then the name as a whole is cut and the suffix follows it.
std::string FitFileName(std::string_view stem, std::string_view suffix, std::string_view extension,
                        std::size_t limit = kFileNameLimit);

// The last count that UniqueFileNameIn tries.
inline constexpr int kMaxNameCopies = 32768;

// A file name for `name` that `taken` does not report: `name` itself, else
// name(1).ext, name(2).ext, ... up to name(32768).ext, each fitted into
// `limit` bytes; the last is returned untested when every one before it is
// taken. The "(n)" goes before the extension (from the last dot); a name
// that is only an extension (".mp4") counts up as "(1).mp4".
std::string UniqueFileNameIn(std::string_view name, std::size_t limit,
                             const std::function<bool(const std::string &name)> &taken);

} // namespace quillor

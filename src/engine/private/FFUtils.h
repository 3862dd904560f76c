// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the engine's parts.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include <cstdarg>
#include <cstdint>
#include <string>

namespace quillor {

// printf into a std::string, any length.
std::string FormatText(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char *format, va_list args);

// Blanks (spaces, tabs, line ends, vertical tabs, form feeds) removed at
// both ends.
std::string TrimBlanks(const std::string &text);

// The text an open failure reports: "name: text of the library code".
// The text is the library's own (av_strerror); a code it does not know
// gives "Error number %d occurred". The engine's own codes below have
// texts of their own.
std::string LibraryErrorText(const std::string &name, int code);

// An input that is not a regular file is refused before it is read: a
// FIFO or a terminal would block the read for good, and a device or a
// socket is no media file. Negative like the library's codes.
constexpr int EngineErrorTag(char a, char b, char c, char d)
{
    return -static_cast<int>(static_cast<unsigned>(a) | static_cast<unsigned>(b) << 8 |
                             static_cast<unsigned>(c) << 16 | static_cast<unsigned>(d) << 24);
}
inline constexpr int kErrorFifoInput = EngineErrorTag('Q', 'N', 'R', 'P');
inline constexpr int kErrorDeviceInput = EngineErrorTag('Q', 'N', 'R', 'D');
inline constexpr int kErrorSocketInput = EngineErrorTag('Q', 'N', 'R', 'S');
inline constexpr int kErrorSpecialInput = EngineErrorTag('Q', 'N', 'R', 'X');
// The code for a file of this st_mode that is refused as an input; 0 for a
// regular file or a folder (which the open refuses on its own).
int SpecialInputError(unsigned mode);

// The name a stream's codec is shown with:
// - a decoder exists: its short name, with "(long name)" appended when the
//   long name is not blank;
// - else the raw MPEG-2 transport stream id (0x20000) gives "mpeg2ts";
// - else the codec's own name when the library has one;
// - else the four tag characters and " / 0x%04X" of the tag when all four
//   bytes are printable;
// - else "0x%04x" of the tag.
// Null pointers stand for "none".
std::string CodecNameFromParts(const char *decoderName, const char *decoderLongName, int codecId,
                               const char *codecOwnName, std::uint32_t codecTag);

} // namespace quillor

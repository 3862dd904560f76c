// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 text as the programs print it and cut it. File names on Linux are
// bytes, so every routine here takes any bytes: what is not UTF-8 is handled
// byte by byte and never cut into or joined with its neighbours.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillor {

// The length in bytes (1 to 4) of the UTF-8 character that starts at `pos`,
// or 0 when the byte there starts no well-formed character (a stray
// continuation byte, an overlong form, a surrogate, a cut sequence).
std::size_t Utf8CharLength(std::string_view text, std::size_t pos);

// The code point of the well-formed character of `length` bytes at `pos`.
char32_t Utf8CodePoint(std::string_view text, std::size_t pos, std::size_t length);

// A character that drives a terminal rather than showing: C0 (U+0000 to
// U+001F), DEL (U+007F) and C1 (U+0080 to U+009F).
bool IsControlCharacter(char32_t c);

// `text` safe to print on a terminal or a log line: newline, carriage return
// and tab as \n, \r and \t, every other control character as \xNN (the code
// point), and every byte that is not part of well-formed UTF-8 as \xNN (the
// byte). Everything else, valid UTF-8 of any script included, stays as it is.
// A backslash is not escaped: names are shown for people, and already
// escaped text comes out unchanged.
std::string PrintableText(std::string_view text);

// The longest start of `text` that is at most `maxBytes` long and does not
// end inside a UTF-8 character.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utf8Text.h"

#include <algorithm>
#include <cstdio>

namespace quillor {

std::size_t Utf8CharLength(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        return 0;
    // Bytes are read as unsigned char so that lead and continuation bytes compare as 0x80 to 0xFF
    // rather than as negative values.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, and 0x80 to 0xBF are continuation
    // bytes; both fall to the final branch and give 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0; // no overlong forms
        else if (b0 == 0xED)
            high = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A character cut off by the end of the text gives 0, so PrintableText escapes its lead byte
    // alone.
    if (pos + length > text.size())
        return 0;
    // Only the second byte has a range that depends on the lead byte; for E0 80 80 the 0x80 is
    // below 0xA0, so the overlong form is refused.
    if (byte(pos + 1) < low || byte(pos + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF)
            return 0;
    return length;
}

char32_t Utf8CodePoint(std::string_view text, std::size_t pos, std::size_t length)
{
    // Nothing is checked here, so `length` must come from Utf8CharLength. For C3 A9 (é) the result
    // is (0x03 << 6) | 0x29 = 0xE9.
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
    switch (length) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    case 4: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    default: return 0;
    }
}

bool IsControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned value) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", value);
        out += buf;
    };
    // A bad byte advances the position by one and the next byte is judged afresh, so a well-formed
    // character right after a stray byte is kept whole.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = Utf8CharLength(text, pos);
        if (length == 0) {
            escape(static_cast<unsigned char>(text[pos]));
            ++pos;
            continue;
        }
        const char32_t c = Utf8CodePoint(text, pos, length);
        if (c == U'\n')
            out += "\\n";
        else if (c == U'\r')
            out += "\\r";
        else if (c == U'\t')
            out += "\\t";
        else if (IsControlCharacter(c))
            escape(static_cast<unsigned>(c));
        else
            out.append(text, pos, length);
        pos += length;
    }
    return out;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    std::size_t end = 0;
    while (end < text.size()) {
        // A byte that is not UTF-8 stands alone and may end the prefix.
        const std::size_t length = std::max<std::size_t>(1, Utf8CharLength(text, end));
        // For "aé" with maxBytes 2, 'a' ends at 1, then é needs 1 + 2 = 3 > 2, so the prefix is
        // "a".
        if (end + length > maxBytes)
            break;
        end += length;
    }
    return text.substr(0, end);
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillor;

// Each row pairs an input with its exact printed form. C0 and C1 controls, DEL and every byte that
// cannot begin or continue a valid UTF-8 sequence come out as \xNN. Valid characters of any
// script, U+00A0 among them, pass through unchanged.
TEST(Utf8Text, PrintableTextShowsControlsAndKeepsText)
{
    const struct {
        const char *name;
        std::string text;
        std::string printed;
    } rows[] = {
        {"plain", "clip.mp4", "clip.mp4"},
        {"newline splits no line", "a\nb.mp4", "a\\nb.mp4"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"escape sequence", "\x1b[2Jx", "\\x1b[2Jx"},
        {"bell and NUL", std::string("a\x07\0b", 4), "a\\x07\\x00b"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 control (CSI) as its code point", "a\xc2\x9b" "31m", "a\\x9b31m"},
        {"valid UTF-8 of several scripts", "Клип 映画 🎬 é.mp4", "Клип 映画 🎬 é.mp4"},
        {"U+00A0 is not a control", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
        {"a byte that is not UTF-8", "a\xff" "b", "a\\xff" "b"},
        {"a raw C1 byte", "a\x9b" "b", "a\\x9b" "b"},
        {"a cut sequence at the end", "a\xe6\x98", "a\\xe6\\x98"},
        {"overlong slash", "a\xc0\xaf", "a\\xc0\\xaf"},
        {"surrogate", "a\xed\xa0\x80", "a\\xed\\xa0\\x80"},
        {"backslash stays, so escaped text comes out unchanged", "a\\nb", "a\\nb"},
    };
    // The row name is streamed into the failure message so that a broken case can be named.
    // Backslashes are not doubled, so "a\\nb" maps to itself.
    for (const auto &r : rows)
        EXPECT_EQ(PrintableText(r.text), r.printed) << r.name;
}

TEST(Utf8Text, PrefixNeverEndsInsideACharacter)
{
    // The text is two ASCII bytes followed by two 3-byte characters. A character is kept only when
    // all its bytes fit, so limits 2 to 4 give "ab", 5 to 7 give "ab映" and 8 or more give the
    // whole text.
    const std::string text = "ab映画"; // 2 + 3 + 3 bytes
    const struct {
        std::size_t max;
        std::string prefix;
    } rows[] = {{0, ""}, {2, "ab"}, {3, "ab"}, {4, "ab"}, {5, "ab映"}, {7, "ab映"}, {8, "ab映画"}, {100, "ab映画"}};
    for (const auto &r : rows)
        EXPECT_EQ(Utf8Prefix(text, r.max), r.prefix) << r.max;
    // Bytes that are not UTF-8 stand alone and may end a prefix.
    EXPECT_EQ(Utf8Prefix("a\xff\xfe" "b", 2), "a\xff");
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileNameFit.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace quillor;

namespace {

// The name is whole UTF-8: each byte is part of a well-formed character.
bool wholeUtf8(const std::string &name)
{
    // The lead byte gives the character's length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, otherwise four. Each following byte must have the form 10xxxxxx.
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char b = static_cast<unsigned char>(name[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        for (std::size_t k = 1; k < n; ++k)
            if (i + k >= name.size() || (static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

std::string repeat(const std::string &piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(FileNameFit, StemIsCutKeepingSuffixExtensionAndCharacters)
{
    const std::string ascii = repeat("a", 251);   // 251 + ".mp4" = 255
    const std::string cjk = repeat("映", 83) + "a"; // 250 bytes: 1 + ".mp4" = 255
    const std::string emoji = repeat("🎬", 62) + "ab"; // 250 bytes
    // Worked limits: with "(1)" and ".mp4" the stem may use 255 - 4 - 3 = 248 bytes. For the CJK
    // stem that allows 82 whole characters (246 bytes). Four-byte emoji with "(12)" may use 247
    // bytes, which holds 61 of them (244 bytes). A limit of 12 minus ".txt" and "(1)" leaves 5
    // letters. An extension too long to keep is cut as part of the stem, and the number comes
    // last: 1 + 1 + 250 + 3 = 255.
    const struct {
        const char *name;
        std::string stem, suffix, extension;
        std::size_t limit;
        std::string expected;
    } rows[] = {
        {"fits as it is", "clip", "", ".mp4", 255, "clip.mp4"},
        {"ASCII at the limit", ascii, "", ".mp4", 255, ascii + ".mp4"},
        {"ASCII with (1)", ascii, "(1)", ".mp4", 255, repeat("a", 248) + "(1).mp4"},
        {"ASCII with a longer extension", ascii, "", ".flac", 255, repeat("a", 250) + ".flac"},
        {"multi-byte with (1): whole characters go", cjk, "(1)", ".mp4", 255, repeat("映", 82) + "(1).mp4"},
        {"four-byte characters", emoji, "(12)", ".mp4", 255, repeat("🎬", 61) + "(12).mp4"},
        {"the folder's own smaller limit", "abcdefgh", "(1)", ".txt", 12, "abcde(1).txt"},
        {"an extension too long to keep is cut with the name", "a", "(1)", "." + repeat("x", 300), 255,
         "a." + repeat("x", 250) + "(1)"},
    };
    for (const auto &r : rows) {
        const std::string fitted = FitFileName(r.stem, r.suffix, r.extension, r.limit);
        EXPECT_EQ(fitted, r.expected) << r.name;
        EXPECT_LE(fitted.size(), r.limit) << r.name;
        EXPECT_TRUE(wholeUtf8(fitted)) << r.name;
    }
}

TEST(FileNameFit, UniqueNamesCountUpWithinTheLimit)
{
    std::set<std::string> taken;
    const auto isTaken = [&](const std::string &name) { return taken.count(name) != 0; };
    // "é" takes two bytes: 125 × 2 + 5 = 255.
    const std::string longName = repeat("é", 125) + "a.mp4"; // 255 bytes

    EXPECT_EQ(UniqueFileNameIn("clip.mp4", 255, isTaken), "clip.mp4");
    EXPECT_EQ(UniqueFileNameIn(longName, 255, isTaken), longName);
    taken = {"clip.mp4", "clip(1).mp4", longName};
    EXPECT_EQ(UniqueFileNameIn("clip.mp4", 255, isTaken), "clip(2).mp4");
    // With "(1)" the stem may use 248 bytes: 124 "é" fill that, and the final "a" is dropped.
    EXPECT_EQ(UniqueFileNameIn(longName, 255, isTaken), repeat("é", 124) + "(1).mp4");
    // A name without an extension, and one that is only an extension.
    taken = {"clip", ".mp4"};
    EXPECT_EQ(UniqueFileNameIn("clip", 255, isTaken), "clip(1)");
    // A name that is only an extension has an empty stem, so the number goes in front of the
    // extension.
    EXPECT_EQ(UniqueFileNameIn(".mp4", 255, isTaken), "(1).mp4");
    // A name too long from the start is cut before it is tried.
    taken.clear();
    // The stem is cut to 251 bytes so that adding ".avi" makes exactly 255.
    EXPECT_EQ(UniqueFileNameIn(repeat("b", 300) + ".avi", 255, isTaken), repeat("b", 251) + ".avi");
}

TEST(FileNameFit, EveryNumberIsTriedAndTheLastIsReturnedUntested)
{
    int asked = 0;
    const std::string last = UniqueFileNameIn("x.mp4", 255, [&](const std::string &) {
        ++asked;
        return true;
    });
    // The callback always reports the name taken. Every name from x.mp4 to x(32767).mp4 is asked
    // about, and x(32768).mp4 is returned without being asked about.
    EXPECT_EQ(last, "x(32768).mp4");
    EXPECT_EQ(asked, kMaxNameCopies); // the name and (1) to (32767)
}

TEST(FileNameFit, LimitOfAFolder)
{
    EXPECT_EQ(FileNameLimit("/tmp"), 255u);
    EXPECT_EQ(FileNameLimit("/no/such/folder"), 255u); // nothing to ask: NAME_MAX
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <initializer_list>

#include "CatalogueLayout.h"

using namespace quillor;

namespace {

std::array<bool, kOutputFormatCount> offer(std::initializer_list<const char *> names)
{
    // Every format starts as not offered; each named format is looked up and marked by its
    // ordinal.
    std::array<bool, kOutputFormatCount> offered{};
    for (const char *n : names)
        offered[FindFormatByName(n)->Ordinal()] = true;
    return offered;
}

int slotOf(const FormatButtonLayout &l, const char *name)
{
    // The slot of the format's button in the packed layout, where -1 means the button is not
    // shown.
    return l.FormatSlot[FindFormatByName(name)->Ordinal()];
}

} // namespace

TEST(CatalogueLayout, OfferedButtonsArePackedWithoutGaps)
{
    const FormatButtonLayout l = LayoutFormatButtons(offer({"MP4", "FLV", "MOV", "WAV", "FLAC"}));
    // The video buttons fill slots 0 to 2 in order, and hidden formats leave no gap between them.
    EXPECT_EQ(slotOf(l, "MP4"), 0);
    EXPECT_EQ(slotOf(l, "FLV"), 1);
    EXPECT_EQ(slotOf(l, "MOV"), 2);
    for (const char *hidden : {"AVI", "SWF", "MPEG", "RM", "WMV", "3GP", "iPod", "MP3"})
        EXPECT_EQ(slotOf(l, hidden), -1) << hidden;
    // Slots are counted within each class, so the audio buttons start again at 0.
    EXPECT_EQ(slotOf(l, "WAV"), 0);
    EXPECT_EQ(slotOf(l, "FLAC"), 1);
    // Device offers nothing: its class button goes, the audio button moves up.
    EXPECT_EQ(l.ClassSlot, (std::array<int, 3>{0, -1, 1}));
    // With class buttons shown, the format pages start at 172.
    EXPECT_EQ(l.FormatPagesTop, 172);
}

TEST(CatalogueLayout, ClassButtonsOnlyWhenThereIsAChoiceOfClass)
{
    struct Case {
        std::array<bool, kOutputFormatCount> offered;
        std::array<int, 3> classSlots;
        int top;
    };
    std::array<bool, kOutputFormatCount> all;
    all.fill(true);
    // The format pages move up to 120 only when there are no class buttons because exactly one
    // class is offered; with nothing offered, they stay at 172.
    const Case cases[] = {
        {offer({"AVI", "3GP"}), {-1, -1, -1}, 120}, // one class left: no class buttons at all
        {offer({}), {-1, -1, -1}, 172},             // nothing offered: the pages stay
        {offer({"iPad", "MP2"}), {-1, 0, 1}, 172},
        {all, {0, 1, 2}, 172},
    };
    for (const Case &c : cases) {
        const FormatButtonLayout l = LayoutFormatButtons(c.offered);
        EXPECT_EQ(l.ClassSlot, c.classSlots);
        EXPECT_EQ(l.FormatPagesTop, c.top);
    }
    const FormatButtonLayout l = LayoutFormatButtons(all);
    // With every format offered, these two buttons land in fixed slots, 8 and 7.
    EXPECT_EQ(slotOf(l, "3GP"), 8);
    EXPECT_EQ(slotOf(l, "Android"), 7);
}

TEST(CatalogueLayout, ARememberedPresetOutsideTheListSelectsNothing)
{
    const OutputFormat &avi = *FindFormatByName("AVI");
    // AVI keeps a remembered preset 28 but turns 29, 40 and -1 into -1, which selects nothing; M4A
    // keeps preset 1.
    EXPECT_EQ(SelectablePreset(avi, 28), 28);
    EXPECT_EQ(SelectablePreset(avi, 29), -1);
    EXPECT_EQ(SelectablePreset(avi, 40), -1);
    EXPECT_EQ(SelectablePreset(avi, -1), -1);
    EXPECT_EQ(SelectablePreset(*FindFormatByName("M4A"), 1), 1);
}

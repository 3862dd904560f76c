// SPDX-License-Identifier: GPL-3.0-or-later
#include "CatalogueLayout.h"

namespace quillor {

FormatButtonLayout LayoutFormatButtons(const std::array<bool, kOutputFormatCount> &offered)
{
    FormatButtonLayout layout;
    layout.FormatSlot.fill(-1);
    layout.ClassSlot.fill(-1);

    int visibleClasses = 0;
    for (int c = 0; c < kFormatClassCount; ++c) {
        // Offered formats of this class get consecutive slots in table order, skipping the rest:
        // if only its formats 0 and 2 are offered, they get slots 0 and 1.
        int slot = 0;
        for (const OutputFormat &f : FormatsOfClass(static_cast<FormatClass>(c)))
            if (offered[f.Ordinal()])
                layout.FormatSlot[f.Ordinal()] = slot++;
        // A class with nothing offered keeps slot -1 and takes no class slot.
        if (slot > 0)
            layout.ClassSlot[c] = visibleClasses++;
    }

    // A single class needs no buttons to switch between classes.
    if (visibleClasses == 1) {
        // Hides the one remaining class button as well.
        layout.ClassSlot.fill(-1);
        layout.FormatPagesTop = kFormatPagesTopAlone;
    } else {
        layout.FormatPagesTop = kFormatPagesTopWithClasses;
    }
    return layout;
}

int SelectablePreset(const OutputFormat &format, int remembered)
{
    // A remembered index of -1, or 7 for a format with five presets, selects nothing.
    return remembered >= 0 && remembered < format.PresetCount() ? remembered : -1;
}

} // namespace quillor

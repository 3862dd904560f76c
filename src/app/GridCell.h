// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grid placement of the output page's buttons.

#include <QRect>

namespace quillor {

// The index-th cell of a grid filled row by row in a container. Right and
// bottom include the gaps: right = left + cell width + column gap.
struct GridRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const GridRect &) const = default;
};
GridRect GridCellRect(int containerWidth, int top, int left, int index, int cellWidth, int cellHeight, int rowGap,
                      int colGap);

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "GridCell.h"

namespace quillor {

GridRect GridCellRect(int containerWidth, int top, int left, int index, int cellWidth, int cellHeight, int rowGap,
                      int colGap)
{
    // A zero-width cell or a container narrower than one cell still gives
    // one column rather than a division by zero or a negative count.
    int columns = cellWidth > 0 ? (containerWidth - left - colGap) / cellWidth : 1;
    if (columns < 1)
        columns = 1;
    const int row = index / columns;
    const int column = index % columns;
    GridRect r;
    r.left = column * cellWidth + left + column * colGap;
    r.top = row * cellHeight + top + row * rowGap;
    r.right = r.left + cellWidth + colGap;
    r.bottom = r.top + cellHeight + rowGap;
    return r;
}

} // namespace quillor

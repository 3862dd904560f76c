// SPDX-License-Identifier: GPL-3.0-or-later
#include "FFOrientation.h"

#include "FFLoad.h"

#include <cmath>
#include <cstring>

namespace quillor {

std::string TDisplayOrientation::FilterChain() const
{
    // A mirror followed by a quarter turn is one transpose of its own.
    switch (Rotation) {
    case 90:
        return HFlip ? "transpose=clock_flip" : "transpose=clock";
    case 180:
        return HFlip ? "vflip" : "hflip,vflip";
    case 270:
        return HFlip ? "transpose=cclock_flip" : "transpose=cclock";
    default:
        return HFlip ? "hflip" : "";
    }
}

std::string TDisplayOrientation::Description() const
{
    std::string text = HFlip ? "mirrored" : "";
    if (Rotation) {
        if (!text.empty())
            text += " and ";
        text += "rotated " + std::to_string(Rotation) + " degrees clockwise";
    }
    return text.empty() ? "upright" : text;
}

TDisplayOrientation OrientationOfMatrix(const std::int32_t matrix[9])
{
    TDisplayOrientation o;
    // The upper 2x2 part maps a stored point (x, y) to the shown point
    // (a*x + c*y, b*x + d*y). A negative determinant means a mirror; taking
    // the mirror (x -> -x) out first leaves a pure rotation.
    std::int32_t m[9];
    std::memcpy(m, matrix, sizeof m);
    const double det = double(m[0]) * m[4] - double(m[1]) * m[3];
    if (det == 0)
        return o;
    if (det < 0) {
        o.HFlip = true;
        m[0] = -m[0];
        m[1] = -m[1];
    }
    // The library gives the counter-clockwise angle of the matrix.
    const double ccw = ff().av_display_rotation_get(m);
    if (std::isnan(ccw))
        return TDisplayOrientation{};
    long quarter = std::lround(-ccw / 90.0) % 4;
    if (quarter < 0)
        quarter += 4;
    o.Rotation = int(quarter) * 90;
    return o;
}

TDisplayOrientation StreamOrientation(const AVStream *stream)
{
    if (!stream || !ff().av_stream_get_side_data)
        return {};
    size_t size = 0;
    const uint8_t *data = ff().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(std::int32_t))
        return {};
    std::int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    return OrientationOfMatrix(matrix);
}

void OrientBitmap(EngineBitmap &bitmap, const TDisplayOrientation &o)
{
    if (o.Identity() || bitmap.empty())
        return;
    const int w = bitmap.width, h = bitmap.height;
    EngineBitmap out;
    if (o.SwapsAxes())
        out.resize(h, w);
    else
        out.resize(w, h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *src = bitmap.row(y);
        for (int x = 0; x < w; ++x) {
            const int mx = o.HFlip ? w - 1 - x : x; // after the mirror
            int nx = mx, ny = y;
            switch (o.Rotation) {
            case 90: // clockwise: the left column becomes the top row
                nx = h - 1 - y;
                ny = mx;
                break;
            case 180:
                nx = w - 1 - mx;
                ny = h - 1 - y;
                break;
            case 270:
                nx = y;
                ny = w - 1 - mx;
                break;
            default:
                break;
            }
            std::memcpy(out.row(ny) + nx * 3, src + x * 3, 3);
        }
    }
    bitmap = std::move(out);
}

} // namespace quillor

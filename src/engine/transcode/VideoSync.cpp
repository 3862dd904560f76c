// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoSync.h"

#include <algorithm>
#include <cmath>

namespace quillor::transcode {

// Any value other than 0, 2 or a negative one, such as 1 or 3, gives Constant.
VideoSyncMode VideoSyncModeOf(int vsyncOption)
{
    if (vsyncOption == 0)
        return VideoSyncMode::Passthrough;
    if (vsyncOption == 2)
        return VideoSyncMode::Variable;
    if (vsyncOption < 0)
        return VideoSyncMode::Auto;
    return VideoSyncMode::Constant;
}

VideoSyncDecision DecideVideoSync(const VideoSyncInput &in)
{
    VideoSyncDecision out;
    out.nextPts = in.nextPts;
    // a picture without a time goes where the clock stands
    const double pts = in.hasPts ? in.pts : double(in.nextPts);
    if (in.mode == VideoSyncMode::Passthrough) {
        // The clock only moves forward here: with the clock at 10, a picture at 7.6 keeps 10 and a
        // picture at 12.4 moves it to 12.
        if (in.hasPts)
            out.nextPts = std::max<int64_t>(in.nextPts, std::llround(pts));
        return out;
    }
    const double delta = pts - double(in.nextPts);
    // more than a frame late: the clock is past it already
    if (delta < -1.1) {
        out.copies = 0;
        return out;
    }
    // A gap beyond maxGap is neither filled nor dropped; the picture goes once at the clock and
    // damagedGap tells the caller.
    if (in.maxGap > 0 && delta > double(in.maxGap)) {
        out.damagedGap = true;
        return out;
    }
    const bool variable = in.mode == VideoSyncMode::Variable ||
                          (in.mode == VideoSyncMode::Auto && in.variableFpsFormat);
    if (variable) {
        if (delta <= -0.6)
            out.copies = 0;
        else if (delta > 0.6)
            out.nextPts = std::llround(pts);
    } else if (delta > 1.1) {
        // Example: clock at 10 and picture at 13.4 give delta 3.4, so 3 copies starting at 10.
        out.copies = std::llround(delta);
    }
    return out;
}

} // namespace quillor::transcode

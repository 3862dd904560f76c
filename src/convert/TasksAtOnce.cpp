// SPDX-License-Identifier: GPL-3.0-or-later
#include "TasksAtOnce.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>

namespace quillor {

namespace {

// Encoders that thread over frames or rows of one picture on their own.
// An empty name leaves the encoder to the container, which picks one of
// these for the formats that have them (MP4, MKV, WebM).
constexpr std::array<std::string_view, 6> kThreadedEncoders = {"libx264", "libx265", "libvpx-vp9",
                                                               "libaom-av1", "libsvtav1", "librav1e"};

// From about this picture size on, such an encoder's threads have work
// enough to keep every core of a desktop busy.
constexpr long kHDArea = 1280L * 720L;
// Shorter inputs spend too much of their time outside the encoder.
constexpr std::int64_t kShortUs = 10'000'000;

} // namespace

TaskLoad LoadOf(const TOutputOptions &output, int inputWidth, int inputHeight, std::int64_t durationUs)
{
    TaskLoad load;
    load.DurationUs = durationUs;
    if (output.DisableVideo || inputWidth <= 0 || inputHeight <= 0 || output.VideoCodec == "copy")
        return load; // no picture is encoded
    load.VideoCodec = output.VideoCodec.empty() ? std::string("default") : output.VideoCodec;
    const bool sized = output.FrameSize.Width > 0 && output.FrameSize.Height > 0;
    load.Width = sized ? output.FrameSize.Width : inputWidth;
    load.Height = sized ? output.FrameSize.Height : inputHeight;
    return load;
}

bool FillsCores(const TaskLoad &load)
{
    if (load.VideoCodec.empty())
        return false;
    const bool threaded = load.VideoCodec == "default" || std::find(kThreadedEncoders.begin(), kThreadedEncoders.end(),
                                                                    load.VideoCodec) != kThreadedEncoders.end();
    if (!threaded)
        return false;
    if (load.DurationUs > 0 && load.DurationUs < kShortUs)
        return false;
    return static_cast<long>(load.Width) * load.Height >= kHDArea;
}

int AutomaticTasksAtOnce(int taskCount, int cores)
{
    if (cores <= 0)
        cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, std::min(std::max(cores, 1), taskCount));
}

} // namespace quillor

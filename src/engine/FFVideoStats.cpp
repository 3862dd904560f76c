// SPDX-License-Identifier: GPL-3.0-or-later
#include "FFVideoStats.h"

#include <cmath>
#include <ctime>

namespace quillor {

namespace {

// Zero error yields the fixed value 99.99 instead of the infinity log10(0) would give.
double psnr(double d) { return d > 0 ? -10.0 * std::log10(d) : 99.99; }

} // namespace

TVideoStats::~TVideoStats()
{
    if (file_)
        std::fclose(file_);
}

bool TVideoStats::OpenFile(const std::string &fileName)
{
    // An empty name is replaced by one built from the local time of day. The file is opened for
    // appending.
    fileName_ = fileName;
    if (fileName_.empty()) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char name[32];
        std::strftime(name, sizeof name, "vstats_%H%M%S.log", &local);
        fileName_ = name;
    }
    file_ = std::fopen(fileName_.c_str(), "a");
    return file_ != nullptr;
}

void TVideoStats::AddFrame(float quality, char pictureType, int size, const std::uint64_t *errors, int width,
                           int height, double seconds, double frameSeconds)
{
    ++frames_;
    bytes_ += size;
    width_ = width;
    height_ = height;
    // Only rounded qualities from 0 to 31 are counted; any others are left out of the histogram.
    const int qp = int(std::lround(quality));
    if (qp >= 0 && qp < 32)
        ++histogram_[qp];
    // psnr_ follows the latest frame only, so a frame without error data hides PSNR from PsnrText.
    psnr_ = errors != nullptr;
    if (errors)
        for (int j = 0; j < 3; ++j) {
            lastError_[j] = errors[j];
            sumError_[j] += errors[j];
        }
    if (!file_)
        return;
    // The elapsed time is floored at 0.01 s so the average bitrate does not divide by zero.
    if (seconds < 0.01)
        seconds = 0.01;
    std::fprintf(file_, "frame= %5d q= %2.1f ", int(frames_), quality);
    if (errors)
        std::fprintf(file_, "PSNR= %6.2f ", psnr(double(errors[0]) / (double(width) * height * 255.0 * 255.0)));
    std::fprintf(file_, "f_size= %6d ", size);
    const double average = bytes_ * 8 / seconds / 1000.0;
    std::fprintf(file_, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ", bytes_ / 1024.0,
                 seconds, frameSeconds > 0 ? size * 8 / frameSeconds / 1000.0 : 0.0, average);
    std::fprintf(file_, "type= %c\n", pictureType);
    std::fflush(file_);
}

std::string TVideoStats::PsnrText(bool final) const
{
    if (!psnr_ || frames_ == 0)
        return "";
    const char planes[3] = {'Y', 'U', 'V'};
    // The final report uses the summed errors, scaled by the frame count. Otherwise it uses the
    // last frame's errors.
    const std::uint64_t *error = final ? sumError_ : lastError_;
    double errorSum = 0, scaleSum = 0;
    std::string text;
    char item[32];
    for (int j = 0; j < 3; ++j) {
        double scale = double(width_) * height_ * 255.0 * 255.0 * (final ? double(frames_) : 1.0);
        if (j)
            scale /= 4; // the chroma planes of 4:2:0
        errorSum += double(error[j]);
        scaleSum += scale;
        std::snprintf(item, sizeof item, "%c:%2.2f ", planes[j], psnr(double(error[j]) / scale));
        text += item;
    }
    // The '*' value pools all three planes, weighting each by its pixel count.
    std::snprintf(item, sizeof item, "*:%2.2f ", psnr(errorSum / scaleSum));
    return text + item;
}

std::string TVideoStats::HistogramText() const
{
    std::string text;
    char digit[8];
    for (std::int64_t count : histogram_) {
        // Each bucket prints round(log2(count+1)) in hex. A count of 0 gives "0", 7 gives "3" and
        // 1000 gives "A". Counts of about 46341 and above print two characters.
        std::snprintf(digit, sizeof digit, "%X", int(std::lround(std::log2(double(count) + 1))));
        text += digit;
    }
    return text;
}

} // namespace quillor

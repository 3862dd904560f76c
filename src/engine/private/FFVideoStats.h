// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Statistics of an encoded video stream, as the options "psnr", "qphist"
// and "vstats" / "vstats_file" ask for them: the quality of every encoded
// frame, a histogram of its quantisers, and one line per frame in a file.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include <cstdint>
#include <cstdio>
#include <string>

namespace quillor {

class TVideoStats {
public:
    TVideoStats() = default;
    ~TVideoStats();
    TVideoStats(const TVideoStats &) = delete;
    TVideoStats &operator=(const TVideoStats &) = delete;

    // Opens the statistics file (appending); "" names it after the current
    // time: "vstats_HHMMSS.log" in the current folder. False when it
    // cannot be opened.
    bool OpenFile(const std::string &fileName);
    const std::string &FileName() const { return fileName_; }

    // One encoded frame: its quality (quantiser), picture type character,
    // size in bytes, the encoder's squared errors of the three planes (or
    // null without "psnr"), the picture size, and the stream time in
    // seconds after this frame and the time one frame lasts.
    void AddFrame(float quality, char pictureType, int size, const std::uint64_t *errors, int width, int height,
                  double seconds, double frameSeconds);

    // " Y:%2.2f U:%2.2f V:%2.2f *:%2.2f" after "PSNR=" for the progress
    // line: of the last frame, or of all frames in the final report.
    std::string PsnrText(bool final) const;
    // 32 hexadecimal digits, the log2 of each quantiser's count + 1.
    std::string HistogramText() const;

    std::int64_t Frames() const { return frames_; }

private:
    std::FILE *file_ = nullptr;
    std::string fileName_;
    std::int64_t frames_ = 0;
    std::int64_t bytes_ = 0;
    int width_ = 0, height_ = 0;
    std::uint64_t lastError_[3] = {0, 0, 0};
    std::uint64_t sumError_[3] = {0, 0, 0};
    bool psnr_ = false;
    std::int64_t histogram_[32] = {};
};

} // namespace quillor

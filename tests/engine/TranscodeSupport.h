// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the end-to-end transcoding tests share: a fixture folder, a task run
// on the calling thread, and readers of ffprobe's answers and WAV samples.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MediaFixtures.h"

namespace quillor::test {

using Options = std::vector<std::pair<std::string, std::string>>;

// The option lines the window's MP4 presets send (one of its blocks).
inline const Options kX264Block = {
    {"flags", "+loop"},   {"cmp", "+chroma"},         {"deblockalpha", "0"},
    {"deblockbeta", "0"}, {"crf", "24"},              {"refs", "1"},
    {"coder", "0"},       {"me_range", "16"},         {"subq", "5"},
    {"partitions", "+parti4x4+parti8x8+partp8x8"},    {"g", "250"},
    {"keyint_min", "25"}, {"level", "30"},            {"qmin", "10"},
    {"qmax", "51"},       {"trellis", "2"},           {"sc_threshold", "40"},
    {"i_qfactor", "0.71"}};

class TranscodeTest : public EngineFolderTest {
protected:
    TranscodeTest() : EngineFolderTest("quillor-transcode-") {}
};

struct Result {
    bool finished = false;
    bool exception = false;
    std::string message;
    int terminates = 0;
    int64_t total = -1;
};

// Opens the inputs, sets the output options, runs on the calling thread.
Result Convert(const std::vector<std::string> &inputs, const std::string &output, const Options &outputOptions,
               bool join = false);

double Seconds(const std::map<std::string, std::string> &p, const std::string &key);

std::string Value(const std::map<std::string, std::string> &p, const std::string &key);

std::string LongClip();

// 16-bit samples of a canonical PCM WAV file.
std::vector<int16_t> WavSamples(const std::string &path);

// "video.width": the value of the first stream of that type.
std::string StreamValue(const std::map<std::string, std::string> &p, const std::string &key);

} // namespace quillor::test

// SPDX-License-Identifier: GPL-3.0-or-later
// The sync decisions of the transcoding loop as tables: when a picture is
// dropped or copied under each "vsync" mode, when the sound is cut, padded
// or stretched to stay on the input's clock, and how the sample FIFO is
// cut into encoder frames.
#include <gtest/gtest.h>

#include <vector>

#include "transcode/AudioSync.h"
#include "transcode/VideoSync.h"

using namespace quillor::transcode;

namespace {

// ---------------------------------------------------------------------------
// Video frame-rate sync

struct VideoCase {
    const char *name;
    int vsync; // the option's value
    bool variableFpsFormat;
    bool hasPts;
    double pts;
    int64_t nextPts;
    int64_t copies;
    int64_t firstAt;
    int64_t maxGap = 0;
};

class VideoSyncTable : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoSyncTable, DecidesCopiesAndWhereTheyGo)
{
    const VideoCase &c = GetParam();
    VideoSyncInput in;
    in.mode = VideoSyncModeOf(c.vsync);
    in.variableFpsFormat = c.variableFpsFormat;
    in.hasPts = c.hasPts;
    in.pts = c.pts;
    in.nextPts = c.nextPts;
    in.maxGap = c.maxGap;
    const VideoSyncDecision d = DecideVideoSync(in);
    EXPECT_EQ(d.copies, c.copies);
    EXPECT_EQ(d.nextPts, c.firstAt);
}

const VideoCase kVideoCases[] = {
    // constant rate: gaps are filled with copies, late pictures dropped
    {"cfr_on_time", 1, false, true, 10, 10, 1, 10},
    {"cfr_jitter_ahead_kept_once", 1, false, true, 10.9, 10, 1, 10},
    {"cfr_gap_of_three_ticks", 1, false, true, 13, 10, 3, 10},
    {"cfr_gap_rounds_to_nearest", 1, false, true, 12.6, 10, 3, 10},
    {"cfr_small_gap_not_filled", 1, false, true, 11.4, 10, 1, 10},
    {"cfr_first_picture_late_fills_from_zero", 1, false, true, 5, 0, 5, 0},
    {"cfr_slightly_late_still_kept", 1, false, true, 9.2, 10, 1, 10},
    {"cfr_more_than_a_tick_late_dropped", 1, false, true, 8.8, 10, 0, 10},
    {"cfr_no_time_goes_where_the_clock_is", 1, false, false, 0, 7, 1, 7},
    {"unknown_mode_is_constant", 3, false, true, 13, 10, 3, 10},
    // variable rate: never copies; a gap moves the clock, late ones drop
    {"vfr_gap_moves_the_clock", 2, false, true, 13, 10, 1, 13},
    {"vfr_gap_rounds_the_clock", 2, false, true, 12.7, 10, 1, 13},
    {"vfr_small_gap_keeps_the_clock", 2, false, true, 10.5, 10, 1, 10},
    {"vfr_half_tick_late_kept", 2, false, true, 9.5, 10, 1, 10},
    {"vfr_late_dropped", 2, false, true, 9.3, 10, 0, 10},
    {"vfr_far_late_dropped", 2, false, true, 5, 10, 0, 10},
    // auto: variable where the format takes any timing, else constant
    {"auto_variable_format", -1, true, true, 13, 10, 1, 13},
    {"auto_constant_format", -1, false, true, 13, 10, 3, 10},
    {"auto_variable_format_late_dropped", -1, true, true, 9.3, 10, 0, 10},
    // passthrough: every picture once, the clock never goes back
    {"pass_gap_jumps_the_clock", 0, false, true, 13, 10, 1, 13},
    {"pass_late_kept_at_the_clock", 0, false, true, 5, 10, 1, 10},
    {"pass_no_time", 0, true, false, 0, 10, 1, 10},
    // a gap longer than the input can hold is damage: joined up, in every
    // mode but passthrough
    {"cfr_gap_within_the_limit_filled", 1, false, true, 60, 10, 50, 10, 100},
    {"cfr_gap_beyond_the_limit_joined", 1, false, true, 500, 10, 1, 10, 100},
    {"vfr_gap_beyond_the_limit_keeps_the_clock", 2, false, true, 500, 10, 1, 10, 100},
    {"cfr_late_picture_still_dropped_under_a_limit", 1, false, true, 5, 10, 0, 10, 100},
    {"pass_gap_beyond_the_limit_kept", 0, false, true, 500, 10, 1, 500, 100},
};

INSTANTIATE_TEST_SUITE_P(Cases, VideoSyncTable, ::testing::ValuesIn(kVideoCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Pictures of a variable-rate input (times in output ticks) through the
// decision as the loop applies it: where each copy lands.
std::vector<int64_t> runSync(int vsync, bool variableFpsFormat, const std::vector<double> &times)
{
    std::vector<int64_t> out;
    int64_t next = 0;
    for (double t : times) {
        VideoSyncInput in;
        in.mode = VideoSyncModeOf(vsync);
        in.variableFpsFormat = variableFpsFormat;
        in.pts = t;
        in.nextPts = next;
        const VideoSyncDecision d = DecideVideoSync(in);
        next = d.nextPts;
        for (int64_t i = 0; i < d.copies; ++i)
            out.push_back(next++);
    }
    return out;
}

TEST(VideoSyncRun, VariableRateInputBecomesOnePictureATickUnderCfr)
{
    // a stall (2 -> 5), a burst (5, 5.3, 5.6) and a late start
    const std::vector<double> times = {1, 2, 5, 5.3, 5.6, 6, 7, 10};
    const std::vector<int64_t> out = runSync(1, false, times);
    // every tick from 0 on, each exactly once; the clock stays up to a
    // tick behind the pictures, so the last one (at 10) lands on 9
    ASSERT_EQ(out.size(), 10u);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], int64_t(i));
}

TEST(VideoSyncRun, VariableRateInputKeepsItsTimingUnderVfr)
{
    const std::vector<double> times = {1, 2, 5, 5.3, 5.6, 6, 7, 10};
    // no copies; the burst loses what would go back in time
    EXPECT_EQ(runSync(2, false, times), (std::vector<int64_t>{1, 2, 5, 6, 7, 10}));
    // auto picks the same in a format that takes any timing
    EXPECT_EQ(runSync(-1, true, times), runSync(2, false, times));
}

// ---------------------------------------------------------------------------
// Audio sync

constexpr int kRate = 48000;

struct AudioCase {
    const char *name;
    int method;
    bool started;
    int64_t frameUs;
    int64_t queuedEnd; // samples
    int frameSamples;
    int frameRate;
    AudioSyncAction::Kind kind;
    int samples;
};

class AudioSyncTable : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioSyncTable, KeepsTheSoundOnTheInputsClock)
{
    const AudioCase &c = GetParam();
    AudioSyncInput in;
    in.method = c.method;
    in.driftThreshold = 0.1; // 4800 samples
    in.started = c.started;
    in.frameUs = c.frameUs;
    in.queuedEnd = c.queuedEnd;
    in.outRate = kRate;
    in.frameSamples = c.frameSamples;
    in.frameRate = c.frameRate;
    const AudioSyncAction a = DecideAudioSync(in);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.samples, c.samples);
}

using K = AudioSyncAction;
const AudioCase kAudioCases[] = {
    {"off_leaves_any_drift", 0, false, 10000000, 0, 1024, kRate, K::None, 0},
    {"in_step_within_50_samples", 1, false, 1000000, 48000 - 50, 1024, kRate, K::None, 0},
    // the first frame: any gap is filled, any lead cut
    {"first_frame_gap_filled", 1, false, 50000, 0, 1024, kRate, K::AddSilence, 2400},
    {"first_frame_ahead_cut_to_the_frame", 1, false, 0, 2400, 1024, kRate, K::Drop, 1024},
    {"first_frame_ahead_cut", 1, false, 0, 600, 1024, kRate, K::Drop, 600},
    // running: a drift below the threshold is left, or stretched
    {"running_small_drift_left", 1, true, 1050000, 48000, 1024, kRate, K::None, 0},
    {"running_small_drift_stretched", 1000, true, 1005000, 48000, 1024, kRate, K::Compensate, 240},
    {"running_drift_stretched_at_most_by_method", 100, true, 1050000, 48000, 1024, kRate, K::Compensate, 100},
    {"running_lead_squeezed", 100, true, 1000000, 48000 + 2400, 1024, kRate, K::Compensate, -100},
    // running: beyond the threshold it is a jump again
    {"running_gap_beyond_threshold_filled", 1000, true, 1200000, 48000, 1024, kRate, K::AddSilence, 9600},
    {"running_lead_beyond_threshold_cut", 1, true, 1000000, 48000 + 9600, 2048, kRate, K::Drop, 2048},
    // a frame at another rate is cut by what it becomes at the output's
    {"cut_counts_in_output_samples", 1, true, 1000000, 48000 + 9600, 1024, 44100, K::Drop, 1114},
    // a gap is filled with an hour at most
    {"silence_capped_at_an_hour", 1, true, int64_t(2) * 3600 * 1000000, 0, 1024, kRate, K::AddSilence,
     3600 * kRate},
};

INSTANTIATE_TEST_SUITE_P(Cases, AudioSyncTable, ::testing::ValuesIn(kAudioCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AudioSyncJoin, GapBetweenInputsIsFilledUpToTheNextFrame)
{
    EXPECT_EQ(JoinGapSamples(48000, 48000, kRate), 0);
    EXPECT_EQ(JoinGapSamples(47000, 48000, kRate), 0); // ahead already: nothing is cut
    EXPECT_EQ(JoinGapSamples(96000, 48000, kRate), 48000);
    EXPECT_EQ(JoinGapSamples(int64_t(kRate) * 7200, 0, kRate), kRate * 3600);
}

TEST(AudioSyncJoin, FirstSamplesStartAtTheFirstFramesTime)
{
    EXPECT_EQ(FirstSamplePosition(0, false, kRate), 0);
    EXPECT_EQ(FirstSamplePosition(-20000, true, kRate), 0); // never before the start
    EXPECT_EQ(FirstSamplePosition(1000000, true, kRate), 48000);
    EXPECT_EQ(FirstSamplePosition(10, true, 44100), 0);     // 0.441 samples
    EXPECT_EQ(FirstSamplePosition(12, true, 44100), 1);     // 0.529 samples
    // hours in, at a high rate, without overflow
    EXPECT_EQ(FirstSamplePosition(int64_t(1) << 50, true, 192000), int64_t(216172782113784));
}

// ---------------------------------------------------------------------------
// The FIFO cut into encoder frames

struct FifoCase {
    const char *name;
    int available, frameSize;
    bool final, smallLastFrame;
    bool encode;
    int read, samples, silence;
};

class FifoReadTable : public ::testing::TestWithParam<FifoCase> {};

TEST_P(FifoReadTable, CutsWholeFramesAndPadsOnlyTheLast)
{
    const FifoCase &c = GetParam();
    const FifoRead r = DecideFifoRead(c.available, c.frameSize, c.final, c.smallLastFrame);
    EXPECT_EQ(r.encode, c.encode);
    if (!c.encode)
        return;
    EXPECT_EQ(r.read, c.read);
    EXPECT_EQ(r.samples, c.samples);
    EXPECT_EQ(r.silence, c.silence);
    EXPECT_LE(r.samples, FifoFrameCapacity(c.frameSize)); // fits the frame's buffer
}

const FifoCase kFifoCases[] = {
    {"whole_frame", 3000, 1024, false, false, true, 1024, 1024, 0},
    {"exactly_one_frame", 1024, 1024, false, false, true, 1024, 1024, 0},
    {"short_rest_waits", 500, 1024, false, false, false, 0, 0, 0},
    {"short_rest_at_the_end_padded", 500, 1024, true, false, true, 500, 1024, 524},
    {"short_rest_at_the_end_as_short_frame", 500, 1024, true, true, true, 500, 500, 0},
    {"whole_frame_at_the_end_not_padded", 2048, 1024, true, false, true, 1024, 1024, 0},
    {"empty_at_the_end", 0, 1024, true, false, false, 0, 0, 0},
    {"any_size_takes_what_is_there", 100, 0, false, false, true, 100, 100, 0},
    {"any_size_at_most_4096", 10000, 0, false, false, true, 4096, 4096, 0},
    {"any_size_empty", 0, 0, true, true, false, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, FifoReadTable, ::testing::ValuesIn(kFifoCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

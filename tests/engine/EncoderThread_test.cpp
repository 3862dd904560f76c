// SPDX-License-Identifier: GPL-3.0-or-later
// An encoder on its own thread: the same packets in the same order as
// encoding in place, its failures raised on the caller's side with the
// encoder's text, and no wait that does not end.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "FFLoad.h"
#include "transcode/EncoderThread.h"

using namespace quillor;
using namespace quillor::transcode;

namespace {

class EncoderThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFLoader().LoadLibrarySet(EncoderLibraries)) << FFLoader().LastLoadError();
    }

    // MPEG audio layer 2: a fixed frame size, so a frame of another
    // size is refused.
    static CodecContextPtr openEncoder()
    {
        const AVCodec *codec = ff().avcodec_find_encoder(AV_CODEC_ID_MP2);
        CodecContextPtr e(ff().avcodec_alloc_context3(codec));
        e->sample_fmt = AV_SAMPLE_FMT_S16;
        e->sample_rate = 44100;
        ff().av_channel_layout_default(&e->ch_layout, 2);
        e->bit_rate = 192000;
        e->time_base = AVRational{1, 44100};
        EXPECT_GE(ff().avcodec_open2(e.get(), codec, nullptr), 0);
        return e;
    }

    // Frame n of a tone, of the encoder's frame size unless told.
    static FramePtr toneFrame(const AVCodecContext *e, int n, int samples = 0)
    {
        FramePtr f(ff().av_frame_alloc());
        f->format = e->sample_fmt;
        f->sample_rate = e->sample_rate;
        ff().av_channel_layout_copy(&f->ch_layout, &e->ch_layout);
        f->nb_samples = samples > 0 ? samples : e->frame_size;
        EXPECT_GE(ff().av_frame_get_buffer(f.get(), 0), 0);
        auto *s = reinterpret_cast<int16_t *>(f->data[0]);
        for (int i = 0; i < f->nb_samples; ++i) {
            const int64_t at = int64_t(n) * e->frame_size + i;
            s[2 * i] = s[2 * i + 1] = int16_t(8000 * std::sin(at * 0.0627));
        }
        f->pts = int64_t(n) * e->frame_size;
        return f;
    }

    struct Packet {
        std::vector<uint8_t> data;
        int64_t pts;
        bool operator==(const Packet &) const = default;
    };
};

TEST_F(EncoderThreadTest, GivesWhatTheEncoderGivesInPlaceInOrder)
{
    constexpr int kFrames = 120;
    std::vector<Packet> inPlace;
    {
        CodecContextPtr e = openEncoder();
        PacketPtr p(ff().av_packet_alloc());
        for (int n = 0; n <= kFrames; ++n) {
            FramePtr f = n < kFrames ? toneFrame(e.get(), n) : nullptr;
            ASSERT_GE(ff().avcodec_send_frame(e.get(), f.get()), 0);
            while (ff().avcodec_receive_packet(e.get(), p.get()) >= 0) {
                inPlace.push_back({std::vector<uint8_t>(p->data, p->data + p->size), p->pts});
                ff().av_packet_unref(p.get());
            }
        }
    }
    ASSERT_GE(inPlace.size(), size_t(kFrames));

    CodecContextPtr e = openEncoder();
    std::atomic<int> calledOnCaller{0};
    const auto caller = std::this_thread::get_id();
    // A queue of two: the caller waits for room again and again.
    EncoderThread thread(e.get(), 2, "Audio encoding failed",
                         [&](const AVPacket &, EncoderThread::Output &) {
                             if (std::this_thread::get_id() == caller)
                                 ++calledOnCaller;
                         });
    // each take gives the last outputs back to be used again
    std::vector<EncoderThread::Output> out;
    std::vector<Packet> threaded;
    auto takeAll = [&] {
        thread.take(out);
        for (auto &o : out)
            threaded.push_back(
                {std::vector<uint8_t>(o.packet->data, o.packet->data + o.packet->size), o.packet->pts});
    };
    for (int n = 0; n < kFrames; ++n) {
        FramePtr f = toneFrame(e.get(), n);
        thread.send(f.get());
        if (n % 7 == 0)
            takeAll();
    }
    thread.finish();
    takeAll();
    EXPECT_EQ(threaded, inPlace);
    EXPECT_EQ(calledOnCaller, 0);
}

TEST_F(EncoderThreadTest, RefusedFrameIsRaisedAtTheNextHandOverWithTheGivenText)
{
    CodecContextPtr e = openEncoder();
    EncoderThread thread(e.get(), 4, "Audio encoding failed", nullptr);
    // A short frame may only be the last one: the frame after it is refused.
    FramePtr shortFrame = toneFrame(e.get(), 0, 100);
    thread.send(shortFrame.get());
    FramePtr next = toneFrame(e.get(), 1);
    thread.send(next.get());
    try {
        thread.finish();
        FAIL() << "no failure raised";
    } catch (const FFmpegException &x) {
        EXPECT_EQ(x.message(), "Audio encoding failed");
    }
    // and it stays raised at every later hand-over
    std::vector<EncoderThread::Output> out;
    EXPECT_THROW(thread.send(next.get()), FFmpegException);
    EXPECT_THROW(thread.take(out), FFmpegException);
    EXPECT_THROW(thread.finish(), FFmpegException);
}

// Going away with frames still waiting (a stop, or a failure elsewhere
// in the task) neither waits for them nor leaves them behind.
TEST_F(EncoderThreadTest, GoesAwayWithFramesWaiting)
{
    CodecContextPtr e = openEncoder();
    for (int round = 0; round < 20; ++round) {
        EncoderThread thread(e.get(), 16, "Audio encoding failed", nullptr);
        for (int n = 0; n < 16; ++n) {
            FramePtr f = toneFrame(e.get(), round * 16 + n);
            thread.send(f.get());
        }
    }
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "EncoderThread.h"

#include <exception>
#include <utility>

namespace quillor::transcode {

// capacity_ is at least 2, so batch() is at least 1. thread_ is the last member, so run() starts
// only once every other member exists.
EncoderThread::EncoderThread(AVCodecContext *encoder, size_t capacity, std::string failureText,
                             PacketCallback onPacket)
    : encoder_(encoder), capacity_(capacity < 2 ? 2 : capacity), failureText_(std::move(failureText)),
      onPacket_(std::move(onPacket)), thread_([this] { run(); })
{
}

// The thread sees abort_ only in its wait, so a frame already being encoded finishes first; queued
// frames are freed with the deque.
EncoderThread::~EncoderThread()
{
    {
        std::lock_guard<std::mutex> l(mutex_);
        abort_ = true;
    }
    work_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void EncoderThread::raiseFailure()
{
    // Called with the lock held; unwinding releases it.
    throw FFmpegException(failure_);
}

void EncoderThread::send(const AVFrame *f)
{
    if (!f)
        return; // the end comes with finish()
    FramePtr copy;
    {
        std::lock_guard<std::mutex> l(mutex_);
        // A frame the thread is done with is reused before a new one is allocated, and the
        // reference is taken outside the lock.
        if (!spareFrames_.empty()) {
            copy = std::move(spareFrames_.back());
            spareFrames_.pop_back();
        }
    }
    if (!copy)
        copy.reset(ff().av_frame_alloc());
    if (!copy || ff().av_frame_ref(copy.get(), f) < 0)
        throw FFmpegException("av_mallocz fail");
    bool wake = false;
    {
        std::unique_lock<std::mutex> l(mutex_);
        if (failed_)
            raiseFailure();
        // The copy is freed here, since nothing is queued after the end.
        if (endQueued_)
            return; // nothing follows the end
        // The two sides wake each other once per half queue, not once per
        // frame: the worker waits for half the queue to drain, not for one
        // free place, and the thread for half a queue to come, not for one
        // frame. A frame of a few samples costs less to encode than a wake.
        if (frames_.size() >= capacity_) {
            workerWaiting_ = true;
            space_.wait(l, [this] { return failed_ || frames_.size() <= capacity_ / 2; });
            workerWaiting_ = false;
            if (failed_)
                raiseFailure();
        }
        frames_.push_back(std::move(copy));
        // Example: with capacity 8, a waiting thread is woken only once 4 frames are queued.
        wake = threadWaiting_ && frames_.size() >= batch();
    }
    if (wake)
        work_.notify_one();
}

void EncoderThread::finish()
{
    std::unique_lock<std::mutex> l(mutex_);
    // A second call, or one after a failure, queues nothing and only waits or raises.
    if (!endQueued_ && !failed_) {
        endQueued_ = true;
        frames_.push_back(nullptr);
        work_.notify_one();
    }
    workerWaiting_ = true;
    space_.wait(l, [this] { return failed_ || ended_; });
    workerWaiting_ = false;
    if (failed_)
        raiseFailure();
}

void EncoderThread::take(std::vector<Output> &out)
{
    std::lock_guard<std::mutex> l(mutex_);
    for (auto &o : out)
        if (o.packet) {
            ff().av_packet_unref(o.packet.get());
            // Handed-back packets are emptied and kept for reuse by encode().
            sparePackets_.push_back(std::move(o.packet));
        }
    out.clear();
    out.swap(packets_);
    // The swap happens first, so the packets given before the failure are in out when this raises.
    if (failed_)
        raiseFailure();
}

void EncoderThread::run()
{
    PacketPtr scratch(ff().av_packet_alloc());
    for (;;) {
        FramePtr f;
        {
            std::unique_lock<std::mutex> l(mutex_);
            // once started, the thread goes on until the queue is empty
            threadWaiting_ = true;
            // Besides abort, the thread wakes when frames are queued and a batch has gathered, the
            // end is queued, or it is still draining.
            work_.wait(l, [this] {
                return abort_ || (!frames_.empty() && (draining_ || endQueued_ || frames_.size() >= batch()));
            });
            threadWaiting_ = false;
            if (abort_)
                return;
            f = std::move(frames_.front());
            frames_.pop_front();
            // Once started, the thread keeps taking frames without waiting for a new batch until
            // the queue is empty.
            draining_ = !frames_.empty();
            if (workerWaiting_ && frames_.size() <= capacity_ / 2)
                space_.notify_one();
        }
        // A null frame is the end; encode() sends it as null, which flushes the encoder.
        const bool end = !f;
        std::string failure;
        try {
            if (!scratch)
                throw FFmpegException("av_mallocz fail");
            encode(f.get(), scratch);
        } catch (const std::exception &e) {
            failure = e.what();
        }
        std::lock_guard<std::mutex> l(mutex_);
        if (f) {
            ff().av_frame_unref(f.get());
            spareFrames_.push_back(std::move(f));
        }
        // A failure drops every queued frame and wakes the worker, which then raises failure_.
        if (!failure.empty()) {
            failure_ = failure;
            failed_ = true;
            frames_.clear();
            space_.notify_one();
            return;
        }
        if (end) {
            ended_ = true;
            space_.notify_one();
            return;
        }
    }
}

void EncoderThread::encode(AVFrame *f, PacketPtr &scratch)
{
    int r = ff().avcodec_send_frame(encoder_, f);
    // EOF from send means the encoder was already flushed, so it is not a failure.
    if (r < 0 && r != AVERROR_EOF)
        throw FFmpegException(failureText_);
    for (;;) {
        r = ff().avcodec_receive_packet(encoder_, scratch.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            throw FFmpegException(failureText_);
        Output out;
        {
            std::lock_guard<std::mutex> l(mutex_);
            if (!sparePackets_.empty()) {
                out.packet = std::move(sparePackets_.back());
                sparePackets_.pop_back();
            }
        }
        if (!out.packet)
            out.packet.reset(ff().av_packet_alloc());
        if (!out.packet)
            throw FFmpegException("av_mallocz fail");
        // The move leaves scratch empty for the next receive.
        ff().av_packet_move_ref(out.packet.get(), scratch.get());
        // The callback runs on this thread without the lock, before the packet is queued for
        // take().
        if (onPacket_)
            onPacket_(*out.packet, out);
        std::lock_guard<std::mutex> l(mutex_);
        packets_.push_back(std::move(out));
    }
}

} // namespace quillor::transcode

#include "EncoderThread.h"

#include <exception>
#include <utility>

namespace quillor::transcode {

EncoderThread::EncoderThread(AVCodecContext *encoder, size_t capacity, std::string failureText,
                             PacketCallback onPacket)
    : encoder_(encoder), capacity_(capacity < 2 ? 2 : capacity), failureText_(std::move(failureText)),
      onPacket_(std::move(onPacket)), thread_([this] { run(); })
{
}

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
    throw FFmpegException(failure_);
}

void EncoderThread::send(const AVFrame *f)
{
    if (!f)
        return; // the end comes with finish()
    FramePtr copy(ff().av_frame_alloc());
    if (!copy || ff().av_frame_ref(copy.get(), f) < 0)
        throw FFmpegException("av_mallocz fail");
    bool wake = false;
    {
        std::unique_lock<std::mutex> l(mutex_);
        if (failed_)
            raiseFailure();
        if (endQueued_)
            return; // nothing follows the end
        // Wait for half the queue to drain, not for one free place: the
        // two sides then wake each other once per half queue, not per frame.
        if (frames_.size() >= capacity_) {
            workerWaiting_ = true;
            space_.wait(l, [this] { return failed_ || frames_.size() <= capacity_ / 2; });
            workerWaiting_ = false;
            if (failed_)
                raiseFailure();
        }
        frames_.push_back(std::move(copy));
        wake = threadWaiting_;
    }
    if (wake)
        work_.notify_one();
}

void EncoderThread::finish()
{
    std::unique_lock<std::mutex> l(mutex_);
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
    for (auto &p : packets_)
        out.push_back(std::move(p));
    packets_.clear();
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
            threadWaiting_ = true;
            work_.wait(l, [this] { return abort_ || !frames_.empty(); });
            threadWaiting_ = false;
            if (abort_)
                return;
            f = std::move(frames_.front());
            frames_.pop_front();
            if (workerWaiting_ && frames_.size() <= capacity_ / 2)
                space_.notify_one();
        }
        std::string failure;
        try {
            if (!scratch)
                throw FFmpegException("av_mallocz fail");
            encode(f.get(), scratch);
        } catch (const std::exception &e) {
            failure = e.what();
        }
        std::lock_guard<std::mutex> l(mutex_);
        if (!failure.empty()) {
            failure_ = failure;
            failed_ = true;
            frames_.clear();
            space_.notify_one();
            return;
        }
        if (!f) {
            ended_ = true;
            space_.notify_one();
            return;
        }
    }
}

void EncoderThread::encode(AVFrame *f, PacketPtr &scratch)
{
    int r = ff().avcodec_send_frame(encoder_, f);
    if (r < 0 && r != AVERROR_EOF)
        throw FFmpegException(failureText_);
    for (;;) {
        r = ff().avcodec_receive_packet(encoder_, scratch.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            throw FFmpegException(failureText_);
        Output out;
        out.packet.reset(ff().av_packet_alloc());
        if (!out.packet)
            throw FFmpegException("av_mallocz fail");
        ff().av_packet_move_ref(out.packet.get(), scratch.get());
        if (onPacket_)
            onPacket_(*out.packet, out);
        std::lock_guard<std::mutex> l(mutex_);
        packets_.push_back(std::move(out));
    }
}

} // namespace quillor::transcode

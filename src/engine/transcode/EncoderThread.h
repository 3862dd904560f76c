// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An output stream's encoder on a thread of its own, so that the task's
// worker reads, decodes, filters and converts the next frames while the
// encoder works on the last ones.
//
// Data flow: the worker hands frames in (a reference each, so the frame
// it holds stays its own) through a bounded queue; the thread sends them
// to the encoder and keeps what comes out, in order; the worker takes the
// packets and writes them, so the muxer is only ever used from the worker.
// What must follow each packet at once on the encoder's side (its pass
// log line, its quality) is done on the thread by the packet callback.
// A failure on the thread ends it; the worker raises it with the same text
// at its next hand-over. The thread never waits for the worker, so the
// worker's waits always end.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "Handles.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillor::transcode {

class EncoderThread {
public:
    struct Output {
        PacketPtr packet;
        float quality = -1; // below 0: the packet did not say
    };
    // Runs on the thread for each packet the encoder gives, before the
    // worker can see it; may fill in the output's quality.
    using PacketCallback = std::function<void(const AVPacket &, Output &)>;

    // Encodes into an opened encoder; at most `capacity` frames wait.
    // failureText is raised when the encoder refuses a frame or fails.
    EncoderThread(AVCodecContext *encoder, size_t capacity, std::string failureText, PacketCallback onPacket);
    // Stops at once: frames not yet encoded are dropped.
    ~EncoderThread();
    EncoderThread(const EncoderThread &) = delete;
    EncoderThread &operator=(const EncoderThread &) = delete;

    // A frame to the queue; waits while the queue is full. Raises the
    // thread's failure. Nothing is sent after finish().
    void send(const AVFrame *f);
    // The end to the queue, then waits until the encoder gave what it
    // held back. Raises the thread's failure.
    void finish();
    // What the encoder gave so far, in order, in place of what out held:
    // outputs handed back (their packets written, so empty) are used
    // again, as are the frames the thread is done with, so that an
    // encoder of many small frames does not cost an allocation each.
    // Raises the thread's failure.
    void take(std::vector<Output> &out);

private:
    void run();
    void encode(AVFrame *f, PacketPtr &scratch);
    void raiseFailure(); // with the lock held
    size_t batch() const { return capacity_ / 2; }

    AVCodecContext *encoder_;
    const size_t capacity_;
    const std::string failureText_;
    PacketCallback onPacket_;

    std::mutex mutex_;
    std::condition_variable work_;  // the thread waits for frames
    std::condition_variable space_; // the worker waits for room or the end
    std::deque<FramePtr> frames_;   // a null entry is the end
    std::vector<Output> packets_;
    std::vector<FramePtr> spareFrames_;
    std::vector<PacketPtr> sparePackets_;
    std::string failure_;
    bool failed_ = false;
    bool endQueued_ = false;
    bool ended_ = false;
    bool abort_ = false;
    bool draining_ = false; // the thread goes on until the queue is empty
    bool threadWaiting_ = false;
    bool workerWaiting_ = false;
    std::thread thread_; // last: started when everything above exists
};

} // namespace quillor::transcode

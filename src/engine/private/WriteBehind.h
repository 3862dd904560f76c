// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a file on a thread of its own.
//
// A muxer's write is a copy into the page cache, and for a file that is
// only rewrapped that copy is a third of all the work. A WriteBehind takes
// each block the muxer hands over, keeps a copy in one of a few buffers of
// its own and returns at once; its thread writes the blocks in order while
// the muxer goes on with the next packets, on the other core.
//
// What anyone sees of the file stays as if every write had been made when
// it was asked for: a seek, a size query or the close first waits until
// everything is written, and so does a read of the same file through the
// engine's I/O (DrainWritesTo; a muxer that reads its output back, to move
// the index to the front, opens it again). A write that fails is reported
// by the next call, and at the latest by Close.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace quillor {

class WriteBehind {
public:
    // Writes to fd (a regular file, not owned). Null when no thread can be
    // started: the caller then writes by itself.
    static std::unique_ptr<WriteBehind> Start(int fd);
    ~WriteBehind(); // waits for what is queued

    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    // Queues a copy of the block; returns size, or a negative AVERROR
    // code of an earlier write that failed.
    int Write(const uint8_t *data, int size);
    // Waits until every queued block is written; 0 or the first error.
    int Drain();
    // Where the next block lands: the file's offset after a seek, which
    // the caller makes once everything is written.
    void SetPosition(int64_t offset);
    // The file's size once everything queued is written, without waiting:
    // the larger of the size on disk and the furthest end of a block.
    int64_t Size();

    struct Impl;

private:
    explicit WriteBehind(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// Waits for the queued writes of every WriteBehind on the file (device
// and inode) before that file is read.
void DrainWritesTo(dev_t device, ino_t inode);

// Writes the whole block to fd (0 or a negative AVERROR code), starting
// the disk's write-back every few megabytes (`unstarted` counts the bytes
// since it was last started). Outputs are flushed to disk before they get
// their final names; started early, without waiting, the disk works while
// the encoders do and the flush at the end has little left to wait for.
int WriteToFile(int fd, const uint8_t *data, int size, int64_t &unstarted);

} // namespace quillor

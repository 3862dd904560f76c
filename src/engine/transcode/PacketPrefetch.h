// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading ahead: an input's packets demuxed on a thread of their own.
//
// Demuxing (the read from the file, parsing the container, a copy of each
// packet) is a fifth of a rewrap's work and waits for the disk when the
// file is not cached. Done beside the loop, it overlaps the muxing and the
// decoding on the other core. The reader stays a few packets and megabytes
// ahead; what it read is handed over in the order it was read, with the
// result codes av_read_frame gave, so the loop sees the same packets and
// the same end as it would reading by itself.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "Handles.h"

#include <memory>

namespace quillor::transcode {

class PacketPrefetch {
public:
    // Starts reading ic ahead. The format context is the reader's until
    // the PacketPrefetch is destroyed. Null when no thread can be had.
    static std::unique_ptr<PacketPrefetch> Start(TCustomFFmpeg::Impl &d, AVFormatContext *ic);
    // Stops the reader and waits for it; what it read ahead is freed.
    ~PacketPrefetch();

    PacketPrefetch(const PacketPrefetch &) = delete;
    PacketPrefetch &operator=(const PacketPrefetch &) = delete;

    // The next packet, as av_read_frame(ic, into) would have given it.
    int Read(AVPacket *into);

    struct Impl;

private:
    explicit PacketPrefetch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> p;
};

// An input's reader, once its first read decided whether it has one.
struct InputPrefetch {
    bool started = false;
    std::unique_ptr<PacketPrefetch> reader;
};

} // namespace quillor::transcode

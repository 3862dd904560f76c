// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stream copy of downloaded media into one file: the audio and video
// streams of one or more local inputs (the joined segments of a playlist,
// or a separate video and audio track) are written into MP4 as they are,
// without decoding; into MPEG-TS when MP4 cannot hold one of the codecs.
// Timestamps that jump (a playlist's discontinuities) are made to follow on.
//
// Needs libavutil, libavcodec and libavformat loaded (RemuxLibraries).

#include "FFLoad.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillor {

constexpr TLibrarySet RemuxLibraries = LibraryBit(lkAVUtil) | LibraryBit(lkSwResample) | LibraryBit(lkAVCodec) |
                                       LibraryBit(lkAVFormat);

// An input file that is still being written: the copy reads only the
// bytes committed so far and waits for more until the writer says the file
// is complete (or gives up). Lets the copy run while the file is fetched.
// Shared between the writer's thread and the copy's.
class GrowingInput {
public:
    // More whole bytes are in the file.
    void Commit(std::int64_t bytes);
    // Nothing more will come: the file is complete, or (abandon) never will be.
    void Complete();
    void Abandon();

    // For the reader: waits until `position` is below the committed size,
    // or the file has ended. Returns the bytes readable from `position`
    // (0 at the end), -1 when abandoned.
    std::int64_t WaitReadable(std::int64_t position);
    // The whole size once complete, else -1.
    std::int64_t KnownSize();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t committed_ = 0;
    bool complete_ = false;
    bool abandoned_ = false;
};

struct RemuxResult {
    bool ok = false;
    std::string error;     // why it failed
    std::string extension; // ".mp4" or ".ts"
    std::string path;      // the file written
};

// Copies the streams of `inputs` into the file that `outputFor(extension)`
// names (called once, after the container is chosen). `stop`, when set,
// ends the copy early (a failure "cancelled"). A failed copy removes what
// it wrote.
// An input with a GrowingInput is read as a stream (no seeking to its end),
// as far as its writer has committed.
RemuxResult RemuxWithoutReencoding(const std::vector<std::string> &inputs,
                                   const std::function<std::string(const std::string &extension)> &outputFor,
                                   const std::atomic<bool> *stop = nullptr,
                                   const std::vector<std::shared_ptr<GrowingInput>> &growing = {});

// AES-128-CBC with PKCS#7 padding, in place: `size` (a multiple of 16) is
// replaced by the length without the padding. False (data unchanged in
// length) when the key or IV is not 16 bytes, the size is not a multiple
// of 16 or the padding is not valid.
bool DecryptAes128Cbc(const std::uint8_t key[16], const std::uint8_t iv[16], std::uint8_t *data,
                      std::int64_t &size);

} // namespace quillor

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
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillor {

constexpr TLibrarySet RemuxLibraries = LibraryBit(lkAVUtil) | LibraryBit(lkSwResample) | LibraryBit(lkAVCodec) |
                                       LibraryBit(lkAVFormat);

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
RemuxResult RemuxWithoutReencoding(const std::vector<std::string> &inputs,
                                   const std::function<std::string(const std::string &extension)> &outputFor,
                                   const std::atomic<bool> *stop = nullptr);

// AES-128-CBC with PKCS#7 padding, in place: `size` (a multiple of 16) is
// replaced by the length without the padding. False (data unchanged in
// length) when the key or IV is not 16 bytes, the size is not a multiple
// of 16 or the padding is not valid.
bool DecryptAes128Cbc(const std::uint8_t key[16], const std::uint8_t iv[16], std::uint8_t *data,
                      std::int64_t &size);

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Output files that appear under their final name only when complete.
//
// A conversion writes into a hidden file beside its final name
// (".name.avi.part") and moves it to the final name when it ends, without
// replacing anything. A process killed meanwhile leaves no broken file under
// a name the user sees.
//
// The hidden file is also the name's reservation between processes: its
// writer holds an exclusive flock() on it for as long as it lives, so a
// second program never picks a name that another one is writing. A hidden
// file whose lock is free was left by a writer that died: the name counts
// as free, and the next writer that reserves it takes the file over.
//
// Failures return false and keep LastError(); nothing throws.

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace quillor {

// What the hidden name adds to the final one: a leading "." and ".part".
// A final name that fits the folder's limit minus this leaves room for it.
inline constexpr std::size_t kPartNameExtra = 6;

// "dir/.name.part" for "dir/name".
std::string PartPathOf(const std::string &finalPath);

// True when `finalPath` exists (a dangling link too) or a living writer
// holds its hidden file.
bool OutputNameTaken(const std::string &finalPath);

class OutputReservation {
public:
    OutputReservation() = default;
    // Deletes the hidden file unless it was published.
    ~OutputReservation();
    OutputReservation(const OutputReservation &) = delete;
    OutputReservation &operator=(const OutputReservation &) = delete;

    // Reserves `wanted`, else the first free of wanted(1), wanted(2), ...
    // fitted to the folder's limit: creates (or takes over) its hidden file,
    // empty and locked.
    bool Reserve(const std::string &wanted);

    // The reserved file's descriptor (the caller writes through a dup()),
    // its final path (updated by Publish) and its hidden path.
    int Fd() const { return fd_; }
    const std::string &FinalPath() const { return finalPath_; }
    const std::string &PartPath() const { return partPath_; }
    bool Reserved() const { return fd_ >= 0; }

    // True while the hidden path still leads to the reserved file (its
    // folder was not removed, nothing took its place).
    bool StillOurs() const;

    // Flushes the file to disk and gives it its final name without
    // replacing anything: when that name got taken meanwhile, the next free
    // one. FinalPath() then says where it went.
    bool Publish();
    // Deletes the hidden file (when it is still ours) and lets it go.
    void Discard();

    const std::string &LastError() const { return lastError_; }

private:
    int reserveExactly(const std::string &finalPath);
    void release();
    bool fail(const std::string &what, int error);

    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::string wanted_;
    std::string finalPath_;
    std::string partPath_;
    std::string lastError_;
};

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillor {


TMemoryStream::~TMemoryStream()
{
    // std::free on a null pointer does nothing, so a stream that was never written is released
    // without a check.
    std::free(data_);
}

void TMemoryStream::Reserve(std::int64_t count)
{
    // Capacity only grows; a request at or below it changes nothing.
    if (count <= capacity_)
        return;
    // On failure realloc leaves the old block in place, so the stream keeps its data and stays
    // usable after the throw.
    void *grown = std::realloc(data_, static_cast<std::size_t>(count));
    if (!grown)
        throw std::bad_alloc();
    data_ = static_cast<char *>(grown);
    capacity_ = count;
}

std::int64_t TMemoryStream::Write(const char *data, std::int64_t count)
{
    if (count <= 0)
        return 0;
    const std::int64_t end = position_ + count;
    // Growth is at least doubling, so many small writes reallocate rarely: with capacity 100, a
    // write ending at 120 reserves 200.
    if (end > capacity_)
        Reserve(std::max(end, capacity_ * 2));
    // After a Seek past the end, the gap between the old size and the position is zeroed so that
    // Data() holds no uninitialised bytes.
    if (position_ > size_)
        std::memset(data_ + size_, 0, static_cast<std::size_t>(position_ - size_));
    std::memcpy(data_ + position_, data, static_cast<std::size_t>(count));
    position_ = end;
    if (end > size_)
        size_ = end;
    return count;
}

std::int64_t TMemoryStream::Read(char *data, std::int64_t count)
{
    // A position at or beyond the size gives a negative or zero count, and 0 is returned.
    const std::int64_t left = size_ - position_;
    const std::int64_t n = count < left ? count : left;
    if (n <= 0)
        return 0;
    std::memcpy(data, data_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

bool TMemoryStream::Seek(std::int64_t position)
{
    if (position < 0)
        return false;
    // A position past the end is accepted; it takes effect at the next Write, which fills the gap.
    position_ = position;
    return true;
}

TFileStream::TFileStream(const std::string &path, bool truncate)
{
    // O_CLOEXEC keeps the descriptor from being inherited by programs started later.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC;
    if (truncate)
        flags |= O_TRUNC;
    fd_ = ::open(path.c_str(), flags, 0666);
    // The errno of the failed open is kept for Error(); IsOpen() reports false.
    if (fd_ < 0)
        error_ = errno;
}

TFileStream::~TFileStream()
{
    Close();
}

void TFileStream::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting to -1 makes a second Close, or the destructor after Close, do nothing.
    fd_ = -1;
}

std::int64_t TFileStream::Write(const char *data, std::int64_t count)
{
    std::int64_t done = 0;
    // pwrite at the stream's own position leaves the descriptor's file offset unused; a partial
    // write loops for the rest, EINTR is retried, and another error is recorded and ends the loop
    // with a short count.
    while (fd_ >= 0 && done < count) {
        const ssize_t n = ::pwrite(fd_, data + done, static_cast<std::size_t>(count - done), position_);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            break;
        }
        done += n;
        position_ += n;
    }
    return done;
}

std::int64_t TFileStream::Read(char *data, std::int64_t count)
{
    std::int64_t done = 0;
    while (fd_ >= 0 && done < count) {
        // A return of 0 is end of file and ends the loop without an error; EINTR is retried.
        const ssize_t n = ::pread(fd_, data + done, static_cast<std::size_t>(count - done), position_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                error_ = errno;
            break;
        }
        done += n;
        position_ += n;
    }
    return done;
}

std::int64_t TFileStream::Size() const
{
    struct stat st {};
    // A closed stream or a failed fstat reports size 0.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return 0;
    return st.st_size;
}

bool TFileStream::Truncate(std::int64_t size)
{
    // A file that already has the size is left alone: on ext4 even a
    // truncate to the same size of 0 marks the file to be flushed to disk
    // when it is closed, and a large part file that is removed right
    // after must then wait for that write and its discard.
    if (fd_ < 0)
        return false;
    struct stat st {};
    // If fstat fails, the size is unknown and ftruncate is called anyway.
    if (::fstat(fd_, &st) == 0 && st.st_size == size)
        return true;
    return ::ftruncate(fd_, size) == 0;
}

bool TFileStream::Seek(std::int64_t position)
{
    if (position < 0)
        return false;
    // Only the stored position changes; the next pread or pwrite uses it.
    position_ = position;
    return true;
}

} // namespace quillor

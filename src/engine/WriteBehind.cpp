// SPDX-License-Identifier: GPL-3.0-or-later
#include "WriteBehind.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FFLoad.h"

namespace quillor {

namespace {

constexpr int64_t kWriteBackStep = 8 << 20;
// The muxer hands over blocks of its buffer's size (a quarter megabyte),
// and some in bursts: a Matroska cluster, up to 5 MB, goes out at once.
// Room for a whole burst lets the muxer go straight on with the next
// packets instead of waiting for the disk's copy; a file written at an
// even pace never needs more than a few, and fresh memory costs time.
// So the depth starts small and doubles each time the muxer had to wait.
constexpr std::size_t kFirstBuffers = 4;
constexpr std::size_t kMaxBuffers = 32;

struct Registry {
    std::mutex m;
    std::vector<WriteBehind::Impl *> open;
    std::atomic<int> count{0};
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

int WriteToFile(int fd, const uint8_t *data, int size, int64_t &unstarted)
{
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    unstarted += done;
    if (unstarted >= kWriteBackStep) {
        unstarted = 0;
        // not a regular file (a pipe): nothing to start, and nothing lost
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    return 0;
}

struct WriteBehind::Impl {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::mutex m;
    // Each side is woken only when it sleeps: a wake-up for every block
    // would hand the core back and forth thousands of times a second.
    std::condition_variable work; // the writer waits for blocks
    std::condition_variable room; // writers and drainers wait for the writer
    bool writerAsleep = false;
    int waiting = 0; // callers asleep on `room`
    std::deque<std::vector<uint8_t>> queued;
    std::vector<std::vector<uint8_t>> spare;
    std::size_t buffers = 0; // queued, spare or being written
    std::size_t depth = kFirstBuffers; // buffers allowed now
    // A sleeping writer is woken once half of them wait, not for each
    // block.
    std::size_t wakeBatch() const { return depth / 2; }
    bool writing = false;
    bool stopping = false;
    int error = 0; // the first failed write's AVERROR code
    int64_t unstarted = 0;
    int64_t position = 0; // where the next queued block lands
    int64_t furthest = 0; // the furthest end of a queued block
    std::thread thread;

    void run()
    {
        std::unique_lock<std::mutex> l(m);
        for (;;) {
            while (queued.empty() && !stopping) {
                writerAsleep = true;
                work.wait(l);
                writerAsleep = false;
            }
            if (queued.empty())
                return;
            std::vector<uint8_t> block = std::move(queued.front());
            queued.pop_front();
            writing = true;
            const bool failed = error != 0;
            l.unlock();
            // after a failure nothing more is written: the file would
            // have a hole where the failed block belongs
            const int r = failed ? 0 : WriteToFile(fd, block.data(), static_cast<int>(block.size()), unstarted);
            l.lock();
            if (r < 0 && error == 0)
                error = r;
            spare.push_back(std::move(block));
            writing = false;
            if (waiting > 0)
                room.notify_all();
        }
    }

    // Sleeps on `room` until done() holds; a writer that waits for more
    // blocks is told to write what there is first.
    template <typename Done> void await(std::unique_lock<std::mutex> &l, Done done)
    {
        while (!done()) {
            if (writerAsleep && !queued.empty())
                work.notify_one();
            ++waiting;
            room.wait(l);
            --waiting;
        }
    }

    int drain()
    {
        std::unique_lock<std::mutex> l(m);
        await(l, [&] { return queued.empty() && !writing; });
        return error;
    }
};

WriteBehind::WriteBehind(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

std::unique_ptr<WriteBehind> WriteBehind::Start(int fd)
{
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    impl->device = st.st_dev;
    impl->inode = st.st_ino;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    impl->position = at > 0 ? at : 0;
    try {
        impl->thread = std::thread([p = impl.get()] {
            ::pthread_setname_np(::pthread_self(), "quillor-write");
            p->run();
        });
    } catch (const std::system_error &) {
        return nullptr;
    }
    Registry &r = registry();
    {
        std::lock_guard<std::mutex> l(r.m);
        r.open.push_back(impl.get());
        r.count.fetch_add(1);
    }
    return std::unique_ptr<WriteBehind>(new WriteBehind(std::move(impl)));
}

WriteBehind::~WriteBehind()
{
    Registry &r = registry();
    {
        std::lock_guard<std::mutex> l(r.m);
        r.open.erase(std::remove(r.open.begin(), r.open.end(), d.get()), r.open.end());
        r.count.fetch_sub(1);
    }
    {
        std::lock_guard<std::mutex> l(d->m);
        d->stopping = true;
    }
    d->work.notify_one();
    d->thread.join();
}

int WriteBehind::Write(const uint8_t *data, int size)
{
    std::vector<uint8_t> block;
    {
        std::unique_lock<std::mutex> l(d->m);
        auto ready = [&] { return d->error != 0 || !d->spare.empty() || d->buffers < d->depth; };
        if (!ready())
            d->depth = std::min(d->depth * 2, kMaxBuffers);
        d->await(l, ready);
        if (d->error != 0)
            return d->error;
        if (!d->spare.empty()) {
            block = std::move(d->spare.back());
            d->spare.pop_back();
        } else {
            ++d->buffers;
        }
    }
    try {
        block.assign(data, data + size);
    } catch (const std::bad_alloc &) {
        std::lock_guard<std::mutex> l(d->m);
        d->spare.push_back(std::move(block));
        return AVERROR(ENOMEM);
    }
    bool wake;
    {
        std::lock_guard<std::mutex> l(d->m);
        d->queued.push_back(std::move(block));
        d->position += size;
        d->furthest = std::max(d->furthest, d->position);
        wake = d->writerAsleep && d->queued.size() >= d->wakeBatch();
    }
    if (wake)
        d->work.notify_one();
    return size;
}

int WriteBehind::Drain()
{
    return d->drain();
}

void WriteBehind::SetPosition(int64_t offset)
{
    std::lock_guard<std::mutex> l(d->m);
    d->position = offset;
}

int64_t WriteBehind::Size()
{
    struct stat st {};
    const int64_t onDisk = ::fstat(d->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    std::lock_guard<std::mutex> l(d->m);
    return std::max(onDisk, d->furthest);
}

void DrainWritesTo(dev_t device, ino_t inode)
{
    Registry &r = registry();
    if (r.count.load() == 0)
        return;
    std::lock_guard<std::mutex> l(r.m);
    for (WriteBehind::Impl *w : r.open)
        if (w->device == device && w->inode == inode)
            w->drain();
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "PacketPrefetch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace quillor::transcode {

namespace {

// How far ahead the reader goes. It starts near, and goes further each
// time the loop finds nothing read: a muxer that works in bursts (a
// Matroska cluster at a time) needs a long lead to keep both cores busy,
// while a loop that is never starved would only fill fresh memory, which
// costs more than it gives on a short file.
constexpr std::size_t kFirstPackets = 32;
constexpr int64_t kFirstBytes = 1 << 20;
constexpr std::size_t kMaxPackets = 256;
constexpr int64_t kMaxBytes = 32 << 20;

} // namespace

struct PacketPrefetch::Impl {
    TCustomFFmpeg::Impl *d = nullptr;
    AVFormatContext *ic = nullptr;
    std::mutex m;
    // Each side is woken only when it sleeps, so that a packet's hand-over
    // costs no system call while both are busy.
    std::condition_variable readable; // the loop waits for a packet
    std::condition_variable writable; // the reader waits for room
    bool loopAsleep = false;
    bool readerAsleep = false;
    struct Item {
        AVPacket *packet; // null with a result code
        int result;
    };
    std::deque<Item> items;
    int64_t bytes = 0;
    bool stopping = false;
    bool ended = false; // the reader gave its last result
    int lastResult = AVERROR_EOF;
    std::thread thread;

    std::size_t packetLead = kFirstPackets;
    int64_t byteLead = kFirstBytes;

    bool full() const { return !items.empty() && (items.size() >= packetLead || bytes >= byteLead); }
    // A full reader sleeps until half of what it read is taken: woken for
    // every packet, it would take turns with the loop packet by packet.
    bool halfEmpty() const { return items.size() <= packetLead / 2 && bytes <= byteLead / 2; }
    void lengthenLead()
    {
        packetLead = std::min(packetLead * 2, kMaxPackets);
        byteLead = std::min(byteLead * 2, kMaxBytes);
    }

    void run()
    {
        // A stop request interrupts this thread's blocking reads too.
        const std::thread::id self = std::this_thread::get_id();
        TInterruptCB::instance().AddInterruptHandler(self, d, &TCustomFFmpeg::Impl::stopCheck);
        AVPacket *pkt = ff().av_packet_alloc();
        for (;;) {
            {
                std::unique_lock<std::mutex> l(m);
                while (full() && !stopping) {
                    readerAsleep = true;
                    writable.wait(l);
                    readerAsleep = false;
                }
                if (stopping)
                    break;
            }
            const int r = pkt ? ff().av_read_frame(ic, pkt) : AVERROR(ENOMEM);
            Item item{nullptr, r};
            if (r >= 0) {
                item.packet = pkt;
                pkt = ff().av_packet_alloc();
            }
            const bool last = r < 0 && r != AVERROR(EAGAIN);
            bool wake;
            {
                std::lock_guard<std::mutex> l(m);
                if (item.packet)
                    bytes += item.packet->size;
                items.push_back(item);
                ended = last;
                wake = loopAsleep;
            }
            if (wake)
                readable.notify_one();
            if (last)
                break;
            if (r == AVERROR(EAGAIN))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ff().av_packet_free(&pkt);
        TInterruptCB::instance().RemoveInterruptHandler(self, d, &TCustomFFmpeg::Impl::stopCheck);
    }
};

PacketPrefetch::PacketPrefetch(std::unique_ptr<Impl> impl) : p(std::move(impl)) {}

std::unique_ptr<PacketPrefetch> PacketPrefetch::Start(TCustomFFmpeg::Impl &d, AVFormatContext *ic)
{
    auto impl = std::make_unique<Impl>();
    impl->d = &d;
    impl->ic = ic;
    try {
        impl->thread = std::thread([i = impl.get()] {
            ::pthread_setname_np(::pthread_self(), "quillor-read");
            i->run();
        });
    } catch (const std::system_error &) {
        return nullptr;
    }
    return std::unique_ptr<PacketPrefetch>(new PacketPrefetch(std::move(impl)));
}

PacketPrefetch::~PacketPrefetch()
{
    {
        std::lock_guard<std::mutex> l(p->m);
        p->stopping = true;
    }
    p->writable.notify_one();
    p->thread.join();
    for (auto &item : p->items)
        ff().av_packet_free(&item.packet);
}

int PacketPrefetch::Read(AVPacket *into)
{
    Impl::Item item{nullptr, 0};
    bool wake;
    {
        std::unique_lock<std::mutex> l(p->m);
        while (p->items.empty()) {
            if (p->ended)
                return p->lastResult;
            p->lengthenLead();
            if (p->readerAsleep && p->halfEmpty())
                p->writable.notify_one();
            p->loopAsleep = true;
            p->readable.wait(l);
            p->loopAsleep = false;
        }
        item = p->items.front();
        p->items.pop_front();
        if (item.packet)
            p->bytes -= item.packet->size;
        else if (item.result != AVERROR(EAGAIN))
            p->lastResult = item.result;
        wake = p->readerAsleep && p->halfEmpty();
    }
    if (wake)
        p->writable.notify_one();
    if (!item.packet)
        return item.result;
    ff().av_packet_move_ref(into, item.packet);
    ff().av_packet_free(&item.packet);
    return 0;
}

} // namespace quillor::transcode

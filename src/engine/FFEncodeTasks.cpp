// SPDX-License-Identifier: GPL-3.0-or-later
// The tasks of the encoder and the list that owns them.
#include "FFEncode.h"

#include <stdexcept>

#include "FFDecode.h"

namespace quillor {

// ---------------------------------------------------------------------------
// TFFmpeg

TFFmpeg::TFFmpeg(TFFEncoder *owner, int maxFiles)
    : TCustomFFmpeg(maxFiles), owner_(owner), maxFiles_(maxFiles), decoders_(maxFiles)
{
}

namespace {
// Returns the record stored for a file slot. If the slot is in range but nothing was ever stored
// there, it returns one shared default-constructed record. Reading never grows the vector, and a
// slot outside 0 to maxFiles-1 throws std::out_of_range.
template <class Record> const Record &recordOf(const std::vector<Record> &records, int index, int maxFiles)
{
    static const Record unused{};
    if (index < 0 || index >= maxFiles)
        throw std::out_of_range("file slot out of range");
    return index < int(records.size()) ? records[index] : unused;
}

// The writable counterpart uses the same range check, then grows the vector to index+1 with
// default records. For example, writing slot 3 of an empty list creates slots 0 to 3.
template <class Record> Record &slotOf(std::vector<Record> &records, int index, int maxFiles)
{
    if (index < 0 || index >= maxFiles)
        throw std::out_of_range("file slot out of range");
    if (index >= int(records.size()))
        records.resize(index + 1);
    return records[index];
}
} // namespace

const TInputOptions &TFFmpeg::InputOptions(int index) const { return recordOf(inputOptions_, index, maxFiles_); }
const TOutputOptions &TFFmpeg::OutputOptions(int index) const { return recordOf(outputOptions_, index, maxFiles_); }
TInputOptions &TFFmpeg::InputSlot(int index) { return slotOf(inputOptions_, index, maxFiles_); }
TOutputOptions &TFFmpeg::OutputSlot(int index) { return slotOf(outputOptions_, index, maxFiles_); }

void TFFmpeg::SetOption(const std::string &name, const std::string &value)
{
    HandleOption(name, value);
}

void TFFmpeg::ApplyInputRecord(const TInputOptions &record) { TakeInputRecord(record); }
void TFFmpeg::ApplyOutputRecord(const TOutputOptions &record) { TakeOutputRecord(record); }

void TFFmpeg::ApplyStreamChoice(TStreamChoice choice, const std::string &value)
{
    SetStreamChoice(choice, value);
}

void TFFmpeg::ApplyFrameSize(TFrameSize size) { SetFrameSize(size); }

TFFmpeg::~TFFmpeg()
{
    // Stop before the probes go: they look at the inputs the task owns.
    Stop(true);
    decoders_.clear();
}

// Builds a decoder for an input only on first request and keeps it for later calls. It returns
// null for an index past the inputs or past decoders_, which is sized to maxFiles at construction.
// It also returns null while the input has no format context.
TFFDecoder *TFFmpeg::Decoder(int index)
{
    if (index < 0 || index >= InputCount() || index >= int(decoders_.size()))
        return nullptr;
    if (!decoders_[index]) {
        AVFormatContext *context = InputContext(index);
        if (!context)
            return nullptr;
        auto decoder = std::make_unique<TFFDecoder>();
        decoder->AttachContext(context);
        decoders_[index] = std::move(decoder);
    }
    return decoders_[index].get();
}

// ---------------------------------------------------------------------------
// TFFmpegList

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> task)
{
    std::lock_guard lock(mutex_);
    // The task is held through a shared_ptr so that Share and Snapshot can hand out owners that
    // keep it alive after it leaves the list. The returned value is the new task's index.
    items_.push_back(std::shared_ptr<TFFmpeg>(std::move(task)));
    return int(items_.size()) - 1;
}

TFFmpeg *TFFmpegList::Get(int index) const
{
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= int(items_.size()))
        return nullptr;
    return items_[index].get();
}

// A linear search by address that returns -1 once the task has left the list; Stop relies on this
// to skip tasks that have already ended.
int TFFmpegList::IndexOf(const TCustomFFmpeg *task) const
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == task)
            return int(i);
    return -1;
}

int TFFmpegList::Count() const
{
    std::lock_guard lock(mutex_);
    return int(items_.size());
}

// Copies the shared pointers under the lock, so every task in the copy stays alive for the holder
// even if Delete or Clear removes it meanwhile.
std::vector<std::shared_ptr<TFFmpeg>> TFFmpegList::Snapshot() const
{
    std::lock_guard lock(mutex_);
    return items_;
}

std::shared_ptr<TFFmpeg> TFFmpegList::Share(int index) const
{
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= int(items_.size()))
        return nullptr;
    return items_[index];
}

void TFFmpegList::Delete(int index)
{
    std::shared_ptr<TFFmpeg> doomed;
    {
        std::lock_guard lock(mutex_);
        // An out-of-range index is ignored without error.
        if (index < 0 || index >= int(items_.size()))
            return;
        doomed = std::move(items_[index]);
        items_.erase(items_.begin() + index);
    }
    // Freed outside the lock: a task waits for its worker when it goes, and
    // the worker may still look up indexes.
    doomed.reset();
}

void TFFmpegList::ForEach(const std::function<void(TFFmpeg &)> &action) const
{
    // The action runs for each task in list order while the list lock is held.
    std::lock_guard lock(mutex_);
    for (const auto &task : items_)
        action(*task);
}

void TFFmpegList::Clear()
{
    // Deletes from the front one task at a time, so each task is freed outside the lock as Delete
    // does. A task added while this runs is deleted too.
    while (Count() > 0)
        Delete(0);
}


} // namespace quillor

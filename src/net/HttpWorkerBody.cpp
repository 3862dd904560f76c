// SPDX-License-Identifier: GPL-3.0-or-later
// Where the body goes: the output file (resumed or new), the caller's
// stream, or memory under the component's limit; and the progress event
// as bytes arrive.

#include "HttpProgress.h"
#include "HttpWorker.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace quillor {

using namespace httpwork;

namespace {

// A body of announced length is stored without reallocation up to this
// size; beyond it the stream grows as bytes arrive, so a lying
// Content-Length cannot make us reserve what memory does not hold.
constexpr std::int64_t kMaxPresize = 256LL * 1024 * 1024;

} // namespace

std::string HttpWorker::limitText() const
{
    // 10485760 gives "10 MB"; 1000000 is under one MB and gives "1000000 bytes".
    const std::int64_t mb = t_.memoryLimit / (1024 * 1024);
    return "larger than the limit of " +
           (mb > 0 && t_.memoryLimit % (1024 * 1024) == 0 ? std::to_string(mb) + " MB"
                                                           : std::to_string(t_.memoryLimit) + " bytes");
}

bool HttpWorker::openOutput()
{
    // A stop is checked before the lock, and abandonment again under it.
    if (stopRequested())
        return halt(Halt::Stop);
    std::lock_guard lock(t_.ioLock);
    if (t_.abandoned)
        return halt(Halt::Stop);
    // Each pass counts its body from zero.
    t_.bytesRead = 0;
    // Only a 200 or 206 body goes to the output file; any other status body goes to the caller's
    // stream or to memory.
    const bool ok = t_.statusCode == 200 || t_.statusCode == 206;
    if (ok && !t_.outputFileName.empty()) {
        // The file is truncated only for a fresh start; a resume keeps its bytes.
        auto file = std::make_unique<TFileStream>(t_.outputFileName, t_.resumeOffset == 0);
        if (!file->IsOpen()) {
            t_.lastError = "cannot open " + t_.outputFileName + ": " + std::strerror(file->Error());
            return endAs(HttpEnd::OutputError);
        }
        if (t_.resumeOffset != 0) {
            const std::int64_t held = file->Size();
            // A file shorter than the offset halts with ResumeMismatch, which leads to a pass from
            // offset 0.
            if (held < static_cast<std::int64_t>(t_.resumeOffset)) {
                // The file is shorter than the offset: nothing to resume.
                return halt(Halt::ResumeMismatch);
            }
            file->Seek(static_cast<std::int64_t>(t_.resumeOffset));
            // A file holding more than the offset has its extra bytes checked against the first
            // block in deliver.
            compareFirstBlock_ = held > static_cast<std::int64_t>(t_.resumeOffset);
        }
        // Attributes are applied only when they differ from the plain archive attribute.
        if (t_.attributes.Incomplete != TWinHTTPFileAttributes{TWinHTTPFileAttribute::atrArchive})
            applyFileAttributes(t_.outputFileName, t_.attributes.Incomplete);
        // t_.file points into the owned stream; deliver uses it to tell a file output from memory.
        t_.file = file.get();
        t_.ownedOutput = std::move(file);
        t_.output = t_.ownedOutput.get();
        t_.ownsOutputFile = true;
        return true;
    }
    if (t_.callerStream) {
        t_.output = t_.callerStream;
        return true;
    }
    // An announced length beyond the limit is refused before any byte arrives.
    if (t_.memoryLimit > 0 && t_.dataSize > t_.memoryLimit) {
        t_.lastError = limitText();
        return endAs(HttpEnd::OutputError);
    }
    try {
        auto memory = std::make_unique<TMemoryStream>();
        if (t_.dataSize > 0)
            memory->Reserve(std::min(t_.dataSize, kMaxPresize));
        t_.ownedOutput = std::move(memory);
    } catch (const std::bad_alloc &) {
        t_.lastError = "not enough memory for the body";
        return endAs(HttpEnd::OutputError);
    }
    t_.output = t_.ownedOutput.get();
    return true;
}

bool HttpWorker::deliver(const char *data, std::size_t size)
{
    if (stopRequested())
        return halt(Halt::Stop);
    {
        std::lock_guard lock(t_.ioLock);
        if (t_.abandoned || !t_.output)
            return halt(Halt::Stop);
        // The comparison runs once, on the first block after a resume.
        if (compareFirstBlock_) {
            // The part of the first block that the file already holds must
            // match it, else the file is not the start of this body.
            compareFirstBlock_ = false;
            // held is what the file holds past the offset: a 1500-byte file, offset 1000 and an
            // 800-byte block compare 500 bytes.
            const std::int64_t held = t_.file->Size() - static_cast<std::int64_t>(t_.resumeOffset);
            const std::size_t overlap = static_cast<std::size_t>(std::min<std::int64_t>(held, size));
            std::vector<char> existing(overlap);
            t_.file->Seek(static_cast<std::int64_t>(t_.resumeOffset));
            const std::int64_t got = t_.file->Read(existing.data(), static_cast<std::int64_t>(overlap));
            // Seeking back to the offset makes the write below overwrite the compared bytes from
            // there.
            t_.file->Seek(static_cast<std::int64_t>(t_.resumeOffset));
            if (got != static_cast<std::int64_t>(overlap) || std::memcmp(existing.data(), data, overlap) != 0)
                return halt(Halt::ResumeMismatch);
        }
        // The limit applies only to memory output and counts this pass: limit 1000, 900 read and a
        // 200-byte block fail.
        const bool inMemory = !t_.file && t_.output != t_.callerStream;
        if (inMemory && t_.memoryLimit > 0 && t_.bytesRead + static_cast<std::int64_t>(size) > t_.memoryLimit) {
            t_.lastError = limitText();
            return endAs(HttpEnd::OutputError);
        }
        std::int64_t written = 0;
        try {
            // A bad_alloc from growing a memory stream is treated as a failed write.
            written = t_.output->Write(data, static_cast<std::int64_t>(size));
        } catch (const std::bad_alloc &) {
            written = -1;
        }
        if (written != static_cast<std::int64_t>(size)) {
            // A file's errno is reported when there is one; other outputs get the generic message.
            const int error = t_.file ? t_.file->Error() : 0;
            t_.lastError = error ? "cannot write " + t_.outputFileName + ": " + std::strerror(error)
                                 : std::string("the body could not be stored");
            return endAs(HttpEnd::OutputError);
        }
    }
    t_.bytesRead += static_cast<std::int64_t>(size);
    lastActivity_ = Clock::now();
    if (t_.wantsProgress) {
        // The block that reaches the announced size forces a report so the last one is never
        // throttled; with dataSize 0 nothing forces it.
        const bool last = t_.dataSize != 0 && t_.bytesRead >= t_.dataSize;
        reportProgress(last);
    }
    if (stopRequested())
        return halt(Halt::Stop);
    return true;
}

void HttpWorker::reportProgress(bool force)
{
    const auto now = Clock::now();
    // Within the interval since the last report the event is held back and marked pending; the
    // first report always goes out.
    if (!force && t_.progressInterval > 0 && lastProgress_ != Clock::time_point{} &&
        now - lastProgress_ < std::chrono::milliseconds(t_.progressInterval)) {
        progressPending_ = true;
        return;
    }
    progressPending_ = false;
    lastProgress_ = now;
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - t_.startTick).count();
    // Percent, times and rate come from computeHttpProgress with the resume offset and are stored
    // on the transfer.
    const HttpProgress p = computeHttpProgress(t_.bytesRead, t_.dataSize,
                                               static_cast<std::int64_t>(t_.resumeOffset), elapsedMs);
    t_.percentsDone = p.percentsDone;
    t_.elapsedTime = p.elapsedTime;
    t_.estimatedTimeLeft = p.estimatedTimeLeft;
    t_.transferRate = p.transferRate;
    HttpTransfer *t = &t_;
    // The handler gets totals that include the resume offset, so it sees positions in the whole
    // file.
    sync([t] {
        TWinHTTP &c = *t->owner;
        if (c.OnProgress)
            c.OnProgress(c, t->contentType, t->dataSize + static_cast<std::int64_t>(t->resumeOffset),
                         t->bytesRead + static_cast<std::int64_t>(t->resumeOffset), t->elapsedTime,
                         t->estimatedTimeLeft, t->percentsDone, t->transferRate, t->output);
    });
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The body of a stream download: kept in memory while it is small, moved to
// a temporary file (outside the download folder) once it grows past a
// threshold, so that a long video never has to fit in memory. Written by
// the transfer's worker thread, read and saved on the main thread after the
// transfer has ended.
//
// The temporary file has no name (O_TMPFILE, or unlinked as soon as it is
// made): however the program ends, killed or out of memory, the space goes
// back with the last descriptor and nothing is left in the folder.

#include "HttpStream.h"

#include <QString>

#include <memory>

namespace quillor {

class TSpoolStream : public TStream {
public:
    static constexpr std::int64_t kDefaultThreshold = 64ll * 1024 * 1024;

    explicit TSpoolStream(std::int64_t threshold = kDefaultThreshold, const QString &spoolFolder = QString());
    ~TSpoolStream() override; // removes the spool file unless it was moved away

    std::int64_t Write(const char *data, std::int64_t count) override;
    std::int64_t Read(char *data, std::int64_t count) override;
    std::int64_t Size() const override;
    std::int64_t Position() const override;
    bool Seek(std::int64_t position) override;

    // The announced body size: a body that will not stay in memory goes
    // to the spool file from its first byte, so memory never holds it.
    void ExpectSize(std::int64_t size);

    bool Spooled() const { return fd_ >= 0; }

    // Saves the body as folder/name without replacing anything. The name
    // only ever shows the whole body: the anonymous spool file is given the
    // name when it lies on the folder's file system; otherwise the body is
    // first copied into an anonymous file in the folder (into a hidden
    // temporary name where the file system has no anonymous files) and
    // that gets the name. Returns 0, EEXIST when the name was taken
    // meanwhile (call again with another name), or another errno value.
    int SaveAs(const QString &folder, const QString &name);

private:
    bool spill();
    int copyBodyTo(int out);

    std::int64_t threshold_;
    QString spoolFolder_;
    std::unique_ptr<TMemoryStream> memory_ = std::make_unique<TMemoryStream>();
    int fd_ = -1;
    // fd_ is an O_TMPFILE file that can be given a name.
    bool linkable_ = false;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
};

} // namespace quillor

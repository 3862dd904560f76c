// SPDX-License-Identifier: GPL-3.0-or-later
#include "UnicodeProtocol.h"

#include <cerrno>
#include <memory>
#include <utility>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FFLoad.h"
#include "FFUtils.h"
#include "WriteBehind.h"

namespace quillor {

const char kUnicodeFilePrefix[] = "unicode:utf8:";

namespace {

constexpr int kReadBufferSize = 64 * 1024;
// Writes go out in blocks of this size: the muxers end every packet with a
// flush point, and a context that honoured each one would make a system
// call per packet (two for a packet that straddles the buffer's end).
constexpr int kWriteBufferSize = 256 * 1024;

// Decodes one UTF-8 sequence; false on a malformed one.
bool nextCodePoint(const std::string &s, std::size_t &i, char32_t &cp)
{
    const auto b = static_cast<unsigned char>(s[i]);
    int extra;
    if (b < 0x80) {
        cp = b;
        extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        extra = 3;
    } else {
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size())
            return false;
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    i += extra + 1;
    return cp <= 0x10FFFF;
}

bool hasKnownPrefix(const std::string &name)
{
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos)
        return false;
    static const std::string known = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";
    return known.find(':' + name.substr(0, colon) + ':') != std::string::npos;
}

struct UnicodeFile {
    int fd = -1;
    int64_t unstarted = 0; // bytes written since write-back was last started
    dev_t device = 0;
    ino_t inode = 0;
    // the writes of an output, on a thread of their own; null when reading
    // or when no thread could be had
    std::unique_ptr<WriteBehind> behind;
};

int unicodeRead(void *opaque, uint8_t *buf, int size)
{
    auto *file = static_cast<UnicodeFile *>(opaque);
    // a file still being written by another context reads as written
    DrainWritesTo(file->device, file->inode);
    const int fd = file->fd;
    for (;;) {
        const ssize_t n = ::read(fd, buf, static_cast<size_t>(size));
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int unicodeWrite(void *opaque, uint8_t *buf, int size)
{
    auto *file = static_cast<UnicodeFile *>(opaque);
    if (file->behind)
        return file->behind->Write(buf, size);
    const int r = WriteToFile(file->fd, buf, size, file->unstarted);
    return r < 0 ? r : size;
}

int64_t unicodeSeek(void *opaque, int64_t offset, int whence)
{
    auto *file = static_cast<UnicodeFile *>(opaque);
    const int fd = file->fd;
    if (whence == AVSEEK_SIZE) {
        if (file->behind)
            return file->behind->Size();
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    // the blocks on their way land where they were meant to before the
    // offset moves
    if (file->behind)
        if (const int failed = file->behind->Drain())
            return failed;
    const off_t pos = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    if (pos >= 0 && file->behind)
        file->behind->SetPosition(pos);
    return pos < 0 ? AVERROR(errno) : static_cast<int64_t>(pos);
}

// An I/O context over `fd`, which it owns from here on: a context that
// cannot be made closes it.
int wrapFile(AVIOContext **pb, int fd, int flags)
{
    auto *file = new UnicodeFile;
    file->fd = fd;
    const bool writing = flags & AVIO_FLAG_WRITE;
    const bool reading = (flags & AVIO_FLAG_READ) || !writing;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        file->device = st.st_dev;
        file->inode = st.st_ino;
    }
    const int bufferSize = writing ? kWriteBufferSize : kReadBufferSize;
    auto *buffer = static_cast<unsigned char *>(ff().av_malloc(bufferSize));
    AVIOContext *ctx = buffer ? ff().avio_alloc_context(buffer, bufferSize, writing ? 1 : 0, file,
                                                        reading ? unicodeRead : nullptr,
                                                        writing ? unicodeWrite : nullptr, unicodeSeek)
                              : nullptr;
    if (!ctx) {
        ff().av_free(buffer);
        ::close(fd);
        delete file;
        return AVERROR(ENOMEM);
    }
    // a flush point writes only once this much is waiting; explicit
    // flushes, seeks and the close still write everything
    if (writing)
        ctx->min_packet_size = kWriteBufferSize;
    *pb = ctx;
    return 0;
}

} // namespace

bool NeedsUnicodeName(const std::string &utf8Name)
{
    if (hasKnownPrefix(utf8Name))
        return false;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (std::size_t i = 0; i < utf8Name.size();) {
        char32_t cp;
        // Bytes that are not UTF-8 reach the file system as they are.
        if (!nextCodePoint(utf8Name, i, cp))
            return false;
        if (cp < 0x80)
            continue;
        if (std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state) == static_cast<std::size_t>(-1))
            return true;
    }
    return false;
}

std::string MapFileNameForLibrary(const std::string &utf8Name)
{
    // A name that is not wrapped goes as the UTF-8 bytes the file system
    // stores, not re-encoded for the locale: on Linux the name is bytes.
    return NeedsUnicodeName(utf8Name) ? kUnicodeFilePrefix + utf8Name : utf8Name;
}

std::string LocalFileNameForLibrary(const std::string &utf8Name)
{
    return kUnicodeFilePrefix + utf8Name;
}

namespace {

using IoOpen = int (*)(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **);
using IoClose = void (*)(AVFormatContext *, AVIOContext *);

// The library's own callbacks, as a fresh context has them. Looked up each
// time: the libraries may have been unloaded and loaded again elsewhere.
std::pair<IoOpen, IoClose> libraryIoCallbacks()
{
    AVFormatContext *fresh = ff().avformat_alloc_context();
    std::pair<IoOpen, IoClose> c{fresh ? fresh->io_open : nullptr, fresh ? fresh->io_close : nullptr};
    ff().avformat_free_context(fresh);
    return c;
}

int localIoOpen(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options)
{
    if (url && IsUnicodeFileName(url))
        return OpenUnicodeIO(pb, url, flags);
    const IoOpen open = libraryIoCallbacks().first;
    return open ? open(s, pb, url, flags, options) : AVERROR(ENOSYS);
}

void localIoClose(AVFormatContext *s, AVIOContext *pb)
{
    if (IsUnicodeIO(pb)) {
        CloseUnicodeIO(&pb);
        return;
    }
    if (const IoClose close = libraryIoCallbacks().second)
        close(s, pb);
}

} // namespace

void SetLocalFileIO(AVFormatContext *ctx)
{
    if (!ctx)
        return;
    ctx->io_open = localIoOpen;
    ctx->io_close = localIoClose;
}

bool IsUnicodeFileName(const std::string &libraryName)
{
    return libraryName.size() > std::strlen(kUnicodeFilePrefix) &&
           libraryName.compare(0, std::strlen(kUnicodeFilePrefix), kUnicodeFilePrefix) == 0;
}

std::string MapFileNameFromLibrary(const std::string &libraryName)
{
    if (!IsUnicodeFileName(libraryName))
        return libraryName;
    // Everything up to and including the second ":" is the protocol part.
    return libraryName.substr(libraryName.find(':', libraryName.find(':') + 1) + 1);
}

int OpenUnicodeIO(AVIOContext **pb, const std::string &libraryName, int flags)
{
    *pb = nullptr;
    const std::string path = MapFileNameFromLibrary(libraryName);
    int openFlags = O_CLOEXEC;
    if ((flags & AVIO_FLAG_READ_WRITE) == AVIO_FLAG_READ_WRITE)
        openFlags |= O_RDWR | O_CREAT | O_TRUNC;
    else if (flags & AVIO_FLAG_WRITE)
        openFlags |= O_WRONLY | O_CREAT | O_TRUNC;
    else
        openFlags |= O_RDONLY;
    const bool readOnly = !(flags & AVIO_FLAG_WRITE);
    struct stat st {};
    if (readOnly) {
        // A FIFO, a terminal or a device is refused before anything opens
        // it: opening one can block for good or have effects of its own.
        if (::stat(path.c_str(), &st) == 0)
            if (const int refused = SpecialInputError(st.st_mode))
                return refused;
        // Should the name have changed into one since, the open does not
        // wait for a writer, and the check below refuses it.
        openFlags |= O_NONBLOCK;
    }
    const int fd = ::open(path.c_str(), openFlags, 0666);
    if (fd < 0)
        return AVERROR(errno);
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return AVERROR(EISDIR);
    }
    if (readOnly) {
        if (const int refused = SpecialInputError(st.st_mode)) {
            ::close(fd);
            return refused;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return wrapFile(pb, fd, flags);
}

int OpenOutputIOOnFile(AVIOContext **pb, int fd)
{
    *pb = nullptr;
    return wrapFile(pb, fd, AVIO_FLAG_WRITE);
}

bool IsUnicodeIO(const AVIOContext *pb)
{
    return pb && pb->seek == unicodeSeek;
}

void StartWritingBehind(AVIOContext *pb)
{
    // A context that also reads keeps its writes in step with its reads.
    if (!IsUnicodeIO(pb) || !pb->write_flag || pb->read_packet)
        return;
    auto *file = static_cast<UnicodeFile *>(pb->opaque);
    if (!file->behind)
        file->behind = WriteBehind::Start(file->fd);
}

int CloseUnicodeIO(AVIOContext **pb)
{
    if (!pb || !*pb)
        return 0;
    AVIOContext *ctx = *pb;
    *pb = nullptr;
    if (ctx->write_flag)
        ff().avio_flush(ctx);
    int result = ctx->error < 0 ? ctx->error : 0;
    auto *file = static_cast<UnicodeFile *>(ctx->opaque);
    if (file->behind) {
        const int written = file->behind->Drain();
        if (result == 0)
            result = written;
        file->behind.reset();
    }
    if (::close(file->fd) != 0 && result == 0)
        result = AVERROR(errno);
    delete file;
    ff().av_freep(&ctx->buffer);
    ff().avio_context_free(&ctx);
    return result;
}

int OpenInputContext(AVFormatContext **ctx, const std::string &utf8Name, const AVInputFormat *format,
                     AVDictionary **options, bool asLocalFile)
{
    const std::string name = asLocalFile ? LocalFileNameForLibrary(utf8Name) : MapFileNameForLibrary(utf8Name);
    if (!*ctx && !(*ctx = ff().avformat_alloc_context()))
        return AVERROR(ENOMEM);
    (*ctx)->interrupt_callback = EngineInterruptCallback();
    AVIOContext *own = nullptr;
    if (IsUnicodeFileName(name)) {
        SetLocalFileIO(*ctx);
        const int r = OpenUnicodeIO(&own, name, AVIO_FLAG_READ);
        if (r < 0) {
            ff().avformat_free_context(*ctx);
            *ctx = nullptr;
            return r;
        }
        (*ctx)->pb = own;
        (*ctx)->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    const int r = ff().avformat_open_input(ctx, name.c_str(), format, options);
    if (r < 0) // the library freed the context but leaves custom I/O to us
        CloseUnicodeIO(&own);
    return r;
}

void CloseInputContext(AVFormatContext **ctx)
{
    if (!ctx || !*ctx)
        return;
    AVIOContext *own = IsUnicodeIO((*ctx)->pb) ? (*ctx)->pb : nullptr;
    ff().avformat_close_input(ctx);
    CloseUnicodeIO(&own);
}

int OpenOutputIO(AVIOContext **pb, const std::string &utf8Name, int flags, AVDictionary **options)
{
    (void)options; // a local file takes no protocol options
    return OpenUnicodeIO(pb, LocalFileNameForLibrary(utf8Name), flags);
}

int CloseOutputIO(AVIOContext **pb)
{
    if (IsUnicodeIO(pb ? *pb : nullptr))
        return CloseUnicodeIO(pb);
    return ff().avio_closep(pb);
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs written on a thread of their own: what the file holds, what a
// reader of it sees while it is written, and failed writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "FFLoad.h"
#include "MediaFixtures.h"
#include "UnicodeProtocol.h"
#include "WriteBehind.h"

namespace fs = std::filesystem;
using namespace quillor;
using namespace quillor::test;

namespace {

std::string readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Bytes that tell every position from its neighbours.
std::string pattern(std::size_t size, char salt)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + i / 251 + salt) & 0xFF);
    return s;
}

void write(AVIOContext *pb, const std::string &bytes)
{
    ff().avio_write(pb, reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
}

fs::path scratch(const std::string &name)
{
    const fs::path folder = fs::path(BytesFixture("placeholder", "")).parent_path() / "write-behind";
    fs::create_directories(folder);
    fs::remove(folder / name);
    return folder / name;
}

} // namespace

// A muxer writes far past several queues' worth, patches its header
// through a seek, asks for the size on the way and may read the file
// back through a second context before closing it: each sees the file as
// if every write had been made when it was asked for.
TEST(WriteBehindFiles, ReadAsIfWrittenAtOnce)
{
    std::string error;
    ASSERT_TRUE(LoadEngineLibraries(&error)) << error;
    const fs::path target = scratch("muxed.bin");
    std::string expected = pattern(20 << 20, 1);

    AVIOContext *pb = nullptr;
    ASSERT_EQ(OpenOutputIO(&pb, target.string(), AVIO_FLAG_WRITE), 0);
    write(pb, "written before the thread takes over; ");
    expected.replace(0, 38, "written before the thread takes over; ");
    StartWritingBehind(pb);
    // uneven pieces, as packets come
    for (std::size_t at = 38, piece = 1; at < expected.size(); piece = piece * 7 % 300007 + 1) {
        const std::size_t n = std::min(piece, expected.size() - at);
        write(pb, expected.substr(at, n));
        at += n;
    }
    ff().avio_flush(pb);
    EXPECT_EQ(ff().avio_size(pb), static_cast<int64_t>(expected.size()));

    const std::string header = "HEADER-PATCHED";
    ASSERT_EQ(ff().avio_seek(pb, 1000, SEEK_SET), 1000);
    write(pb, header);
    expected.replace(1000, header.size(), header);
    const auto end = static_cast<int64_t>(expected.size());
    ASSERT_EQ(ff().avio_seek(pb, end, SEEK_SET), end);
    const std::string tail = pattern(700000, 2);
    write(pb, tail);
    expected += tail;
    ff().avio_flush(pb);

    AVIOContext *reader = nullptr;
    ASSERT_EQ(OpenUnicodeIO(&reader, LocalFileNameForLibrary(target.string()), AVIO_FLAG_READ), 0);
    std::string seen;
    unsigned char chunk[65536];
    for (int n; (n = reader->read_packet(reader->opaque, chunk, sizeof chunk)) > 0;)
        seen.append(reinterpret_cast<const char *>(chunk), static_cast<std::size_t>(n));
    EXPECT_TRUE(seen == expected) << "a reader saw the file before the queued writes reached it";
    EXPECT_EQ(CloseUnicodeIO(&reader), 0);

    EXPECT_EQ(CloseOutputIO(&pb), 0);
    EXPECT_TRUE(readAll(target) == expected);
}

// A write that fails (here: a descriptor that cannot write, as a full disk
// fails) is never lost on the other thread: the close reports it, and so
// does every write after it.
TEST(WriteBehindFiles, FailedWriteIsReported)
{
    std::string error;
    ASSERT_TRUE(LoadEngineLibraries(&error)) << error;
    const fs::path target = scratch("read-only.bin");
    { std::ofstream(target) << "x"; }

    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    AVIOContext *pb = nullptr;
    ASSERT_EQ(OpenOutputIOOnFile(&pb, fd), 0);
    StartWritingBehind(pb);
    write(pb, pattern(3 << 20, 3));
    EXPECT_EQ(CloseOutputIO(&pb), AVERROR(EBADF));

    const int fd2 = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd2, 0);
    std::unique_ptr<WriteBehind> behind = WriteBehind::Start(fd2);
    ASSERT_NE(behind, nullptr);
    const std::string block(1000, 'b');
    const auto *bytes = reinterpret_cast<const uint8_t *>(block.data());
    EXPECT_EQ(behind->Write(bytes, 1000), 1000); // queued: the failure is not known yet
    EXPECT_EQ(behind->Drain(), AVERROR(EBADF));
    EXPECT_EQ(behind->Write(bytes, 1000), AVERROR(EBADF));
    behind.reset();
    ::close(fd2);
    EXPECT_EQ(readAll(target), "x");
}

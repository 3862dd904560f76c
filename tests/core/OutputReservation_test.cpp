// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputReservation.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace quillor;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder, named after the process id and the test name. Anything left from
// an earlier run is removed before the test starts.
class OutputReservationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("quillor-reserve-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Owner permissions are restored first, so that a folder a test locked can still be
        // emptied. Errors go to ec rather than throwing.
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    static void write(const std::string &p, const std::string &text) { std::ofstream(p) << text; }
    static std::string read(const std::string &p)
    {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Writes through the reservation's raw descriptor; a short write fails the test.
    static void writeFd(int fd, const std::string &text)
    {
        ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    }

    fs::path dir_;
};

TEST_F(OutputReservationTest, TheHiddenFileBecomesTheFinalOneOnlyWhenPublished)
{
    OutputReservation r;
    ASSERT_TRUE(r.Reserve(path("a.mp4"))) << r.LastError();
    EXPECT_EQ(r.FinalPath(), path("a.mp4"));
    // The hidden file lies in the same folder, named with a leading dot and a ".part" ending.
    EXPECT_EQ(r.PartPath(), path(".a.mp4.part"));
    EXPECT_EQ(PartPathOf(path("a.mp4")), path(".a.mp4.part"));
    writeFd(r.Fd(), "data");
    EXPECT_FALSE(fs::exists(path("a.mp4")));
    // While the file is being written only the hidden file exists, yet the final name already
    // counts as taken.
    EXPECT_TRUE(OutputNameTaken(path("a.mp4"))) << "a name being written is taken";

    // Publish puts the written data under the final name and removes the hidden file.
    ASSERT_TRUE(r.Publish()) << r.LastError();
    EXPECT_EQ(r.FinalPath(), path("a.mp4"));
    EXPECT_EQ(read(path("a.mp4")), "data");
    EXPECT_FALSE(fs::exists(path(".a.mp4.part")));
}

TEST_F(OutputReservationTest, DiscardAndDestructionLeaveNothing)
{
    {
        OutputReservation r;
        ASSERT_TRUE(r.Reserve(path("a.mp4")));
        writeFd(r.Fd(), "half");
        r.Discard();
        EXPECT_FALSE(r.Reserved());
    }
    {
        OutputReservation r;
        ASSERT_TRUE(r.Reserve(path("b.mp4")));
        writeFd(r.Fd(), "half");
    }
    // Both Discard and destroying an unpublished reservation remove the hidden file, so the folder
    // ends up empty.
    EXPECT_TRUE(fs::is_empty(dir_));
}

// Whatever holds a name, the reservation takes the next free one, and
// never touches what is there.
TEST_F(OutputReservationTest, ATakenNameGivesTheNextFreeOne)
{
    // a file, a dangling link, a name another writer holds
    write(path("file.mp4"), "theirs");
    fs::create_symlink(path("nowhere"), path("link.mp4"));
    OutputReservation other;
    // other stays alive until the end of the test, so held.mp4 stays held by a living writer
    // throughout the loop.
    ASSERT_TRUE(other.Reserve(path("held.mp4")));
    // a name whose "(1)" is also taken
    write(path("two.mp4"), "x");
    write(path("two(1).mp4"), "y");

    const struct {
        const char *wanted, *expected;
    } cases[] = {
        {"file.mp4", "file(1).mp4"},
        {"link.mp4", "link(1).mp4"},
        {"held.mp4", "held(1).mp4"},
        {"two.mp4", "two(2).mp4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wanted);
        OutputReservation r;
        ASSERT_TRUE(r.Reserve(path(c.wanted))) << r.LastError();
        EXPECT_EQ(r.FinalPath(), path(c.expected));
        ASSERT_TRUE(r.Publish()) << r.LastError();
        EXPECT_TRUE(fs::exists(path(c.expected)));
    }
    // The existing file and the link are left exactly as they were.
    EXPECT_EQ(read(path("file.mp4")), "theirs");
    EXPECT_TRUE(fs::is_symlink(path("link.mp4")));
}

// A hidden file without a living writer was left by a program that died:
// the name is free again and the leftover goes.
TEST_F(OutputReservationTest, ALeftoverHiddenFileIsTakenOver)
{
    // No reservation holds this hidden file. Reserve takes it over and cuts it to zero bytes, as
    // checked below.
    write(path(".a.mp4.part"), std::string(1000, 'x'));
    EXPECT_FALSE(OutputNameTaken(path("a.mp4")));
    OutputReservation r;
    ASSERT_TRUE(r.Reserve(path("a.mp4"))) << r.LastError();
    EXPECT_EQ(r.FinalPath(), path("a.mp4"));
    EXPECT_EQ(fs::file_size(path(".a.mp4.part")), 0u);
    writeFd(r.Fd(), "new");
    ASSERT_TRUE(r.Publish());
    EXPECT_EQ(read(path("a.mp4")), "new");
    EXPECT_FALSE(fs::exists(path(".a.mp4.part")));
}

// The final name got taken while the file was written (another program
// finished first): the file goes to the next free name, the other stays.
TEST_F(OutputReservationTest, PublishingNeverReplaces)
{
    OutputReservation r;
    ASSERT_TRUE(r.Reserve(path("a.mp4")));
    writeFd(r.Fd(), "ours");
    // The final name is taken after the reservation was made. Publish then moves to the next free
    // name, and FinalPath reports where the file went.
    write(path("a.mp4"), "theirs");
    ASSERT_TRUE(r.Publish()) << r.LastError();
    EXPECT_EQ(r.FinalPath(), path("a(1).mp4"));
    EXPECT_EQ(read(path("a.mp4")), "theirs");
    EXPECT_EQ(read(path("a(1).mp4")), "ours");
}

TEST_F(OutputReservationTest, ANameAtTheLimitLeavesRoomForTheHiddenOne)
{
    const std::string wanted = std::string(251, 'n') + ".mp4"; // 255 bytes
    OutputReservation r;
    ASSERT_TRUE(r.Reserve(path(wanted))) << r.LastError();
    const std::string finalName = fs::path(r.FinalPath()).filename().string();
    // The final name gets 255 - 6 = 249 bytes, so the hidden name still fits within 255.
    EXPECT_EQ(finalName.size() + kPartNameExtra, 255u);
    EXPECT_TRUE(finalName.ends_with(".mp4"));
    ASSERT_TRUE(r.Publish()) << r.LastError();
    EXPECT_TRUE(fs::exists(r.FinalPath()));
}

TEST_F(OutputReservationTest, AFolderThatTakesNothingIsAnError)
{
    fs::create_directories(dir_ / "locked");
    // Read and enter only: no file can be created in this folder.
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // root writes into any folder
    const bool lockedHolds = ::geteuid() != 0;
    // A missing folder and a locked folder both make Reserve fail, and the error text names the
    // hidden file that could not be made.
    for (const std::string &wanted : {path("missing/a.mp4"), path("locked/a.mp4")}) {
        if (wanted.find("locked") != std::string::npos && !lockedHolds)
            continue;
        SCOPED_TRACE(wanted);
        OutputReservation r;
        EXPECT_FALSE(r.Reserve(wanted));
        EXPECT_NE(r.LastError().find(".a.mp4.part"), std::string::npos) << r.LastError();
        EXPECT_FALSE(r.Reserved());
    }
}

} // namespace

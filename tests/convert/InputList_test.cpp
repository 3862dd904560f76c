// SPDX-License-Identifier: GPL-3.0-or-later
// The input list without the window: what a row says about a file, which
// files are refused, and the list operations.
#include <gtest/gtest.h>

#include <QPersistentModelIndex>

#include "FFDecode.h"
#include "InputList.h"
#include "MediaFixtures.h"

using namespace quillor;

namespace {

class InputListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        if (!test::LoadEngineLibraries(&error))
            FAIL() << "cannot load the FFmpeg libraries: " << error;
    }
    TFFDecoder probe;
};

QString q(const std::string &s) { return QString::fromStdString(s); }

} // namespace

// An audio file, a video file and a file no library can read, in one
// batch: two rows in order, each with its own kind of lines, and the
// unreadable file reported once.
TEST_F(InputListTest, MixedBatchListsReadableFilesAndReportsTheRest)
{
    const std::string mp3 = test::AudioOnlyMp3();
    const std::string mp4 = test::H264AacMp4();
    const std::string junk = test::BytesFixture("junk.avi", std::string(4096, '\x5a'));
    InputList list;
    std::vector<int> shown;
    const AddFilesResult r =
        list.AddMediaFiles(probe, {q(mp3), q(junk), q(mp4)}, [&](int row) { shown.push_back(row); });

    EXPECT_EQ(r.Added, 2);
    EXPECT_EQ(shown, (std::vector<int>{0, 1})); // each row announced as it came
    ASSERT_EQ(r.Failed.size(), 1);
    EXPECT_TRUE(r.Failed[0].contains(QStringLiteral("junk.avi"))) << r.Failed[0].toStdString();
    ASSERT_EQ(r.LogLines.size(), 1);
    EXPECT_EQ(r.LogLines[0], QStringLiteral("File load error: ") + r.Failed[0]);

    ASSERT_EQ(list.Count(), 2);
    const MediaFileInfo &audio = list.Row(0);
    EXPECT_TRUE(audio.AudioOnly);
    EXPECT_TRUE(audio.BitrateText.startsWith(QStringLiteral("Audio Bit rate: ")));
    EXPECT_TRUE(audio.BitrateText.endsWith(QStringLiteral(" Kbps"))) << audio.BitrateText.toStdString();
    // The codec's common name, not the decoder's ("mp3float(MP3 (MPEG audio layer 3))").
    EXPECT_EQ(audio.DimensionText, QStringLiteral("Audio Encoder: mp3"));
    EXPECT_EQ(audio.Width, -1);
    EXPECT_EQ(audio.FullName, q(mp3));

    const MediaFileInfo &video = list.Row(1);
    EXPECT_FALSE(video.AudioOnly);
    EXPECT_EQ(video.DurationText, QStringLiteral("Duration: 00:00:06.000"));
    EXPECT_NEAR(double(video.RealDuration), 6e6, 1e5);
    EXPECT_TRUE(video.BitrateText.startsWith(QStringLiteral("Bit rate: ")));
    EXPECT_EQ(video.DimensionText, QStringLiteral("Dimension: 160 x 120"));
    EXPECT_EQ(video.Width, 160);
    EXPECT_EQ(video.Height, 120);
    // The thumbnail is the middle of the clip: its green part.
    ASSERT_FALSE(video.Thumbnail.empty());
    const std::uint8_t *px = video.Thumbnail.row(video.Thumbnail.height / 2) + 3 * (video.Thumbnail.width / 2);
    EXPECT_GT(px[1], 100); // green
    EXPECT_LT(px[2], 60);  // no red
    EXPECT_LT(px[0], 60);  // no blue
}

// A stream without a container duration or bit rate says so, and keeps 0
// as its length; the same file added twice is listed twice.
TEST_F(InputListTest, UnknownValuesAndRepeatedFiles)
{
    const std::string raw = test::RawH264();
    InputList list;
    list.AddMediaFiles(probe, {q(raw), q(raw)});
    ASSERT_EQ(list.Count(), 2);
    const MediaFileInfo &row = list.Row(0);
    EXPECT_EQ(row.DurationText, QStringLiteral("Duration: Duration is not preseted"));
    EXPECT_EQ(row.RealDuration, 0);
    EXPECT_EQ(row.BitrateText, QStringLiteral("Bit rate: Bit rate is not preseted"));
}

TEST(InputListTexts, BitRateAndDuration)
{
    EXPECT_EQ(BitRateTextOf(0), QStringLiteral("Bit rate is not preseted"));
    EXPECT_EQ(BitRateTextOf(1999), QStringLiteral("1 Kbps"));
    EXPECT_EQ(BitRateTextOf(3000000000LL), QStringLiteral("3000000 Kbps"));
    EXPECT_EQ(DurationTextOf(-1), QStringLiteral("Duration is not preseted"));
    // Longer than 2^31 microseconds.
    EXPECT_EQ(DurationTextOf(2400000000LL), QStringLiteral("00:40:00.000"));
}

// Delete selects the row now at the same place, or the new last row;
// moving keeps the order of the others; the actions follow the selection.
TEST(InputListOperations, DeleteMoveAndActionStates)
{
    InputList list;
    EXPECT_EQ(list.Delete(0), -1);
    EXPECT_FALSE(list.Move(0, 1));

    struct Case {
        int count, selected;
        InputActionStates expected;
    } cases[] = {
        {0, -1, {false, false, false, false, false}},
        {3, -1, {false, true, false, false, false}},
        {3, 0, {true, true, false, true, true}},
        {3, 1, {true, true, true, true, true}},
        {3, 2, {true, true, true, false, true}},
        {1, 0, {true, true, false, false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " rows, selected " << c.selected);
        const InputActionStates s = InputList::ActionStates(c.count, c.selected);
        EXPECT_EQ(s.Delete, c.expected.Delete);
        EXPECT_EQ(s.Clear, c.expected.Clear);
        EXPECT_EQ(s.MoveUp, c.expected.MoveUp);
        EXPECT_EQ(s.MoveDown, c.expected.MoveDown);
        EXPECT_EQ(s.Play, c.expected.Play);
    }
}

// The list is the grid's model: what a view holds on to (the selection,
// the current row) is kept as persistent indexes, which must follow every
// move and removal, up and down, next door and far.
TEST(InputListModel, PersistentIndexesFollowEveryChange)
{
    InputList list;
    const QStringList names{"a", "b", "c", "d", "e"};
    for (const QString &name : names) {
        MediaFileInfo row;
        row.FullName = name;
        list.Append(std::move(row));
    }
    ASSERT_EQ(list.rowCount(), 5);
    std::vector<std::pair<QPersistentModelIndex, QString>> held;
    for (int i = 0; i < list.rowCount(); ++i)
        held.emplace_back(list.index(i), names[i]);
    auto check = [&](const char *step) {
        SCOPED_TRACE(step);
        for (const auto &[index, name] : held) {
            if (!index.isValid())
                continue;
            EXPECT_EQ(index.data(InputList::FullNameRole).toString(), name);
            EXPECT_EQ(list.Row(index.row()).FullName, name);
        }
    };

    ASSERT_TRUE(list.Move(1, 2)); // one down
    check("one down");
    ASSERT_TRUE(list.Move(3, 2)); // one up
    check("one up");
    ASSERT_TRUE(list.Move(0, 4)); // first to last
    check("first to last");
    ASSERT_TRUE(list.Move(4, 0)); // last to first
    check("last to first");
    EXPECT_EQ(list.Delete(2), 2);
    check("delete");
    EXPECT_EQ(std::count_if(held.begin(), held.end(), [](const auto &h) { return !h.first.isValid(); }), 1);
    list.Clear();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(std::none_of(held.begin(), held.end(), [](const auto &h) { return h.first.isValid(); }));
}

TEST_F(InputListTest, DeleteAndMoveKeepTheOrder)
{
    const std::string a = test::AudioOnlyMp3(), b = test::Mpeg4Mp3Avi(), c = test::H264AacMp4();
    InputList list;
    list.AddMediaFiles(probe, {q(a), q(b), q(c)});
    ASSERT_EQ(list.Count(), 3);
    auto names = [&list] {
        QStringList n;
        for (int i = 0; i < list.Count(); ++i)
            n << list.Row(i).FullName;
        return n;
    };
    EXPECT_TRUE(list.Move(2, 0));
    EXPECT_EQ(names(), (QStringList{q(c), q(a), q(b)}));
    EXPECT_EQ(list.Delete(2), 1); // the last row: the new last row
    EXPECT_EQ(list.Delete(0), 0); // the row that took its place
    EXPECT_EQ(names(), (QStringList{q(a)}));
    EXPECT_EQ(list.JoinInputs().front().Path, a);
}

// A phone clip is listed as a player shows it; an audio file's cover is
// its thumbnail.
TEST_F(InputListTest, RotatedClipAndCoverPicture)
{
    InputList list;
    const AddFilesResult r = list.AddMediaFiles(probe, {q(test::RotatedClip(90)), q(test::Mp3WithCover())}, {});
    ASSERT_EQ(r.Added, 2);
    const MediaFileInfo &clip = list.Row(0);
    EXPECT_EQ(clip.DimensionText, QStringLiteral("Dimension: 90 x 160"));
    EXPECT_EQ(clip.Width, 160); // the row keeps the stored size beside the shown one
    EXPECT_EQ(clip.Height, 90);
    EXPECT_EQ(clip.DisplayWidth, 90);
    EXPECT_EQ(clip.DisplayHeight, 160);
    EXPECT_EQ(clip.Thumbnail.width, 90);
    EXPECT_EQ(clip.Thumbnail.height, 160);

    const MediaFileInfo &song = list.Row(1);
    ASSERT_EQ(song.Thumbnail.width, 64);
    const std::uint8_t *px = song.Thumbnail.row(24) + 3 * 32;
    EXPECT_GT(px[0], 200) << "the blue cover, not a black picture";
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's small routines: file names, time texts, the user's folders,
// shutting down, the busy cursor, the button grid and shell targets.
#include "BusyCursor.h"
#include "FileNames.h"
#include "GridCell.h"
#include "ShellOpen.h"
#include "Shutdown.h"
#include "TimeText.h"
#include "UserFolders.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillor;

namespace {
// Creates an empty file so that the name counts as taken; a failed open records a fatal failure
// but returns only from this helper, so the calling test goes on.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
} // namespace

TEST(FileNames, PathsAndFileNames)
{
    // EnsureTrailingBackslash appends a forward slash only when none ends the text, so an empty
    // path becomes "/" instead of staying empty.
    EXPECT_EQ(EnsureTrailingBackslash(QStringLiteral("/out")), QStringLiteral("/out/"));
    EXPECT_EQ(EnsureTrailingBackslash(QStringLiteral("/out/")), QStringLiteral("/out/"));
    EXPECT_EQ(EnsureTrailingBackslash(QString()), QStringLiteral("/"));

    // Only the last dot of the final path part starts the extension: in "/a.b/c" the dot sits in a
    // folder name, so there is none, while ".hidden" is all extension with an empty stem.
    const struct {
        const char *path, *stripped, *ext;
    } rows[] = {
        {"/a.b/c.d.mp4", "/a.b/c.d", ".mp4"},
        {"/a.b/c", "/a.b/c", ""},
        {"clip", "clip", ""},
        {".hidden", "", ".hidden"},
        {"", "", ""},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(StripExtension(QString::fromUtf8(r.path)), QString::fromUtf8(r.stripped)) << r.path;
        EXPECT_EQ(ExtractExtension(QString::fromUtf8(r.path)), QString::fromUtf8(r.ext)) << r.path;
    }

    const struct {
        const char *name, *sanitized;
        bool valid;
    } names[] = {
        {"a:b?c", "a_b_c", false},
        {"ab", "ab", true},
        {"", "", false},
        {"x\\/:*?\"<>|y", "x_________y", false},
        {"tab\there", "tab\there", true},   // control characters stay
        {"Ünïcode – ok.mp4", "Ünïcode – ok.mp4", true},
    };
    for (const auto &r : names) {
        EXPECT_EQ(SanitizeFileName(QString::fromUtf8(r.name)), QString::fromUtf8(r.sanitized)) << r.name;
        EXPECT_EQ(IsValidFileName(QString::fromUtf8(r.name)), r.valid) << r.name;
    }
    // HasAnyChar is true when the two texts share a character, here 'c'; an empty set of
    // characters matches nothing.
    EXPECT_TRUE(HasAnyChar(QStringLiteral("abc"), QStringLiteral("xyc")));
    EXPECT_FALSE(HasAnyChar(QStringLiteral("abc"), QString()));
}

// A free name comes back as given; otherwise "(n)" goes before the extension, so with clip.mp4 and
// clip(1).mp4 present the answer is clip(2).mp4, a name without extension gets the number at its
// end, and percent signs pass through as plain characters.
TEST(FileNames, UniqueFileNameCountsUpBeforeTheExtension)
{
    QTemporaryDir dir;
    const QString folder = dir.path();   // no trailing "/": one is added
    EXPECT_EQ(UniqueFileName(QStringLiteral("clip.mp4"), folder), QStringLiteral("clip.mp4"));
    touch(folder + QStringLiteral("/clip.mp4"));
    touch(folder + QStringLiteral("/clip(1).mp4"));
    EXPECT_EQ(UniqueFileName(QStringLiteral("clip.mp4"), folder), QStringLiteral("clip(2).mp4"));
    touch(folder + QStringLiteral("/clip"));
    EXPECT_EQ(UniqueFileName(QStringLiteral("clip"), folder), QStringLiteral("clip(1)"));
    touch(folder + QStringLiteral("/100% %d.flv"));
    EXPECT_EQ(UniqueFileName(QStringLiteral("100% %d.flv"), folder), QStringLiteral("100% %d(1).flv"));
}

// Downloaded videos are named after their titles, which may be longer
// than the file system takes: the stem is cut, the extension and the number
// stay, and no character is cut in half.
TEST(FileNames, UniqueFileNameFitsTheFileSystem)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString mp4 = QStringLiteral(".mp4"), copy = QStringLiteral("(1).mp4");
    // The rows agree with a limit of 255 UTF-8 bytes: 251 + 4 = 255; 126 two-byte characters would
    // need 252 + 4 = 256, so 125 stay; 84 three-byte ones would need 256, so 83 stay; with
    // "(1).mp4" (7 bytes) the stems shrink to 248 bytes, 124 characters and 82 characters.
    const struct {
        const char *name;
        QString title; // the name is title + ".mp4"
        QString first, second;
    } rows[] = {
        {"ASCII at the limit", QString(251, QLatin1Char('a')), QString(251, QLatin1Char('a')) + mp4,
         QString(248, QLatin1Char('a')) + copy},
        {"two-byte characters far past it", QString(200, QChar(0xE9)), QString(125, QChar(0xE9)) + mp4,
         QString(124, QChar(0xE9)) + copy},
        {"three-byte characters", QString(100, QChar(0x6620)), QString(83, QChar(0x6620)) + mp4,
         QString(82, QChar(0x6620)) + copy},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const QString first = UniqueFileName(r.title + mp4, folder);
        EXPECT_EQ(first, r.first);
        // Creating each result shows the file system takes that length and makes the next call for
        // the same title add a number.
        touch(folder + QLatin1Char('/') + first); // the file system takes it
        const QString second = UniqueFileName(r.title + mp4, folder);
        EXPECT_EQ(second, r.second);
        touch(folder + QLatin1Char('/') + second);
    }
}

TEST(FileNames, MediaExtensions)
{
    const struct {
        const char *ext;
        bool media;
    } rows[] = {{".MKV", true}, {".mp3", true}, {".Rmvb", true}, {".swf", true}, {".dts", true},
                {".webm", false}, {".mpeg", false}, {"", false}, {"mp4", false}, {".mp4 ", false}};
    // Matching ignores case but needs the leading dot and the exact text, so "mp4" and ".mp4 "
    // fail; .webm and .mpeg are outside the media set.
    for (const auto &r : rows)
        EXPECT_EQ(IsMediaExtension(QString::fromLatin1(r.ext)), r.media) << r.ext;
}

TEST(TimeText, TimeFormats)
{
    const struct {
        long long seconds;
        const char *text;
    } hms[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
    // Hours are not wrapped at 24: 360000 s is 100 h, and 3725 s is 1 h, 2 min, 5 s.
    for (const auto &r : hms)
        EXPECT_EQ(FormatHMS(r.seconds), QString::fromLatin1(r.text)) << r.seconds;

    const struct {
        long long us;
        const char *text;
    } dur[] = {{0, "00:00:00.000"},
               {59999999, "00:00:59.999"},
               {3723500000LL, "01:02:03.500"},
               {1, "00:00:00.000"},
               {100LL * 3600 * 1000000, "100:00:00.000"}};
    // Microseconds are cut, not rounded, to milliseconds: 59999999 µs shows .999 and 1 µs shows
    // .000, while 3723500000 µs is 3723.5 s.
    for (const auto &r : dur)
        EXPECT_EQ(FormatDurationUs(r.us), QString::fromLatin1(r.text)) << r.us;

    const struct {
        double days;
        const char *text;
    } span[] = {{0.5, "12:00:00"},
                {1.5, "12:00:00"},
                {0.0, "0:00:00"},
                {(3600.0 + 125.0) / 86400.0, "1:02:05"},
                {0.9999999999, "0:00:00"}};   // rounds to a whole day, shown as no time
    // The value is a fraction of a day with whole days dropped, so 1.5 shows like 0.5 and hours
    // take no leading zero; 0.9999999999 days is 86399.99999 s before rounding.
    for (const auto &r : span)
        EXPECT_EQ(FormatClockSpan(r.days), QString::fromLatin1(r.text)) << r.days;
}

TEST(UserFolders, ShellFoldersHaveNoTrailingSeparator)
{
    // "AppData" maps to the generic config location, "Personal" must name an existing folder
    // without a trailing '/', and an unknown name falls back to the home folder.
    const QString appData = GetShellFolder(QStringLiteral("AppData"));
    EXPECT_EQ(appData, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    const QString personal = GetShellFolder(QStringLiteral("Personal"));
    EXPECT_FALSE(personal.isEmpty());
    EXPECT_FALSE(personal.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QDir(personal).exists());
    EXPECT_EQ(GetShellFolder(QStringLiteral("NoSuchFolder")), QDir::homePath());
}

TEST(Shutdown, ShutdownGoesThroughTheReplaceableBackend)
{
    QList<ShutdownKind> asked;
    // The replacement records each kind asked for and reports success; the previous backend it
    // returns is put back before the final check, so later code sees the real one.
    ShutdownBackend previous = setShutdownBackend([&](ShutdownKind k) {
        asked.append(k);
        return true;
    });
    EXPECT_TRUE(ShutdownComputer(1));
    EXPECT_TRUE(ShutdownComputer(3));
    // Only kinds 1 and 3 reach the backend, as PowerOffShutdown and Reboot; the recorded list at
    // the end shows 6 and -1 never got there.
    EXPECT_FALSE(ShutdownComputer(6));   // other kinds do nothing
    EXPECT_FALSE(ShutdownComputer(-1));
    setShutdownBackend(previous);
    EXPECT_EQ(asked, (QList<ShutdownKind>{ShutdownKind::PowerOffShutdown, ShutdownKind::Reboot}));
}

TEST(BusyCursor, BusyCursorNests)
{
    // Starts from depth zero, so no earlier code may leave a BeginBusy open; an unmatched EndBusy
    // does not push the count below zero.
    ASSERT_EQ(busyDepth(), 0);
    EndBusy();   // without a matching BeginBusy: nothing changes
    EXPECT_EQ(busyDepth(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    BeginBusy();
    BeginBusy();
    // Only the outermost pair sets and removes the wait cursor.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndBusy();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);   // outer pair still open
    EndBusy();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(busyDepth(), 0);
}

TEST(GridCell, GridCellRect)
{
    const struct {
        int container, index;
        GridRect expected;
    } rows[] = {
        {521, 0, {10, 5, 74, 65}},
        {521, 1, {74, 5, 138, 65}},
        {521, 7, {458, 5, 522, 65}},
        {521, 8, {10, 65, 74, 125}},   // eight columns, the ninth cell starts row two
        {50, 2, {10, 125, 74, 185}},   // narrower than a cell: one column
    };
    // From the origin (10, 5) each column steps 64 and each row 60, so index 7 starts at 10 + 7 ×
    // 64 = 458 and index 8 wraps to top 65; a 50-wide container gets one column, putting index 2
    // at 5 + 2 × 60 = 125, and in the zero-width call index 3 lands on row 3 at 3 × 10 = 30.
    for (const auto &r : rows)
        EXPECT_EQ(GridCellRect(r.container, 5, 10, r.index, 62, 57, 3, 2), r.expected) << r.index;
    // A zero cell width gives one column instead of dividing by zero.
    EXPECT_EQ(GridCellRect(521, 0, 0, 3, 0, 10, 0, 0).top, 30);
}

TEST(ShellOpen, ShellTargets)
{
    const QString program = QStringLiteral("/opt/quillor");
    const struct {
        const char *target, *url;
    } rows[] = {
        {"https://example.invalid/help?a=1", "https://example.invalid/help?a=1"},
        {"mailto:help@example.invalid", "mailto:help@example.invalid"},
        {"help/index.html", "file:///opt/quillor/help/index.html"},
        {"/home/u/Videos", "file:///home/u/Videos"},
        {"/home/u/a b#1.mp4", "file:///home/u/a%20b%231.mp4"},
        {"  ", ""},
        {"", ""},
    };
    // Web and mailto targets pass unchanged, a relative path is resolved against the program
    // folder, an absolute path becomes a file URL with space and '#' encoded as %20 and %23, and
    // blank or empty targets give an empty URL.
    for (const auto &r : rows)
        EXPECT_EQ(ShellTargetUrl(QString::fromUtf8(r.target), program).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(r.url))
            << r.target;
}

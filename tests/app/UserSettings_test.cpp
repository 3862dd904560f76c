// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormPosition.h"
#include "MessageSeam.h"
#include "ProfileFile.h"
#include "ProgramConfig.h"
#include "UserSettings.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quillor;

namespace {

// The 49 keys of [System] in the order a first start writes them; problem lines are reported in
// this order as well.
const char *const kSystemKeysInOrder[] = {
    "LastOpenDir", "OutputFileDir", "OutputURLDir", "OutputFormatClass", "OutputAudioFormat",
    "OutputVideoFormat", "OutputDeviceFormat", "OutputWAVPreset", "OutputMP3Preset", "OutputWMAPreset",
    "OutputOGGPreset", "OutputM4APreset", "OutputAACPreset", "OutputFLACPreset", "OutputMP2Preset",
    "OutputAVIPreset", "OutputMP4Preset", "OutputFLVPreset", "OutputSWFPreset", "OutputMPEGPreset",
    "OutputRMPreset", "OutputWMVPreset", "OutputMOVPreset", "Output3GPPreset", "OutputiPodPreset",
    "OutputiPhonePreset", "OutputAppleTVPreset", "OutputPSPPreset", "OutputBlackBerryPreset",
    "OutputMobilePhonePreset", "OutputiPadPreset", "OutputAndroidPreset", "PlayASoundWhenFinished",
    "ShutDownWhenFinished", "FilesAtOnce", "PreferYouTubeQuality", "PreferYouTube1", "PreferYouTube2", "PreferYouTube3",
    "PreferYouTube4", "PreferYouTube5", "PreferYouTube6", "PreferYouTube7", "PreferYouTube18",
    "ExtractorProgram", "DownloadSizeLimitGB",
    "OutputMKVPreset", "OutputWebMPreset", "OutputOpusPreset",
};

// Default class 2 makes it visible that OutputFormatClass is taken from the configuration; the
// other fields keep ProgramConfig's own defaults.
ProgramConfig shippedLikeConfig()
{
    ProgramConfig c;
    c.DefaultClass = 2;
    c.DefaultVideo = 1;
    c.DefaultDevice = 1;
    c.DefaultAudio = 1;
    return c;
}

void writeFile(const QString &path, const QByteArray &text)
{
    // A failed open stops only this helper; Truncate replaces any earlier content of the file.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty, so checks on its content fail.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records every message that reaches the seam and answers OK.
struct RecordingSeam {
    QList<MessageRequest> seen;
    // Members start in declaration order, so seen exists before the handler that appends to it,
    // and scope is destroyed before seen; every message is answered OK, so nothing waits for a
    // user.
    ScopedMessageHandler scope{[this](const MessageRequest &r) {
        seen.append(r);
        return MessageButton::OK;
    }};
};

} // namespace

TEST(UserSettings, DefaultsComeFromTheTableAndTheConfiguration)
{
    ProgramConfig c = shippedLikeConfig();
    // Both folders take the given documents path, the class comes from the configuration (2), the
    // audio format from DefaultAudio, and the WMV preset 16 and the YouTube choices come from the
    // settings defaults.
    UserSettings s = UserSettings::defaults(c, QStringLiteral("/home/u/Documents"));
    EXPECT_EQ(s.LastOpenDir, QStringLiteral("/home/u/Documents"));
    EXPECT_EQ(s.OutputURLDir, QStringLiteral("/home/u/Documents"));
    EXPECT_EQ(s.OutputFormatClass, 2);
    EXPECT_EQ(s.OutputAudioFormat, 1);
    EXPECT_EQ(s.OutputWMVPreset, 16);
    EXPECT_TRUE(s.PreferYouTubeQuality);
    EXPECT_EQ(s.PreferYouTube4, 0);
    c.DefaultClass = 5;
    // A configured class outside the known ones falls back to 0.
    EXPECT_EQ(UserSettings::defaults(c, QString()).OutputFormatClass, 0);
}

TEST(UserSettings, FirstStartWritesEveryKeyInOrderAndALaterStartReadsThemBack)
{
    QTemporaryDir dir;
    // The settings file is ~system2.dat in the given folder.
    const QString file = userSettingsFile(dir.path() + QLatin1Char('/'));
    EXPECT_TRUE(file.endsWith(QStringLiteral("/~system2.dat")));

    UserSettings first = UserSettings::defaults(shippedLikeConfig(), QStringLiteral("/docs"));
    // Without a file, loading returns false, writes the defaults out and remembers the file as the
    // current one.
    EXPECT_FALSE(LoadUserSettings(first, file));
    EXPECT_EQ(currentUserSettingsFile(), file);

    const QList<QByteArray> lines = splitProfileLines(readFile(file));
    // One section line plus one line per key, 50 in all, each key followed by '='; booleans are
    // written as 0 and 1.
    ASSERT_EQ(lines.size(), 1 + static_cast<qsizetype>(std::size(kSystemKeysInOrder)));
    EXPECT_EQ(lines[0], "[System]");
    for (size_t i = 0; i < std::size(kSystemKeysInOrder); ++i)
        EXPECT_TRUE(lines[i + 1].startsWith(QByteArray(kSystemKeysInOrder[i]) + '=')) << lines[i + 1].constData();
    EXPECT_TRUE(lines.contains("PlayASoundWhenFinished=0"));
    EXPECT_TRUE(lines.contains("PreferYouTubeQuality=1"));
    EXPECT_TRUE(lines.contains("LastOpenDir=/docs"));

    // Change everything kind by kind, save, and read into fresh defaults.
    UserSettings changed = first;
    // Spaces, non-ASCII letters and a trailing slash must survive a save and a load unchanged.
    changed.OutputFileDir = QString::fromUtf8("/media/Vidéos ü/out dir/");
    changed.OutputFormatClass = 1;
    changed.OutputAndroidPreset = 4;
    changed.ShutDownWhenFinished = true;
    changed.PreferYouTubeQuality = false;
    changed.PreferYouTube18 = 2;
    ASSERT_TRUE(SaveUserSettings(changed, file));

    UserSettings later = UserSettings::defaults(shippedLikeConfig(), QStringLiteral("/docs"));
    // Loading an existing file returns true and overwrites each field the file names.
    EXPECT_TRUE(LoadUserSettings(later, file));
    EXPECT_EQ(later.OutputFileDir, changed.OutputFileDir);
    EXPECT_EQ(later.OutputFormatClass, 1);
    EXPECT_EQ(later.OutputAndroidPreset, 4);
    EXPECT_TRUE(later.ShutDownWhenFinished);
    EXPECT_FALSE(later.PreferYouTubeQuality);
    EXPECT_EQ(later.PreferYouTube18, 2);
}

TEST(UserSettings, StoredValuesAreReadAsTheProfileReaderDoes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("~system2.dat"));
    writeFile(file, "[system]\r\n"
                    "outputwmvpreset = 0x10\r\n"
                    "OutputMP4Preset=$A\r\n"
                    "OutputMP3Preset=abc\r\n"
                    "OutputAVIPreset=\r\n"
                    "OutputFormatClass=258\r\n"
                    "OutputAudioFormat=-1\r\n"
                    "PlayASoundWhenFinished=2\r\n"
                    "FilesAtOnce=12\r\n"
                    "PreferYouTubeQuality=no\r\n"
                    "PreferYouTube1=9\r\n"
                    "PreferYouTube4=264\r\n"
                    "PreferYouTube5=7\r\n"
                    "LastOpenDir=\"/quoted/path\"\r\n"
                    "OutputURLDir=" + QByteArray(3000, 'd') + "\r\n");
    UserSettings s = UserSettings::defaults(shippedLikeConfig(), QStringLiteral("/docs"));
    QStringList problems;
    ASSERT_TRUE(LoadUserSettings(s, file, &problems));
    // Section and key names ignore case and spaces around '=' are dropped; 0x10 and $A read as 16
    // and 10, while text or an empty value leaves the default (MP3 2, AVI 3).
    EXPECT_EQ(s.OutputWMVPreset, 16);
    EXPECT_EQ(s.OutputMP4Preset, 10);
    EXPECT_EQ(s.OutputMP3Preset, 2);    // not a number: the default
    EXPECT_EQ(s.OutputAVIPreset, 3);    // empty: the default
    // Numbers keep only their low 8 bits: 258 = 256 + 2 gives 2 and -1 gives 255; the audio format
    // keeps 255 although its range check rejects it.
    EXPECT_EQ(s.OutputFormatClass, 2);  // low 8 bits of 258
    EXPECT_EQ(s.OutputAudioFormat, 255);
    // Any nonzero number counts as true, so 2 turns the sound on.
    EXPECT_TRUE(s.PlayASoundWhenFinished);
    // FilesAtOnce and the YouTube places fall back when out of range: 12 > 8 gives 0, and place 1
    // gets 1 while place 4 gets 0.
    EXPECT_EQ(s.FilesAtOnce, 0);           // more than the window offers: automatic
    EXPECT_TRUE(s.PreferYouTubeQuality);   // not a number keeps the default
    EXPECT_EQ(s.PreferYouTube1, 1);        // 9 names no quality: its place's default
    EXPECT_EQ(s.PreferYouTube4, 0);        // 264 keeps 8, which names no quality either
    EXPECT_EQ(s.PreferYouTube5, 7);
    // Surrounding double quotes are removed, and a 3000-character value is cut to 2047.
    EXPECT_EQ(s.LastOpenDir, QStringLiteral("/quoted/path"));
    EXPECT_EQ(s.OutputURLDir.size(), 2047);
    EXPECT_EQ(s.OutputFileDir, QStringLiteral("/docs"));   // absent: the value in memory

    // Every value not used as written is named with its key, in table order;
    // the values that read well (0x10, $A, 2, 7, the texts) give no line.
    const QString at = file + QStringLiteral(" [System] ");
    // One value can give two lines, first the byte cut and then the range, as -1 and 264 do; lines
    // follow the key table, not the file, so OutputFormatClass comes before OutputMP3Preset
    // although the file names it later.
    const QStringList expected = {
        at + "OutputFormatClass=\"258\" does not fit a byte; its low 8 bits, 2, are used",
        at + "OutputAudioFormat=\"-1\" does not fit a byte; its low 8 bits, 255, are used",
        at + "OutputAudioFormat=\"-1\" is out of range (0 to 8); no format of the class is chosen",
        at + "OutputMP3Preset=\"abc\" is not a number; 2 is used",
        at + "OutputAVIPreset=\"\" is not a number; 3 is used",
        at + "FilesAtOnce=\"12\" is out of range (0 to 8); 0 is used",
        at + "PreferYouTubeQuality=\"no\" is not a number; 1 is used",
        at + "PreferYouTube1=\"9\" is out of range (0 to 7); 1 is used",
        at + "PreferYouTube4=\"264\" does not fit a byte; its low 8 bits, 8, are used",
        at + "PreferYouTube4=\"264\" is out of range (0 to 7); 0 is used",
    };
    EXPECT_EQ(problems, expected);
}

TEST(UserSettings, PresetAndFormatNumbersThatNameNothingAreLogged)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("~system2.dat"));
    // Each key has its own range in the logged lines: class 0 to 2, video format 0 to 10, M4A
    // preset 0 to 2, AVI preset 0 to 28, and unlike OutputAudioFormat the preset -1 gives no
    // byte-cut line.
    writeFile(file, "[System]\nOutputFormatClass=3\nOutputVideoFormat=11\nOutputM4APreset=3\nOutputAVIPreset=-1\n");
    UserSettings s = UserSettings::defaults(shippedLikeConfig(), QStringLiteral("/docs"));
    QStringList problems;
    ASSERT_TRUE(LoadUserSettings(s, file, &problems));
    // Kept as read, as before: the output page then chooses nothing for them.
    EXPECT_EQ(s.OutputFormatClass, 3);
    EXPECT_EQ(s.OutputVideoFormat, 11);
    EXPECT_EQ(s.OutputM4APreset, 3);
    const QString at = file + QStringLiteral(" [System] ");
    const QStringList expected = {
        at + "OutputFormatClass=\"3\" is out of range (0 to 2); no format class is chosen",
        at + "OutputVideoFormat=\"11\" is out of range (0 to 10); no format of the class is chosen",
        at + "OutputM4APreset=\"3\" is out of range (0 to 2); no preset is chosen",
        at + "OutputAVIPreset=\"-1\" is out of range (0 to 28); no preset is chosen",
    };
    EXPECT_EQ(problems, expected);

    // A file the program wrote itself reads without a line.
    ASSERT_TRUE(SaveUserSettings(UserSettings::defaults(shippedLikeConfig(), QStringLiteral("/docs")), file));
    // Clearing first makes the check see only lines from the second load.
    problems.clear();
    ASSERT_TRUE(LoadUserSettings(s, file, &problems));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

TEST(UserSettings, SavingKeepsTheWindowSectionsAndOtherLines)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("~system2.dat"));
    // The file holds other sections before and after [System], a comment line and an unknown key.
    writeFile(file, "[Form]\nx=10\ny=20\n\n[System]\n; kept\nLastOpenDir=/old\nUnknownKey=stays\n[FormLog]\nx=5\n");
    UserSettings s = UserSettings::defaults(shippedLikeConfig(), QStringLiteral("/new"));
    ASSERT_TRUE(SaveUserSettings(s, file));

    const ProfileFile ini = ProfileFile::fromText(readFile(file));
    EXPECT_EQ(ini.value(QStringLiteral("Form"), QStringLiteral("y")), QStringLiteral("20"));
    EXPECT_EQ(ini.value(QStringLiteral("FormLog"), QStringLiteral("x")), QStringLiteral("5"));
    EXPECT_EQ(ini.value(QStringLiteral("System"), QStringLiteral("UnknownKey")), QStringLiteral("stays"));
    // Saving replaces the [System] values with those in memory and adds missing keys such as
    // PreferYouTube18 (7), while other sections, their order, unknown keys and comment lines stay.
    EXPECT_EQ(ini.value(QStringLiteral("System"), QStringLiteral("LastOpenDir")), QStringLiteral("/new"));
    EXPECT_EQ(ini.value(QStringLiteral("System"), QStringLiteral("PreferYouTube18")), QStringLiteral("7"));
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("Form"), QStringLiteral("System"), QStringLiteral("FormLog")}));
    EXPECT_TRUE(readFile(file).contains("; kept"));
}

TEST(UserSettings, AValueWithALineBreakCannotAddKeys)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("~system2.dat"));
    UserSettings s = UserSettings::defaults(shippedLikeConfig(), QStringLiteral("/docs"));
    // A value holding line breaks and a section header.
    s.OutputFileDir = QStringLiteral("/a\nOutputWMVPreset=0\n[Form]");
    ASSERT_TRUE(SaveUserSettings(s, file));
    UserSettings back = UserSettings::defaults(shippedLikeConfig(), QStringLiteral("/docs"));
    ASSERT_TRUE(LoadUserSettings(back, file));
    // Read back, the value ends at the first break and the WMV preset keeps its default 16, so the
    // text after the break set no key.
    EXPECT_EQ(back.OutputFileDir, QStringLiteral("/a"));
    EXPECT_EQ(back.OutputWMVPreset, 16);
}

TEST(UserSettings, AFileThatCannotBeWrittenGivesTheNoticeAndTheProgramGoesOn)
{
    QTemporaryDir dir;
    // The file's folder does not exist, so every write fails.
    const QString file = dir.filePath(QStringLiteral("missing-folder/~system2.dat"));
    RecordingSeam seam;
    UserSettings s = UserSettings::defaults(shippedLikeConfig(), QStringLiteral("/docs"));
    EXPECT_FALSE(LoadUserSettings(s, file));   // first start: tries to create it
    EXPECT_FALSE(SaveUserSettings(s, file));
    QWidget w;
    EXPECT_FALSE(SaveFormPosition(QStringLiteral("Form"), &w, file));
    // Each of the three failed writes, first-start creation, save and window position, raises one
    // OK-only notice naming the file with caption Quillor; the settings in memory keep their
    // defaults.
    ASSERT_EQ(seam.seen.size(), 3);
    for (const MessageRequest &r : seam.seen) {
        EXPECT_EQ(r.text, QStringLiteral("Unable to write to %1").arg(file));
        EXPECT_EQ(r.caption, QStringLiteral("Quillor"));
        EXPECT_EQ(r.buttons, QList<MessageButton>{MessageButton::OK});
    }
    EXPECT_EQ(s.OutputWMVPreset, 16);
}

TEST(UserSettings, WindowPlacementIsKeptOnTheScreen)
{
    const struct {
        const char *name;
        int x, y, w, h;
        int ex, ey;
    } rows[] = {
        {"inside", 100, 50, 800, 600, 100, 50},
        {"off the right", 5000, 10, 800, 600, 1120, 10},
        {"off the bottom", 10, 900, 800, 600, 10, 480},
        {"negative", -40, -3, 800, 600, 0, 0},
        {"wider than the screen", 300, 0, 2500, 600, 0, 0},
        {"taller than the screen", 0, 300, 800, 1500, 0, 0},
    };
    for (const auto &r : rows) {
        // On a 1920 × 1080 screen the window moves back to fit: 5000 becomes 1920 − 800 = 1120 and
        // 900 becomes 1080 − 600 = 480; negative values become 0, and a side longer than the
        // screen puts that edge at 0.
        const WindowPlacement p = clampWindowPlacement(r.x, r.y, r.w, r.h, false, 1920, 1080);
        EXPECT_EQ(p.x, r.ex) << r.name;
        EXPECT_EQ(p.y, r.ey) << r.name;
    }
}

TEST(UserSettings, WindowPositionRoundTripsAndKeepsTheWindowSize)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("~system2.dat"));
    QWidget saved;
    saved.setGeometry(40, 30, 200, 100);
    // The window's section records x and a maximized flag of 0.
    ASSERT_TRUE(SaveFormPosition(QStringLiteral("FormLog"), &saved, file));
    const ProfileFile ini = ProfileFile::fromText(readFile(file));
    EXPECT_EQ(ini.value(QStringLiteral("FormLog"), QStringLiteral("x")), QStringLiteral("40"));
    EXPECT_EQ(ini.value(QStringLiteral("FormLog"), QStringLiteral("maximized")), QStringLiteral("0"));

    QWidget restored;
    restored.resize(300, 150);
    // Restoring moves the window but keeps its own size, 300 × 150, not the saved 200 × 100.
    EXPECT_TRUE(RestoreFormPosition(QStringLiteral("FormLog"), &restored, file));
    EXPECT_EQ(restored.pos(), QPoint(40, 30));
    EXPECT_EQ(restored.size(), QSize(300, 150));
    EXPECT_FALSE(restored.isMaximized());

    // Saved while maximised: restored maximised, at the stored place.
    writeFile(file, "[Form]\nx=12\ny=8\nwidth=100\nheight=100\nmaximized=1\n");
    // A blank file argument, as in the next call, reads from the file set here.
    setUserSettingsFile(file);
    QWidget main;
    EXPECT_TRUE(RestoreFormPosition(QStringLiteral("Form"), &main, QStringLiteral("  ")));
    // maximized=1 maximises the window, and it still takes the stored x and y.
    EXPECT_TRUE(main.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(main.pos(), QPoint(12, 8));

    // No section: the window stays where it is.
    QWidget untouched;
    untouched.move(7, 9);
    // A missing section still returns true.
    EXPECT_TRUE(RestoreFormPosition(QStringLiteral("Nothing"), &untouched, file));
    EXPECT_EQ(untouched.pos(), QPoint(7, 9));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillor;

namespace {

// complementLines is its own inverse, so this one call turns plain text into the stored form and
// would also turn it back.
QByteArray encoded(const QByteArray &plain)
{
    return complementLines(plain);
}

// kMinimal loads with no problems, since every integer is in range; DefaultClass=1 later makes
// defaultFormatClass() return 1.
const QByteArray kMinimal = "[SYSTEM]\n"
                            "Skin=2\n"
                            "DefaultVideo=1\n"
                            "DefaultDevice=3\n"
                            "DefaultAudio=4\n"
                            "DefaultClass=1\n";

} // namespace

TEST(ProgramConfig, FlagsAreExactlyTrueOrYes)
{
    // The rows show an exact, case-sensitive match: only "True" and "Yes" turn a flag on, while
    // other casings, a trailing blank, "1" and empty text do not.
    const struct {
        const char *text;
        bool expected;
    } rows[] = {{"True", true}, {"Yes", true}, {"true", false}, {"yes", false}, {"TRUE", false},
                {"1", false},   {"", false},   {"False", false}, {"Yes ", false}};
    for (const auto &r : rows)
        EXPECT_EQ(parseConfigFlag(QString::fromLatin1(r.text)), r.expected) << r.text;
}

TEST(ProgramConfig, IntegersTakeHexPrefixesBlanksAndSigns)
{
    // Leading blanks, a sign, and "$" or "0x"/"0X" hex are accepted, and hex with the top bit set
    // wraps negative, so $FFFFFFFF is -1; decimal past int range, hex past 32 bits, trailing text,
    // inner blanks and a bare prefix give nullopt. The minimum is written as -2147483647 - 1
    // because 2147483648 alone does not fit an int.
    const struct {
        const char *text;
        std::optional<int> expected;
    } rows[] = {
        {"5", 5},          {"  7", 7},       {"-3", -3},        {"+4", 4},        {"$10", 16},
        {"0x1F", 31},      {"0X1f", 31},     {"-$10", -16},     {"$FFFFFFFF", -1}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},    {"2147483648", std::nullopt},       {"$100000000", std::nullopt},
        {"", std::nullopt}, {"abc", std::nullopt}, {"$", std::nullopt}, {"0x", std::nullopt},
        {"12a", std::nullopt}, {"1 2", std::nullopt}, {"- 1", std::nullopt},
    };
    for (const auto &r : rows)
        EXPECT_EQ(parseConfigInteger(QString::fromLatin1(r.text)), r.expected) << r.text;
}

TEST(ProgramConfig, ComplementKeepsLineEndsAndIsItsOwnInverse)
{
    // The sample mixes CRLF, LF and a lone CR so the check covers every line-end byte.
    const QByteArray plain = "[SYSTEM]\r\nVersion=1.0\nSkin=0\r";
    const QByteArray enc = complementLines(plain);
    EXPECT_EQ(static_cast<unsigned char>(enc[0]), 0xA4);   // "[" is stored as 0xA4
    // Both CRs and both LFs come through unchanged, so the encoded text keeps the same lines.
    EXPECT_EQ(enc.count('\r'), 2);
    EXPECT_EQ(enc.count('\n'), 2);
    EXPECT_EQ(complementLines(enc), plain);
}

TEST(ProgramConfig, ReadsEveryKeyWithItsType)
{
    // Keys before any section are ignored; [system] and version show that section and key names
    // match regardless of case, blanks around keys and values are trimmed, and a line with no "="
    // is skipped; the bad Skin under [Other] raises nothing, so only SYSTEM is read.
    const QByteArray plain = "; shipped configuration\n"
                             "Version=ignored before any section\n"
                             "[system]\n"
                             "  version = 2.5.1  \n"
                             "Copyright=Quill Works\n"
                             "Download=True\n"
                             "Video=Yes\n"
                             "Merge=true\n"
                             "Skin=$3\n"
                             "ResFolder=blue\n"
                             "HelpContectLink=help/index.html\n"
                             "HelpSupportLink=https://example.invalid/a=b\n"
                             "AVI=True\n3GP=Yes\nANDROID=True\nMP2=True\nWAV=no\nWEBM=Yes\nOPUS=True\n"
                             "DefaultVideo=258\nDefaultDevice=0x02\nDefaultAudio=-1\nDefaultClass=5\n"
                             "KeyWithoutValue\n"
                             "[Other]\nSkin=abc\n";
    ProgramConfig c;
    QString error;
    QStringList problems;
    // error receives the reason when parsing fails; problems collects values that were not used as
    // written.
    ASSERT_TRUE(parseProgramConfig(plain, c, &error, &problems)) << error.toStdString();
    EXPECT_EQ(c.Version, QStringLiteral("2.5.1"));
    EXPECT_EQ(c.Copyright, QStringLiteral("Quill Works"));
    EXPECT_TRUE(c.Download);
    EXPECT_TRUE(c.Video);
    EXPECT_FALSE(c.Merge);
    EXPECT_EQ(c.Skin, 3);
    EXPECT_EQ(c.ResFolder, QStringLiteral("blue"));
    EXPECT_EQ(c.HelpContectLink, QStringLiteral("help/index.html"));
    EXPECT_EQ(c.HelpSupportLink, QStringLiteral("https://example.invalid/a=b"));   // split at the first "="
    // A string key that is absent stays empty instead of failing the parse.
    EXPECT_TRUE(c.HelpHomePageLink.isEmpty());
    EXPECT_TRUE(c.AVI && c._3GP && c.ANDROID && c.MP2);
    EXPECT_FALSE(c.WAV || c.MP4 || c.IPOD);
    EXPECT_TRUE(c.WEBM && c.OPUS);
    // Flags missing from the text, such as MKV, MP4 and IPOD, stay off and are not reported.
    EXPECT_FALSE(c.MKV);
    EXPECT_EQ(c.DefaultVideo, 2);     // low 8 bits
    EXPECT_EQ(c.DefaultDevice, 2);
    // -1 keeps its low 8 bits as 255, which is also past 8, so DefaultAudio yields two problems.
    EXPECT_EQ(c.DefaultAudio, 255);
    // The field keeps 5 as read; only defaultFormatClass() maps it to a valid class.
    EXPECT_EQ(c.DefaultClass, 5);
    EXPECT_EQ(c.defaultFormatClass(), 0);   // any class but 0..2 leaves video

    // Each value not used as written is named with its key.
    const QStringList expected = {
        "configuration [SYSTEM] Merge=\"true\" is neither True nor Yes; the flag is off",
        "configuration [SYSTEM] WAV=\"no\" is neither True nor Yes; the flag is off",
        "configuration [SYSTEM] DefaultVideo=\"258\" does not fit a byte; its low 8 bits, 2, are used",
        "configuration [SYSTEM] DefaultAudio=\"-1\" does not fit a byte; its low 8 bits, 255, are used",
        "configuration [SYSTEM] DefaultAudio=\"-1\" is out of range (0 to 8); no format of the class is chosen at first",
        "configuration [SYSTEM] DefaultClass=\"5\" is out of range (0 to 2); the video class is used",
    };
    // Text parsed from memory is named "configuration" in each problem; DefaultDevice=0x02 fits a
    // byte and raises none.
    EXPECT_EQ(problems, expected);
}

TEST(ProgramConfig, RequiredIntegersFailWithTheConversionError)
{
    // Each row leaves out or spoils one required integer; the error quotes the text found, empty
    // when the key is absent, and names the key, and with no section at all Skin=0 is ignored and
    // so reads as absent.
    const struct {
        const char *name;
        QByteArray text;
        const char *error;
    } rows[] = {
        {"absent Skin", "[SYSTEM]\nDefaultVideo=1\nDefaultDevice=1\nDefaultAudio=1\nDefaultClass=0\n",
         "'' is not a valid integer value for the key Skin"},
        {"non-numeric DefaultAudio", "[SYSTEM]\nSkin=0\nDefaultVideo=1\nDefaultDevice=1\nDefaultAudio=mp3\nDefaultClass=0\n",
         "'mp3' is not a valid integer value for the key DefaultAudio"},
        {"no section at all", "Skin=0\n", "'' is not a valid integer value for the key Skin"},
    };
    for (const auto &r : rows) {
        ProgramConfig c;
        QString error;
        // The problems list is left out here, which the parse accepts.
        EXPECT_FALSE(parseProgramConfig(r.text, c, &error)) << r.name;
        EXPECT_EQ(error, QString::fromLatin1(r.error)) << r.name;
    }
}

TEST(ProgramConfig, LoadsTheEncodedFileAndRefusesAPlainOne)
{
    QTemporaryDir dir;
    // The name is the one programFolders gives for the configuration file; its content is encoded
    // text.
    const QString path = dir.filePath(QStringLiteral("lamecore.dll"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encoded(kMinimal));
    f.close();

    ProgramConfig c;
    QString error;
    QStringList problems;
    ASSERT_TRUE(loadProgramConfig(path, c, &error, &problems)) << error.toStdString();
    // No problems confirm that every value in kMinimal is used as written.
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(c.Skin, 2);
    EXPECT_EQ(c.DefaultDevice, 3);
    EXPECT_EQ(c.defaultFormatClass(), 1);

    // Stored without encoding it reads as unrecognisable text.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(kMinimal);
    f.close();
    // Plain bytes are complemented when read, so no SYSTEM section is found and a required integer
    // is reported with the file's path.
    EXPECT_FALSE(loadProgramConfig(path, c, &error));
    EXPECT_TRUE(error.contains(path));
    EXPECT_TRUE(error.contains(QStringLiteral("is not a valid integer value")));

    // A file that does not exist also fails, and its name appears in the error.
    EXPECT_FALSE(loadProgramConfig(dir.filePath(QStringLiteral("missing.dll")), c, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.dll")));
}

TEST(ProgramConfig, ValuesNotUsedAsWrittenAreNamedWithTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lamecore.dll"));
    QByteArray plain = kMinimal;
    // Adds an out-of-range Skin and a Merge value led by an escape control character.
    plain.replace("Skin=2\n", "Skin=7\nMerge=\x1b[31mTrue\n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encoded(plain));
    f.close();

    ProgramConfig c;
    QStringList problems;
    // error may be null; the load still succeeds because problems do not fail it.
    ASSERT_TRUE(loadProgramConfig(path, c, nullptr, &problems));
    EXPECT_EQ(c.Skin, 7); // kept as read: the chrome keeps layout 0
    // The value is shown with its control characters as escapes.
    const QStringList expected = {
        path + " [SYSTEM] Merge=\"\\x1b[31mTrue\" is neither True nor Yes; the flag is off",
        path + " [SYSTEM] Skin=\"7\" is out of range (0 to 3); layout 0 is used",
    };
    // Merge is reported before Skin although Skin comes first in the text, so problems do not
    // follow line order; each now names the file path.
    EXPECT_EQ(problems, expected);
}

TEST(ProgramConfig, SourceBytesThatEncodeToLineEndsOrNulBreakTheText)
{
    // 0xF5 is stored as LF and splits its line; 0xFF is stored as NUL and
    // ends the text, so the keys after it are never read.
    QByteArray split = kMinimal;
    split.replace("Skin=2\n", "Copyright=a\xF5Skin=3\n");
    QByteArray cut = kMinimal;
    cut.replace("Skin=2\n", "Skin=2\nCopyright=\xFF\n");

    ProgramConfig c;
    QString error;
    // Encoding then decoding mirrors writing the file and reading it back.
    ASSERT_TRUE(parseProgramConfig(complementLines(complementLines(split)), c, &error));
    EXPECT_EQ(c.Skin, 3);
    EXPECT_EQ(c.Copyright, QStringLiteral("a"));

    // The text ends at the NUL, so the parse fails at DefaultVideo, the first required key after
    // the cut.
    EXPECT_FALSE(parseProgramConfig(complementLines(complementLines(cut)), c, &error));
    EXPECT_EQ(error, QStringLiteral("'' is not a valid integer value for the key DefaultVideo"));
}

TEST(ProgramConfig, FoldersSitBesideTheProgram)
{
    ProgramConfig c;
    c.ResFolder = QStringLiteral("classic");
    // The program folder gains a trailing slash and the other paths are built from it, with the
    // resource folder named by ResFolder inside sounds.
    const ProgramFolders f = programFolders(QStringLiteral("/opt/quillor"), c);
    EXPECT_EQ(f.program, QStringLiteral("/opt/quillor/"));
    EXPECT_EQ(f.configFile, QStringLiteral("/opt/quillor/lamecore.dll"));
    EXPECT_EQ(f.sound, QStringLiteral("/opt/quillor/sounds/"));
    EXPECT_EQ(f.resource, QStringLiteral("/opt/quillor/sounds/classic/"));
    EXPECT_EQ(f.library, QStringLiteral("/opt/quillor/lib"));
    // The ".." is kept as written, not resolved.
    EXPECT_EQ(f.libraryAlt, QStringLiteral("/opt/quillor/../lib"));
    // documents has no trailing slash, while appData does.
    EXPECT_FALSE(f.documents.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(f.appData.endsWith(QStringLiteral("/Quillor/")));
}

TEST(ProgramConfig, ApplicationDataFolderIsCreatedOneLevelDeepElseFallsBack)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    // The folder is created under base and returned with a trailing slash.
    EXPECT_EQ(applicationDataFolder(base, QStringLiteral("Quillor")), base + QStringLiteral("/Quillor/"));
    EXPECT_TRUE(QDir(base + QStringLiteral("/Quillor")).exists());
    // A "/" in the title becomes a blank, not a deeper folder.
    EXPECT_EQ(applicationDataFolder(base, QStringLiteral("Quill/or")), base + QStringLiteral("/Quill or/"));
    // Under a folder that cannot hold it, the shell folder itself is used.
    const QString missing = base + QStringLiteral("/no/such");
    // Only one level is created, so with the parent missing the base folder itself is returned
    // with a slash.
    EXPECT_EQ(applicationDataFolder(missing, QStringLiteral("Quillor")), missing + QLatin1Char('/'));
}

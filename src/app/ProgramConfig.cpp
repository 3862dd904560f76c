// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramConfig.h"

#include "Catalogue.h"
#include "FileNames.h"
#include "Globals.h"
#include "ProfileFile.h"
#include "UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <tuple>

namespace quillor {

namespace {
// The context of this file's texts in the translations.
class ConfigText {
    // Gives ConfigText a static tr() with the context "quillor::ProgramConfig", the same context
    // the QT_TRANSLATE_NOOP texts below are marked with, so ConfigText::tr(effect) finds their
    // translations.
    Q_DECLARE_TR_FUNCTIONS(quillor::ProgramConfig)
};

const QString kSection = QStringLiteral("SYSTEM");

QString conversionError(const QString &key, const QString &text)
{
    return ConfigText::tr("'%1' is not a valid integer value for the key %2").arg(text, key);
}

// What "where" the lines about one configuration say they are from.
const QString kNoFile = QStringLiteral("configuration");

} // namespace

// Values outside 0..2, negative ones included, fall back to 0 rather than being clamped: a stored
// 5 gives 0.
std::uint8_t ProgramConfig::defaultFormatClass() const
{
    return (DefaultClass >= 0 && DefaultClass <= 2) ? static_cast<std::uint8_t>(DefaultClass) : 0;
}

// Complements each byte: 0x41 gives 0xBE and back. The NUL and CR/LF tests look at the stored
// byte, so a stored 0xFF decodes to a NUL that splitProfileLines() then takes as the end, and
// stored 0xF2 and 0xF5 decode to CR and LF, starting new lines.
QByteArray complementLines(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\0')
            break;
        if (c == '\r' || c == '\n') {
            out.append(c);
            continue;
        }
        const char decoded = static_cast<char>(~static_cast<unsigned char>(c));
        out.append(decoded);
    }
    return out;
}

// Case-sensitive and exact: "true", "YES" and "1" are all false.
bool parseConfigFlag(const QString &value)
{
    return value == QLatin1String("True") || value == QLatin1String("Yes");
}

std::optional<int> parseConfigInteger(const QString &value)
{
    qsizetype i = 0;
    while (i < value.size() && value[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    // The sign comes before the hexadecimal prefix: "-$10" gives -16, while "$-10" fails at the
    // "-".
    if (i < value.size() && (value[i] == QLatin1Char('-') || value[i] == QLatin1Char('+'))) {
        negative = value[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < value.size() && value[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < value.size() && value[i] == QLatin1Char('0')
               && (value[i + 1] == QLatin1Char('x') || value[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "-", "$" or "0x", is not a number; empty
    // text fails here too.
    if (i >= value.size())
        return std::nullopt;
    // Hexadecimal numbers may fill all 32 bits ($FFFFFFFF is -1), as the
    // system's own reader takes them; decimals must fit an int.
    const std::int64_t limit = base == 16 ? 0xFFFFFFFFLL : static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
    std::int64_t n = 0;
    for (; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        n = n * base + digit;
        if (n > limit)
            return std::nullopt;
    }
    if (base == 16) {
        // The 32 bits are read as signed first: "$FFFFFFFF" gives -1, "-$1" gives -1 too, and
        // "$80000000" gives INT_MIN.
        const std::int64_t bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
        return static_cast<int>(static_cast<std::uint32_t>(negative ? -bits : bits));
    }
    if (negative)
        return static_cast<int>(-n);
    if (n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(n);
}

// c is reset before reading, so absent string and flag keys end as empty and false; problem lines
// found so far are reported even when the result is false.
bool parseProgramConfig(const QByteArray &decodedText, ProgramConfig &c, QString *error, QStringList *problems,
                        const QString &where)
{
    const ProfileFile ini = ProfileFile::fromText(decodedText);
    QStringList lines;
    auto problem = [&](const char *key, const QString &value, const QString &what) {
        lines << ProfileValueProblem(where.isEmpty() ? kNoFile : where, kSection, QLatin1String(key), value, what);
    };
    // An absent key reads as an empty string, the same as "Key=".
    auto text = [&](const char *key) { return ini.value(kSection, QLatin1String(key)).value_or(QString()); };
    // "True" and "Yes" are on; "False", "No" and nothing are plainly off.
    // Anything else is off too, but most likely meant on ("true", "1").
    auto flag = [&](const char *key) {
        const QString v = text(key);
        const bool on = parseConfigFlag(v);
        if (!on && !v.isEmpty() && v != QLatin1String("False") && v != QLatin1String("No"))
            problem(key, v, ConfigText::tr("is neither True nor Yes; the flag is off"));
        return on;
    };
    bool ok = true;
    // After the first failure later integer keys are not parsed and give 0, so `error` names the
    // first bad key in the order Skin, DefaultVideo, DefaultDevice, DefaultAudio, DefaultClass; an
    // absent key fails as well, its text being empty.
    auto integer = [&](const char *key) -> int {
        if (!ok)
            return 0;
        const QString v = text(key);
        if (std::optional<int> n = parseConfigInteger(v))
            return *n;
        ok = false;
        if (error)
            *error = conversionError(QLatin1String(key), v);
        return 0;
    };
    // A number that the program reads but that names nothing it has.
    auto inRange = [&](const char *key, int value, int low, int high, const char *effect) {
        if (value < low || value > high)
            problem(key, text(key),
                    ConfigText::tr("is out of range (%1 to %2); %3")
                        .arg(low)
                        .arg(high)
                        .arg(ConfigText::tr(effect)));
    };

    c = ProgramConfig();
    c.Version = text("Version");
    c.Copyright = text("Copyright");
    c.Download = flag("Download");
    c.Video = flag("Video");
    c.Merge = flag("Merge");
    c.Skin = integer("Skin");
    c.ResFolder = text("ResFolder");
    c.HelpContectLink = text("HelpContectLink");
    c.HelpHowTosTutorialVideosLink = text("HelpHowTosTutorialVideosLink");
    c.HelpHomePageLink = text("HelpHomePageLink");
    c.HelpMoreFreeToolsLink = text("HelpMoreFreeToolsLink");
    c.HelpCheckForUpdatesLink = text("HelpCheckForUpdatesLink");
    c.HelpSupportLink = text("HelpSupportLink");

    c.AVI = flag("AVI");
    c.MP4 = flag("MP4");
    c.FLV = flag("FLV");
    c.SWF = flag("SWF");
    c.MPEG = flag("MPEG");
    c.RM = flag("RM");
    c.WMV = flag("WMV");
    c.MOV = flag("MOV");
    c._3GP = flag("3GP");
    c.IPOD = flag("IPOD");
    c.IPHONE = flag("IPHONE");
    c.APPLETV = flag("APPLETV");
    c.PSP = flag("PSP");
    c.BLACKBERRY = flag("BLACKBERRY");
    c.MOBILEPHONE = flag("MOBILEPHONE");
    c.IPAD = flag("IPAD");
    c.ANDROID = flag("ANDROID");
    c.WAV = flag("WAV");
    c.MP3 = flag("MP3");
    c.WMA = flag("WMA");
    c.OGG = flag("OGG");
    c.AAC = flag("AAC");
    c.M4A = flag("M4A");
    c.FLAC = flag("FLAC");
    c.MP2 = flag("MP2");
    c.MKV = flag("MKV");
    c.WEBM = flag("WEBM");
    c.OPUS = flag("OPUS");

    const int defaultVideo = integer("DefaultVideo");
    const int defaultDevice = integer("DefaultDevice");
    const int defaultAudio = integer("DefaultAudio");
    // The casts keep the low 8 bits; the checks below still see the full parsed values.
    c.DefaultVideo = static_cast<std::uint8_t>(defaultVideo);
    c.DefaultDevice = static_cast<std::uint8_t>(defaultDevice);
    c.DefaultAudio = static_cast<std::uint8_t>(defaultAudio);
    c.DefaultClass = integer("DefaultClass");
    // Range checks run only when every integer parsed, so a failed parse adds no range lines.
    if (ok) {
        inRange("Skin", c.Skin, 0, 3, QT_TRANSLATE_NOOP("quillor::ProgramConfig", "layout 0 is used"));
        const std::tuple<const char *, int, FormatClass> formats[] = {
            {"DefaultVideo", defaultVideo, FormatClass::Video},
            {"DefaultDevice", defaultDevice, FormatClass::Device},
            {"DefaultAudio", defaultAudio, FormatClass::Audio}};
        for (const auto &[key, value, formatClass] : formats) {
            // The stored byte is what gets range-checked: 258 is reported as not fitting a byte
            // and then checked as 2; -1 becomes 255.
            const int stored = static_cast<std::uint8_t>(value);
            if (stored != value)
                problem(key, text(key),
                        ConfigText::tr("does not fit a byte; its low 8 bits, %1, are used").arg(stored));
            inRange(key, stored, 0, static_cast<int>(FormatsOfClass(formatClass).size()) - 1,
                    QT_TRANSLATE_NOOP("quillor::ProgramConfig", "no format of the class is chosen at first"));
        }
        inRange("DefaultClass", c.DefaultClass, 0, kFormatClassCount - 1,
                QT_TRANSLATE_NOOP("quillor::ProgramConfig", "the video class is used"));
    }
    ReportProfileProblems(lines, problems);
    return ok;
}

bool loadProgramConfig(const QString &path, ProgramConfig &config, QString *error, QStringList *problems)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = ConfigText::tr("Cannot open the configuration file \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    // The whole file is decoded by complementLines() before parsing, and `path` becomes `where`,
    // so each problem line starts with the file's path.
    const QByteArray raw = f.readAll();
    QString why;
    if (!parseProgramConfig(complementLines(raw), config, &why, problems, path)) {
        if (error)
            *error = ConfigText::tr("The configuration file \"%1\" is not valid: %2").arg(path, why);
        return false;
    }
    return true;
}

QString programFolder()
{
    return EnsureTrailingBackslash(QCoreApplication::applicationDirPath());
}

// A program folder "/usr/lib/quillor/" with no "sounds" folder gives "/usr/share/quillor/" when
// that exists, through canonicalFilePath(), which resolves the "../.." and any symbolic links.
QString dataFolderOf(const QString &programDir)
{
    const QString program = EnsureTrailingBackslash(programDir);
    if (QFileInfo(program + QStringLiteral("sounds")).isDir())
        return program;
    const QFileInfo installed(program + QStringLiteral("../../share/quillor"));
    if (installed.isDir())
        return EnsureTrailingBackslash(installed.canonicalFilePath());
    return program;
}

QString dataFolder()
{
    return dataFolderOf(programFolder());
}

// resource is built from config.ResFolder, so it follows the configuration passed in; documents
// and appData come from GetShellFolder().
ProgramFolders programFolders(const QString &programDir, const ProgramConfig &config)
{
    ProgramFolders f;
    f.program = EnsureTrailingBackslash(programDir);
    f.configFile = f.program + QLatin1String(kProgramConfigFileName);
    f.data = dataFolderOf(f.program);
    f.sound = f.data + QStringLiteral("sounds/");
    f.resource = EnsureTrailingBackslash(f.sound + config.ResFolder);
    f.library = f.program + QStringLiteral("lib");
    f.libraryAlt = f.program + QStringLiteral("../lib");
    f.documents = GetShellFolder(QStringLiteral("Personal"));
    f.appData = applicationDataFolder(GetShellFolder(QStringLiteral("AppData")), applicationTitle());
    return f;
}

QString applicationDataFolder(const QString &appDataShellFolder, const QString &title)
{
    const QString base = EnsureTrailingBackslash(appDataShellFolder);
    QString name = title;
    // Replacing "/" keeps a title such as "A/B" from naming a nested path, so it gives the single
    // folder "A B/".
    name.replace(QLatin1Char('/'), QLatin1Char(' '));
    const QString folder = base + name + QLatin1Char('/');
    QDir dir;
    // mkdir() creates one level only; when the base folder itself is missing it fails and the base
    // is returned.
    if (dir.exists(folder) || dir.mkdir(folder))
        return folder;
    return base;
}

} // namespace quillor

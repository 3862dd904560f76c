// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserSettings.h"

#include "Catalogue.h"
#include "MessageSeam.h"
#include "ProfileFile.h"
#include "ProgramConfig.h"
#include "TasksAtOnce.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

namespace quillor {

namespace {
// The context of this file's texts in the translations.
class SettingsText {
    // The context matches the one given to QT_TRANSLATE_NOOP below, so tr(range->effect) in
    // readNumber finds the translations of those texts.
    Q_DECLARE_TR_FUNCTIONS(quillor::UserSettings)
};

const QString kSystem = QStringLiteral("System");

// One key of section "System" bound to its field. The table is the order
// in which the keys are written.
struct Key {
    // Doubles as the key in the file and is what rangeOf compares against.
    const char *name;
    // A pointer to the bound member; LoadUserSettings and SaveUserSettings visit it, and the
    // member's type chooses how the value is read and written.
    std::variant<QString UserSettings::*, std::uint8_t UserSettings::*, int UserSettings::*, bool UserSettings::*>
        field;
};

const std::array kKeys = {
    Key{"LastOpenDir", &UserSettings::LastOpenDir},
    Key{"OutputFileDir", &UserSettings::OutputFileDir},
    Key{"OutputURLDir", &UserSettings::OutputURLDir},
    Key{"OutputFormatClass", &UserSettings::OutputFormatClass},
    Key{"OutputAudioFormat", &UserSettings::OutputAudioFormat},
    Key{"OutputVideoFormat", &UserSettings::OutputVideoFormat},
    Key{"OutputDeviceFormat", &UserSettings::OutputDeviceFormat},
    Key{"OutputWAVPreset", &UserSettings::OutputWAVPreset},
    Key{"OutputMP3Preset", &UserSettings::OutputMP3Preset},
    Key{"OutputWMAPreset", &UserSettings::OutputWMAPreset},
    Key{"OutputOGGPreset", &UserSettings::OutputOGGPreset},
    Key{"OutputM4APreset", &UserSettings::OutputM4APreset},
    Key{"OutputAACPreset", &UserSettings::OutputAACPreset},
    Key{"OutputFLACPreset", &UserSettings::OutputFLACPreset},
    Key{"OutputMP2Preset", &UserSettings::OutputMP2Preset},
    Key{"OutputAVIPreset", &UserSettings::OutputAVIPreset},
    Key{"OutputMP4Preset", &UserSettings::OutputMP4Preset},
    Key{"OutputFLVPreset", &UserSettings::OutputFLVPreset},
    Key{"OutputSWFPreset", &UserSettings::OutputSWFPreset},
    Key{"OutputMPEGPreset", &UserSettings::OutputMPEGPreset},
    Key{"OutputRMPreset", &UserSettings::OutputRMPreset},
    Key{"OutputWMVPreset", &UserSettings::OutputWMVPreset},
    Key{"OutputMOVPreset", &UserSettings::OutputMOVPreset},
    Key{"Output3GPPreset", &UserSettings::Output3GPPreset},
    Key{"OutputiPodPreset", &UserSettings::OutputiPodPreset},
    Key{"OutputiPhonePreset", &UserSettings::OutputiPhonePreset},
    Key{"OutputAppleTVPreset", &UserSettings::OutputAppleTVPreset},
    Key{"OutputPSPPreset", &UserSettings::OutputPSPPreset},
    Key{"OutputBlackBerryPreset", &UserSettings::OutputBlackBerryPreset},
    Key{"OutputMobilePhonePreset", &UserSettings::OutputMobilePhonePreset},
    Key{"OutputiPadPreset", &UserSettings::OutputiPadPreset},
    Key{"OutputAndroidPreset", &UserSettings::OutputAndroidPreset},
    Key{"PlayASoundWhenFinished", &UserSettings::PlayASoundWhenFinished},
    Key{"ShutDownWhenFinished", &UserSettings::ShutDownWhenFinished},
    Key{"FilesAtOnce", &UserSettings::FilesAtOnce},
    Key{"PreferYouTubeQuality", &UserSettings::PreferYouTubeQuality},
    Key{"PreferYouTube1", &UserSettings::PreferYouTube1},
    Key{"PreferYouTube2", &UserSettings::PreferYouTube2},
    Key{"PreferYouTube3", &UserSettings::PreferYouTube3},
    Key{"PreferYouTube4", &UserSettings::PreferYouTube4},
    Key{"PreferYouTube5", &UserSettings::PreferYouTube5},
    Key{"PreferYouTube6", &UserSettings::PreferYouTube6},
    Key{"PreferYouTube7", &UserSettings::PreferYouTube7},
    Key{"PreferYouTube18", &UserSettings::PreferYouTube18},
    Key{"ExtractorProgram", &UserSettings::ExtractorProgram},
    Key{"DownloadSizeLimitGB", &UserSettings::DownloadSizeLimitGB},
    // the formats added since, after every older key
    Key{"OutputMKVPreset", &UserSettings::OutputMKVPreset},
    Key{"OutputWebMPreset", &UserSettings::OutputWebMPreset},
    Key{"OutputOpusPreset", &UserSettings::OutputOpusPreset},
};

// The eight quality places with the value each holds by default. A stored
// value outside 0..7 names no stream kind and would drop a row from the
// quality dialog, so it is replaced by its place's default when read.
const std::array<std::pair<std::uint8_t UserSettings::*, std::uint8_t>, 8> kQualityPlaces = {{
    {&UserSettings::PreferYouTube1, 1},
    {&UserSettings::PreferYouTube2, 2},
    {&UserSettings::PreferYouTube3, 3},
    {&UserSettings::PreferYouTube4, 0},
    {&UserSettings::PreferYouTube5, 4},
    {&UserSettings::PreferYouTube6, 5},
    {&UserSettings::PreferYouTube7, 6},
    {&UserSettings::PreferYouTube18, 7},
}};

// The values a number setting can name, and what happens to one outside
// them: the quality places go back to their defaults; the class, format and
// preset numbers are kept, and the output page then chooses nothing for them.
struct ValueRange {
    // Both bounds are inclusive.
    int low = 0;
    int high = 0;
    // Set only for the quality places and FilesAtOnce; a value outside the range is replaced by
    // it.
    std::optional<std::uint8_t> fallback;
    // Untranslated source text added to the problem line; an empty text adds nothing.
    const char *effect = "";
};

std::optional<ValueRange> rangeOf(const Key &k)
{
    // The quality places are recognised by member pointer rather than by name, and are tested
    // first.
    if (const auto *byte = std::get_if<std::uint8_t UserSettings::*>(&k.field))
        for (const auto &[member, fallback] : kQualityPlaces)
            if (*byte == member)
                return ValueRange{0, 7, fallback, ""};
    const std::string_view key = k.name;
    // FilesAtOnce accepts 0 to kMaxTasksAtOnce; a value outside falls back to 0, which chooses by
    // itself.
    if (key == "FilesAtOnce")
        return ValueRange{0, kMaxTasksAtOnce, std::uint8_t(0), ""};
    if (key == kFormatClassSettingsKey)
        return ValueRange{0, kFormatClassCount - 1, std::nullopt,
                          QT_TRANSLATE_NOOP("quillor::UserSettings", "no format class is chosen")};
    // Format keys: the range ends at the number of formats in the class less one, so a class with
    // 5 formats allows 0 to 4.
    for (int c = 0; c < kFormatClassCount; ++c)
        if (key == FormatSettingsKey(c))
            return ValueRange{0, static_cast<int>(FormatsOfClass(static_cast<FormatClass>(c)).size()) - 1,
                              std::nullopt,
                              QT_TRANSLATE_NOOP("quillor::UserSettings", "no format of the class is chosen")};
    // Preset keys: a format with 6 presets allows 0 to 5.
    for (const OutputFormat &format : AllFormats())
        if (key == format.PresetSettingsKey)
            return ValueRange{0, format.PresetCount() - 1, std::nullopt,
                              QT_TRANSLATE_NOOP("quillor::UserSettings", "no preset is chosen")};
    // A key none of the tests match has no range and keeps its value as read.
    return std::nullopt;
}

using ProblemLine = std::function<void(const QString &key, const QString &value, const QString &what)>;

// A number or flag of section "System" over `field`. An absent key keeps the
// value in memory silently; one that does not read as a number keeps it
// with a line that says so; a number outside what the key can name gets a
// line too (and the quality places their defaults).
template <class T>
void readNumber(const ProfileFile &ini, const Key &k, T &field, const ProblemLine &problem)
{
    const QString key = QLatin1String(k.name);
    // An absent key returns here without a line.
    if (!ini.value(kSystem, key))
        return;
    const QString text = ini.readString(kSystem, key, QString());
    const std::optional<int> n = parseConfigInteger(text);
    if (!n) {
        // The message shows the value the field keeps, such as "is not a number; 2 is used".
        problem(key, text, SettingsText::tr("is not a number; %1 is used").arg(static_cast<int>(field)));
        return;
    }
    if constexpr (std::is_same_v<T, bool>) {
        // Any nonzero number reads as true, so "2" gives true without a line.
        field = *n != 0;
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        // 300 keeps its low byte, 44, and -1 becomes 255. Both get a line, and the range test
        // below runs on the stored byte, so a quality place can get a second line.
        field = static_cast<std::uint8_t>(*n & 0xFF);
        if (*n < 0 || *n > 0xFF)
            problem(key, text, SettingsText::tr("does not fit a byte; its low 8 bits, %1, are used").arg(field));
    } else {
        // An int field takes the number as it is.
        field = *n;
    }
    const std::optional<ValueRange> range = rangeOf(k);
    const int value = static_cast<int>(field);
    // Keys without a range, and values inside their range, stop here without a line.
    if (!range || (value >= range->low && value <= range->high))
        return;
    QString what = SettingsText::tr("is out of range (%1 to %2)").arg(range->low).arg(range->high);
    // PreferYouTube3 = 9 gives "is out of range (0 to 7); 3 is used" and the field becomes 3;
    // preset and format values have no fallback and keep the number read, with the effect text
    // added instead.
    if (range->fallback) {
        field = static_cast<T>(*range->fallback);
        what += SettingsText::tr("; %1 is used").arg(*range->fallback);
    }
    if (*range->effect)
        what += QStringLiteral("; ") + SettingsText::tr(range->effect);
    problem(key, text, what);
}

QString &settingsFile()
{
    // Set by LoadUserSettings through setUserSettingsFile and read by currentUserSettingsFile;
    // empty until then.
    static QString file;
    return file;
}

bool saveOrNotify(const ProfileFile &ini, const QString &path)
{
    if (ini.save(path))
        return true;
    // On failure the user sees a notice and the caller gets false.
    MessageSeam::notify(SettingsText::tr("Unable to write to %1").arg(path));
    return false;
}

} // namespace

UserSettings UserSettings::defaults(const ProgramConfig &config, const QString &documentsFolder)
{
    // Everything besides the three folders and the four format fields keeps its in-class default.
    UserSettings s;
    s.LastOpenDir = documentsFolder;
    s.OutputFileDir = documentsFolder;
    s.OutputURLDir = documentsFolder;
    s.OutputFormatClass = config.defaultFormatClass();
    s.OutputAudioFormat = config.DefaultAudio;
    s.OutputVideoFormat = config.DefaultVideo;
    s.OutputDeviceFormat = config.DefaultDevice;
    return s;
}

QString userSettingsFile(const QString &appDataFolder)
{
    QString folder = appDataFolder;
    // "/home/u/.config" and "/home/u/.config/" both give "/home/u/.config/~system2.dat".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(kUserSettingsFileName);
}

void setUserSettingsFile(const QString &path)
{
    settingsFile() = path;
}

QString currentUserSettingsFile()
{
    return settingsFile();
}

bool LoadUserSettings(UserSettings &s, const QString &file, QStringList *problems)
{
    // Set before the existence test, so the position functions use this file even on a first
    // start.
    setUserSettingsFile(file);
    if (!QFileInfo::exists(file)) {
        // First start: the values in memory are written as the new file, and false tells the
        // caller that nothing was read.
        SaveUserSettings(s, file);
        return false;
    }
    QStringList lines;
    ProfileFile ini;
    // An unreadable file reads as if every key were absent.
    if (!ini.load(file))
        lines << SettingsText::tr("%1 cannot be read; the settings keep their defaults").arg(file);
    // Each line names the file, the section, the key and the value through ProfileValueProblem.
    auto problem = [&](const QString &key, const QString &value, const QString &what) {
        lines << ProfileValueProblem(file, kSystem, key, value, what);
    };
    for (const Key &k : kKeys) {
        const QString key = QLatin1String(k.name);
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(s.*member)>;
                // Strings are read with the value in memory as default, so an absent key keeps it;
                // strings never give a problem line.
                if constexpr (std::is_same_v<T, QString>)
                    s.*member = ini.readString(kSystem, key, s.*member);
                else
                    readNumber(ini, k, s.*member, problem);
            },
            k.field);
    }
    // Whatever was in memory before: the dialog needs every place valid.
    for (const auto &[member, fallback] : kQualityPlaces)
        if (s.*member > 7)
            s.*member = fallback;
    ReportProfileProblems(lines, problems);
    // True even when the file could not be read; only a missing file gives false.
    return true;
}

bool SaveUserSettings(const UserSettings &s, const QString &file)
{
    ProfileFile ini;
    // Loading first keeps the file's other sections, such as the window positions; its result is
    // not checked, so the keys are still written when the file is absent.
    ini.load(file);
    for (const Key &k : kKeys) {
        const QString key = QLatin1String(k.name);
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(s.*member)>;
                // Flags go out as "1" or "0", and every other number, bytes included, as decimal
                // text: a format class of 2 is written "2".
                if constexpr (std::is_same_v<T, QString>)
                    ini.setValue(kSystem, key, s.*member);
                else if constexpr (std::is_same_v<T, bool>)
                    ini.setValue(kSystem, key, s.*member ? QStringLiteral("1") : QStringLiteral("0"));
                else
                    ini.setValue(kSystem, key, QString::number(static_cast<int>(s.*member)));
            },
            k.field);
    }
    return saveOrNotify(ini, file);
}

} // namespace quillor

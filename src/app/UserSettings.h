// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-user settings, section "System" of "~system2.dat" in the
// application-data folder. The saved positions of the windows live in the
// same file (FormPosition.h).
//
// The settings get their defaults at start-up, are read over them from the
// file, change in memory while the program runs and are written back when
// the main window closes.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace quillor {

struct ProgramConfig;

inline constexpr char kUserSettingsFileName[] = "~system2.dat";

struct UserSettings {
    QString LastOpenDir;
    QString OutputFileDir;
    QString OutputURLDir;
    std::uint8_t OutputFormatClass = 0;   // 0 video, 1 device, 2 audio
    std::uint8_t OutputAudioFormat = 0;
    std::uint8_t OutputVideoFormat = 0;
    std::uint8_t OutputDeviceFormat = 0;
    int OutputWAVPreset = 3;
    int OutputMP3Preset = 2;
    int OutputWMAPreset = 1;
    int OutputOGGPreset = 3;
    int OutputM4APreset = 0;
    int OutputAACPreset = 3;
    int OutputFLACPreset = 5;
    int OutputMP2Preset = 0;
    int OutputAVIPreset = 3;
    int OutputMP4Preset = 3;
    int OutputFLVPreset = 1;
    int OutputSWFPreset = 1;
    int OutputMPEGPreset = 5;
    int OutputRMPreset = 1;
    int OutputWMVPreset = 16;
    int OutputMOVPreset = 7;
    int Output3GPPreset = 2;
    int OutputiPodPreset = 5;
    int OutputiPhonePreset = 1;
    int OutputAppleTVPreset = 1;
    int OutputPSPPreset = 1;
    int OutputBlackBerryPreset = 1;
    int OutputMobilePhonePreset = 1;
    int OutputiPadPreset = 0;
    int OutputAndroidPreset = 0;
    bool PlayASoundWhenFinished = false;
    bool ShutDownWhenFinished = false;
    // How many files of a run convert at once; 0 chooses by itself.
    int FilesAtOnce = 0;
    // The quality preference of the download side: places 1 to 8 (the
    // eighth key is named with 18), each a quality value 0..7.
    bool PreferYouTubeQuality = true;
    std::uint8_t PreferYouTube1 = 1;
    std::uint8_t PreferYouTube2 = 2;
    std::uint8_t PreferYouTube3 = 3;
    std::uint8_t PreferYouTube4 = 0;
    std::uint8_t PreferYouTube5 = 4;
    std::uint8_t PreferYouTube6 = 5;
    std::uint8_t PreferYouTube7 = 6;
    std::uint8_t PreferYouTube18 = 7;
    // Links outside the video service: the extractor program to ask (empty:
    // "yt-dlp" when it is on PATH) and the largest file a link may bring,
    // in GB (a generous default; values below 1 count as 1).
    QString ExtractorProgram;
    int DownloadSizeLimitGB = 64;
    int OutputMKVPreset = 0;
    int OutputWebMPreset = 0;
    int OutputOpusPreset = 2;

    // Every setting at its start-up default: the three folders are the
    // documents folder, the format class and formats come from the program
    // configuration, the rest from the table above.
    static UserSettings defaults(const ProgramConfig &config, const QString &documentsFolder);
};

// The settings file in the application-data folder (which ends with "/").
QString userSettingsFile(const QString &appDataFolder);

// The file that RestoreFormPosition and SaveFormPosition use when they are
// given a blank file name. LoadUserSettings sets it.
void setUserSettingsFile(const QString &path);
QString currentUserSettingsFile();

// Reads section "System" over the values in `settings` (an absent or
// unreadable key keeps its value) and returns true. When the file does not
// exist, writes the current values with SaveUserSettings and returns false
// (the first start).
// Every stored value that is not used as written (not a number, too big for
// its byte, a number that names no class, format, preset or quality) gives
// one line naming the key and the value in `problems`, or on standard error
// when `problems` is null.
bool LoadUserSettings(UserSettings &settings, const QString &file, QStringList *problems = nullptr);

// Writes every key of section "System" in table order, keeping the other
// sections of the file. When the file cannot be written, shows the notice
// "Unable to write to <file>" through the message seam and returns false.
bool SaveUserSettings(const UserSettings &settings, const QString &file);

} // namespace quillor

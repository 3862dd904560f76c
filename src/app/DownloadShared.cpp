// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadShared.h"

#include "FileNames.h"
#include "WebDownload.h"

#include <algorithm>

namespace quillor {

DownloadFileNaming ShellDownloadFileNaming()
{
    DownloadFileNaming naming;
    naming.Sanitize = [](const QString &name) { return SanitizeFileName(name); };
    naming.Unique = [](const QString &name, const QString &folder) { return UniqueFileName(name, folder); };
    return naming;
}

QualityPreference PreferenceFromSettings(const UserSettings &settings)
{
    QualityPreference p;
    p.Prefer = settings.PreferYouTubeQuality;
    // The eight settings go into Places in this fixed order, and StorePreference writes them back
    // by the same indexes 0 to 7. Repair runs after filling, so an out-of-range setting never
    // reaches the caller.
    p.Places = {settings.PreferYouTube1, settings.PreferYouTube2, settings.PreferYouTube3,
                settings.PreferYouTube4, settings.PreferYouTube5, settings.PreferYouTube6,
                settings.PreferYouTube7, settings.PreferYouTube18};
    p.Repair();
    return p;
}

void StorePreference(const QualityPreference &p, UserSettings &settings)
{
    settings.PreferYouTubeQuality = p.Prefer;
    settings.PreferYouTube1 = p.Places[0];
    settings.PreferYouTube2 = p.Places[1];
    settings.PreferYouTube3 = p.Places[2];
    settings.PreferYouTube4 = p.Places[3];
    settings.PreferYouTube5 = p.Places[4];
    settings.PreferYouTube6 = p.Places[5];
    settings.PreferYouTube7 = p.Places[6];
    settings.PreferYouTube18 = p.Places[7];
}

void ApplyWebSettings(const UserSettings &settings, TDownloadRun &run)
{
    run.WebFetch().ExtractorProgram = settings.ExtractorProgram;
    // The limit is given in gigabytes, with a floor of 1. A setting of 0 or below becomes
    // 1073741824 bytes, and 4 becomes 4294967296. The 1024ll literal keeps the product in 64 bits.
    run.WebFetch().SizeLimit = std::max(1, settings.DownloadSizeLimitGB) * 1024ll * 1024 * 1024;
}

} // namespace quillor

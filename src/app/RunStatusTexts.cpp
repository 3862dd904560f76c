// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunStatusTexts.h"

#include <QCoreApplication>

#include "ConversionRun.h"
#include "DownloadRun.h"

namespace quillor {

namespace {
// Must equal the context in the QT_TRANSLATE_NOOP marks, or translate finds none of the entries
// marked there.
constexpr char kContext[] = "quillor::RunStatus";

// The runs' states, each with its text marked for translation. The
// assertions keep the marked texts equal to the runs' own.
constexpr const char *kStates[] = {
    QT_TRANSLATE_NOOP("quillor::RunStatus", "Waiting..."),
    QT_TRANSLATE_NOOP("quillor::RunStatus", "Converting..."),
    QT_TRANSLATE_NOOP("quillor::RunStatus", "Finish."),
    QT_TRANSLATE_NOOP("quillor::RunStatus", "Failed."),
    QT_TRANSLATE_NOOP("quillor::RunStatus", "Stopped."),
    QT_TRANSLATE_NOOP("quillor::RunStatus", "Getting YouTube URLs, please wait..."),
    QT_TRANSLATE_NOOP("quillor::RunStatus", "Analyzing finished, ready to download..."),
    QT_TRANSLATE_NOOP("quillor::RunStatus", "Downloading..."),
};

// Compile-time string equality for the assertions. For "ab" and "abc" the loop stops at a's
// terminator, and 0 != 'c' gives false.
constexpr bool sameText(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}
// A changed state text in either run stops the build until this table matches it again.
static_assert(sameText(kStates[0], kTaskWaiting) && sameText(kStates[0], kStatusWaiting));
static_assert(sameText(kStates[1], kTaskConverting));
static_assert(sameText(kStates[2], kTaskFinished) && sameText(kStates[2], kStatusFinished));
static_assert(sameText(kStates[3], kTaskFailed) && sameText(kStates[3], kStatusFailed));
static_assert(sameText(kStates[4], kTaskStopped));
static_assert(sameText(kStates[5], kStatusGettingUrls));
static_assert(sameText(kStates[6], kStatusAnalyzed));
static_assert(sameText(kStates[7], kStatusDownloading));
} // namespace

// Tries the states in table order. "Failed. (no stream)" matches the prefix "Failed." followed by
// " (", so it becomes the translated "Failed." plus " (no stream)". "Failed.x" matches neither
// test and comes back unchanged.
QString translatedRunStatus(const QString &status)
{
    for (const char *state : kStates) {
        const QLatin1String english(state);
        if (status == english)
            return QCoreApplication::translate(kContext, state);
        if (status.startsWith(english) && status.mid(english.size()).startsWith(QLatin1String(" (")))
            return QCoreApplication::translate(kContext, state) + status.mid(english.size());
    }
    return status;
}

} // namespace quillor

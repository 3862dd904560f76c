// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopIntegration.h"

#include "ConvertFlow.h"
#include "DesktopNotifier.h"
#include "DownloadRun.h"
#include "FormMain.h"
#include "Globals.h"
#include "SleepInhibitor.h"

namespace quillor {

DesktopIntegration::DesktopIntegration(TFormMain &window, DesktopNotifier &notifier, SleepInhibitor &inhibitor)
    : QObject(&window)
    , window_(window)
    , notifier_(notifier)
    , inhibitor_(inhibitor)
{
    // A run goes on exactly while its progress page shows: the page comes
    // before the run starts and gives way to the summary when it ends,
    // completed or cancelled.
    connect(&window_.wizard(), &WizardController::pageChanged, this, [this](WizardPage page) {
        if (closing_)
            return;
        if (page == WizardPage::Step3)
            inhibitor_.acquire(tr("A conversion of media files is running"));
        else if (page == WizardPage::Step6)
            inhibitor_.acquire(tr("A download of videos is running"));
        else
            inhibitor_.release();
    });
    connect(&notifier_, &DesktopNotifier::activated, this, &DesktopIntegration::raiseWindow);
    // Only a close the window accepted counts: a close answered No during
    // a run keeps the run and its lock.
    connect(&window_, &TFormMain::closing, this, [this] {
        closing_ = true;
        inhibitor_.release();
    });
}

void DesktopIntegration::watchConversion(ConvertFlow &flow)
{
    connect(&flow, &ConvertFlow::conversionFinished, this, [this, &flow] {
        const ConversionRun &run = flow.run();
        if (run.Cancelled()) {
            if (!closing_ && !window_.isActiveWindow())
                notifier_.notify(conversionCancelledSummary(),
                                 countsText(run.TotalFiles(), run.SuccessCount(), run.StoppedCount()));
            return;
        }
        runEnded(conversionSummary(), run.TotalFiles(), run.SuccessCount());
    });
}

void DesktopIntegration::watchDownload(TDownloadRun &run)
{
    connect(&run, &TDownloadRun::finished, this, [this](int total, int succeeded) {
        // A run with failed links keeps its page up for the user to read;
        // nothing runs any more.
        inhibitor_.release();
        runEnded(downloadSummary(), total, succeeded);
    });
}

QString DesktopIntegration::conversionSummary()
{
    return tr("%1 has finished the conversion.").arg(applicationTitle());
}

QString DesktopIntegration::conversionCancelledSummary()
{
    return tr("%1: the conversion was cancelled.").arg(applicationTitle());
}

QString DesktopIntegration::downloadSummary()
{
    return tr("%1 has finished the downloading.").arg(applicationTitle());
}

QString DesktopIntegration::countsText(int total, int succeeded)
{
    return tr("Total files: %1, succeeded: %2, failed: %3").arg(total).arg(succeeded).arg(total - succeeded);
}

QString DesktopIntegration::countsText(int total, int succeeded, int stopped)
{
    return tr("Total files: %1, succeeded: %2, failed: %3, stopped: %4")
        .arg(total)
        .arg(succeeded)
        .arg(total - succeeded - stopped)
        .arg(stopped);
}

void DesktopIntegration::runEnded(const QString &summary, int total, int succeeded)
{
    // The user is looking at the summary already, or is leaving.
    if (closing_ || window_.isActiveWindow())
        return;
    notifier_.notify(summary, countsText(total, succeeded));
}

void DesktopIntegration::raiseWindow()
{
    if (closing_)
        return;
    if (window_.isMinimized())
        window_.showNormal();
    window_.show();
    window_.raise();
    window_.activateWindow();
}

} // namespace quillor

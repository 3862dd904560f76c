// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopIntegration.h"

#include <QEvent>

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
    window_.installEventFilter(this);
}

void DesktopIntegration::watchConversion(ConvertFlow &flow)
{
    connect(&flow, &ConvertFlow::conversionFinished, this, [this, &flow] {
        runEnded(conversionSummary(), flow.run().TotalFiles(), flow.run().SuccessCount());
    });
}

void DesktopIntegration::watchDownload(TDownloadRun &run)
{
    connect(&run, &TDownloadRun::finished, this,
            [this](int total, int succeeded) { runEnded(downloadSummary(), total, succeeded); });
}

QString DesktopIntegration::conversionSummary()
{
    return tr("%1 has finished the conversion.").arg(applicationTitle());
}

QString DesktopIntegration::downloadSummary()
{
    return tr("%1 has finished the downloading.").arg(applicationTitle());
}

QString DesktopIntegration::countsText(int total, int succeeded)
{
    return tr("Total files: %1, succeeded: %2, failed: %3").arg(total).arg(succeeded).arg(total - succeeded);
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

bool DesktopIntegration::eventFilter(QObject *watched, QEvent *event)
{
    // The window always accepts its close: the runs are stopped there and
    // the machine may sleep again.
    if (watched == &window_ && event->type() == QEvent::Close) {
        closing_ = true;
        inhibitor_.release();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillor

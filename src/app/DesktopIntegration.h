// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the desktop around the window learns about a run: logind is asked
// not to sleep while a progress page shows (a conversion or download run
// is going), and a run that ends while the window is not the active one is
// announced by a notification, whose click brings the window back.
//
// It only listens: to the wizard's page changes, to the ends of the runs
// and to the window's close; the flows know nothing of it.

#include <QObject>
#include <QPointer>

namespace quillor {

class ConvertFlow;
class DesktopNotifier;
class SleepInhibitor;
class TDownloadRun;
class TFormMain;

class DesktopIntegration : public QObject {
    Q_OBJECT
public:
    DesktopIntegration(TFormMain &window, DesktopNotifier &notifier, SleepInhibitor &inhibitor);

    void watchConversion(ConvertFlow &flow);
    void watchDownload(TDownloadRun &run);

    // The texts of the run-end notification.
    static QString conversionSummary();
    static QString conversionCancelledSummary();
    static QString downloadSummary();
    static QString countsText(int total, int succeeded);
    // A cancelled run also counts the tasks it stopped.
    static QString countsText(int total, int succeeded, int stopped);

private:
    void runEnded(const QString &summary, int total, int succeeded);
    void raiseWindow();

    TFormMain &window_;
    DesktopNotifier &notifier_;
    SleepInhibitor &inhibitor_;
    bool closing_ = false;
};

} // namespace quillor

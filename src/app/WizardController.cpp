// SPDX-License-Identifier: GPL-3.0-or-later
#include "WizardController.h"

#include <QMetaObject>

#include "FileNames.h"

namespace quillor {

// Compares the caption with the translated plain form of each entry, in the current language, and
// returns the translated marked form of the first match. A caption not in the table, such as a
// page title, comes back unchanged. For example, with no translation loaded, "Join Now" gives
// "Join &Now".
QString CaptionWithMnemonic(const QString &caption)
{
    // The captions as captionsFor() gives them (translated there), each
    // with the letter that presses its button.
    static const std::pair<const char *, const char *> kMarked[] = {
        {"Back", QT_TRANSLATE_NOOP("quillor::WizardController", "&Back")},
        {"Next", QT_TRANSLATE_NOOP("quillor::WizardController", "&Next")},
        {"Convert", QT_TRANSLATE_NOOP("quillor::WizardController", "Co&nvert")},
        {"Join Now", QT_TRANSLATE_NOOP("quillor::WizardController", "Join &Now")},
        {"Download", QT_TRANSLATE_NOOP("quillor::WizardController", "Dow&nload")},
        {"Finish", QT_TRANSLATE_NOOP("quillor::WizardController", "Fi&nish")},
        {"Exit", QT_TRANSLATE_NOOP("quillor::WizardController", "E&xit")},
        {"Cancel", QT_TRANSLATE_NOOP("quillor::WizardController", "Canc&el")},
    };
    for (auto [plain, marked] : kMarked)
        if (caption == WizardController::tr(plain))
            return WizardController::tr(marked);
    return caption;
}

// Each page maps to the object name of its widget. A value outside the eight cases gets an empty
// name from the final return.
QString wizardPageName(WizardPage page)
{
    switch (page) {
    case WizardPage::Mode: return QStringLiteral("TabSheetMode");
    case WizardPage::Step1: return QStringLiteral("TabSheetStep1");
    case WizardPage::Step2: return QStringLiteral("TabSheetStep2");
    case WizardPage::Step3: return QStringLiteral("TabSheetStep3");
    case WizardPage::Step4: return QStringLiteral("TabSheetStep4");
    case WizardPage::Step5: return QStringLiteral("TabSheetStep5");
    case WizardPage::Step6: return QStringLiteral("TabSheetStep6");
    case WizardPage::Step7: return QStringLiteral("TabSheetStep7");
    }
    return {};
}

namespace {
// Translated where they are used, in the language of that moment.
const char *const kCancelQuestion = QT_TRANSLATE_NOOP("quillor::WizardController", "Are you sure to cancel?");
const char *const kCancelBackQuestion =
    QT_TRANSLATE_NOOP("quillor::WizardController", "Are you sure to cancel and go back?");
const char *const kQuitQuestion = QT_TRANSLATE_NOOP("quillor::WizardController", "Are you sure to quit now?");
const char *const kCancelConversion =
    QT_TRANSLATE_NOOP("quillor::WizardController", "Do you really want to cancel the conversion?");
const char *const kCancelDownload =
    QT_TRANSLATE_NOOP("quillor::WizardController", "Do you really want to cancel the downloading?");
const char *const kFolderNotice = QT_TRANSLATE_NOOP(
    "quillor::WizardController", "Fail to create directory! Please check if output folder have the right format!");
} // namespace

WizardController::WizardController(QObject *parent)
    : QObject(parent)
    , page_(WizardPage::Mode) // the page the window design has active
{
    // Registering both types lets pageChanged and captionsChanged carry them over queued
    // connections, which copy their arguments through the meta-type system.
    qRegisterMetaType<quillor::WizardPage>("quillor::WizardPage");
    qRegisterMetaType<quillor::PageCaptions>("quillor::PageCaptions");
}

// With the download side, the sequence starts on Mode. Without it, it starts on Step1, where
// captionsFor() then disables Back and shows Exit instead of Cancel.
WizardPage WizardController::firstPage() const
{
    return downloadEnabled_ ? WizardPage::Mode : WizardPage::Step1;
}

// Starts from the defaults (Back, Next and Cancel, all enabled) and each case changes only what
// differs. Step3, Step4 and Step6 read the run flags, so after a flag changes the captions must be
// announced again. Example: on Step2 with merge set, Next reads "Join Now"; on Step6 while a run
// goes, Next is disabled and Exit reads Cancel.
PageCaptions WizardController::captionsFor(WizardPage page) const
{
    PageCaptions c;
    c.back = tr("Back");
    c.next = tr("Next");
    c.exit = tr("Cancel");
    switch (page) {
    case WizardPage::Mode:
        c.title = tr("Welcome to %1! What do you want to do?").arg(appTitle_);
        c.backEnabled = false;
        c.exit = tr("Exit");
        break;
    case WizardPage::Step1:
        c.title = tr("Select the file(s) you want to convert. "
                     "Use \"Move Up\" and \"Move Down\" to change the order.");
        c.backEnabled = downloadEnabled_;
        c.exit = downloadEnabled_ ? tr("Cancel") : tr("Exit");
        break;
    case WizardPage::Step2:
        c.title = tr("Select an output mode and specify a path for the output files.");
        c.next = merge_ ? tr("Join Now") : tr("Convert");
        break;
    case WizardPage::Step3:
        c.title = conversionStopping_ ? tr("Stopping the conversion...") : tr("Conversion information.");
        c.nextEnabled = false;
        c.backEnabled = false;
        c.exitEnabled = !conversionStopping_; // asked once is enough
        break;
    case WizardPage::Step4:
        c.title = conversionCancelled_ ? tr("The conversion was cancelled.") : tr("The conversion is finished.");
        c.next = tr("Finish");
        c.backEnabled = false;
        c.exit = tr("Exit");
        break;
    case WizardPage::Step5:
        c.title = tr("Copy a YouTube link from your browser address bar and Paste here");
        c.next = tr("Download");
        break;
    case WizardPage::Step6:
        c.backEnabled = false;
        // Held results turn the progress page into a stop: Next leads to the summary and Exit
        // quits rather than cancelling.
        if (downloadHeld_) {
            c.title = tr("Some links could not be downloaded; each row says why. Click \"Next\" for the summary.");
            c.exit = tr("Exit");
        } else {
            c.title = tr("Downloading information.");
            c.nextEnabled = false;
        }
        break;
    case WizardPage::Step7:
        c.title = tr("The downloading is finished.");
        c.next = tr("Finish");
        c.backEnabled = false;
        c.exit = tr("Exit");
        break;
    }
    return c;
}

void WizardController::showPage(WizardPage page)
{
    // pageChanged fires only on a real change, but captionsChanged fires on every call. Showing
    // the active page again therefore just re-announces its captions.
    const bool changed = page != page_;
    page_ = page;
    if (changed)
        emit pageChanged(page_);
    refreshPageCaptions();
}

void WizardController::goToFirstPage()
{
    showPage(firstPage());
}

void WizardController::refreshPageCaptions()
{
    emit captionsChanged(captions());
}

bool WizardController::ask(const QString &question) const
{
    // With no prompts part attached, every question counts as No, so any action guarded by ask()
    // is skipped.
    return prompts_ && prompts_->ask(question);
}

void WizardController::notify(const QString &notice) const
{
    if (prompts_)
        prompts_->notify(notice);
}

void WizardController::clearInput()
{
    if (input_)
        input_->clearInput();
}

void WizardController::clearLinks()
{
    if (links_)
        links_->clearLinks();
}

void WizardController::clearDownloadList()
{
    if (download_)
        download_->clearDownloadList();
}

// Dispatches on the active page. Each branch either stays put with a notice or shows the next page
// before it tells the page parts to fill or start, so the window has switched before those parts
// work.
void WizardController::next()
{
    switch (page_) {
    case WizardPage::Mode:
        // With no mode page attached, the download path is taken.
        if (!mode_ || mode_->downloadChosen()) {
            showPage(WizardPage::Step5);
            if (links_)
                links_->showLinkPage();
        } else {
            showPage(WizardPage::Step1);
        }
        break;
    case WizardPage::Step1:
        // Files still being added: their rows belong to this run, so the
        // page waits for them.
        if (input_ && input_->inputBusy())
            break;
        // Without an input part the count is not known, so the notice is shown and the page stays.
        if (input_ && input_->inputRowCount() > 0) {
            showPage(WizardPage::Step2);
            if (output_)
                output_->showOutputPage();
        } else {
            notify(tr("Please add the video files you want to convert"));
        }
        break;
    case WizardPage::Step2: {
        // Committing first means the folder checked below is the one just entered. If the check
        // fails, the page stays on Step2.
        if (output_)
            output_->commitOutputPage();
        const QString folder = output_ ? output_->outputFolder() : QString();
        if (!EnsureOutputFolder(folder)) {
            notify(tr(kFolderNotice));
            break;
        }
        // Cleared before Step3 is shown, so its title and enabled Exit reflect a fresh run.
        conversionStopping_ = false;
        showPage(WizardPage::Step3);
        if (conversion_)
            conversion_->prepareProgressPage();
        // Queued, so that the progress page is painted before the tasks
        // are built.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The check runs when the queued call is delivered, so a conversion part detached
                // in the meantime is skipped.
                if (conversion_)
                    conversion_->startConversion();
            },
            Qt::QueuedConnection);
        break;
    }
    case WizardPage::Step4:
        // Finish empties the file list and the finished tasks, so the next pass starts with
        // nothing listed.
        clearInput();
        if (conversion_)
            conversion_->clearConversionTasks();
        goToFirstPage();
        break;
    case WizardPage::Step5: {
        // Committing before counting makes links just pasted count.
        if (links_)
            links_->commitLinkPage();
        if (!links_ || links_->linkCount() == 0) {
            notify(tr("Please Copy & Paste the YouTube video links you want to download."));
            break;
        }
        const QString folder = links_->linkOutputFolder();
        if (!EnsureOutputFolder(folder)) {
            notify(tr(kFolderNotice));
            break;
        }
        // Cleared before Step6 is shown, so the page starts in its running state with Next
        // disabled.
        downloadHeld_ = false;
        showPage(WizardPage::Step6);
        if (download_) {
            // The previous run's files are dropped first, so convertDownloaded() offers only this
            // run's files.
            download_->clearDownloadedFiles();
            download_->startDownload();
        }
        break;
    }
    case WizardPage::Step7:
        clearLinks();
        clearDownloadList();
        goToFirstPage();
        break;
    case WizardPage::Step6:
        // The counts are the ones stored by holdDownloadResults().
        if (downloadHeld_)
            showDownloadSummary(heldTotal_, heldSucceeded_);
        break; // else Next is disabled while the run is going
    case WizardPage::Step3:
        break; // Next is disabled while a run is going
    }
}

void WizardController::back()
{
    // Only Step1, Step2 and Step5 act on Back. The other pages have Back disabled in
    // captionsFor(), and the default case ignores a stray call.
    switch (page_) {
    case WizardPage::Step1:
        if (!downloadEnabled_)
            break; // Back is disabled without the download side
        // Nothing is asked and nothing thrown away: the files are still
        // listed when the user comes this way again (Cancel clears them).
        goToFirstPage();
        break;
    case WizardPage::Step2:
        // Nothing is asked and nothing of the output page is stored.
        showPage(WizardPage::Step1);
        break;
    case WizardPage::Step5:
        // Unlike Step1, leaving Step5 throws the links away, so it asks first.
        if (ask(tr(kCancelBackQuestion))) {
            clearLinks();
            goToFirstPage();
        }
        break;
    default:
        break;
    }
}

void WizardController::exit()
{
    // Where Exit reads Cancel, it asks, clears that side's list and returns to the first page. On
    // Mode, Step4, Step7, a held Step6 and Step1 without the download side, it asks to quit and
    // emits closeRequested.
    switch (page_) {
    case WizardPage::Step1:
        if (downloadEnabled_) {
            if (ask(tr(kCancelQuestion))) {
                clearInput();
                goToFirstPage();
            }
        } else if (ask(tr(kQuitQuestion))) {
            emit closeRequested();
        }
        break;
    case WizardPage::Step2:
        if (ask(tr(kCancelQuestion))) {
            clearInput();
            goToFirstPage();
        }
        break;
    case WizardPage::Step3:
        if (ask(tr(kCancelConversion))) {
            // The run then ends through the encoder's end-of-run report,
            // which shows the summary as cancelled.
            conversionStopping_ = true;
            // Announced at once, so the title reads "Stopping the conversion..." and Exit is
            // disabled before stopConversion() blocks.
            refreshPageCaptions();
            if (conversion_)
                conversion_->stopConversion();
        }
        break;
    case WizardPage::Step5:
        if (ask(tr(kCancelQuestion))) {
            clearLinks();
            goToFirstPage();
        }
        break;
    case WizardPage::Step6:
        if (downloadHeld_) {
            if (ask(tr(kQuitQuestion)))
                emit closeRequested();
            break;
        }
        // The transfers' abort reports end the run and show the summary.
        if (ask(tr(kCancelDownload)))
            abortTransfers();
        break;
    case WizardPage::Mode:
    case WizardPage::Step4:
    case WizardPage::Step7:
        if (ask(tr(kQuitQuestion)))
            emit closeRequested();
        break;
    }
}

void WizardController::showConversionSummary(bool cancelled)
{
    // Clears the stopping flag set by Cancel, so a later Step3 starts with Exit enabled. The
    // cancelled flag then chooses the summary title.
    conversionStopping_ = false;
    conversionCancelled_ = cancelled;
    showPage(WizardPage::Step4);
}

void WizardController::holdDownloadResults(int totalFiles, int succeeded)
{
    // The page stays on Step6; only the captions change, enabling Next. The counts wait here until
    // Next passes them to showDownloadSummary().
    downloadHeld_ = true;
    heldTotal_ = totalFiles;
    heldSucceeded_ = succeeded;
    refreshPageCaptions();
}

bool WizardController::confirmClose()
{
    // Asks only while a run is really going. After Cancel was answered Yes, or once results are
    // held, the close goes through without a question.
    if (page_ == WizardPage::Step3 && !conversionStopping_)
        return ask(tr(kCancelConversion));
    if (page_ == WizardPage::Step6 && !downloadHeld_)
        return ask(tr(kCancelDownload));
    return true;
}

void WizardController::showDownloadSummary(int totalFiles, int succeeded)
{
    // Clears the held flag, the links, the list and the status before Step7 is shown. The failed
    // count is derived: 5 files with 3 succeeded gives 2 failed.
    downloadHeld_ = false;
    clearLinks();
    clearDownloadList();
    if (download_)
        download_->resetDownloadStatus();
    showPage(WizardPage::Step7);
    emit downloadSummaryChanged(totalFiles, succeeded, totalFiles - succeeded);
}

void WizardController::abortTransfers()
{
    if (download_)
        download_->abortTransfers();
}

void WizardController::convertDownloaded()
{
    // With no download part or no saved files, a notice is shown and the page stays. Otherwise
    // Step1 is shown before the files are added to its list.
    const QStringList files = download_ ? download_->downloadedFiles() : QStringList();
    if (files.isEmpty()) {
        notify(tr("No file downloaded! Please try again."));
        return;
    }
    showPage(WizardPage::Step1);
    if (input_)
        input_->addInputFiles(files);
}

} // namespace quillor

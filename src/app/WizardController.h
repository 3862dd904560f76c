// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page sequence of the main window as an object of its own.
//
// The controller holds the active page and decides what Back, Next and Exit
// do on it; the window only renders what the controller says (title line,
// captions, enabled states) and forwards the three actions. Everything that
// concerns the contents of a page (the input list, the output page, the
// links, the runs) is reached through the interfaces of WizardPages.h,
// which the window and the convert and download flows attach.
// Tests drive the same object with stand-ins for those parts.

#include <QObject>
#include <QString>
#include <QStringList>

#include "WizardPage.h"
#include "WizardPages.h"

namespace quillor {

// What the window shows for the active page.
struct PageCaptions {
    QString title;
    QString next;
    QString back;
    QString exit;
    bool nextEnabled = true;
    bool backEnabled = true;
    bool exitEnabled = true;
};

// A caption of the three bottom buttons with its mnemonic marked: Alt+N
// for the forward command whatever it reads, Alt+B for Back, Alt+X for
// Exit and Alt+E for Cancel.
QString CaptionWithMnemonic(const QString &caption);

class WizardController : public QObject {
    Q_OBJECT
public:
    explicit WizardController(QObject *parent = nullptr);

    // Program configuration the sequence depends on.
    void setDownloadEnabled(bool on) { downloadEnabled_ = on; }
    bool downloadEnabled() const { return downloadEnabled_; }
    void setMergeEnabled(bool on) { merge_ = on; }
    bool mergeEnabled() const { return merge_; }
    void setAppTitle(const QString &title) { appTitle_ = title; }

    // The parts the pages reach; null detaches one. The window attaches
    // the prompts and the mode page, the flows their pages and runs.
    void setPrompts(WizardPrompts *prompts) { prompts_ = prompts; }
    void setModePage(WizardModePage *mode) { mode_ = mode; }
    void setInputPage(WizardInputPage *input) { input_ = input; }
    void setOutputPage(WizardOutputPage *output) { output_ = output; }
    void setConversion(WizardConversion *conversion) { conversion_ = conversion; }
    void setLinkPage(WizardLinkPage *links) { links_ = links; }
    void setDownload(WizardDownload *download) { download_ = download; }

    WizardPage page() const { return page_; }
    WizardPage firstPage() const;
    PageCaptions captions() const { return captionsFor(page_); }
    PageCaptions captionsFor(WizardPage page) const;

    // Makes a page active under program control and refreshes the captions.
    void showPage(WizardPage page);
    void goToFirstPage();
    // Re-announces the captions of the active page.
    void refreshPageCaptions();

    // The three actions.
    void next();
    void back();
    void exit();

    // Summary pages, entered when a run has ended. A cancelled conversion
    // says so in the page's title.
    void showConversionSummary(bool cancelled = false);
    void showDownloadSummary(int totalFiles, int succeeded);
    // A download run that ended with failed links keeps its progress page,
    // with each row's reason, until the user asks for the summary (Next).
    void holdDownloadResults(int totalFiles, int succeeded);
    bool downloadResultsHeld() const { return downloadHeld_; }

    // The window is about to close. While a run goes this asks the run's
    // own Cancel question; false keeps the window and the run. The close
    // itself stops the run as Cancel does.
    bool confirmClose();

    // The download summary's "Convert the downloaded file(s) now!" button.
    void convertDownloaded();

    // Ends the transfers of a download run (Cancel, or the window closing).
    void abortTransfers();

signals:
    void pageChanged(quillor::WizardPage page);
    void captionsChanged(const quillor::PageCaptions &captions);
    void downloadSummaryChanged(int totalFiles, int succeeded, int failed);
    // The window is to close (Exit answered Yes on a closing page).
    void closeRequested();

private:
    bool ask(const QString &question) const;
    void notify(const QString &notice) const;
    void clearInput();
    void clearLinks();
    void clearDownloadList();

    WizardPrompts *prompts_ = nullptr;
    WizardModePage *mode_ = nullptr;
    WizardInputPage *input_ = nullptr;
    WizardOutputPage *output_ = nullptr;
    WizardConversion *conversion_ = nullptr;
    WizardLinkPage *links_ = nullptr;
    WizardDownload *download_ = nullptr;
    WizardPage page_;
    bool downloadEnabled_ = false;
    bool merge_ = false;
    // Cancel was answered Yes; the run is ending.
    bool conversionStopping_ = false;
    bool conversionCancelled_ = false;
    bool downloadHeld_ = false;
    int heldTotal_ = 0;
    int heldSucceeded_ = 0;
    QString appTitle_ = QStringLiteral("Quillor");
};

} // namespace quillor

Q_DECLARE_METATYPE(quillor::PageCaptions)

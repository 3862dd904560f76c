// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the wizard reaches on its way through the pages, one interface per
// page or run. The controller decides which page comes next; the parts
// below do what a page or a run needs on the way. The window answers the
// prompts and the mode page, the convert flow's pages and run the convert
// side, the download flow the download side. Each part is attached to the
// controller once; a part that is not attached (a window without its
// download side) is skipped, and a question nobody answers is a No.
//
// No part is owned through these interfaces, so none can be deleted
// through them.

#include <QString>
#include <QStringList>

namespace quillor {

// Questions (Yes/No, act on Yes) and notices (OK).
class WizardPrompts {
public:
    virtual bool ask(const QString &question) = 0;
    virtual void notify(const QString &notice) = 0;

protected:
    ~WizardPrompts() = default;
};

// The first page of the download-enabled window.
class WizardModePage {
public:
    // "Download video" is checked (else "Convert").
    virtual bool downloadChosen() const = 0;

protected:
    ~WizardModePage() = default;
};

// The list of files to convert.
class WizardInputPage {
public:
    virtual int inputRowCount() const = 0;
    // Files are still being added; their rows belong to the coming run.
    virtual bool inputBusy() const = 0;
    virtual void clearInput() = 0;
    virtual void addInputFiles(const QStringList &paths) = 0;

protected:
    ~WizardInputPage() = default;
};

// The output folder and format of a conversion.
class WizardOutputPage {
public:
    // Fills the page from the settings.
    virtual void showOutputPage() = 0;
    // Stores the page into the settings.
    virtual void commitOutputPage() = 0;
    // The committed output folder.
    virtual QString outputFolder() const = 0;

protected:
    ~WizardOutputPage() = default;
};

// The conversion run with its progress page.
class WizardConversion {
public:
    // The page's check boxes from the finish options.
    virtual void prepareProgressPage() = 0;
    // Called once the progress page has been painted.
    virtual void startConversion() = 0;
    virtual void clearConversionTasks() = 0;
    // Stops the run and waits for it; the run's end then shows the
    // summary, as cancelled.
    virtual void stopConversion() = 0;

protected:
    ~WizardConversion() = default;
};

// The list of video links.
class WizardLinkPage {
public:
    virtual int linkCount() const = 0;
    virtual void clearLinks() = 0;
    virtual void showLinkPage() = 0;
    virtual void commitLinkPage() = 0;
    // The committed folder of the downloads.
    virtual QString linkOutputFolder() const = 0;

protected:
    ~WizardLinkPage() = default;
};

// The download run with its progress page.
class WizardDownload {
public:
    // Fills the download list from the links and starts the run.
    virtual void startDownload() = 0;
    // The transfers' abort reports end the run and show the summary.
    virtual void abortTransfers() = 0;
    virtual void clearDownloadList() = 0;
    // The status lines to "...", the progress to 0.
    virtual void resetDownloadStatus() = 0;
    // The files the last run saved.
    virtual QStringList downloadedFiles() const = 0;
    virtual void clearDownloadedFiles() = 0;

protected:
    ~WizardDownload() = default;
};

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the pages and runs the wizard reaches, for window tests
// without the convert and download flows. They work on the window's own
// controls the way the flows do, so a test sees their effect where a user
// would, and a cancelled run ends at once with nothing done.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QStringListModel>
#include <QTableView>
#include <QTreeWidget>

#include <functional>

#include "FileNames.h"
#include "FormMain.h"
#include "Globals.h"
#include "WizardPages.h"

namespace quillor::testing {

// The input grid shows the paths added, nothing is probed.
class StandInInputPage : public WizardInputPage {
public:
    // The grid is pointed at this object's own list model, so what a test sees in the window's
    // input grid is exactly the strings added here, one row each, with no file ever opened or
    // probed.
    explicit StandInInputPage(TFormMain &window) { window.inputControls().grid->setModel(&rows_); }
    // The row count is the number of strings held, so it drops to zero only after clearInput.
    int inputRowCount() const override { return rows_.rowCount(); }
    bool inputBusy() const override { return false; }
    void clearInput() override { rows_.setStringList({}); }
    // Paths are appended, not merged: adding "/tmp/a.mp4" twice gives two rows, which the
    // transition table relies on to build lists of any length.
    void addInputFiles(const QStringList &paths) override { rows_.setStringList(rows_.stringList() + paths); }

private:
    QStringListModel rows_;
};

class StandInOutputPage : public WizardOutputPage {
public:
    explicit StandInOutputPage(TFormMain &window) : window_(window) {}
    // The edit box is filled from the stored setting each time the page is shown, so text typed
    // earlier and never committed does not come back.
    void showOutputPage() override { window_.outputControls().outputDir->setText(window_.settings().OutputFileDir); }
    void commitOutputPage() override
    {
        // Only a commit writes the box back to the settings; the conversion test expects a folder
        // entered without a separator to be stored with a trailing "/".
        window_.settings().OutputFileDir = EnsureTrailingBackslash(window_.outputControls().outputDir->text());
    }
    // Reads the stored setting rather than the edit box, so it reflects the last commit, not what
    // is typed now.
    QString outputFolder() const override { return window_.settings().OutputFileDir; }

private:
    TFormMain &window_;
};

// Starting only counts; stopping ends the run as its end report would.
class StandInConversion : public WizardConversion {
public:
    explicit StandInConversion(TFormMain &window) : window_(window) {}
    // Copies the two finish options from the settings into the progress page's check boxes, the
    // state the conversion test checks once Step3 is up.
    void prepareProgressPage() override
    {
        window_.convertProgressControls().playSound->setChecked(window_.settings().PlayASoundWhenFinished);
        window_.convertProgressControls().shutdown->setChecked(window_.settings().ShutDownWhenFinished);
    }
    // Starting runs nothing but the optional hook, so a run never ends by itself and stays on the
    // progress page until stopped.
    void startConversion() override
    {
        if (onStart)
            onStart();
    }
    void clearConversionTasks() override { window_.convertProgressControls().tasks->clear(); }
    void stopConversion() override
    {
        // The summary is posted rather than shown at once, so it runs only after the button
        // handler that asked to stop has returned; a test must process events before it sees
        // Step4.
        QMetaObject::invokeMethod(
            &window_, [w = &window_] { w->wizard().showConversionSummary(); }, Qt::QueuedConnection);
    }

    // Set by a test to count starts or record the page a start happened on; left empty it does
    // nothing.
    std::function<void()> onStart;

private:
    TFormMain &window_;
};

class StandInLinkPage : public WizardLinkPage {
public:
    explicit StandInLinkPage(TFormMain &window) : window_(window) {}
    // The link count is read straight from the window's link tree, so links a test adds to that
    // tree count here.
    int linkCount() const override { return window_.linkControls().links->topLevelItemCount(); }
    void clearLinks() override { window_.linkControls().links->clear(); }
    // Like the output page, the link page's boxes are refilled from the stored settings on each
    // show.
    void showLinkPage() override
    {
        window_.linkControls().outputDir->setText(window_.settings().OutputURLDir);
        window_.linkControls().preferQuality->setChecked(window_.settings().PreferYouTubeQuality);
    }
    // The folder and the quality choice reach the settings only on commit.
    void commitLinkPage() override
    {
        window_.settings().OutputURLDir = EnsureTrailingBackslash(window_.linkControls().outputDir->text());
        window_.settings().PreferYouTubeQuality = window_.linkControls().preferQuality->isChecked();
    }
    QString linkOutputFolder() const override { return window_.settings().OutputURLDir; }

private:
    TFormMain &window_;
};

// The links become the rows of the run; aborting ends it with nothing saved.
class StandInDownload : public WizardDownload {
public:
    explicit StandInDownload(TFormMain &window) : window_(window) {}
    // Each link's first-column text becomes one row of the download list, and the count is kept
    // for the summary an abort shows.
    void startDownload() override
    {
        QTreeWidget *links = window_.linkControls().links;
        QTreeWidget *downloads = window_.downloadProgressControls().downloads;
        downloads->clear();
        for (int i = 0; i < links->topLevelItemCount(); ++i)
            downloads->addTopLevelItem(new QTreeWidgetItem(QStringList{links->topLevelItem(i)->text(0)}));
        total_ = links->topLevelItemCount();
    }
    void abortTransfers() override
    {
        // An abort outside the download progress page does nothing.
        if (window_.wizard().page() != WizardPage::Step6)
            return;
        QMetaObject::invokeMethod(
            &window_,
            [this] {
                // The page is checked again when the posted call runs, since the page may have
                // changed between the abort and this call; a run ended by then gets no second
                // summary.
                if (window_.wizard().page() == WizardPage::Step6)
                    window_.wizard().showDownloadSummary(total_, 0);
            },
            Qt::QueuedConnection);
    }
    void clearDownloadList() override { window_.downloadProgressControls().downloads->clear(); }
    // Puts every status label back to "...", and the bar and its percent text to zero, the state
    // the download summary test expects after a run.
    void resetDownloadStatus() override
    {
        const DownloadProgressControls &d = window_.downloadProgressControls();
        for (QLabel *l : {d.currentFile, d.status, d.speed, d.elapsed, d.timeLeft, d.quality})
            l->setText(QStringLiteral("..."));
        d.progressBar->setValue(0);
        d.progressPercent->setText(QStringLiteral("0%"));
    }
    // Both the list and its clearing go to the shared downloadedFilesList, so a test fills or
    // empties it directly to set up the convert-downloaded button.
    QStringList downloadedFiles() const override { return downloadedFilesList(); }
    void clearDownloadedFiles() override { downloadedFilesList().clear(); }

private:
    TFormMain &window_;
    // Links in the last started run; zero until startDownload.
    int total_ = 0;
};

// Every stand-in, attached to the window's wizard for the object's life.
// Declare it after the window.
struct StandInPages {
    explicit StandInPages(TFormMain &w)
        : window(w), input(w), output(w), conversion(w), links(w), download(w)
    {
        WizardController &wizard = window.wizard();
        wizard.setInputPage(&input);
        wizard.setOutputPage(&output);
        wizard.setConversion(&conversion);
        wizard.setLinkPage(&links);
        wizard.setDownload(&download);
    }
    ~StandInPages()
    {
        WizardController &wizard = window.wizard();
        wizard.setInputPage(nullptr);
        wizard.setOutputPage(nullptr);
        wizard.setConversion(nullptr);
        wizard.setLinkPage(nullptr);
        wizard.setDownload(nullptr);
    }

    TFormMain &window;
    StandInInputPage input;
    StandInOutputPage output;
    StandInConversion conversion;
    StandInLinkPage links;
    StandInDownload download;
};

} // namespace quillor::testing

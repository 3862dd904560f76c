// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The download side of the main window: the link page, the progress rows
// and status lines, the summary's folder link, and the link page and the
// run as the wizard reaches them. The work itself is done by TVideoLinkList
// and TDownloadRun; this object only connects them to the window's widgets:
// it is the run's view and renders the run's records into the list and the
// status lines.
//
// Create it right after the window and before formCreate(), like the
// convert flow; destroy it before the window.

#include <QObject>
#include <QPointer>

#include <memory>

#include "DownloadRun.h"
#include "QualityPreference.h"
#include "VideoLinks.h"
#include "WizardPages.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace quillor {

class TFormMain;

class DownloadFlow : public QObject,
                     private WizardLinkPage,
                     private WizardDownload,
                     private DownloadRunView {
    Q_OBJECT
public:
    explicit DownloadFlow(TFormMain &window);
    ~DownloadFlow() override;

    TVideoLinkList &links() { return links_; }
    TDownloadRun &run() { return *run_; }

    // Link page commands.
    void ActionURLPasteExecute();
    void ActionURLRemoveExecute();
    void ActionURLEmptyExecute();
    void ActionURLSelectExecute();
    void ActionListURLUpdate();
    void ListViewInputURLDblClick();
    void CheckBoxYouTubeQualityClick();
    void ButtonYouTubeQualityConfigClick();
    void LabelURLOpenFolderClick();

    QAction *actionPaste() const { return actionPaste_; }
    QAction *actionRemove() const { return actionRemove_; }
    QAction *actionEmpty() const { return actionEmpty_; }

    // The quality caption for the check box's current state.
    QString QualityCaption() const;

private:
    void findWidgets();
    void createActions();
    void attachToWindow();
    // The link page and the run as the wizard reaches them.
    int linkCount() const override;
    void clearLinks() override;
    void showLinkPage() override;
    void commitLinkPage() override;
    QString linkOutputFolder() const override;
    void startDownload() override;
    void abortTransfers() override;
    void clearDownloadList() override;
    void resetDownloadStatus() override;
    QStringList downloadedFiles() const override;
    void clearDownloadedFiles() override;
    void connectRun();
    // The download list's columns within its width: the figures as wide
    // as their texts, the rest shared by name, status and address, each
    // cut text with a tooltip.
    void fitDownloadColumns();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void refreshLinkView(int select = -1);

    // DownloadRunView
    void linksReset(const QList<DownloadRow> &rows) override;
    void linkChanged(int index, const DownloadRow &row) override;
    void stateChanged(const DownloadRunState &state) override;

    TFormMain &window_;
    TVideoLinkList links_;
    std::unique_ptr<TDownloadRun> run_;

    QTreeWidget *listInputURL_ = nullptr;
    QTreeWidget *listURLDownload_ = nullptr;
    QLineEdit *editURLOutput_ = nullptr;
    QCheckBox *checkQuality_ = nullptr;
    QPushButton *buttonQualityConfig_ = nullptr;
    QLabel *labelQuality_ = nullptr;
    QAction *actionPaste_ = nullptr;
    QAction *actionRemove_ = nullptr;
    QAction *actionEmpty_ = nullptr;
    QAction *actionSelect_ = nullptr;
    bool cancelRequested_ = false; // Cancel or the window's close ended the run
};

} // namespace quillor

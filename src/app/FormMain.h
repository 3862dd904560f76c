// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: a borderless, skinned wizard window.
//
// Construction builds the widgets; formCreate() runs the start-up sequence
// (configuration, chrome, settings, libraries, clipboard, first page, script
// host) and reports a failure instead of throwing, so the program entry can
// show it and exit. The page sequence itself lives in WizardController; the
// window renders it and answers its prompts and the mode page; the convert
// and download flows attach the other pages.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include "FFLog.h"
#include "FormLog.h"
#include "FormMainControls.h"
#include "ProgramConfig.h"
#include "SkinLayout.h"
#include "SkinPictures.h"
#include "UserSettings.h"
#include "WindowStretch.h"
#include "WizardController.h"

class QAction;
class QLabel;
class QMenu;
class QSizeGrip;
class QStackedWidget;

namespace quillor {

class FocusRing;
class SkinButton;
class SkinLinkLabel;

// Work of the start-up sequence that belongs to other parts of the program.
// Each is optional; an empty hook is skipped.
struct StartupHooks {
    // Lays out the format buttons and fills every format's preset list.
    std::function<void()> fillPresetLists;
    // Loads the media libraries from the given folders in order; false and
    // error set when none could be loaded.
    std::function<bool(const QStringList &folders, QString *error)> loadMediaLibraries;
    // Creates the script host with the objects "Form" and "Host".
    std::function<void()> createScriptHost;
    // The input list's actions' update, run once when the window shows.
    std::function<void()> updateInputActions;
    // Files dropped on the window.
    std::function<void(const QStringList &paths)> filesDropped;
    // Close: detach the encoder's handlers and stop it (waiting).
    std::function<void()> shutdownEncoder;
};

class TFormMain : public QWidget, private WizardPrompts, private WizardModePage {
    Q_OBJECT
public:
    // `programDir` is the folder the configuration, the pictures and the
    // libraries are looked up in; empty means the running program's folder.
    explicit TFormMain(const QString &programDir = QString(), QWidget *parent = nullptr);
    ~TFormMain() override;

    // The start-up sequence. False when it cannot go on; startupError()
    // then names the file and the problem.
    bool formCreate();
    QString startupError() const { return startupError_; }
    bool firstStart() const { return firstStart_; }

    // The log window, which start-up lines and later reports go to; lines
    // written before it is attached are kept and handed over.
    void setLogWindow(TFormLog *log);
    TFormLog *logWindow() const { return log_; }
    void appendLog(const QString &line);

    WizardController &wizard() { return wizard_; }
    StartupHooks &startupHooks() { return startupHooks_; }
    const ProgramConfig &config() const { return config_; }
    const ProgramFolders &folders() const { return folders_; }
    UserSettings &settings() { return settings_; }
    QString settingsFile() const { return settingsFile_; }
    bool clipboardHasText() const { return clipboardHasText_; }
    const SkinPictures &pictures() const { return pictures_; }

    // The pages' controls, for the flows that fill them.
    const ModePageControls &modeControls() const { return mode_; }
    const InputPageControls &inputControls() const { return input_; }
    const OutputPageControls &outputControls() const { return output_; }
    const ConvertProgressControls &convertProgressControls() const { return convertProgress_; }
    const ConvertSummaryControls &convertSummaryControls() const { return convertSummary_; }
    const LinkPageControls &linkControls() const { return links_; }
    const DownloadProgressControls &downloadProgressControls() const { return downloadProgress_; }
    const DownloadSummaryControls &downloadSummaryControls() const { return downloadSummary_; }

    // Chrome and page actions.
    void actionHelpExecute();
    void actionLogExecute();
    void actionAboutExecute();
    void buttonSelectDirClick();

    QMenu *helpMenu() const { return helpMenu_; }
    QPoint helpMenuPosition() const;

    // Runs a callback at the first paint of the first page (start-up timing).
    void onFirstPagePaint(std::function<void()> callback);

signals:
    void clipboardTextChanged(bool hasText);
    // The window is closing (its close was accepted); the runs stop next.
    void closing();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The wizard's prompts go through the message seam.
    bool ask(const QString &question) override;
    void notify(const QString &notice) override;
    bool downloadChosen() const override;

    void createChrome();
    void createPages();
    void createActions();
    void createEngineLogger();
    void applySkin();
    void renderPage(WizardPage page);
    // Tab goes through each page's controls in reading order, then Help,
    // Log, Back, Next and Exit; the widgets of hidden pages are skipped.
    void applyTabOrder();
    QList<QWidget *> focusableControls(WizardPage page) const;
    void renderCaptions(const PageCaptions &captions);
    void renderDownloadSummary(int total, int succeeded, int failed);
    void deferredStartup();
    void formCloseQuery();
    void formClose();
    void updateClipboardState();
    bool beginDrag(QMouseEvent *event);
    QWidget *pageWidget(WizardPage page) const;
    QLabel *label(QWidget *parent, const QString &name, const QString &text, const QRect &geometry);

    QString programDir_;
    QString startupError_;
    bool firstStart_ = false;
    bool created_ = false;
    ProgramConfig config_;
    ProgramFolders folders_;
    UserSettings settings_;
    QString settingsFile_;
    SkinPictures pictures_;
    SkinLayout layout_;
    QImage skin_;
    WizardController wizard_;
    StartupHooks startupHooks_;
    QPointer<TFormLog> log_;
    // The engine's log ends here and becomes lines of the log window.
    std::unique_ptr<quillor::TFFLogger> ffLogger_;
    QStringList pendingLog_;
    bool clipboardHasText_ = false;
    bool clipboardConnected_ = false;
    std::function<void()> firstPaint_;

    // Dragging the borderless window.
    bool dragging_ = false;
    QPoint dragOffset_;

    // Chrome.
    QLabel *imageTopLogo_ = nullptr;
    QLabel *imageLeftLogo_ = nullptr;
    QLabel *labelTitle_ = nullptr;
    QLabel *labelVersion_ = nullptr;
    SkinLinkLabel *labelMoreTools_ = nullptr;
    SkinButton *buttonMin_ = nullptr;
    SkinButton *buttonClose_ = nullptr;
    SkinButton *buttonHelp_ = nullptr;
    SkinButton *buttonLog_ = nullptr;
    SkinButton *buttonBack_ = nullptr;
    SkinButton *buttonNext_ = nullptr;
    SkinButton *buttonExit_ = nullptr;
    QStackedWidget *pageControl_ = nullptr;
    QWidget *pages_[kWizardPageCount] = {};
    QAction *actionBack_ = nullptr;
    QAction *actionNext_ = nullptr;
    QAction *actionExit_ = nullptr;
    QMenu *helpMenu_ = nullptr;
    FocusRing *focusRing_ = nullptr;
    // The window grows from its designed size; the corner grip resizes it.
    WindowStretch stretch_;
    QSizeGrip *sizeGrip_ = nullptr;

    // The pages' contents.
    ModePageControls mode_;
    InputPageControls input_;
    OutputPageControls output_;
    ConvertProgressControls convertProgress_;
    ConvertSummaryControls convertSummary_;
    LinkPageControls links_;
    DownloadProgressControls downloadProgress_;
    DownloadSummaryControls downloadSummary_;
};

} // namespace quillor

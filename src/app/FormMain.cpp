// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormMain.h"

#include <cstdio>
#include <stdexcept>
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QWindow>

#include "CommonDialogs.h"
#include "FileNames.h"
#include "FormAbout.h"
#include "FormLog.h"
#include "FormPosition.h"
#include "Globals.h"
#include "MessageSeam.h"
#include "ShellOpen.h"
#include "SkinButton.h"
#include "SkinLinkLabel.h"
#include "WindowKeyboard.h"

namespace quillor {

TFormMain::TFormMain(const QString &programDir, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , programDir_(programDir)
{
    setObjectName(QStringLiteral("FormMain"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The designed client area; the skin picture sets the real size.
    resize(772, 547);
    createChrome();
    createPages();
    createActions();
    // Enter is the page's forward command and Escape its Exit/Cancel
    // (with the usual question), whatever control has the focus.
    new ForwardKeys(
        this,
        [this] {
            if (actionNext_->isEnabled())
                actionNext_->trigger();
        },
        [this] {
            if (actionExit_->isEnabled())
                actionExit_->trigger();
        });
    focusRing_ = new FocusRing(this);
    wizard_.setPrompts(this);
    wizard_.setModePage(this);
    createEngineLogger();
    // Targets the desktop cannot open are reported where the user looks.
    setShellFailureReport([self = QPointer<TFormMain>(this)](const QString &line) {
        if (self)
            self->appendLog(line);
        else
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    });

    connect(&wizard_, &WizardController::pageChanged, this, &TFormMain::renderPage);
    connect(&wizard_, &WizardController::captionsChanged, this, &TFormMain::renderCaptions);
    connect(&wizard_, &WizardController::downloadSummaryChanged, this,
            &TFormMain::renderDownloadSummary);
    connect(&wizard_, &WizardController::closeRequested, this, &QWidget::close);
}

TFormMain::~TFormMain()
{
    if (clipboardConnected_)
        disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
}

bool TFormMain::formCreate()
{
    const QString title = applicationTitle();

    // 1. Captions that name the product.
    setWindowTitle(title);
    const std::pair<QLabel *, const char *> titled[] = {
        {convertSummary_.title1, QT_TR_NOOP("%1 has finished the conversion.")},
        {convertSummary_.title2, QT_TR_NOOP("To convert other files, click \"Finish\". Click \"Exit\" to quit %1.")},
        {downloadSummary_.title2, QT_TR_NOOP("To convert other files, click \"Finish\". Click \"Exit\" to quit %1.")},
        {downloadSummary_.title1, QT_TR_NOOP("%1 has finished the downloading.")}};
    for (auto [label, text] : titled)
        label->setText(tr(text).arg(title));

    // 2. The program configuration.
    const QString programDir = programDir_.isEmpty() ? programFolder() : EnsureTrailingBackslash(programDir_);
    ProgramConfig unread;
    folders_ = programFolders(programDir, unread);
    QString error;
    QStringList valueProblems; // keys whose values were not used as written
    const bool configRead = loadProgramConfig(folders_.configFile, config_, &error, &valueProblems);
    for (const QString &line : std::as_const(valueProblems))
        appendLog(line);
    if (!configRead) {
        startupError_ = error;
        return false;
    }
    folders_ = programFolders(programDir, config_);
    labelVersion_->setText(tr("Version: %1").arg(config_.Version));
    wizard_.setDownloadEnabled(config_.Download);
    wizard_.setMergeEnabled(config_.Merge);
    wizard_.setAppTitle(title);

    // 3. The chrome pictures and the skin layout.
    if (!pictures_.load(folders_.resource, &error)) {
        startupError_ = error;
        return false;
    }
    applySkin();

    // 4-6. Defaults of the settings; the per-user folder.
    const QString appData = folders_.appData;
    settings_ = UserSettings::defaults(config_, folders_.documents);

    // 7. The user's settings over the defaults; the first start centres the window.
    settingsFile_ = userSettingsFile(appData);
    valueProblems.clear();
    firstStart_ = !LoadUserSettings(settings_, settingsFile_, &valueProblems);
    for (const QString &line : std::as_const(valueProblems))
        appendLog(line);
    if (firstStart_) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            move((s.width() - width()) / 2, (s.height() - height()) / 2);
        }
    }

    // 9. Preset lists.
    if (startupHooks_.fillPresetLists)
        startupHooks_.fillPresetLists();

    // 10. Dropped files.
    setAcceptDrops(true);

    // 12-13. Position and captions of the page the design has active.
    RestoreFormPosition(QStringLiteral("Form"), this);
    wizard_.refreshPageCaptions();

    // 14. Media libraries. A failure is logged; the window still opens,
    // since the download side does not need them and conversions report
    // the missing libraries themselves.
    if (startupHooks_.loadMediaLibraries) {
        QString libError;
        if (!startupHooks_.loadMediaLibraries({folders_.library, folders_.libraryAlt}, &libError))
            appendLog(libError);
    }

    // 15. Clipboard.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &TFormMain::updateClipboardState);
    clipboardConnected_ = true;
    updateClipboardState();

    // 16-17. The first page; the page control has no tabs to hide.
    applyTabOrder();
    stretch_.setDesign(this, pageControl_);
    RestoreFormSize(QStringLiteral("Form"), this);
    stretch_.apply();
    wizard_.goToFirstPage();
    renderPage(wizard_.page());

    // 18. Script host.
    if (startupHooks_.createScriptHost)
        startupHooks_.createScriptHost();

    // 19. Deferred start-up: runs once the event loop is going.
    QMetaObject::invokeMethod(this, &TFormMain::deferredStartup, Qt::QueuedConnection);
    created_ = true;
    return true;
}

void TFormMain::deferredStartup()
{
    show();
}

void TFormMain::setLogWindow(TFormLog *log)
{
    log_ = log;
    if (!log_)
        return;
    log_->restorePosition = [](QWidget *w) { RestoreFormPosition(QStringLiteral("FormLog"), w); };
    log_->savePosition = [](QWidget *w) { SaveFormPosition(QStringLiteral("FormLog"), w); };
    for (const QString &line : std::as_const(pendingLog_))
        log_->appendLine(line);
    pendingLog_.clear();
}

void TFormMain::createEngineLogger()
{
    try {
        ffLogger_ = std::make_unique<quillor::TFFLogger>();
    } catch (const std::logic_error &) {
        // Another window of this process already owns the engine's log
        // (only tests make two); its lines go to that window.
        return;
    }
    ffLogger_->SetLogLevel(quillor::llError);
    QPointer<TFormMain> self(this);
    ffLogger_->OnLog = [self](const void *, std::uint32_t threadId, quillor::TLogLevel level,
                              const std::string &message) {
        if (self)
            self->appendLog(QStringLiteral("#%1.%2: %3")
                                .arg(threadId)
                                .arg(static_cast<int>(level))
                                .arg(QString::fromStdString(message)));
    };
}

void TFormMain::appendLog(const QString &line)
{
    if (log_)
        log_->appendLine(line);
    else
        pendingLog_ << line;
}

void TFormMain::applySkin()
{
    layout_ = skinLayout(config_.Skin);
    skin_ = pictures_.main;
    // The designed size is the smallest; the lists take any extra room.
    stretch_.setSkin(skin_, layout_.pageArea + QPoint(280, 215));
    setMinimumSize(skin_.size());
    resize(skin_.size());
    setMask(skinShapeMask(skin_));

    imageTopLogo_->setPixmap(pictures_.topLogo);
    imageTopLogo_->resize(pictures_.topLogo.deviceIndependentSize().toSize());
    imageLeftLogo_->setPixmap(pictures_.leftLogo);
    imageLeftLogo_->resize(pictures_.leftLogo.deviceIndependentSize().toSize());
    mode_.imageDownload->setPixmap(pictures_.downloadVideo);
    mode_.imageConvert->setPixmap(pictures_.convertVideo);

    buttonMin_->setPictures(pictures_.minimise[0], pictures_.minimise[1], pictures_.minimise[2]);
    buttonClose_->setPictures(pictures_.close[0], pictures_.close[1], pictures_.close[2]);
    buttonMin_->move(layout_.minimise);
    buttonClose_->move(layout_.close);
    buttonMin_->setVisible(layout_.showMinClose);
    buttonClose_->setVisible(layout_.showMinClose);

    const std::pair<SkinButton *, QPoint> bottom[] = {{buttonHelp_, layout_.help},
                                                      {buttonLog_, layout_.log},
                                                      {buttonBack_, layout_.back},
                                                      {buttonNext_, layout_.next},
                                                      {buttonExit_, layout_.exit}};
    for (auto [button, at] : bottom) {
        button->setPictures(pictures_.bottom[0], pictures_.bottom[1], pictures_.bottom[2],
                            pictures_.bottom[3]);
        button->move(at);
        button->setTransparent(layout_.transparentButtons);
        button->setCaptionColour(layout_.transparentButtons ? QColor(Qt::white) : QColor(Qt::black));
    }

    pageControl_->move(layout_.pageArea);
    labelTitle_->move(layout_.titleLine);
    labelTitle_->resize(qMax(100, width() - layout_.titleLine.x() - 20), labelTitle_->height());
    QFont titleFont = labelTitle_->font();
    titleFont.setBold(layout_.boldTitle);
    labelTitle_->setFont(titleFont);
    QPalette titlePalette = labelTitle_->palette();
    titlePalette.setColor(QPalette::WindowText, layout_.titleColour);
    labelTitle_->setPalette(titlePalette);

    for (QLabel *l : {labelVersion_, static_cast<QLabel *>(labelMoreTools_)}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, layout_.labelColour);
        l->setPalette(p);
    }
    if (layout_.versionLabelTop >= 0) {
        labelVersion_->move(labelVersion_->x(), layout_.versionLabelTop);
        labelVersion_->raise();
    }
    if (layout_.moreToolsLabelTop >= 0) {
        labelMoreTools_->move(labelMoreTools_->x(), layout_.moreToolsLabelTop);
        labelMoreTools_->raise();
    }
}

namespace {
// The controls of a page that Tab stops at, in reading order: rows from
// the top (a row is the band a control's middle falls in), then left to
// right. Parts of composite widgets go with their widget.
QList<QWidget *> readingOrder(QWidget *root, bool shownOnly)
{
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // The whole ring is ordered, also controls that become Tab stops
        // later (the chosen button of a row); what shows now must be one.
        const Qt::FocusPolicy need = shownOnly ? Qt::TabFocus : Qt::ClickFocus;
        if (!(w->focusPolicy() & need) || w->focusProxy())
            continue;
        if (shownOnly && (!w->isVisibleTo(root) || !w->isEnabled()))
            continue;
        bool inner = false;
        for (QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
            inner = inner || (p->focusPolicy() & Qt::TabFocus);
        if (!inner)
            out << w;
    }
    auto key = [root](const QWidget *w) {
        const QPoint at = w->mapTo(root, QPoint(0, 0));
        return std::pair((at.y() + w->height() / 2) / 12, at.x());
    };
    std::stable_sort(out.begin(), out.end(), [&](const QWidget *a, const QWidget *b) { return key(a) < key(b); });
    return out;
}
} // namespace

void TFormMain::renderPage(WizardPage page)
{
    QWidget *w = pageWidget(page);
    if (!w)
        return;
    pageControl_->setCurrentWidget(w);
    // The new page's first control takes the focus, so the keyboard starts
    // where the eye does (and not on a widget of the page just left).
    const QList<QWidget *> controls = focusableControls(page);
    (controls.isEmpty() ? static_cast<QWidget *>(buttonNext_) : controls.first())->setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> TFormMain::focusableControls(WizardPage page) const
{
    QWidget *root = pageWidget(page);
    return root ? readingOrder(root, true) : QList<QWidget *>();
}

void TFormMain::applyTabOrder()
{
    // One ring for the whole window: Help, Log, Back, Next, Exit, then
    // every page's controls in reading order (hidden ones too, as what
    // shows changes with the page's state). Qt skips hidden and disabled
    // widgets, so on the showing page Tab runs through its controls and on
    // to the buttons.
    QList<QWidget *> ring{buttonHelp_, buttonLog_, buttonBack_, buttonNext_, buttonExit_};
    for (QWidget *page : pages_)
        ring << readingOrder(page, false);
    for (int i = 0; i + 1 < ring.size(); ++i)
        QWidget::setTabOrder(ring[i], ring[i + 1]);
}

void TFormMain::renderCaptions(const PageCaptions &c)
{
    labelTitle_->setText(c.title);
    actionBack_->setText(c.back);
    actionNext_->setText(c.next);
    actionExit_->setText(c.exit);
    actionBack_->setEnabled(c.backEnabled);
    actionNext_->setEnabled(c.nextEnabled);
    actionExit_->setEnabled(c.exitEnabled);
    const std::pair<SkinButton *, QAction *> buttons[] = {
        {buttonBack_, actionBack_}, {buttonNext_, actionNext_}, {buttonExit_, actionExit_}};
    for (auto [button, action] : buttons) {
        // The button's mnemonic (Alt+letter) presses it.
        button->setText(CaptionWithMnemonic(action->text()));
        button->setEnabled(action->isEnabled());
    }
}

void TFormMain::renderDownloadSummary(int total, int succeeded, int failed)
{
    const std::pair<QLabel *, int> values[] = {{downloadSummary_.totalFiles, total},
                                               {downloadSummary_.succeeded, succeeded},
                                               {downloadSummary_.failed, failed}};
    for (auto [label, value] : values)
        label->setText(QString::number(value));
}

QWidget *TFormMain::pageWidget(WizardPage page) const
{
    return pages_[static_cast<int>(page)];
}

void TFormMain::updateClipboardState()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const bool hasText = data && data->hasText();
    const bool changed = hasText != clipboardHasText_;
    clipboardHasText_ = hasText;
    if (changed)
        emit clipboardTextChanged(hasText);
}

bool TFormMain::ask(const QString &question)
{
    return MessageSeam::ask(question, this);
}

void TFormMain::notify(const QString &notice)
{
    MessageSeam::notify(notice, this);
}

bool TFormMain::downloadChosen() const
{
    return mode_.radioDownload->isChecked();
}

void TFormMain::actionHelpExecute()
{
    helpMenu_->popup(helpMenuPosition());
}

QPoint TFormMain::helpMenuPosition() const
{
    const QPoint local(buttonHelp_->x() + layout_.helpMenuOffset,
                       buttonHelp_->y() + buttonHelp_->height());
    return mapToGlobal(local);
}

void TFormMain::actionLogExecute()
{
    if (!log_)
        return;
    log_->show();
    log_->raise();
}

void TFormMain::actionAboutExecute()
{
    TFormAbout::showAbout(config_, pictures_.leftLogo, this);
}

void TFormMain::buttonSelectDirClick()
{
    QString folder = settings_.OutputFileDir;
    if (!BrowseForFolder(this, folder, tr("Please select a folder")))
        return;
    output_.outputDir->setText(EnsureTrailingBackslash(folder));
    settings_.OutputFileDir = output_.outputDir->text();
}

void TFormMain::onFirstPagePaint(std::function<void()> callback)
{
    firstPaint_ = std::move(callback);
    for (QWidget *page : pages_)
        page->installEventFilter(this);
}

void TFormMain::paintEvent(QPaintEvent *)
{
    if (skin_.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, skin_);
}

void TFormMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // These two labels are kept for their texts but never shown.
    labelVersion_->hide();
    labelMoreTools_->hide();
    if (startupHooks_.updateInputActions)
        startupHooks_.updateInputActions();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // The close box and the window manager's close ask as Cancel does
    // while a run goes; No leaves everything running.
    if (created_ && !wizard_.confirmClose()) {
        event->ignore();
        return;
    }
    emit closing();
    formCloseQuery();
    formClose();
    event->accept();
    if (log_)
        log_->hide();
}

void TFormMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (pictures_.main.isNull())
        return;
    skin_ = stretch_.skinFor(size());
    setMask(skinShapeMask(skin_));
    stretch_.apply();
    if (!sizeGrip_) {
        sizeGrip_ = new QSizeGrip(this);
        sizeGrip_->setObjectName(QStringLiteral("SizeGrip"));
    }
    // In the very corner, clear of the Exit button beside it.
    sizeGrip_->setGeometry(width() - 12, height() - 12, 12, 12);
    sizeGrip_->raise();
}

void TFormMain::formCloseQuery()
{
    if (startupHooks_.shutdownEncoder)
        startupHooks_.shutdownEncoder();
    wizard_.abortTransfers();
    if (clipboardConnected_) {
        disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
        clipboardConnected_ = false;
    }
}

void TFormMain::formClose()
{
    if (!created_)
        return; // nothing was read, so nothing is written back
    // Each save reports its own failure; the saves after a failed one are
    // skipped and the window closes all the same.
    if (!SaveUserSettings(settings_, settingsFile_))
        return;
    if (!SaveFormPosition(QStringLiteral("Form"), this))
        return;
    if (log_)
        SaveFormPosition(QStringLiteral("FormLog"), log_);
}

bool TFormMain::beginDrag(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    if (QWindow *w = windowHandle(); w && w->startSystemMove())
        return true; // the window manager moves it
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    return true;
}

void TFormMain::mousePressEvent(QMouseEvent *event)
{
    // Presses that reach the window from inside the page area are not on
    // the skin and do not move it.
    const bool onPage = pageControl_->geometry().contains(event->position().toPoint());
    if (onPage || !beginDrag(event))
        QWidget::mousePressEvent(event);
}

void TFormMain::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
    else
        QWidget::mouseMoveEvent(event);
}

void TFormMain::mouseReleaseEvent(QMouseEvent *event)
{
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void TFormMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (!paths.isEmpty() && startupHooks_.filesDropped)
        startupHooks_.filesDropped(paths);
    event->acceptProposedAction();
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    // The logos are drag handles of the window, like the skin around them.
    if (watched == imageTopLogo_ || watched == imageLeftLogo_) {
        // (only a mouse event is one: the cast waits for the type)
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (beginDrag(static_cast<QMouseEvent *>(event)))
                return true;
            break;
        case QEvent::MouseMove:
            if (dragging_) {
                mouseMoveEvent(static_cast<QMouseEvent *>(event));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            break;
        default:
            break;
        }
    }
    if (firstPaint_ && event->type() == QEvent::Paint && watched == pageWidget(wizard_.page())) {
        auto callback = std::move(firstPaint_);
        firstPaint_ = nullptr;
        // After this paint has finished.
        QMetaObject::invokeMethod(this, callback, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillor

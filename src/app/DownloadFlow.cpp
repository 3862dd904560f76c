// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadFlow.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

#include "CommonDialogs.h"
#include "DownloadShared.h"
#include "FileNames.h"
#include "FormMain.h"
#include "FormYouTubeHQ.h"
#include "Globals.h"
#include "MessageSeam.h"
#include "RunStatusTexts.h"
#include "ShellOpen.h"
#include "SkinLinkLabel.h"

namespace quillor {

// run_ gets the shell's file-naming rules. The setup order matters: findWidgets fills the widget
// pointers that createActions uses (listInputURL_), and connectRun makes this object the run's
// view.
DownloadFlow::DownloadFlow(TFormMain &window)
    : QObject(&window), window_(window), run_(std::make_unique<TDownloadRun>(ShellDownloadFileNaming()))
{
    findWidgets();
    createActions();
    attachToWindow();
    connectRun();

    // The link list's refusal callback shows an OK/Cancel box and returns true unless Cancel was
    // pressed.
    links_.OnRefused = [this](const QString &message) {
        MessageRequest request;
        request.type = MessageType::Information;
        request.caption = applicationTitle();
        request.text = message;
        request.buttons = {MessageButton::OK, MessageButton::Cancel};
        request.parent = &window_;
        return MessageSeam::show(request) != MessageButton::Cancel;
    };
    // The Paste action's enabled state follows the clipboard. The call after the connect sets all
    // four actions right from the start.
    connect(&window_, &TFormMain::clipboardTextChanged, this, &DownloadFlow::ActionListURLUpdate);
    ActionListURLUpdate();
}

DownloadFlow::~DownloadFlow()
{
    // Clears the view and the wizard pointers that connectRun and attachToWindow handed out,
    // before this object is destroyed.
    run_->SetView(nullptr);
    window_.wizard().setLinkPage(nullptr);
    window_.wizard().setDownload(nullptr);
}

void DownloadFlow::findWidgets()
{
    const LinkPageControls &linkPage = window_.linkControls();
    const DownloadProgressControls &progressPage = window_.downloadProgressControls();
    listInputURL_ = linkPage.links;
    listURLDownload_ = progressPage.downloads;
    editURLOutput_ = linkPage.outputDir;
    checkQuality_ = linkPage.preferQuality;
    buttonQualityConfig_ = linkPage.qualityConfig;
    labelQuality_ = linkPage.qualityCaption;

    listInputURL_->setHeaderLabels({tr("Videos")});
    listInputURL_->setColumnWidth(0, 390);
    listInputURL_->setHeaderHidden(true);
    listInputURL_->setSelectionMode(QAbstractItemView::SingleSelection);
    listInputURL_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(listInputURL_, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewInputURLDblClick(); });
    connect(listInputURL_, &QTreeWidget::itemSelectionChanged, this, &DownloadFlow::ActionListURLUpdate);

    // Seven columns are created, but linkChanged writes only columns 0 to 5, and column 6 stays
    // hidden.
    listURLDownload_->setColumnCount(7);
    listURLDownload_->setHeaderLabels(
        {tr("Name"), tr("Status"), tr("Size"), tr("Speed"), tr("Progress"), tr("URL"), QString()});
    // The list shows every column whole or cut with a tooltip, never one
    // beyond its right edge (a failure's reason would hide there).
    listURLDownload_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listURLDownload_->setTextElideMode(Qt::ElideRight);
    // Stretching is off because fitDownloadColumns sets every visible width itself. The viewport's
    // resize events reach eventFilter, which refits the columns.
    listURLDownload_->header()->setStretchLastSection(false);
    listURLDownload_->setColumnHidden(6, true);
    listURLDownload_->viewport()->installEventFilter(this);
    fitDownloadColumns();

    checkQuality_->setText(tr("Prefer YouTube high quality"));
    connect(checkQuality_, &QCheckBox::clicked, this, &DownloadFlow::CheckBoxYouTubeQualityClick);
    buttonQualityConfig_->setText(tr("Config..."));
    connect(buttonQualityConfig_, &QPushButton::clicked, this, &DownloadFlow::ButtonYouTubeQualityConfigClick);

    SkinLinkLabel *open = window_.downloadSummaryControls().openFolder;
    open->setText(tr("Open folder"));
    open->setFocusPolicy(Qt::TabFocus); // on the keyboard's way, Space or Enter opens it
    connect(open, &SkinLinkLabel::clicked, this, &DownloadFlow::LabelURLOpenFolderClick);
}

void DownloadFlow::createActions()
{
    // Each action belongs to the window, carries an object name for lookup, and translates its
    // caption in this class's context. QT_TR_NOOP only marks the captions for extraction.
    const auto make = [this](const char *name, const char *caption, void (DownloadFlow::*slot)()) {
        auto *a = new QAction(tr(caption), &window_);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actionPaste_ = make("ActionURLPaste", QT_TR_NOOP("&Paste"), &DownloadFlow::ActionURLPasteExecute);
    actionRemove_ = make("ActionURLRemove", QT_TR_NOOP("&Remove"), &DownloadFlow::ActionURLRemoveExecute);
    actionEmpty_ = make("ActionURLEmpty", QT_TR_NOOP("&Empty"), &DownloadFlow::ActionURLEmptyExecute);
    actionSelect_ = make("ActionURLSelect", QT_TR_NOOP("Select..."), &DownloadFlow::ActionURLSelectExecute);
    actionPaste_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // WidgetShortcut limits Ctrl+V to the widget the action is added to, which is the link list
    // below, so the key still pastes text inside the folder box.
    actionPaste_->setShortcutContext(Qt::WidgetShortcut);

    const LinkPageControls &c = window_.linkControls();
    // Each button copies its action's caption, triggers the action on click, and follows the
    // action's enabled state through changed().
    for (auto [b, action] : {std::pair{c.paste, actionPaste_}, std::pair{c.remove, actionRemove_},
                             std::pair{c.empty, actionEmpty_}, std::pair{c.selectDir, actionSelect_}}) {
        b->setText(action->text());
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, b, [b = b, action = action] { b->setEnabled(action->isEnabled()); });
    }
    listInputURL_->addAction(actionPaste_);
    auto *menu = new QMenu(listInputURL_);
    menu->addAction(actionPaste_);
    menu->addAction(actionRemove_);
    listInputURL_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu's items are refreshed just before it pops up. The position arrives in viewport
    // coordinates, so it is mapped from the viewport.
    connect(listInputURL_, &QWidget::customContextMenuRequested, menu, [this, menu](const QPoint &pos) {
        ActionListURLUpdate();
        menu->popup(listInputURL_->viewport()->mapToGlobal(pos));
    });
}

QString DownloadFlow::QualityCaption() const
{
    const QualityPreference p = PreferenceFromSettings(window_.settings());
    // Only the English "Prefer: " prefix is swapped for its translation. For example, "Prefer: X,
    // Y" becomes tr("Prefer: ") followed by "X, Y".
    QString caption = p.QualityCaptionFor(checkQuality_->isChecked());
    // The preference keeps its caption in English; the qualities are names.
    const QLatin1String prefer("Prefer: ");
    if (caption.startsWith(prefer))
        caption = tr("Prefer: ") + caption.mid(prefer.size());
    return caption;
}

void DownloadFlow::attachToWindow()
{
    window_.wizard().setLinkPage(this);
    window_.wizard().setDownload(this);
}

int DownloadFlow::linkCount() const
{
    return links_.Count();
}

void DownloadFlow::clearLinks()
{
    // Clearing goes through the Empty action's handler, so the link view and the actions are
    // refreshed as well.
    ActionURLEmptyExecute();
}

void DownloadFlow::showLinkPage()
{
    // The page is loaded from the settings. CheckBoxYouTubeQualityClick is called by hand because
    // setChecked does not emit clicked, and the Config button and caption must still follow the
    // loaded state.
    editURLOutput_->setText(window_.settings().OutputURLDir);
    checkQuality_->setChecked(window_.settings().PreferYouTubeQuality);
    CheckBoxYouTubeQualityClick();
    ActionListURLUpdate();
}

void DownloadFlow::commitLinkPage()
{
    // The folder is stored ending in '/'. startDownload, the Select action and the folder link all
    // read it back from the settings.
    window_.settings().OutputURLDir = EnsureTrailingBackslash(editURLOutput_->text());
    window_.settings().PreferYouTubeQuality = checkQuality_->isChecked();
}

QString DownloadFlow::linkOutputFolder() const
{
    return window_.settings().OutputURLDir;
}

void DownloadFlow::startDownload()
{
    // The flag is reset for each run. The finished handler reads it to tell a cancelled run from
    // one whose links failed.
    cancelRequested_ = false;
    // The quality order, the extractor and the size limit are read from the settings anew at every
    // start.
    run_->Preference() = PreferenceFromSettings(window_.settings());
    ApplyWebSettings(window_.settings(), *run_);
    run_->StartDownloadRun(links_.Links(), window_.settings().OutputURLDir);
}

void DownloadFlow::abortTransfers()
{
    cancelRequested_ = true;
    run_->Cancel();
}

void DownloadFlow::clearDownloadList()
{
    listURLDownload_->clear();
}

void DownloadFlow::resetDownloadStatus()
{
    const DownloadProgressControls &d = window_.downloadProgressControls();
    for (QLabel *l : {d.currentFile, d.status, d.speed, d.elapsed, d.timeLeft, d.quality})
        l->setText(QStringLiteral("..."));
    d.progressBar->setValue(0);
    d.progressPercent->setText(QStringLiteral("0%"));
}

QStringList DownloadFlow::downloadedFiles() const
{
    return downloadedFilesList();
}

void DownloadFlow::clearDownloadedFiles()
{
    downloadedFilesList().clear();
}

void DownloadFlow::connectRun()
{
    TDownloadRun &run = *run_;
    run.SetView(this);
    // Each saved path is appended to the shared downloadedFilesList. downloadedFiles() returns
    // that list, clearDownloadedFiles() empties it, and the summary's convert button is enabled
    // only while it is non-empty.
    connect(&run, &TDownloadRun::fileSaved, this, [](const QString &path) { downloadedFilesList() << path; });
    connect(&run, &TDownloadRun::scriptError, this,
            [this](const QString &message) { MessageSeam::notify(message, &window_); });
    connect(&run, &TDownloadRun::failureReason, this, [this](int, const QString &message) {
        window_.appendLog(tr("Download error: ") + message);
    });
    connect(&run, &TDownloadRun::stepReported, this,
            [this](int, const QString &message) { window_.appendLog(tr("Download: ") + message); });
    // With total 5 and succeeded 3, and no cancel, the columns are refit and the wizard holds the
    // page. Five of five, or any cancelled run, goes straight to the summary.
    connect(&run, &TDownloadRun::finished, this, [this](int total, int succeeded) {
        // Failed links keep the page up with their reasons; the user moves
        // on to the summary. A cancelled run goes there at once.
        if (succeeded < total && !cancelRequested_) {
            fitDownloadColumns();
            window_.wizard().holdDownloadResults(total, succeeded);
        } else {
            window_.wizard().showDownloadSummary(total, succeeded);
        }
    });
    // Nothing saved, nothing to hand on.
    connect(&window_.wizard(), &WizardController::downloadSummaryChanged, this, [this] {
        window_.downloadSummaryControls().convertDownloaded->setEnabled(!downloadedFilesList().isEmpty());
    });
}

void DownloadFlow::fitDownloadColumns()
{
    QTreeWidget *list = listURLDownload_;
    QHeaderView *header = list->header();
    // Columns 2, 3 and 4 each get the larger of the header's hint and their widest text plus 12
    // pixels. If the viewport is 800 wide and those widths sum to 260, rest is 540: the name gets
    // 189, the status 216 and the address 135.
    const int room = list->viewport()->width();
    const QFontMetrics metrics = list->fontMetrics();
    int figures = 0;
    for (int c : {2, 3, 4}) {
        int width = header->sectionSizeHint(c);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            width = std::max(width, metrics.horizontalAdvance(list->topLevelItem(i)->text(c)) + 12);
        header->resizeSection(c, width);
        figures += width;
    }
    // Name, status (with a failure's reason) and address share the rest.
    const int rest = std::max(room - figures, 3 * header->minimumSectionSize());
    const int name = rest * 35 / 100, status = rest * 40 / 100;
    header->resizeSection(0, name);
    header->resizeSection(1, status);
    header->resizeSection(5, rest - name - status);
}

bool DownloadFlow::eventFilter(QObject *watched, QEvent *event)
{
    // The list is refit on every viewport resize, and the event is still passed on.
    if (watched == listURLDownload_->viewport() && event->type() == QEvent::Resize)
        fitDownloadColumns();
    return QObject::eventFilter(watched, event);
}

void DownloadFlow::linksReset(const QList<DownloadRow> &rows)
{
    // One empty item is made per row and filled through linkChanged, so the index in later
    // linkChanged calls matches the item's position.
    listURLDownload_->clear();
    for (int i = 0; i < rows.size(); ++i) {
        listURLDownload_->addTopLevelItem(new QTreeWidgetItem);
        linkChanged(i, rows[i]);
    }
    fitDownloadColumns();
}

void DownloadFlow::linkChanged(int index, const DownloadRow &row)
{
    QTreeWidgetItem *item = listURLDownload_->topLevelItem(index);
    // An index with no item, such as one arriving after clearDownloadList, is ignored.
    if (!item)
        return;
    const QString texts[] = {row.Name,        translatedRunStatus(row.StatusText()), row.SizeText(),
                             row.SpeedText(), row.ProgressText(),                    row.UrlText()};
    // The tooltips matter because the horizontal scroll bar is off and texts are elided at the
    // right.
    for (int c = 0; c < 6; ++c) {
        item->setText(c, texts[c]);
        item->setToolTip(c, texts[c]); // the whole text where the column cuts it
    }
}

void DownloadFlow::stateChanged(const DownloadRunState &state)
{
    const DownloadProgressControls &lines = window_.downloadProgressControls();
    // The current file's line has always gone through the status
    // translation too: a title that reads like a status is shown translated.
    lines.currentFile->setText(translatedRunStatus(state.CurrentFileText()));
    lines.status->setText(translatedRunStatus(state.StatusText()));
    lines.speed->setText(state.SpeedText());
    lines.elapsed->setText(state.ElapsedText());
    lines.timeLeft->setText(state.TimeLeftText());
    lines.quality->setText(state.QualityText());
    lines.progressBar->setValue(state.Percent);
    lines.progressPercent->setText(state.PercentText());
}

void DownloadFlow::refreshLinkView(int select)
{
    // Repainting is paused while the whole list is rebuilt. A select value out of range, including
    // the default -1, leaves nothing selected.
    listInputURL_->setUpdatesEnabled(false);
    listInputURL_->clear();
    for (const VideoLinkItem &item : links_.Items())
        listInputURL_->addTopLevelItem(new QTreeWidgetItem(QStringList{item.Link}));
    listInputURL_->setUpdatesEnabled(true);
    if (select >= 0 && select < listInputURL_->topLevelItemCount()) {
        QTreeWidgetItem *item = listInputURL_->topLevelItem(select);
        listInputURL_->setCurrentItem(item);
        item->setSelected(true);
        listInputURL_->scrollToItem(item);
    }
    ActionListURLUpdate();
}

void DownloadFlow::ActionURLPasteExecute()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // With nothing on the clipboard, or no text on it, the links stay unchanged.
    if (!data || !data->hasText())
        return;
    links_.Paste(data->text());
    refreshLinkView();
}

void DownloadFlow::ActionURLRemoveExecute()
{
    QList<int> rows;
    for (QTreeWidgetItem *item : listInputURL_->selectedItems())
        rows << listInputURL_->indexOfTopLevelItem(item);
    if (!rows.isEmpty())
        refreshLinkView(links_.Remove(rows));
    // Focus returns to the list, where the Ctrl+V widget shortcut is active.
    listInputURL_->setFocus();
}

void DownloadFlow::ActionURLEmptyExecute()
{
    links_.Empty();
    refreshLinkView();
}

void DownloadFlow::ActionURLSelectExecute()
{
    QString folder = window_.settings().OutputURLDir;
    // If the folder dialog is cancelled, both the box and the settings stay as they were.
    // Otherwise both take the chosen folder ending in '/'.
    if (!BrowseForFolder(&window_, folder, tr("Please select a folder")))
        return;
    editURLOutput_->setText(EnsureTrailingBackslash(folder));
    window_.settings().OutputURLDir = editURLOutput_->text();
}

void DownloadFlow::ActionListURLUpdate()
{
    // Paste needs text on the clipboard, Remove needs a selection, and Empty needs at least one
    // link. Select is always enabled.
    actionPaste_->setEnabled(window_.clipboardHasText());
    actionRemove_->setEnabled(!listInputURL_->selectedItems().isEmpty());
    actionEmpty_->setEnabled(links_.Count() > 0);
    actionSelect_->setEnabled(true);
}

void DownloadFlow::ListViewInputURLDblClick()
{
    // Both a selection and a current item are needed before the current link is opened with the
    // shell.
    if (listInputURL_->selectedItems().isEmpty() || !listInputURL_->currentItem())
        return;
    OpenWithShell(listInputURL_->currentItem()->text(0));
}

void DownloadFlow::CheckBoxYouTubeQualityClick()
{
    buttonQualityConfig_->setEnabled(checkQuality_->isChecked());
    labelQuality_->setText(QualityCaption());
}

void DownloadFlow::ButtonYouTubeQualityConfigClick()
{
    QualityPreference p = PreferenceFromSettings(window_.settings());
    TFormYouTubeHQ dialog(p, &window_);
    // The dialog is sized first, so that its width and height center it on the window.
    dialog.adjustSize();
    dialog.move(window_.x() + (window_.width() - dialog.width()) / 2,
                window_.y() + (window_.height() - dialog.height()) / 2);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // "Default" and "Best Available" count even when the dialog was cancelled.
    p.Prefer = window_.settings().PreferYouTubeQuality;
    StorePreference(p, window_.settings());
    if (ok)
        labelQuality_->setText(QualityCaption());
}

void DownloadFlow::LabelURLOpenFolderClick()
{
    // This opens the folder last committed or selected on the link page, as kept in the settings.
    OpenWithShell(window_.settings().OutputURLDir);
}

} // namespace quillor

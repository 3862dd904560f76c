// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputPage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <cstring>

#include "BatchProbe.h"
#include "BusyCursor.h"
#include "FileNames.h"
#include "FormFailedAddFile.h"
#include "FormMain.h"
#include "Globals.h"
#include "InputList.h"
#include "MessageSeam.h"
#include "ShellOpen.h"
#include "TrimDialog.h"

namespace quillor {

// Names and patterns alternate, separated by '|': each name is followed by its patterns, joined by
// ';'.
const char kOpenDialogFilter[] =
    "All Supported Formats|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;"
    "*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;*.WEBM;*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;"
    "*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;|All Video Formats (all types)|*.AVI;*.AVM;"
    "*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;"
    "*.NSV;*.SWF;*.WEBM;|All Audio Formats (all types)|*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;"
    "*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;|All Files|*.*";

// The log line's prefix (InputList.h) and the names of the filters, for
// the translations.
[[maybe_unused]] const char *const kFileLoadErrorPrefixText =
    QT_TRANSLATE_NOOP("quillor::InputPage", "File load error: ");
// QT_TRANSLATE_NOOP only marks these names so the translation tools extract them. The array is
// never read. openDialogNameFilters() translates each name by its text.
[[maybe_unused]] const char *const kOpenDialogFilterNames[] = {
    QT_TRANSLATE_NOOP("quillor::InputPage", "All Supported Formats"),
    QT_TRANSLATE_NOOP("quillor::InputPage", "All Video Formats (all types)"),
    QT_TRANSLATE_NOOP("quillor::InputPage", "All Audio Formats (all types)"),
    QT_TRANSLATE_NOOP("quillor::InputPage", "All Files")};

// Turns each name and pattern pair into the "name (patterns)" form that QFileDialog takes, joined
// by ";;". For example, "All Files|*.*" gives "All Files (*.*)".
QString openDialogNameFilters()
{
    const QStringList parts = QString::fromLatin1(kOpenDialogFilter).split(QLatin1Char('|'));
    QStringList filters;
    // Stepping by two keeps names and patterns paired. A name left over at the end without
    // patterns is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        // SkipEmptyParts drops the empty piece after each group's trailing ';'.
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << p;
            // "*.AVI" gives "*.AVI *.avi". A pattern with no letters to lower, such as "*.*", is
            // not added twice.
            if (p.toLower() != p)
                patterns << p.toLower();
        }
        // The English name is the translation key, so it must match the text marked in
        // kOpenDialogFilterNames.
        const QString name = InputPage::tr(parts[i].toLatin1().constData());
        filters << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

namespace {

// The height of every row, used both as the view's section size and in the delegate's size hint.
constexpr int kSlideHeight = 90;

// The picture audio files show instead of a thumbnail.
QPixmap audioIcon()
{
    // The picture is drawn once, on the first call, and cached in the static; later calls return
    // the same pixmap.
    static QPixmap icon;
    if (icon.isNull()) {
        QImage image(118, 78, QImage::Format_RGB32);
        image.fill(QColor(52, 73, 94));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(236, 240, 241));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(38, 48, 16, 12));
        p.drawEllipse(QRectF(66, 42, 16, 12));
        p.drawRect(QRectF(50, 18, 4, 36));
        p.drawRect(QRectF(78, 12, 4, 36));
        p.drawPolygon(QPolygonF({QPointF(50, 18), QPointF(82, 12), QPointF(82, 20), QPointF(50, 26)}));
        icon = QPixmap::fromImage(image);
    }
    return icon;
}

} // namespace

// Returns at once when there is no picture or when it already fits both sides of the box. For
// example, 640x360 scaled with its aspect kept becomes 128x72, which is limited by the width.
void ShrinkThumbnail(EngineBitmap &picture)
{
    if (picture.empty() || (picture.width <= kThumbnailSize.width() && picture.height <= kThumbnailSize.height()))
        return;
    // Wraps the existing BGR bytes with the bitmap's own stride, for reading only, so scaled() can
    // work on them without a copy first.
    const QImage full(picture.bits.data(), picture.width, picture.height, picture.stride, QImage::Format_BGR888);
    const QImage small = full.scaled(kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    EngineBitmap out;
    out.resize(small.width(), small.height());
    // The QImage's scanline stride and the bitmap's row layout need not match, so each row's width
    // * 3 bytes are copied one at a time.
    for (int y = 0; y < small.height(); ++y)
        std::memcpy(out.row(y), small.constScanLine(y), static_cast<std::size_t>(small.width()) * 3);
    picture = std::move(out);
}

namespace {

// The row's picture: the audio icon for audio files, else the thumbnail
// (a null image when none could be decoded). The image shares the row's
// pixels, so it must not outlive the paint.
QImage thumbnailOf(const MediaFileInfo &info)
{
    // An audio file shows the shared icon whether or not a thumbnail was decoded.
    if (info.AudioOnly)
        return audioIcon().toImage();
    if (info.Thumbnail.empty())
        return QImage();
    return QImage(info.Thumbnail.bits.data(), info.Thumbnail.width, info.Thumbnail.height, info.Thumbnail.stride,
                  QImage::Format_BGR888);
}

// Draws a row of the list as a slide: the thumbnail on the left, the name
// and the three value lines beside it.
//
// The list keeps its lines in English (InputList.cpp writes them); the
// slide shows their captions in the user's language. A caption the table
// does not know is shown as it is.
QString translatedInfoLine(const QString &line)
{
    // English prefixes as InputList writes them. Each one is both the text that is matched and the
    // key that is translated.
    static const char *const kCaptions[] = {
        QT_TRANSLATE_NOOP("quillor::InputPage", "Audio Bit rate: "),
        QT_TRANSLATE_NOOP("quillor::InputPage", "Audio Encoder: "),
        QT_TRANSLATE_NOOP("quillor::InputPage", "Bit rate: "),
        QT_TRANSLATE_NOOP("quillor::InputPage", "Dimension: "),
        QT_TRANSLATE_NOOP("quillor::InputPage", "Duration: "),
    };
    static const char *const kValues[] = {
        QT_TRANSLATE_NOOP("quillor::InputPage", "Bit rate is not preseted"),
        QT_TRANSLATE_NOOP("quillor::InputPage", "Duration is not preseted"),
    };
    // A value that says it is missing names its quantity itself
    // ("Bit rate is not preseted"): shown alone, not after its caption.
    for (const char *value : kValues) {
        // The "not preseted" values are checked first, so the whole line is replaced by its
        // translation instead of being split at a caption.
        if (line.endsWith(QLatin1String(value)))
            return InputPage::tr(value);
    }
    for (const char *caption : kCaptions) {
        // For example, "Duration: 00:01:30" becomes tr("Duration: ") + "00:01:30". qstrlen counts
        // the Latin-1 caption's bytes, and here that equals its character count.
        if (line.startsWith(QLatin1String(caption)))
            return InputPage::tr(caption) + line.mid(int(qstrlen(caption)));
    }
    return line;
}

// The rows as a screen reader speaks them: the file's name and the lines
// of its slide, which the list draws but does not hold as text of a role;
// the full path is the row's description. Every other role is the list's.
class SpokenRows : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the two accessibility roles are rebuilt, and all others pass straight through to
        // the list.
        if (role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole)
            return QIdentityProxyModel::data(index, role);
        // The proxy is an identity one, so this only re-parents the index onto the list with the
        // same row.
        const QModelIndex row = mapToSource(index);
        const QString path = row.data(InputList::FullNameRole).toString();
        if (role == Qt::AccessibleDescriptionRole)
            return path;
        QStringList spoken{QFileInfo(path).fileName()};
        // Lines the row leaves empty are not spoken, so there are no stray ", " pieces.
        for (int line : {InputList::DurationTextRole, InputList::BitrateTextRole, InputList::DimensionTextRole})
            if (const QString text = row.data(line).toString(); !text.isEmpty())
                spoken << translatedInfoLine(text);
        // Row() is only called once the source is known to be an InputList and the row is within
        // its count.
        if (const auto *list = qobject_cast<const InputList *>(sourceModel()); list && row.row() < list->Count())
            if (const MediaFileInfo &info = list->Row(row.row()); info.Trim.IsSet())
                spoken << TrimLineOf(info.Trim, info.RealDuration);
        return spoken.join(QStringLiteral(", "));
    }
};

// Paints each row straight from the list's MediaFileInfo, without using the model's display text.
class SlideDelegate : public QStyledItemDelegate {
public:
    SlideDelegate(const InputList &list, QObject *parent)
        : QStyledItemDelegate(parent)
        , list_(list)
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Guards against a paint request for a row the list no longer has.
        if (index.row() >= list_.Count())
            return;
        const MediaFileInfo &info = list_.Row(index.row());
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        const QRect r = option.rect;
        // The thumbnail box sits at the row's top-left corner. At 88 pixels high it fits in the
        // 90-pixel row.
        const QRect box(r.topLeft(), kThumbnailSize);
        p->fillRect(box, QColor(20, 20, 20));
        const QImage thumb = thumbnailOf(info);
        if (!thumb.isNull()) {
            // Centres the picture in the box. A 128x72 thumbnail is drawn 8 pixels down, because
            // (88 - 72) / 2 = 8.
            const QSize fitted = thumb.size().scaled(box.size(), Qt::KeepAspectRatio);
            const QRect target(box.left() + (box.width() - fitted.width()) / 2,
                               box.top() + (box.height() - fitted.height()) / 2, fitted.width(), fitted.height());
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(target, thumb);
        }
        p->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        // The text column starts 8 pixels to the right of the 128-pixel thumbnail box.
        const int x = r.left() + 136;
        // Every line uses the row's width; what is still too long is
        // shortened with an ellipsis rather than cut (the path in the
        // middle, so its start and the file name show).
        const int width = qMax(40, r.right() - 8 - x);
        // The name line takes the first 18 pixels of the row. The trim line starts at 17, and the
        // value lines follow at 33, 49 and 65, each 16 high, so the last one ends at 81, inside
        // the 90-pixel row.
        const QString shortName = QFontMetrics(bold).elidedText(info.FullName, Qt::ElideMiddle, width);
        p->drawText(QRect(x, r.top(), width, 18), Qt::AlignLeft | Qt::AlignVCenter, shortName);
        p->setFont(option.font);
        // the part to convert, in the room between the name and the values
        if (info.Trim.IsSet())
            p->drawText(QRect(x, r.top() + 17, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(TrimLineOf(info.Trim, info.RealDuration), Qt::ElideRight, width));
        // Each line pairs the text with its offset from the row's top.
        const std::pair<const QString *, int> lines[] = {
            {&info.DurationText, 33}, {&info.BitrateText, 49}, {&info.DimensionText, 65}};
        for (auto [text, top] : lines)
            p->drawText(QRect(x, r.top() + top, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(translatedInfoLine(*text), Qt::ElideRight, width));
        // Undoes the pen, font and render hint set above, so the next row starts from the option's
        // own values.
        p->restore();
    }

    // Every row asks for the same height. The stretched last section gives the real width.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {420, kSlideHeight};
    }

private:
    const InputList &list_;
};

} // namespace

// setupGrid() must run first, because setupActions() uses the grid's parent widget and connects to
// the grid. The three seams are set to the real dialogs and can be replaced afterwards.
InputPage::InputPage(TFormMain &window, InputList &list, TFFDecoder &probe, QObject *parent)
    : QObject(parent)
    , window_(window)
    , list_(list)
    , probe_(probe)
{
    setupGrid();
    setupActions();
    showFailedFiles = [this](const QStringList &entries) {
        TFormFailedAddFile dialog(entries, window_.config().HelpSupportLink, &window_);
        // Centres the dialog on the main window.
        dialog.move(window_.geometry().center() - dialog.rect().center());
        dialog.exec();
    };
    openDialog = [this] { return runOpenDialog(); };
    // A cancelled dialog gives nullopt. An accepted one gives the range that the dialog holds.
    trimDialog = [this](const MediaFileInfo &row) -> std::optional<TrimRange> {
        TrimDialog dialog(row.FullName, row.RealDuration, row.Trim, &window_);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.trim();
    };
}

// A batch that is still running is cancelled, and its nested loop is told to quit.
InputPage::~InputPage()
{
    CancelAdding();
}

void InputPage::setupGrid()
{
    grid_ = window_.inputControls().grid;
    // One column, the slide, which shows everything a row has to show.
    // The view leaves the selection of its former model to its caller.
    QItemSelectionModel *former = grid_->selectionModel();
    // The proxy is parented to the grid, so it goes away with the grid.
    auto *rows = new SpokenRows(grid_);
    rows->setSourceModel(&list_);
    grid_->setModel(rows);
    delete former;
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    // Rows take the slide's height, because the vertical header sets it and not the delegate.
    grid_->verticalHeader()->setDefaultSectionSize(kSlideHeight);
    // The slide fills the list at any width of the window.
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setShowGrid(false);
    // Several rows are removed or moved together.
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false); // Tab leaves the list for the buttons
    // The delegate reads the list directly, so the list must outlive the grid.
    grid_->setItemDelegate(new SlideDelegate(list_, grid_));
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Watches the viewport's mouse events for drag-to-move (see eventFilter).
    grid_->viewport()->installEventFilter(this);
    // This has to follow setModel(), which installs a new selection model. A connection made to
    // the old one would never fire.
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &InputPage::ActionListUpdate);
    connect(grid_, &QTableView::doubleClicked, this, [this] { ActionPlayExecute(); });
}

// Each action belongs to the page widget with WidgetWithChildrenShortcut, so its shortcut works
// only while focus is inside the page.
void InputPage::setupActions()
{
    QWidget *page = grid_->parentWidget();
    auto action = [&](const char *name, const QString &text, const QKeySequence &key) {
        auto *a = new QAction(text, page);
        a->setObjectName(QString::fromLatin1(name));
        // Move Up and Move Down are given an empty sequence, so they get no shortcut.
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        page->addAction(a);
        return a;
    };
    actionAdd_ = action("ActionAdd", tr("&Add File(s)..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    actionDelete_ = action("ActionDelete", tr("&Delete"), QKeySequence(Qt::Key_Delete));
    actionClear_ = action("ActionClear", tr("&Clear"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    actionMoveUp_ = action("ActionMoveUp", tr("&Move Up"), QKeySequence());
    actionMoveDown_ = action("ActionMoveDown", tr("M&ove Down"), QKeySequence());
    actionPlay_ = action("ActionPlay", tr("&Play"), QKeySequence(Qt::CTRL | Qt::Key_P));
    actionTrim_ = action("ActionTrim", tr("&Trim..."), QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(actionTrim_, &QAction::triggered, this, &InputPage::ActionTrimExecute);
    connect(actionAdd_, &QAction::triggered, this, &InputPage::ActionAddExecute);
    connect(actionDelete_, &QAction::triggered, this, &InputPage::ActionDeleteExecute);
    connect(actionClear_, &QAction::triggered, this, &InputPage::ActionClearExecute);
    connect(actionMoveUp_, &QAction::triggered, this, &InputPage::ActionMoveUpExecute);
    connect(actionMoveDown_, &QAction::triggered, this, &InputPage::ActionMoveDownExecute);
    connect(actionPlay_, &QAction::triggered, this, &InputPage::ActionPlayExecute);

    const InputPageControls &c = window_.inputControls();
    // Each button triggers its action, and the button's enabled state follows the action's. Trim
    // has no button and is reached through the menu or Ctrl+T.
    const std::pair<QAbstractButton *, QAction *> buttons[] = {
        {c.add, actionAdd_},       {c.remove, actionDelete_},     {c.clear, actionClear_},
        {c.moveUp, actionMoveUp_}, {c.moveDown, actionMoveDown_}, {c.play, actionPlay_}};
    for (auto [b, a] : buttons) {
        connect(b, &QAbstractButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
    }

    popup_ = new QMenu(grid_);
    popup_->setObjectName(QStringLiteral("PopupMenuNextGrid"));
    popup_->addAction(actionAdd_);
    popup_->addAction(actionDelete_);
    popup_->addAction(actionClear_);
    popup_->addSeparator();
    popup_->addAction(actionMoveUp_);
    popup_->addAction(actionMoveDown_);
    popup_->addSeparator();
    popup_->addAction(actionPlay_);
    popup_->addAction(actionTrim_);
    // For a scroll-area view the requested position is in viewport coordinates, so it is mapped
    // from the viewport.
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popup_->popup(grid_->viewport()->mapToGlobal(at)); });
    // Sets the first enabled states while the list may still be empty.
    ActionListUpdate();
}

int InputPage::selectedRow() const
{
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

QList<int> InputPage::selectedRows() const
{
    QList<int> rows;
    // Keeps one index per fully selected row. The sort gives row order rather than the order the
    // rows were clicked in.
    for (const QModelIndex &index : grid_->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void InputPage::selectRow(int row)
{
    // An out-of-range row (including -1) passes an empty list, which clears the selection.
    selectRows(row < 0 || row >= list_.Count() ? QList<int>() : QList<int>{row});
}

void InputPage::selectRows(const QList<int> &rows)
{
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && row < list_.Count())
            selection.select(grid_->model()->index(row, 0), grid_->model()->index(row, 0));
    // ClearAndSelect makes these rows the only selected ones.
    grid_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!selection.isEmpty()) {
        const QModelIndex first = selection.first().topLeft();
        // NoUpdate moves the current index without touching the selection just made.
        grid_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        // A row moved or chosen out of sight is brought into view.
        grid_->scrollTo(first);
    }
    // Called even when the selection is unchanged, because the enabled states also depend on the
    // row count.
    ActionListUpdate();
}

namespace {
// The same path however it was written; two links to one file are two
// files, as the user named them.
QString fileKey(const QString &path)
{
    // For example, "a/./b/../c.mp4" relative to the working folder becomes the absolute
    // "…/a/c.mp4". This lets different spellings of one path compare equal.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

QStringList InputPage::filesNotListed(const QStringList &paths)
{
    // Files still being probed count as listed, so adding them again during a batch is refused.
    QSet<QString> listed = pending_;
    for (int i = 0; i < list_.Count(); ++i)
        listed.insert(fileKey(list_.Row(i).FullName));
    QStringList fresh;
    for (const QString &path : paths) {
        const QString key = fileKey(path);
        if (listed.contains(key)) {
            window_.appendLog(tr("Not added again, already in the list: %1").arg(QDir::toNativeSeparators(path)));
            continue;
        }
        // Inserting the key here also drops repeats within the same request. For example,
        // ["x.mp4", "./x.mp4"] keeps the first and logs the second.
        listed.insert(key);
        // Held until AddMediaFiles ends the batch and clears pending_.
        pending_.insert(key);
        fresh << path;
    }
    return fresh;
}

void InputPage::AddMediaFiles(const QStringList &requested)
{
    const QStringList paths = filesNotListed(requested);
    if (paths.isEmpty())
        return;
    // The outer call's loop is still running and will take these outcomes too.
    if (batch_) {
        // Files dropped or chosen while a batch runs join it.
        batch_->Add(paths);
        return;
    }
    // The global failed list covers only the current batch.
    failedFilesList().clear();
    batchCancelled_ = false;
    QString fatalError;
    QStringList failed;
    // The nested loop keeps the window painting and answering while the batch runs. AddMediaFiles
    // does not return until the loop quits.
    QEventLoop loop;
    batch_ = std::make_unique<BatchProbe>(
        [&](int, ProbeOutcome &&outcome) {
            // A fatal outcome stops the whole batch. An opened one becomes a row. Any other
            // outcome is logged and collected for the failed-files dialog.
            if (outcome.Fatal) {
                fatalError = outcome.Error;
                batch_->Cancel();
            } else if (outcome.Opened) {
                list_.Append(std::move(outcome.Row));
            } else {
                window_.appendLog(tr(kFileLoadErrorPrefix) + outcome.Error);
                failed << outcome.Error;
            }
            // The loop quits after the outcome that completes the batch.
            if (batch_->Done())
                loop.quit();
        },
        BatchProbe::DefaultThreads(paths.size()),
        // On the worker: the list shows thumbnails small, so only a small
        // copy is kept.
        [](ProbeOutcome &outcome) { ShrinkThumbnail(outcome.Row.Thumbnail); });
    batch_->Add(paths);
    batchLoop_ = &loop;
    // If every outcome came in during Add(), quit() was already called before the loop ran, and
    // exec() would wait forever. The check prevents that.
    if (!batch_->Done())
        loop.exec();
    // Cleared so that CancelAdding() never quits a loop that has already returned.
    batchLoop_ = nullptr;
    // Read before reset, because CancelAdding() may have set it while the loop ran.
    const bool cancelled = batchCancelled_;
    batch_.reset();
    pending_.clear();
    ActionListUpdate();
    // A fatal error is shown as a message box instead of the failed-files dialog, and the rows
    // already added stay.
    if (!fatalError.isEmpty()) {
        window_.appendLog(tr(kFileLoadErrorPrefix) + fatalError);
        MessageRequest request;
        request.type = MessageType::Error;
        request.caption = applicationTitle();
        request.text = fatalError;
        request.buttons = {MessageButton::OK};
        request.parent = &window_;
        MessageSeam::show(request);
        return;
    }
    // A cancelled batch shows no dialog and adds nothing to the global failed list.
    if (cancelled)
        return;
    failedFilesList() << failed;
    if (!failedFilesList().isEmpty() && showFailedFiles)
        showFailedFiles(failedFilesList());
}

void InputPage::CancelAdding()
{
    if (!batch_)
        return;
    // AddMediaFiles reads this flag after its loop returns and skips the failed-files dialog.
    batchCancelled_ = true;
    batch_->Cancel();
    // Quitting the loop lets AddMediaFiles return without waiting for Done().
    if (batchLoop_)
        batchLoop_->quit();
}

void InputPage::FilesDropped(const QStringList &paths)
{
    BeginBusy();
    QStringList accepted;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Folders are skipped even when their name has a media extension.
        if (info.isDir())
            continue;
        // Files are chosen by extension only. Their content is checked later, by the probe.
        if (IsMediaExtension(ExtractExtension(path)))
            accepted << path;
    }
    AddMediaFiles(accepted);
    EndBusy();
}

QStringList InputPage::runOpenDialog()
{
    // Created once and reused, so the dialog keeps its size and chosen filter between uses.
    if (!dialog_) {
        dialog_ = new QFileDialog(&window_);
        dialog_->setObjectName(QStringLiteral("OpenDialog"));
        dialog_->setFileMode(QFileDialog::ExistingFiles);
        dialog_->setOption(QFileDialog::ReadOnly, false);
        dialog_->setNameFilters(openDialogNameFilters().split(QStringLiteral(";;")));
        dialog_->setSizeGripEnabled(true);
    }
    // Each time, it opens in the folder remembered from the last add.
    dialog_->setDirectory(window_.settings().LastOpenDir);
    if (dialog_->exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog_->selectedFiles();
    // After a multi-file choice, the name field is cleared so the reused dialog does not reopen
    // with those names.
    if (files.size() > 1)
        dialog_->selectFile(QString());
    return files;
}

void InputPage::ActionAddExecute()
{
    const QStringList files = openDialog ? openDialog() : QStringList();
    if (files.isEmpty())
        return;
    BeginBusy();
    AddMediaFiles(files);
    EndBusy();
    // The folder of the first chosen file is remembered, even if some files were refused.
    window_.settings().LastOpenDir = EnsureTrailingBackslash(QFileInfo(files.first()).absolutePath());
}

void InputPage::ActionDeleteExecute()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // From the last, so the rows still to go keep their numbers.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        list_.Delete(*it);
    // Selects the row that took the place of the first deleted one, or the new last row. For
    // example, deleting {2,5} from 8 rows selects row 2. Deleting every row gives -1, which clears
    // the selection.
    selectRow(std::min(rows.first(), list_.Count() - 1));
}

int InputPage::inputRowCount() const
{
    return list_.Count();
}

void InputPage::addInputFiles(const QStringList &paths)
{
    BeginBusy();
    AddMediaFiles(paths);
    EndBusy();
}

void InputPage::ActionClearExecute()
{
    CancelAdding(); // the rows still to come belong to the list being cleared
    list_.Clear();
    ActionListUpdate();
}

void InputPage::MoveRow(int from, int to)
{
    // The selection follows the row only when the list accepted the move.
    if (list_.Move(from, to))
        selectRow(to);
}

void InputPage::ActionMoveUpExecute()
{
    // The selected rows move together, one place, and stay selected.
    QList<int> rows = selectedRows();
    // If the top row is selected, nothing moves, so the gaps between the selected rows stay as
    // they are.
    if (rows.isEmpty() || rows.first() == 0)
        return;
    // Works upward in ascending order. For example, {2,3} moves 2→1 and then 3→2, which leaves
    // {1,2}.
    for (int &row : rows) {
        list_.Move(row, row - 1);
        --row;
    }
    selectRows(rows);
}

void InputPage::ActionMoveDownExecute()
{
    QList<int> rows = selectedRows();
    if (rows.isEmpty() || rows.last() + 1 >= list_.Count())
        return;
    // Works from the bottom up. For example, {2,3} in 5 rows moves 3→4 and then 2→3. Working
    // top-down would move row 2 onto row 3's place before row 3 had moved.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        list_.Move(*it, *it + 1);
        ++*it;
    }
    selectRows(rows);
}

void InputPage::ActionPlayExecute()
{
    const int row = selectedRow();
    // Only the first selected row is opened, with the system's handler for its type.
    if (row >= 0)
        OpenWithShell(list_.Row(row).FullName);
}

void InputPage::ActionListUpdate()
{
    const QList<int> rows = selectedRows();
    // For example, with rows {1,4} selected out of 5, the first row alone would allow Move Down,
    // but the override below disables it because row 4 is already last.
    InputActionStates s = InputList::ActionStates(list_.Count(), rows.isEmpty() ? -1 : rows.first());
    // Several rows move down as long as the last of them can.
    s.MoveDown = !rows.isEmpty() && rows.last() < list_.Count() - 1;
    actionAdd_->setEnabled(true);
    actionDelete_->setEnabled(s.Delete);
    actionClear_->setEnabled(s.Clear);
    actionMoveUp_->setEnabled(s.MoveUp);
    actionMoveDown_->setEnabled(s.MoveDown);
    actionPlay_->setEnabled(s.Play);
    // one file's times at a time: files differ in length
    actionTrim_->setEnabled(rows.size() == 1);
}

void InputPage::ActionTrimExecute()
{
    const QList<int> rows = selectedRows();
    // Does nothing unless exactly one row is selected and the seam is set.
    if (rows.size() != 1 || !trimDialog)
        return;
    const int row = rows.first();
    const std::optional<TrimRange> trim = trimDialog(list_.Row(row));
    // The dialog checked the times; the list checks them again, as the
    // seam may hand over anything.
    std::string problem;
    // A cancelled dialog changes nothing. A range the list rejects is logged with the list's
    // reason.
    if (trim && !list_.SetTrim(row, *trim, &problem))
        window_.appendLog(QStringLiteral("Cannot trim %1: %2").arg(list_.Row(row).FullName, QString::fromStdString(problem)));
}

bool InputPage::eventFilter(QObject *watched, QEvent *event)
{
    // Dragging a row to another place moves it there.
    if (watched == grid_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                // A press below the last row gives -1, and no drag starts.
                dragRow_ = grid_->rowAt(me->position().toPoint().y());
                dragStart_ = me->position().toPoint();
                dragging_ = false;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *me = static_cast<QMouseEvent *>(event);
            // The mouse must travel the platform's drag distance first, so ordinary clicks still
            // select.
            if (dragRow_ >= 0 && (me->buttons() & Qt::LeftButton)
                && (me->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance())
                dragging_ = true;
            // Once dragging, move events are consumed so the view does not extend the selection
            // under the mouse.
            if (dragging_)
                return true;
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto *me = static_cast<QMouseEvent *>(event);
            const int from = dragRow_;
            const bool moved = dragging_;
            dragRow_ = -1;
            dragging_ = false;
            if (moved && from >= 0) {
                int to = grid_->rowAt(me->position().toPoint().y());
                // Releasing below the last row moves the row to the end.
                if (to < 0)
                    to = list_.Count() - 1;
                if (to != from)
                    MoveRow(from, to);
                // For example, dragging row 0 onto row 3 calls MoveRow(0, 3), which selects row 3.
                // The release is consumed.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillor

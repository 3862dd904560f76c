// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The input page: the slide-style list of files to convert with its
// actions, the open dialog and dropped files. The rows themselves live in
// the widget-free InputList, the item model the grid shows; this object
// draws the slides and forwards the user's actions to the list.

#include <QObject>
#include <QPoint>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "TrimRange.h"
#include "WizardPages.h"

class QAction;
class QEventLoop;
class QFileDialog;
class QMenu;
class QTableView;

namespace quillor {

struct EngineBitmap;
class BatchProbe;
class InputList;
struct MediaFileInfo;
class TFFDecoder;
class TFormMain;

// The box a row's thumbnail is drawn in.
inline constexpr QSize kThumbnailSize(128, 88);
// Scales a picture down to fit kThumbnailSize, its aspect kept; smaller
// pictures stay as they are. Safe on any thread.
void ShrinkThumbnail(EngineBitmap &picture);

// The open dialog's filter as the program has always offered it.
extern const char kOpenDialogFilter[];
// The same filter in the form QFileDialog takes, with lower-case patterns
// beside the upper-case ones (file names are case-sensitive here).
QString openDialogNameFilters();

class InputPage : public QObject, public WizardInputPage {
    Q_OBJECT
public:
    InputPage(TFormMain &window, InputList &list, TFFDecoder &probe, QObject *parent = nullptr);
    ~InputPage() override;

    // Probes and appends the files; shows the failed-files dialog for those
    // the probe could not open. Probing and thumbnails run on worker
    // threads while the window keeps painting and answering; rows appear
    // in the order given. Returns when the batch is done or cancelled.
    // Called again while a batch runs, it adds the files to that batch's
    // end and returns at once.
    void AddMediaFiles(const QStringList &paths);
    // Stops a running batch: no more rows, no failed-files dialog.
    void CancelAdding();
    bool Adding() const { return batch_ != nullptr; }
    // Dropped files: folders are skipped, only media extensions are taken.
    void FilesDropped(const QStringList &paths);

    // The page as the wizard reaches it. Files added from there (the
    // downloaded videos) show the busy cursor while they are probed.
    int inputRowCount() const override;
    bool inputBusy() const override { return Adding(); }
    void clearInput() override { ActionClearExecute(); }
    void addInputFiles(const QStringList &paths) override;

    void ActionAddExecute();
    void ActionDeleteExecute();
    void ActionClearExecute();
    void ActionMoveUpExecute();
    void ActionMoveDownExecute();
    void ActionPlayExecute();
    // The start and end time of the selected row, through trimDialog.
    void ActionTrimExecute();
    void ActionListUpdate();
    // Moves a row as dragging it does.
    void MoveRow(int from, int to);

    QTableView *grid() const { return grid_; }
    // The first selected row, -1 when none.
    int selectedRow() const;
    // Every selected row, in order.
    QList<int> selectedRows() const;
    void selectRow(int row);
    // Selects these rows (and no others) and scrolls the first into view.
    void selectRows(const QList<int> &rows);

    // Seams: the open dialog (returns the chosen files, empty on Cancel) and
    // the failed-files dialog.
    std::function<QStringList()> openDialog;
    std::function<void(const QStringList &entries)> showFailedFiles;
    // The trim dialog for a row: the trim chosen, nullopt on Cancel.
    std::function<std::optional<TrimRange>(const MediaFileInfo &row)> trimDialog;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupGrid();
    // `paths` less the files the list (or the batch being added) has
    // already; each one left out is named in the log.
    QStringList filesNotListed(const QStringList &paths);
    void setupActions();
    QStringList runOpenDialog();

    TFormMain &window_;
    InputList &list_;
    std::unique_ptr<BatchProbe> batch_;
    QEventLoop *batchLoop_ = nullptr;
    bool batchCancelled_ = false;
    // The files of the running batch, as filesNotListed() compares them.
    QSet<QString> pending_;
    TFFDecoder &probe_;
    QTableView *grid_ = nullptr;
    QFileDialog *dialog_ = nullptr;
    QMenu *popup_ = nullptr;
    QAction *actionAdd_ = nullptr, *actionDelete_ = nullptr, *actionClear_ = nullptr;
    QAction *actionMoveUp_ = nullptr, *actionMoveDown_ = nullptr, *actionPlay_ = nullptr;
    QAction *actionTrim_ = nullptr;
    int dragRow_ = -1;
    bool dragging_ = false;
    QPoint dragStart_;
};

} // namespace quillor

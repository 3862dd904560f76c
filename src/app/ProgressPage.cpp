// SPDX-License-Identifier: GPL-3.0-or-later
// The progress and summary pages of the convert flow.
#include "ConvertFlow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>

#include <algorithm>

#include "FormMain.h"
#include "Previewer.h"
#include "RunStatusTexts.h"
#include "ShellOpen.h"
#include "SkinLinkLabel.h"
#include "TimeText.h"

namespace quillor {

// Stores the window's progress controls in members and wires them, so it must run before
// showStoppedCount, refreshRows, refreshRow and refreshProgress, which all use those stored
// pointers.
void ConvertFlow::setupProgressPage()
{
    const ConvertProgressControls &c = window_.convertProgressControls();
    listConverting_ = c.tasks;
    listConverting_->setColumnCount(5);
    listConverting_->setHeaderLabels({tr("Name"), tr("Duration"), tr("Status"), tr("Progress"), tr("Path")});
    listConverting_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Minimum widths for Name, Duration, Status and Progress; Path keeps its default width. If a
    // translated "Status" caption needs 110 pixels, max(90, 110) gives that column 110.
    const int widths[] = {150, 95, 90, 70};
    // Wider where a caption in the user's language needs more room.
    for (int i = 0; i < 4; ++i)
        listConverting_->setColumnWidth(i, std::max(widths[i], listConverting_->header()->sectionSizeHint(i)));
    labelCurrentFile_ = c.currentFile;
    labelCurrentFileTitle_ = c.currentFileTitle;
    labelEstimated_ = c.estimated;
    labelElapsed_ = c.elapsed;
    labelTimeLeft_ = c.timeLeft;
    labelProgress_ = c.progressPercent;
    progressBar_ = c.progressBar;
    connect(c.preview, &QCheckBox::toggled, this, &ConvertFlow::SetPreview);
    // A new count reaches the run at once: more files start now, or fewer
    // start as the running ones end.
    connect(c.filesAtOnce, &QComboBox::activated, this, [this](int index) { run_->SetTasksAtOnce(index); });

    // The tasks a Cancel stopped, a count of their own beside the summary's
    // other counts (shown for runs that have some).
    QWidget *summaryPage = window_.convertSummaryControls().failed->parentWidget();
    // Both labels are children of the page holding the "Failed:" label and start without a
    // position; showStoppedCount gives them one.
    labelStoppedTitle_ = new QLabel(tr("Stopped:"), summaryPage);
    labelStoppedTitle_->setObjectName(QStringLiteral("LabelFinishStoppedTitle"));
    labelStopped_ = new QLabel(QStringLiteral("0"), summaryPage);
    labelStopped_->setObjectName(QStringLiteral("LabelFinishStopped"));
    labelStoppedTitle_->setBuddy(labelStopped_);
    // Hidden until showStoppedCount finds at least one stopped task.
    labelStoppedTitle_->hide();
    labelStopped_->hide();

    SkinLinkLabel *open = window_.convertSummaryControls().openFolder;
    open->setText(tr("Open folder"));
    open->setFocusPolicy(Qt::TabFocus);
    // OutputFileDir is read at click time, so a folder changed in the settings after setup is the
    // one opened.
    connect(open, &SkinLinkLabel::clicked, this, [this] { OpenWithShell(window_.settings().OutputFileDir); });
}

// Lays the two labels out beside "Failed:". With failed at x 20 and width 150: x = 20 + min(150,
// 100) + 10 = 130; a title hint under 100 gives width 100, so the count sits at 240, 100 wide.
void ConvertFlow::showStoppedCount()
{
    const bool any = run_->StoppedCount() > 0;
    labelStopped_->setText(QString::number(run_->StoppedCount()));
    if (any) {
        // On the "Failed:" line, to its right, wherever the page has put it.
        const QLabel *failed = window_.convertSummaryControls().failed;
        const int x = failed->x() + std::min(failed->width(), 100) + 10;
        const int titleWidth = std::max(100, labelStoppedTitle_->sizeHint().width());
        labelStoppedTitle_->setGeometry(x, failed->y(), titleWidth, failed->height());
        labelStopped_->setGeometry(x + titleWidth + 10, failed->y(), 100, failed->height());
    }
    labelStoppedTitle_->setVisible(any);
    labelStopped_->setVisible(any);
}

// Collects the screen area of the visible bottom buttons and the three progress checkboxes, and
// hands it with the window's frame to the previewer.
void ConvertFlow::placePreview(TPreviewer &preview) const
{
    const QRect main = window_.frameGeometry();
    QRect keep;
    auto add = [&keep](const QWidget *w) {
        // A missing or hidden widget adds nothing; a union with the still-empty rect just takes
        // the other rect.
        if (w && w->isVisible())
            keep |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    };
    for (const char *name : {"ButtonHelp", "ButtonLog", "ButtonBack", "ButtonNext", "ButtonExit"})
        add(window_.findChild<QWidget *>(QString::fromLatin1(name)));
    const ConvertProgressControls &c = window_.convertProgressControls();
    for (const QWidget *w : {static_cast<QWidget *>(c.playSound), static_cast<QWidget *>(c.shutdown),
                             static_cast<QWidget *>(c.preview)})
        add(w);
    preview.setMainWindowArea(main, keep);
}

void ConvertFlow::prepareProgressPage()
{
    const ConvertProgressControls &c = window_.convertProgressControls();
    c.playSound->setChecked(window_.settings().PlayASoundWhenFinished);
    c.shutdown->setChecked(window_.settings().ShutDownWhenFinished);
    // Clamps a stored count to the combo's entries: 7 with four entries gives index 3, and -1
    // gives 0.
    c.filesAtOnce->setCurrentIndex(std::clamp(window_.settings().FilesAtOnce, 0, c.filesAtOnce->count() - 1));
}

// Rebuilds the list with one item per run row. Each new item is appended to the tree, so item i
// matches run row i when refreshRow(i) fills it.
void ConvertFlow::refreshRows()
{
    listConverting_->clear();
    for (int i = 0; i < static_cast<int>(run_->Rows().size()); ++i) {
        auto *item = new QTreeWidgetItem(listConverting_);
        Q_UNUSED(item);
        refreshRow(i);
    }
}

void ConvertFlow::refreshRow(int row)
{
    QTreeWidgetItem *item = listConverting_->topLevelItem(row);
    // A row missing from either the tree or the run is skipped, not added.
    if (!item || row >= static_cast<int>(run_->Rows().size()))
        return;
    const TaskRow &r = run_->Rows()[row];
    for (int c = 0; c < 5; ++c)
        item->setText(c, c == 2 ? translatedRunStatus(r.Columns[c]) : r.Columns[c]);
}

void ConvertFlow::refreshProgress()
{
    labelCurrentFile_->setText(run_->CurrentFile());
    progressBar_->setValue(run_->ProgressValue());
    // The percentage is read back from the bar, not from the run, so the label and the bar show
    // the same number.
    labelProgress_->setText(QStringLiteral("%1%").arg(progressBar_->value()));
    // A negative elapsed time leaves the three time labels with their previous texts.
    if (run_->ElapsedDays() >= 0) {
        const double elapsed = run_->ElapsedDays();
        const double estimated = run_->EstimatedDays();
        labelEstimated_->setText(FormatClockSpan(estimated));
        labelElapsed_->setText(FormatClockSpan(elapsed));
        // Inputs of unknown length can make the estimate smaller than the
        // time already spent; nothing is left then.
        labelTimeLeft_->setText(FormatClockSpan(std::max(0.0, estimated - elapsed)));
    }
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertFlow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include "ConvertSound.h"
#include "FormMain.h"
#include "FormShutdown.h"
#include "Globals.h"
#include "InputPage.h"
#include "MainThreadQueue.h"
#include "OutputPage.h"
#include "Previewer.h"

#include <algorithm>

namespace quillor {

ConvertFlow::ConvertFlow(TFormMain &window)
    : QObject(&window)
    , window_(window)
    , encoder_(std::make_unique<TFFEncoder>())
    , run_(std::make_unique<ConversionRun>(*encoder_))
{
    // The pages go with the flow, so no widget of the window reaches them
    // once the list they show is gone.
    inputPage_ = new InputPage(window_, inputList_, *encoder_->Decoder(), this);
    outputPage_ = new OutputPage(window_, this);
    setupProgressPage();
    attachToWindow();

    connect(run_.get(), &ConversionRun::logLine, &window_, &TFormMain::appendLog);
    connect(run_.get(), &ConversionRun::rowsReset, this, &ConvertFlow::refreshRows);
    connect(run_.get(), &ConversionRun::rowChanged, this, &ConvertFlow::refreshRow);
    connect(run_.get(), &ConversionRun::progressChanged, this, &ConvertFlow::refreshProgress);
    connect(run_.get(), &ConversionRun::runEnded, this, &ConvertFlow::FinishConversion);

    // Preview frames come from the task's thread; the window shows them on
    // the main thread while the task waits. False tells the task that its
    // preview was closed, so it sends no more.
    auto alive = previewAlive_;
    TCustomFFmpeg::SetPreviewWindowSink(
        [this, alive](TCustomFFmpeg *task, const TTaskPicture &picture, int frameNumber, int64_t pts) {
            bool open = false;
            if (!*alive)
                return false;
            MainThreadQueue::instance().send([&] {
                if (*alive)
                    open = previewFrame(task, picture, frameNumber, pts);
            });
            return open;
        });
}

ConvertFlow::~ConvertFlow()
{
    WizardController &wizard = window_.wizard();
    wizard.setInputPage(nullptr);
    wizard.setOutputPage(nullptr);
    wizard.setConversion(nullptr);
    shutdownEncoder();
    TCustomFFmpeg::SetPreviewWindowSink(nullptr);
    delete inputPage_;
    delete outputPage_;
    delete previewer_.data();
}

void ConvertFlow::attachToWindow()
{
    StartupHooks &s = window_.startupHooks();
    s.fillPresetLists = [this] { outputPage_->LayoutAndFill(); };
    s.loadMediaLibraries = [this](const QStringList &folders, QString *error) {
        return LoadMediaLibraries(folders, error);
    };
    s.updateInputActions = [this] { inputPage_->ActionListUpdate(); };
    s.filesDropped = [this](const QStringList &paths) { inputPage_->FilesDropped(paths); };
    s.shutdownEncoder = [this] { shutdownEncoder(); };

    WizardController &wizard = window_.wizard();
    wizard.setInputPage(inputPage_);
    wizard.setOutputPage(outputPage_);
    wizard.setConversion(this);
}

void ConvertFlow::startConversion()
{
    StartConversion();
}

void ConvertFlow::clearConversionTasks()
{
    run_->ClearRows();
}

void ConvertFlow::stopConversion()
{
    closePreview();
    run_->Stop();
}

bool ConvertFlow::LoadMediaLibraries(const QStringList &folders, QString *error)
{
    if (encoder_->LibrariesLoaded())
        return true;
    for (const QString &folder : folders) {
        if (QFileInfo(folder).isDir() && encoder_->LoadLibraries(QDir(folder).absolutePath().toStdString()))
            return true;
    }
    // Linux keeps the libraries in the system's own places.
    if (encoder_->LoadLibraries(std::string()))
        return true;
    if (error)
        *error = QString::fromStdString(encoder_->LastError());
    return false;
}

void ConvertFlow::shutdownEncoder()
{
    inputPage_->CancelAdding();
    // The handlers first, so that nothing reaches the pages while the
    // window goes; then the engine, waiting for its tasks.
    run_->Detach();
    *previewAlive_ = false;
    encoder_->OnPreviewBitmap = nullptr;
    encoder_->OnVideoInputHook = nullptr;
    encoder_->OnVideoOutputHook = nullptr;
    encoder_->Stop(true);
    run_->MarkStoppedByClose();
    closePreview();
    shutDown_ = true;
}

void ConvertFlow::StartConversion()
{
    QCoreApplication::processEvents(); // the progress page has just been shown
    run_->SetJoinMode(window_.config().Merge);
    const QStringList captions =
        run_->JoinMode()
            ? QStringList{tr("Name"), tr("Duration"), tr("Width x Height"), tr("Aspect Ratio"), tr("Path")}
            : QStringList{tr("Name"), tr("Duration"), tr("Status"), tr("Progress"), tr("Path")};
    listConverting_->setHeaderLabels(captions);
    for (int i = 0; i < 4; ++i) // the joining captions may need more room
        listConverting_->setColumnWidth(
            i, std::max(listConverting_->columnWidth(i), listConverting_->header()->sectionSizeHint(i)));
    labelCurrentFileTitle_->setText(run_->JoinMode() ? tr("Output file:") : tr("Current file:"));
    previewClosed_.clear();
    run_->SetTasksAtOnce(window_.settings().FilesAtOnce);
    run_->Start(SelectionFromSettings(window_.settings()), inputList_);
}

namespace {
// How long a cancelled run's rows stay in sight, reading "Stopped.", before
// the summary replaces them.
constexpr int kStoppedRowsMs = 1500;
} // namespace

void ConvertFlow::FinishConversion()
{
    closePreview();
    if (shutDown_)
        return; // closed while a cancelled run's rows were showing
    if (run_->Cancelled() && !stoppedShown_) {
        stoppedShown_ = true;
        QTimer::singleShot(kStoppedRowsMs, this, &ConvertFlow::FinishConversion);
        return;
    }
    stoppedShown_ = false;
    conversionErrorList() = run_->ErrorLines();
    const UserSettings &s = window_.settings();
    if (s.PlayASoundWhenFinished) {
        const bool allDone = run_->SuccessCount() >= run_->TotalFiles();
        PlaySoundFile(window_.folders().sound + (allDone ? QStringLiteral("done.wav") : QStringLiteral("fail.wav")));
    }
    if (s.ShutDownWhenFinished)
        TFormShutdown::runCountdown(&window_);
    ShowConversionSummary();
    emit conversionFinished();
}

void ConvertFlow::ShowConversionSummary()
{
    closePreview();
    window_.wizard().showConversionSummary(run_->Cancelled());
    const ConvertSummaryControls &c = window_.convertSummaryControls();
    c.title1->setText(run_->Cancelled() ? tr("The conversion was cancelled.")
                                        : TFormMain::tr("%1 has finished the conversion.").arg(applicationTitle()));
    const QStringList &errors = conversionErrorList();
    c.errorLog->setPlainText(errors.join(QLatin1Char('\n')));
    c.errorLog->setVisible(!errors.isEmpty());
    window_.wizard().refreshPageCaptions();
    const std::pair<QLabel *, int> values[] = {{c.totalFiles, run_->TotalFiles()},
                                               {c.succeeded, run_->SuccessCount()},
                                               {c.failed, run_->TotalFiles() - run_->SuccessCount() - run_->StoppedCount()}};
    for (auto [label, value] : values)
        label->setText(QString::number(value));
    showStoppedCount();
}

void ConvertFlow::SetPreview(bool on)
{
    encoder_->SetPreview(on);
    if (!on)
        closePreview();
}

bool ConvertFlow::previewFrame(TCustomFFmpeg *task, const TTaskPicture &picture, int frameNumber, std::int64_t pts)
{
    int index = -1;
    for (int i = 0; i < encoder_->TaskCount(); ++i)
        if (encoder_->Task(i) == task)
            index = i;
    if (index < 0 || previewClosed_.count(index) || !encoder_->Preview())
        return false;
    // One window for the whole run, following one task until it ends;
    // then the next task's frames go where the last ones were. The other
    // running tasks keep sending, so one of them can take over.
    if (previewer_ && previewer_->taskIndex() != index) {
        const int shown = previewer_->taskIndex();
        if (shown >= 0 && shown < encoder_->TaskCount() && !encoder_->Task(shown)->Ended() &&
            !previewClosed_.count(shown))
            return true;
        previewer_->setTaskIndex(index);
    }
    if (!previewer_) {
        previewer_ = new TPreviewer(index, &window_);
        placePreview(*previewer_);
        // No more frames for that task, even while Preview stays on.
        connect(previewer_, &TPreviewer::closed, this, [this](int closedTask) { previewClosed_.insert(closedTask); });
    }
    previewer_->ShowFrame(picture, frameNumber, pts);
    return true;
}

void ConvertFlow::closePreview()
{
    if (!previewer_)
        return;
    TPreviewer *p = previewer_;
    previewer_ = nullptr;
    p->CloseByProgram();
    p->deleteLater();
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConversionRun.h"

#include <QFileInfo>

#include <algorithm>

#include <chrono>
#include <thread>

#include "FFEncode.h"
#include "InputList.h"
#include "MainThreadQueue.h"
#include "TaskBuilder.h"
#include "TasksAtOnce.h"

namespace quillor {

namespace {
constexpr double kMicrosecondsPerDay = 86400.0 * 1e6;

QString folderOf(const QString &path)
{
    QString folder = QFileInfo(path).path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
} // namespace

const char *TaskStateText(TaskState state)
{
    switch (state) {
    case TaskState::Waiting:
        return kTaskWaiting;
    case TaskState::Converting:
        return kTaskConverting;
    case TaskState::Finished:
        return kTaskFinished;
    case TaskState::Failed:
        return kTaskFailed;
    case TaskState::Stopped:
        return kTaskStopped;
    }
    return kTaskWaiting;
}

double EstimateRunDays(std::int64_t totalUs, double elapsedDays, std::int64_t finishedUs, std::int64_t currentUs)
{
    // A report never carries less than 10 ms; keep the divisor positive
    // whatever it carries.
    const std::int64_t done = finishedUs + std::max<std::int64_t>(currentUs, 1);
    return static_cast<double>(totalUs) * elapsedDays / static_cast<double>(done);
}

QString PartialFileLine(int taskIndex, const QString &name, const QString &path)
{
    return QStringLiteral("File (%1) %2: stopped; the partial file is kept: %3")
        .arg(taskIndex + 1)
        .arg(name, path);
}

QString ConversionRun::taskName(int index) const
{
    if (join_)
        return index < static_cast<int>(taskOutputs_.size()) ? QFileInfo(taskOutputs_[index]).fileName() : QString();
    return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index].Columns[0] : QString();
}

int OverallPercent(std::int64_t totalUs, std::int64_t endedUs, std::int64_t currentUs, std::int64_t taskUs,
                   int endedTasks, int totalTasks, int taskPercent)
{
    std::int64_t percent = 0;
    if (totalUs > 0) {
        // The output may run past its input's length; the task never counts
        // for more than its input.
        std::int64_t position = std::max<std::int64_t>(currentUs, 0);
        if (taskUs > 0)
            position = std::min(position, taskUs);
        percent = (endedUs + position) * 100 / totalUs;
    } else if (totalTasks > 0) {
        const int runningShare = std::clamp(taskPercent, 0, 100 * std::max(1, totalTasks - endedTasks));
        percent = (static_cast<std::int64_t>(endedTasks) * 100 + runningShare) / totalTasks;
    }
    return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

ConversionRun::ConversionRun(TFFEncoder &encoder, QObject *parent)
    : QObject(parent)
    , encoder_(encoder)
    , attached_(std::make_shared<std::atomic<bool>>(true))
{
    auto attached = attached_;
    encoder_.OnProgress = [this, attached](TFFEncoder *, TProgressInfo *info) {
        if (*attached && info)
            onProgress(*info);
    };
    // Task ends come on a thread of the encoder's; each is handled on the
    // main thread before the next one (and the run end) is delivered.
    encoder_.OnTerminate = [this, attached](TFFEncoder *, const TTerminateInfo &info) {
        if (!*attached)
            return;
        if (info.TaskIndex >= 0) {
            MainThreadQueue::instance().send([this, attached, info] {
                if (*attached)
                    onTaskEnd(info);
            });
            return;
        }
        // Every task end has been handled by now (the reports come in
        // order); wait all the same, as the counters are what the summary
        // shows.
        while (*attached && endedCount_ < encoder_.TaskCount())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        MainThreadQueue::instance().send([this, attached] {
            if (*attached)
                onRunEnd();
        });
    };
}

ConversionRun::~ConversionRun()
{
    Detach();
}

void ConversionRun::Detach()
{
    *attached_ = false;
    encoder_.OnProgress = nullptr;
    encoder_.OnTerminate = nullptr;
}

double ConversionRun::now() const
{
    if (clock_)
        return clock_();
    return QDateTime::currentMSecsSinceEpoch() / 86400000.0;
}

void ConversionRun::ClearRows()
{
    rows_.clear();
    states_.clear();
    taskDurations_.clear();
    taskOutputs_.clear();
    emit rowsReset();
}

void ConversionRun::SetTasksAtOnce(int count)
{
    tasksAtOnce_ = std::max(0, count);
    if (!active_)
        return;
    markAloneTasks();
    resolvedAtOnce_ = resolveTasksAtOnce();
    encoder_.SetTasksAtOnce(resolvedAtOnce_);
}

void ConversionRun::markAloneTasks()
{
    // Left to choose for themselves, tasks whose encoder fills the cores
    // run alone; the others keep one core each. A count the user chose
    // holds for every task.
    for (int i = 0; i < static_cast<int>(runsAlone_.size()) && i < encoder_.TaskCount(); ++i)
        if (runsAlone_[i])
            encoder_.SetRunAlone(i, tasksAtOnce_ == 0);
}

int ConversionRun::resolveTasksAtOnce() const
{
    if (join_)
        return 1;
    return tasksAtOnce_ > 0 ? tasksAtOnce_ : AutomaticTasksAtOnce(static_cast<int>(rows_.size()));
}

std::int64_t ConversionRun::runningUs() const
{
    std::int64_t sum = 0;
    for (std::int64_t us : positions_)
        sum += us;
    return sum;
}

int ConversionRun::runningPercent() const
{
    int sum = 0;
    for (int percent : percents_)
        sum += percent;
    return sum;
}

void ConversionRun::Start(const FormatSelection &selection, const InputList &inputs)
{
    totalDuration_ = 0;
    refusal_.clear();
    rows_.clear();
    states_.clear();
    taskDurations_.clear();
    taskOutputs_.clear();
    runsAlone_.clear();
    if (join_)
        buildJoinTask(selection, inputs);
    else
        buildSeparateTasks(selection, inputs);
    totalFiles_ = join_ ? (encoder_.TaskCount() > 0 ? 1 : 0) : static_cast<int>(rows_.size());
    emit rowsReset();

    errors_.clear();
    // A run refused as a whole says why on its summary, not only in the log.
    if (!refusal_.isEmpty())
        errors_ << refusal_;
    successCount_ = 0;
    stoppedCount_ = 0;
    startTime_ = now();
    finishedDuration_ = 0;
    endedDuration_ = 0;
    endedCount_ = 0;
    stopRequested_ = false;
    elapsedDays_ = -1;
    estimatedDays_ = -1;
    currentFile_ = QStringLiteral("...");
    progressValue_ = 0;
    positions_.assign(taskDurations_.size(), 0);
    percents_.assign(taskDurations_.size(), 0);
    followed_ = -1;
    markAloneTasks();
    resolvedAtOnce_ = resolveTasksAtOnce();
    active_ = true;
    emit progressChanged();
    // With no task the encoder reports the run's end at once, so the run
    // goes straight to its summary.
    encoder_.StartTask(resolvedAtOnce_);
}

void ConversionRun::buildSeparateTasks(const FormatSelection &selection, const InputList &inputs)
{
    OutputNames names;
    for (int i = 0; i < inputs.Count(); ++i) {
        const PlannedTask plan =
            PlanSeparateTask(encoder_, selection, inputs.Row(i).FullName.toStdString(), names, inputs.Row(i).Trim);
        if (plan.Added) {
            const QString path = QString::fromStdString(plan.Options.Input.FileName);
            TaskRow row;
            row.Columns[0] = QFileInfo(path).fileName();
            row.Columns[1] = DurationTextOf(plan.DurationUs);
            row.Columns[4] = folderOf(path);
            rows_.push_back(row);
            states_.push_back(TaskState::Waiting);
            setState(static_cast<int>(rows_.size()) - 1, TaskState::Waiting);
            if (plan.DurationUs > 0)
                totalDuration_ += plan.DurationUs;
            // What this task adds to the finished duration when it ends
            // well: its own input's length (the input list may hold rows
            // that got no task, so its row numbers are not task numbers).
            taskDurations_.push_back(plan.DurationUs > 0 ? plan.DurationUs : 0);
            taskOutputs_.push_back(QString::fromStdString(plan.Options.Output.FileName));
            runsAlone_.push_back(
                FillsCores(LoadOf(plan.Options.Output, plan.VideoWidth, plan.VideoHeight, plan.DurationUs)));
        }
        emit logLine(QString::fromStdString(plan.LogLine));
    }
}

void ConversionRun::buildJoinTask(const FormatSelection &selection, const InputList &inputs)
{
    for (int i = 0; i < inputs.Count(); ++i)
        if (inputs.Row(i).Trim.IsSet()) {
            refusal_ = QStringLiteral("%1 (%2)").arg(QLatin1String(kJoinTrimRefused), inputs.Row(i).FullName);
            emit logLine(refusal_);
            return;
        }
    OutputNames names;
    const JoinResult joined = BuildJoinTask(encoder_, selection, inputs.JoinInputs(), names);
    for (const std::string &line : joined.LogLines)
        emit logLine(QString::fromStdString(line));
    for (const JoinRow &r : joined.Rows) {
        TaskRow row;
        row.Columns[0] = QString::fromStdString(r.Caption);
        row.Columns[1] = QString::fromStdString(r.DurationText);
        row.Columns[2] = QString::fromStdString(r.SizeText);
        row.Columns[3] = QString::fromStdString(r.AspectText);
        row.Columns[4] = QString::fromStdString(r.OutputPath);
        rows_.push_back(row);
        states_.push_back(TaskState::Waiting);
    }
    totalDuration_ = joined.TotalDurationUs;
    if (joined.OutputSet) {
        taskDurations_.push_back(joined.TotalDurationUs);
        taskOutputs_.push_back(rows_.empty() ? QString() : rows_.front().Columns[4]);
    } else {
        rows_.clear(); // no task carries these rows
        states_.clear();
    }
}

void ConversionRun::onProgress(const TProgressInfo &info)
{
    const int index = info.TaskIndex;
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return;
    TaskRow &row = rows_[index];
    // With several tasks running, the label stays with one of them until
    // it ends, rather than flickering between them.
    if (followed_ < 0 || followed_ >= static_cast<int>(rows_.size()) || State(followed_) != TaskState::Converting)
        followed_ = index;
    if (join_) {
        currentFile_ = row.Columns[4];
    } else if (followed_ == index) {
        QString folder = row.Columns[4];
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        currentFile_ = folder + row.Columns[0];
    }
    int taskPercent = -1;
    if (info.TotalDuration > 0) {
        const std::int64_t percent = info.CurrentDuration * 100 / info.TotalDuration;
        taskPercent = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
        if (!join_) {
            row.Columns[3] = QStringLiteral("%1%").arg(taskPercent);
            setState(index, TaskState::Converting);
        }
    } else if (!join_) {
        row.Columns[3] = QStringLiteral("N/A");
        setState(index, TaskState::Converting);
    }
    const std::int64_t taskUs = index < static_cast<int>(taskDurations_.size()) ? taskDurations_[index] : 0;
    std::int64_t currentUs = info.CurrentDuration;
    if (join_) {
        raiseProgress(OverallPercent(totalDuration_, endedDuration_, info.CurrentDuration, taskUs, endedCount_,
                                     totalFiles_, taskPercent));
    } else {
        // Every running task counts with its own position.
        std::int64_t position = std::max<std::int64_t>(info.CurrentDuration, 0);
        if (taskUs > 0)
            position = std::min(position, taskUs);
        positions_[index] = position;
        percents_[index] = std::max(taskPercent, 0);
        raiseProgress(OverallPercent(totalDuration_, endedDuration_ + runningUs(), 0, 0, endedCount_, totalFiles_,
                                     runningPercent()));
        currentUs = std::max(runningUs(), currentUs);
    }
    elapsedDays_ = now() - startTime_;
    estimatedDays_ = EstimateRunDays(totalDuration_, elapsedDays_, finishedDuration_, currentUs);
    if (!join_)
        emit rowChanged(index);
    emit progressChanged();
}

void ConversionRun::onTaskEnd(const TTerminateInfo &info)
{
    const int index = info.TaskIndex;
    const bool known = index >= 0 && index < static_cast<int>(rows_.size());
    const std::int64_t taskUs =
        index >= 0 && index < static_cast<int>(taskDurations_.size()) ? taskDurations_[index] : 0;
    // The name the output got in the end: another program may have taken
    // the one it was given while the task ran.
    if (!info.OutputFileName.empty() && index >= 0 && index < static_cast<int>(taskOutputs_.size())) {
        taskOutputs_[index] = QString::fromStdString(info.OutputFileName);
        // join mode shows the output on every row
        if (join_)
            for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
                if (rows_[i].Columns[4] != taskOutputs_[index]) {
                    rows_[i].Columns[4] = taskOutputs_[index];
                    emit rowChanged(i);
                }
    }
    if (info.Finished) {
        ++successCount_;
        finishedDuration_ += taskUs;
        if (known) {
            rows_[index].Columns[3] = QStringLiteral("100%");
            setState(index, TaskState::Finished);
        }
    } else {
        // Ended by the user's Cancel without an error of its own: stopped,
        // not failed. What it wrote so far stays, and the log says where.
        const bool stopped = stopRequested_ && !info.Exception;
        stoppedCount_ += stopped ? 1 : 0;
        if (known)
            setState(index, stopped ? TaskState::Stopped : TaskState::Failed);
        if (stopped && index >= 0 && index < static_cast<int>(taskOutputs_.size())) {
            const QFileInfo output(taskOutputs_[index]);
            if (!taskOutputs_[index].isEmpty() && output.isFile() && output.size() > 0)
                emit logLine(PartialFileLine(index, taskName(index), taskOutputs_[index]));
        }
    }
    // The bar covers every ended task, well or not, so it never goes back.
    endedDuration_ += taskUs;
    ++endedCount_;
    if (index >= 0 && index < static_cast<int>(positions_.size())) {
        positions_[index] = 0;
        percents_[index] = 0;
    }
    if (index == followed_)
        followed_ = -1;
    raiseProgress(OverallPercent(totalDuration_, endedDuration_ + runningUs(), 0, 0, endedCount_, totalFiles_,
                                 runningPercent()));
    if (info.Exception)
        errors_ << QStringLiteral("File (%1) %2: %3")
                       .arg(index + 1)
                       .arg(taskName(index), QString::fromStdString(info.ExceptionMsg));
    if (known)
        emit rowChanged(index);
    emit progressChanged();
}

void ConversionRun::MarkStoppedByClose()
{
    if (!active_)
        return;
    for (int i = 0; i < static_cast<int>(rows_.size()) && !join_; ++i) {
        const TaskState state = State(i);
        if (state != TaskState::Converting && state != TaskState::Waiting)
            continue;
        const bool started = state == TaskState::Converting;
        setState(i, TaskState::Stopped);
        ++stoppedCount_;
        if (started && i < static_cast<int>(taskOutputs_.size())) {
            // the name the stopped task's file got in the end
            if (const TFFmpeg *task = encoder_.Task(i); task && !task->OutputFileName(0).empty())
                taskOutputs_[i] = QString::fromStdString(task->OutputFileName(0));
            const QFileInfo output(taskOutputs_[i]);
            if (output.isFile() && output.size() > 0)
                emit logLine(PartialFileLine(i, taskName(i), taskOutputs_[i]));
        }
        emit rowChanged(i);
    }
    active_ = false;
}

TaskState ConversionRun::State(int row) const
{
    return row >= 0 && row < static_cast<int>(states_.size()) ? states_[row] : TaskState::Waiting;
}

void ConversionRun::setState(int row, TaskState state)
{
    if (row < 0 || row >= static_cast<int>(states_.size()))
        return;
    states_[row] = state;
    rows_[row].Columns[2] = QString::fromLatin1(TaskStateText(state));
}

void ConversionRun::raiseProgress(int percent)
{
    progressValue_ = std::max(progressValue_, percent);
}

void ConversionRun::onRunEnd()
{
    encoder_.ClearTasks();
    active_ = false;
    currentFile_ = QStringLiteral("...");
    progressValue_ = 0;
    emit progressChanged();
    emit runEnded();
}

void ConversionRun::Stop()
{
    if (active_)
        stopRequested_ = true;
    encoder_.Stop(true);
}

} // namespace quillor

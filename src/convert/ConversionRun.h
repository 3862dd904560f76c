// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One conversion run, without widgets: builds the encoder's tasks from the
// input list and the format choice, follows their progress and ends, and
// keeps the counters, the time estimates, the rows of the task list and the
// run's error lines.
//
// Threads: everything here runs on the main thread. Progress reports
// arrive there already (the encoder delivers them through the main-thread
// call queue); the encoder reports task ends on short-lived threads of its
// own, and those reports are carried to the main thread through the same
// queue, one after another in the order the tasks ended, each waiting until
// it has been handled. The run-end report therefore sees every task end
// counted before runEnded() goes out.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <vector>

#include "Catalogue.h"
#include "FFTaskOptions.h"

namespace quillor {

class InputList;
class TFFEncoder;

// Where a task of the run is; its row shows the state's text.
enum class TaskState {
    Waiting,
    Converting,
    Finished,
    Failed,
    // Ended by the user's Cancel (or the window closing): it did not fail.
    Stopped,
};

inline constexpr char kTaskWaiting[] = "Waiting...";
inline constexpr char kTaskConverting[] = "Converting...";
inline constexpr char kTaskFinished[] = "Finish.";
inline constexpr char kTaskFailed[] = "Failed.";
inline constexpr char kTaskStopped[] = "Stopped.";

// The row text of a state: one of the texts above.
const char *TaskStateText(TaskState state);

// The log line of a stopped task whose partial output stays on disk; files
// are counted from 1, as the window's list shows them.
QString PartialFileLine(int taskIndex, const QString &name, const QString &path);

// The overall bar of a run, 0..100: the inputs of the tasks that have
// ended plus the running task's position, over the run's total duration.
// Without a known total, the share of ended tasks plus the running task's
// own share. `taskUs` is the running task's input duration (0 unknown),
// which caps its position; `taskPercent` its own percentage (-1 unknown).
// With several tasks running, `currentUs` and `taskPercent` are theirs
// added up (each position already capped), and `taskUs` is 0.
int OverallPercent(std::int64_t totalUs, std::int64_t endedUs, std::int64_t currentUs, std::int64_t taskUs,
                   int endedTasks, int totalTasks, int taskPercent);

// The estimated length of the whole run, in days: the time spent so far
// scaled by how much of the total duration is done (the finished tasks'
// inputs and the running task's output). Durations in microseconds.
double EstimateRunDays(std::int64_t totalUs, double elapsedDays, std::int64_t finishedUs, std::int64_t currentUs);

// One line of the task list. Separate tasks: name, duration text, status,
// progress, folder. Join mode: name, duration text, "W x H", aspect ratio,
// output path.
struct TaskRow {
    QString Columns[5];
};

class ConversionRun : public QObject {
    Q_OBJECT
public:
    explicit ConversionRun(TFFEncoder &encoder, QObject *parent = nullptr);
    ~ConversionRun() override;

    void SetJoinMode(bool join) { join_ = join; }
    bool JoinMode() const { return join_; }

    // How many separate tasks run at once: 0 chooses from the cores and
    // the tasks' encoders (see TasksAtOnce.h). Takes effect at once in a
    // working run. A join is one task whatever the count.
    void SetTasksAtOnce(int count);
    int TasksAtOnceSetting() const { return tasksAtOnce_; }
    // What the setting came to for this run (1 before a run).
    int TasksAtOnce() const { return resolvedAtOnce_; }

    // Builds the tasks (log lines go out as logLine) and starts them. A run
    // without any task ends at once.
    void Start(const FormatSelection &selection, const InputList &inputs);
    // Stops the run and waits for its tasks; the end reports follow, and
    // the tasks it ended show "Stopped.".
    void Stop();
    // The handlers no longer touch this object (the window is closing).
    void Detach();
    // After a detached stop (the window closing): the tasks that had not
    // ended read "Stopped." and the partial file of the one that was
    // running is named in the log, as Cancel does.
    void MarkStoppedByClose();

    bool Active() const { return active_; }

    // The run's state.
    int TotalFiles() const { return totalFiles_; }
    int SuccessCount() const { return successCount_; }
    // Tasks ended by Stop() or the window closing, neither done nor failed.
    int StoppedCount() const { return stoppedCount_; }
    // The last run was stopped by Stop().
    bool Cancelled() const { return stopRequested_; }
    int EndedCount() const { return endedCount_; }
    std::int64_t TotalDuration() const { return totalDuration_; }
    std::int64_t FinishedDuration() const { return finishedDuration_; }
    const QStringList &ErrorLines() const { return errors_; }
    const std::vector<TaskRow> &Rows() const { return rows_; }
    // The state of the task of row `row`; Waiting for a row without a task.
    TaskState State(int row) const;
    void ClearRows();

    // What the progress page shows besides the rows.
    QString CurrentFile() const { return currentFile_; }
    // The overall bar, 0..100: the whole run, never going back while it runs.
    int ProgressValue() const { return progressValue_; }
    // Days; negative while nothing has been reported.
    double ElapsedDays() const { return elapsedDays_; }
    double EstimatedDays() const { return estimatedDays_; }

    // Seam for tests of the estimate: the clock in days.
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

signals:
    void logLine(const QString &line);
    void rowsReset();
    void rowChanged(int row);
    void progressChanged();
    // The run has ended: every task end has been handled and the tasks are
    // cleared. The handler runs while the encoder's report waits for it.
    void runEnded();

private:
    void buildSeparateTasks(const FormatSelection &selection, const InputList &inputs);
    void buildJoinTask(const FormatSelection &selection, const InputList &inputs);
    void onProgress(const TProgressInfo &info);
    void onTaskEnd(const TTerminateInfo &info);
    void onRunEnd();
    void raiseProgress(int percent);
    // Sets the state of the task of `row` and the text its row shows.
    void setState(int row, TaskState state);
    double now() const;
    // The input's name a task index stands for, for log lines.
    QString taskName(int index) const;
    int resolveTasksAtOnce() const;
    void markAloneTasks();
    // The running tasks' positions (each capped by its input) and own
    // percentages, added up.
    std::int64_t runningUs() const;
    int runningPercent() const;

    TFFEncoder &encoder_;
    std::shared_ptr<std::atomic<bool>> attached_;
    std::function<double()> clock_;
    bool join_ = false;
    bool active_ = false;
    bool stopRequested_ = false;

    int totalFiles_ = 0;
    int successCount_ = 0;
    int stoppedCount_ = 0;
    std::atomic<int> endedCount_{0};
    double startTime_ = 0;
    std::int64_t totalDuration_ = 0;
    std::int64_t finishedDuration_ = 0;
    QStringList errors_;
    QString refusal_; // why the whole run was refused while building it
    std::vector<TaskRow> rows_;
    std::vector<TaskState> states_; // by row
    std::vector<std::int64_t> taskDurations_; // by task index, what a finished task adds
    std::vector<QString> taskOutputs_;        // by task index, the output file
    std::int64_t endedDuration_ = 0;          // inputs of every ended task, for the overall bar
    std::vector<std::int64_t> positions_;     // by task index: a running task's position, capped
    std::vector<int> percents_;               // by task index: a running task's own percentage, or 0
    std::vector<bool> runsAlone_;             // by task index: its encoder fills the cores
    int followed_ = -1; // the task the current-file label follows until it ends
    int tasksAtOnce_ = 0;
    int resolvedAtOnce_ = 1;

    QString currentFile_ = QStringLiteral("...");
    int progressValue_ = 0;
    double elapsedDays_ = -1;
    double estimatedDays_ = -1;
};

} // namespace quillor

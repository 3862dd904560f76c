// SPDX-License-Identifier: GPL-3.0-or-later
// How quillor-cli reports a download run; only the download program has it.
#include "CliReport.h"

#include <QObject>

#include <map>
#include <memory>
#include <set>

#include "DownloadRun.h"
#include "WinHTTP.h"

namespace quillor::cli {

// Only connects handlers; nothing is reported until the run fires them. Each handler holds a
// reference to run, so run must outlive these connections.
void reportDownloadRun(TDownloadRun &run)
{
    report().setUnit("B");
    // The stream's own progress figures, after the run has used them.
    auto previous = run.StreamFetch().OnProgress;
    // The earlier handler is called first, so the run's own use of the figures is kept.
    run.StreamFetch().OnProgress = [previous, &run](TWinHTTP &http, const std::string &type, std::int64_t dataSize,
                                                     std::int64_t bytesRead, std::int32_t elapsed,
                                                     std::int32_t timeLeft, std::uint8_t percent, float rate,
                                                     TStream *stream) {
        if (previous)
            previous(http, type, dataSize, bytesRead, elapsed, timeLeft, percent, rate, stream);
        ProgressReport r;
        r.index = run.Current();
        r.count = run.Total();
        // An index outside the rows leaves the item name empty.
        if (r.index >= 0 && r.index < run.Rows().size())
            r.item = run.Rows()[r.index].Name.toStdString();
        r.done = static_cast<double>(bytesRead);
        // An unknown size (0 or less) is reported as -1 for the total, the percent and the seconds
        // left.
        r.total = dataSize > 0 ? static_cast<double>(dataSize) : -1;
        r.percent = dataSize > 0 ? percent : -1;
        // The rate is multiplied by 1024 before it is reported: a rate of 2.5 gives 2560.
        r.speed = rate * 1024.0;
        r.secondsLeft = dataSize > 0 ? timeLeft : -1;
        report().progress(r);
    };

    // A segmented stream's figures: its size is not known before its end.
    QObject::connect(&run, &TDownloadRun::segmentProgress,
                     [&run](int row, int done, int total, qint64 bytes, double bytesPerSecond) {
                         ProgressReport r;
                         r.index = row;
                         r.count = run.Total();
                         if (row >= 0 && row < run.Rows().size())
                             r.item = run.Rows()[row].Name.toStdString();
                         r.done = static_cast<double>(bytes);
                         // The percent comes from segments: 3 of 12 done gives 25.
                         r.percent = total > 0 ? 100.0 * done / total : -1;
                         r.speed = bytesPerSecond;
                         r.segments = done;
                         r.segmentsTotal = total;
                         report().progress(r);
                     });

    // Why each entry failed: every failed step of it, in order.
    auto reasons = std::make_shared<std::map<int, std::string>>();
    auto reported = std::make_shared<std::set<int>>();
    // A new set of rows starts with no reasons and nothing reported.
    QObject::connect(&run, &TDownloadRun::rowsReset, [reasons, reported] {
        reasons->clear();
        reported->clear();
    });
    QObject::connect(&run, &TDownloadRun::failureReason, [reasons](int row, const QString &message) {
        std::string &all = (*reasons)[row];
        // Reasons are joined with "; ": "timeout" then "retry failed" gives "timeout; retry
        // failed".
        all += (all.empty() ? "" : "; ") + message.toStdString();
    });
    QObject::connect(&run, &TDownloadRun::rowChanged, [reasons, reported, &run](int row) {
        if (row < 0 || row >= run.Rows().size())
            return;
        const DownloadRow &r = run.Rows()[row];
        // insert() succeeds only the first time, so a failed row is reported once even if
        // rowChanged fires again for it.
        if (r.Status == DownloadStatus::Failed && reported->insert(row).second) {
            // A row with no recorded reason reports the generic failed status text.
            const std::string why = (*reasons)[row].empty() ? std::string(kStatusFailed) : (*reasons)[row];
            report().failure(row, r.Name.toStdString(), why, std::string());
        }
    });
}

} // namespace quillor::cli

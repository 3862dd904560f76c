// SPDX-License-Identifier: GPL-3.0-or-later
// The input page's list: actions and their enabled states, dragging a row,
// dropped files on any page.
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <QTimer>

#include "BusyCursor.h"
#include "ConvertWindow.h"

using namespace quillor;
using namespace quillor::testing;

namespace {
// The file names of the rows the grid shows.
QStringList gridPaths(QTableView *grid)
{
    QStringList out;
    const QAbstractItemModel *rows = grid->model();
    for (int i = 0; i < rows->rowCount(); ++i)
        out << QFileInfo(rows->index(i, 0).data(InputList::FullNameRole).toString()).fileName();
    return out;
}
QAction *action(TFormMain &w, const char *name)
{
    return w.findChild<QAction *>(QString::fromLatin1(name));
}

// Runs a call as the next event, ahead of the rows the workers already
// queued: a user's click comes between two rows, never after all of them.
class NextEvent : public QObject {
public:
    explicit NextEvent(std::function<void()> call) : call_(std::move(call)) {}
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority); }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        call_();
        return true;
    }

private:
    std::function<void()> call_;
};
} // namespace

TEST_F(ConvertWindow, ListActionsFollowTheSelection)
{
    start();
    InputPage &page = flow->inputPage();
    EXPECT_FALSE(action(*window, "ActionClear")->isEnabled());
    EXPECT_EQ(action(*window, "ActionAdd")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(action(*window, "ActionDelete")->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(action(*window, "ActionClear")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    EXPECT_EQ(action(*window, "ActionPlay")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

    const QString mp3 = clip(test::AudioOnlyMp3(), QStringLiteral("a.mp3"));
    page.AddMediaFiles({mp3, clip(test::Mpeg4Mp3Avi(), QStringLiteral("b.avi")),
                        clip(test::AudioOnlyMp3(), QStringLiteral("c.mp3")), mp3,
                        clip(test::AudioOnlyMp3(), QStringLiteral("d.mp3"))});
    QTableView *grid = page.grid();
    // A file already listed is not added again; the log says which.
    EXPECT_EQ(gridPaths(grid), (QStringList{"a.mp3", "b.avi", "c.mp3", "d.mp3"}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("already in the list: ") + mp3).size(), 1) << log.lines().join('\n').toStdString();
    const QAbstractItemModel *rows = grid->model();
    EXPECT_EQ(rows->index(1, 0).data(InputList::WidthRole).toInt(), 176);
    EXPECT_EQ(rows->index(0, 0).data(InputList::WidthRole).toInt(), -1);
    EXPECT_GT(rows->index(1, 0).data(InputList::RealDurationRole).toLongLong(), 0);
    // A screen reader hears what the slide shows: the name and its lines.
    const QString spoken = rows->index(1, 0).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.startsWith(QStringLiteral("b.avi, Duration: "))) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains(QStringLiteral("Dimension: 176 x "))) << spoken.toStdString();
    EXPECT_EQ(rows->index(1, 0).data(Qt::AccessibleDescriptionRole).toString(),
              rows->index(1, 0).data(InputList::FullNameRole).toString());

    page.selectRow(0);
    EXPECT_FALSE(action(*window, "ActionMoveUp")->isEnabled());
    EXPECT_TRUE(action(*window, "ActionMoveDown")->isEnabled());
    page.selectRow(3);
    EXPECT_TRUE(action(*window, "ActionMoveUp")->isEnabled());
    EXPECT_FALSE(action(*window, "ActionMoveDown")->isEnabled());

    action(*window, "ActionDelete")->trigger(); // the last row: the new last is selected
    EXPECT_EQ(page.selectedRow(), 2);
    action(*window, "ActionMoveUp")->trigger();
    EXPECT_EQ(gridPaths(grid), (QStringList{"a.mp3", "c.mp3", "b.avi"}));
    EXPECT_EQ(page.selectedRow(), 1);

    // Dragging the first row onto the last moves it there.
    window->show();
    window->wizard().showPage(WizardPage::Step1);
    QApplication::processEvents();
    QWidget *viewport = grid->viewport();
    const QPoint from(60, grid->rowViewportPosition(0) + 40);
    const QPoint to(60, grid->rowViewportPosition(2) + 40);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    EXPECT_EQ(gridPaths(grid), (QStringList{"c.mp3", "b.avi", "a.mp3"}));
    EXPECT_EQ(flow->inputList().Row(2).FullName, mp3);

    action(*window, "ActionClear")->trigger();
    EXPECT_EQ(rows->rowCount(), 0);
    EXPECT_EQ(flow->inputList().Count(), 0);
    EXPECT_FALSE(action(*window, "ActionDelete")->isEnabled());
}

// Dropped items: folders and extensions the drop does not take are skipped
// without a word; files dropped while another page shows are added all
// the same.
TEST_F(ConvertWindow, DroppedFilesAreFilteredAndAddedOnAnyPage)
{
    start();
    window->show();
    const QString folderPath = media.filePath(QStringLiteral("folder.mp3"));
    QDir().mkpath(folderPath);
    const QString webm = clip(test::AudioOnlyMp3(), QStringLiteral("clip.webm"));
    const QString mp3 = clip(test::AudioOnlyMp3(), QStringLiteral("song.MP3"));
    window->wizard().showPage(WizardPage::Step2);

    // What the window's drop handler hands on.
    window->startupHooks().filesDropped({folderPath, webm, mp3});

    EXPECT_EQ(gridPaths(flow->inputPage().grid()), QStringList{"song.MP3"});
    EXPECT_TRUE(failedDialogs.isEmpty());
    EXPECT_EQ(busyDepth(), 0);
}

// The open dialog's filter keeps its four entries and also matches
// lower-case names.
TEST(OpenDialogFilter, FourEntriesThatMatchEitherCase)
{
    const QStringList filters = openDialogNameFilters().split(QStringLiteral(";;"));
    ASSERT_EQ(filters.size(), 4);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("All Supported Formats (*.AVI *.avi *.AVM *.avm")));
    EXPECT_TRUE(filters[1].startsWith(QStringLiteral("All Video Formats (all types) (")));
    EXPECT_TRUE(filters[2].contains(QStringLiteral("*.DTS *.dts)")));
    EXPECT_EQ(filters[3], QStringLiteral("All Files (*.*)"));
}

// Add through the open dialog: three chosen files, one unreadable, give
// two rows, one failed-files entry and one log line; the folder of the
// first file is remembered for the next opening.
TEST_F(ConvertWindow, AddFromTheOpenDialog)
{
    start();
    const QString junk = media.filePath(QStringLiteral("sub/junk.avi"));
    QDir().mkpath(QFileInfo(junk).path());
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1024, '\0'));
    f.close();
    const QStringList chosen = {clip(test::AudioOnlyMp3(), QStringLiteral("sub/a.mp3")), junk,
                                clip(test::Mpeg4Mp3Avi(), QStringLiteral("b.avi"))};
    flow->inputPage().openDialog = [&] { return chosen; };
    action(*window, "ActionAdd")->trigger();
    EXPECT_EQ(gridPaths(flow->inputPage().grid()), (QStringList{"a.mp3", "b.avi"}));
    ASSERT_EQ(failedDialogs.size(), 1);
    EXPECT_EQ(failedDialogs[0].size(), 1);
    EXPECT_EQ(log.lines().filter(QStringLiteral("File load error: ")).size(), 1);
    EXPECT_EQ(window->settings().LastOpenDir, media.filePath(QStringLiteral("sub")) + QStringLiteral("/"));
    EXPECT_EQ(busyDepth(), 0);

    // Cancel adds nothing.
    flow->inputPage().openDialog = [] { return QStringList(); };
    action(*window, "ActionAdd")->trigger();
    EXPECT_EQ(flow->inputPage().grid()->model()->rowCount(), 2);
}

namespace {
// `count` files in `dir`: copies of a short video clip and of an audio
// clip by turns, and every `junkEvery`-th one unreadable. Hard links keep
// it cheap; each file is still opened and probed on its own.
QStringList manyFiles(const QString &dir, int count, int junkEvery)
{
    QDir().mkpath(dir);
    const QString video = QString::fromStdString(test::H264AacMp4());
    const QString audio = QString::fromStdString(test::AudioOnlyMp3());
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const bool junk = junkEvery > 0 && i % junkEvery == junkEvery - 1;
        const QString path = QStringLiteral("%1/f%2.%3").arg(dir).arg(i, 3, 10, QLatin1Char('0')).arg(junk ? "mp4" : (i % 2 ? "mp3" : "mp4"));
        if (junk) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(4096, 'x'));
        } else if (!QFile::link(i % 2 ? audio : video, path)) {
            QFile::copy(i % 2 ? audio : video, path);
        }
        paths << path;
    }
    return paths;
}
} // namespace

// Adding 500 files keeps the event loop turning. One of them is a FIFO,
// which would block whoever opened it until a writer came: it is refused
// at once, as no media file, and listed with the unreadable ones. The
// bound here leaves room for a loaded test machine, while
// bench/add_files.sh measures the gap against its 100 ms goal. Rows come
// in the order given, the refused files are listed once in one dialog at
// the end.
TEST_F(ConvertWindow, AddingManyFilesKeepsTheWindowAnswering)
{
    start();
    window->show();
    QStringList paths = manyFiles(media.filePath(QStringLiteral("many")), 500, 50);
    const QString fifo = media.filePath(QStringLiteral("many/f251.mp3"));
    QFile::remove(fifo);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++turns;
    });
    int rowsWhenDialog = -1;
    flow->inputPage().showFailedFiles = [&](const QStringList &entries) {
        rowsWhenDialog = flow->inputPage().grid()->model()->rowCount();
        failedDialogs << entries;
    };
    clock.start();
    ticker.start();
    flow->inputPage().AddMediaFiles(paths);
    ticker.stop();
    const qint64 total = clock.elapsed();

    EXPECT_LT(longest, 400) << "over " << turns << " turns in " << total << " ms";
    EXPECT_GT(turns, 3);
    QStringList expected;
    for (int i = 0; i < paths.size(); ++i)
        if (i % 50 != 49 && i != 251)
            expected << QFileInfo(paths[i]).fileName();
    EXPECT_EQ(gridPaths(flow->inputPage().grid()), expected);
    EXPECT_EQ(rowsWhenDialog, 489);
    ASSERT_EQ(failedDialogs.size(), 1);
    ASSERT_EQ(failedDialogs[0].size(), 11);
    EXPECT_TRUE(failedDialogs[0][0].contains(QStringLiteral("f049.mp4")));
    EXPECT_TRUE(failedDialogs[0][10].contains(QStringLiteral("f499.mp4")));
    EXPECT_EQ(failedDialogs[0].filter(QStringLiteral("f251.mp3")).size(), 1);
    EXPECT_EQ(log.lines().filter(QStringLiteral("File load error: ")).size(), 11);
    EXPECT_EQ(log.lines().filter(QStringLiteral("File load error: ") + fifo + QStringLiteral(": is a FIFO")).size(), 1);
    // The rows carry small thumbnails made on the workers.
    const MediaFileInfo &first = flow->inputList().Row(0);
    EXPECT_FALSE(first.Thumbnail.empty());
    EXPECT_LE(first.Thumbnail.width, kThumbnailSize.width());
    EXPECT_LE(first.Thumbnail.height, kThumbnailSize.height());
    EXPECT_EQ(first.Width, 160); // the values are the file's, not the thumbnail's
}

// Cancel while a batch is added (the input page's Exit with the download
// flow on): the list is cleared, no more rows come, no dialog shows. Files
// dropped during a batch join its end; Next waits for the batch.
TEST_F(ConvertWindow, CancelWhileAddingStopsTheBatch)
{
    ConfigKeys keys = convertConfigKeys();
    keys["Download"] = "True";
    start(keys);
    window->wizard().showPage(WizardPage::Step1);
    const QStringList paths = manyFiles(media.filePath(QStringLiteral("many")), 200, 7);
    const QStringList dropped = {clip(test::AudioOnlyMp3(), QStringLiteral("late.mp3"))};

    bool droppedIn = false, nextTried = false, cancelled = false;
    NextEvent exitClick([&] { window->wizard().exit(); });
    QMetaObject::Connection watch = QObject::connect(flow->inputPage().grid()->model(), &QAbstractItemModel::rowsInserted, [&] {
        const int rows = flow->inputPage().grid()->model()->rowCount();
        if (!droppedIn && rows >= 5) {
            droppedIn = true;
            window->startupHooks().filesDropped(dropped);
            window->wizard().next(); // rows are still coming: stays
            nextTried = true;
            EXPECT_EQ(window->wizard().page(), WizardPage::Step1);
        } else if (!cancelled && rows >= 20) {
            cancelled = true;
            answers.answers << MessageButton::Yes;
            exitClick.post();
        }
    });
    flow->inputPage().AddMediaFiles(paths);
    EXPECT_TRUE(nextTried);
    ASSERT_TRUE(cancelled);
    ASSERT_FALSE(answers.texts().isEmpty()) << "the batch ended before the exit was handled";
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Are you sure to cancel?"));
    EXPECT_EQ(window->wizard().page(), WizardPage::Mode);
    EXPECT_EQ(flow->inputList().Count(), 0);
    EXPECT_EQ(flow->inputPage().grid()->model()->rowCount(), 0);
    EXPECT_TRUE(failedDialogs.isEmpty());
    QTest::qWait(100);
    EXPECT_EQ(flow->inputList().Count(), 0) << "rows came after the cancel";

    // A batch that runs to its end takes the dropped file last.
    window->wizard().showPage(WizardPage::Step1);
    bool droppedSecond = false;
    QObject::disconnect(watch);
    watch = QObject::connect(flow->inputPage().grid()->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (!droppedSecond) {
            droppedSecond = true;
            flow->inputPage().FilesDropped(dropped);
        }
    });
    flow->inputPage().AddMediaFiles(paths.mid(0, 12));
    const QStringList names = gridPaths(flow->inputPage().grid());
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), QStringLiteral("late.mp3"));
    EXPECT_EQ(names.size(), 12 - 1 + 1); // f006 is unreadable
    ASSERT_EQ(failedDialogs.size(), 1);
}

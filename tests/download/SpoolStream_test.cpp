// SPDX-License-Identifier: GPL-3.0-or-later
// The body of a download: its spool file never has a name, and saving
// names the whole body in the folder without replacing anything, from
// memory, from a spool file on the folder's file system and from one on
// another file system.
#include "OpenFiles.h"
#include "SpoolStream.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace quillor;
using namespace quillor::test;

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

dev_t deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

TEST(SpoolStream, SavesWholeBodiesUnderNewNamesOnly)
{
    QTemporaryDir out;
    QTemporaryDir sameDevice;
    // tmpfs, where the machine has it: a spool file there must be copied.
    QTemporaryDir otherDevice(QStringLiteral("/dev/shm/quillor-spool-test-XXXXXX"));
    QByteArray body(300000, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7 % 253);

    const struct {
        const char *name;
        std::int64_t threshold;
        QString spool;
    } cases[] = {
        {"in memory", 1 << 20, sameDevice.path()},
        {"spooled on the folder's file system", 1000, sameDevice.path()},
        {"spooled on another file system", 1000, otherDevice.path()},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.spool.isEmpty() || (c.spool == otherDevice.path() && deviceOf(c.spool) == deviceOf(out.path()))) {
            std::printf("[ skipped  ] %s: no second file system at /dev/shm\n", c.name);
            continue;
        }
        const QString folder = out.filePath(QString::number(n++));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile taken(folder + "/taken.mp4");
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("earlier file");
        taken.close();
        {
            TSpoolStream stream(c.threshold, c.spool);
            for (qsizetype at = 0; at < body.size(); at += 4096)
                ASSERT_EQ(stream.Write(body.constData() + at, std::min<qsizetype>(4096, body.size() - at)),
                          std::min<qsizetype>(4096, body.size() - at));
            EXPECT_EQ(stream.Spooled(), c.threshold < body.size());
            // The spool file is open but has no name anywhere.
            const QStringList open = openFilesUnder(c.spool);
            EXPECT_EQ(open.size(), stream.Spooled() ? 1 : 0);
            for (const QString &path : open)
                EXPECT_TRUE(path.endsWith(" (deleted)")) << path.toStdString();
            EXPECT_TRUE(entries(c.spool).isEmpty()) << entries(c.spool).join(' ').toStdString();

            EXPECT_EQ(stream.SaveAs(folder, "taken.mp4"), EEXIST);
            EXPECT_EQ(contents(folder + "/taken.mp4"), "earlier file");
            // A name taken meanwhile: the caller asks again under another.
            EXPECT_EQ(stream.SaveAs(folder, "clip.mp4"), 0);
            EXPECT_EQ(stream.SaveAs(folder, "clip.mp4"), EEXIST);
        }
        EXPECT_EQ(contents(folder + "/clip.mp4"), body);
        EXPECT_EQ(QFile(folder + "/clip.mp4").permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
        EXPECT_EQ(entries(folder), (QStringList{"clip.mp4", "taken.mp4"}));
        EXPECT_TRUE(entries(c.spool).isEmpty());
        EXPECT_TRUE(openFilesUnder(c.spool).isEmpty());
        EXPECT_TRUE(openFilesUnder(folder).isEmpty());
    }
}

TEST(SpoolStream, FolderThatCannotBeWrittenIsAnError)
{
    QTemporaryDir spool;
    TSpoolStream stream(10, spool.path());
    ASSERT_EQ(stream.Write("0123456789abcdef", 16), 16);
    EXPECT_EQ(stream.SaveAs(spool.filePath("missing"), "clip.mp4"), ENOENT);
    EXPECT_TRUE(entries(spool.path()).isEmpty());
}

} // namespace

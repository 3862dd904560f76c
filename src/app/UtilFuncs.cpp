// SPDX-License-Identifier: GPL-3.0-or-later
#include "UtilFuncs.h"

#include "FileNameFit.h"
#include "ProgramConfig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <utility>

namespace quillor {

namespace {
// The context of this file's texts in the translations.
class ShellText {
    Q_DECLARE_TR_FUNCTIONS(quillor::Shell)
};

const QString kInvalidNameChars = QStringLiteral("\\/:*?\"<>|");

// Where the file name starts: after the last separator.
qsizetype fileNameStart(const QString &path)
{
    // With no '/', lastIndexOf gives -1, so the name starts at 0; for "/a/b.txt" it starts at 3.
    return path.lastIndexOf(QLatin1Char('/')) + 1;
}

} // namespace

QString EnsureTrailingBackslash(const QString &path)
{
    // Only one '/' is checked, so "a//" comes back as it is.
    if (path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString StripExtension(const QString &path)
{
    const qsizetype start = fileNameStart(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the name's start belongs to a folder: "/x.d/file" has its last dot at 2 and its
    // name at 5, so the path stays whole. With no dot at all, -1 is also below the start.
    if (dot < start)
        return path;
    // The cut is at the last dot only, so "a.tar.gz" gives "a.tar".
    return path.left(dot);
}

QString ExtractExtension(const QString &path)
{
    const qsizetype start = fileNameStart(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < start)
        return QString();
    // mid keeps the dot, so "a.tar.gz" gives ".gz".
    return path.mid(dot);
}

bool HasAnyChar(const QString &text, const QString &chars)
{
    // Stops at the first character of chars found anywhere in text; an empty chars gives false.
    for (const QChar c : chars)
        if (text.contains(c))
            return true;
    return false;
}

bool IsValidFileName(const QString &name)
{
    return !name.isEmpty() && !HasAnyChar(name, kInvalidNameChars);
}

QString SanitizeFileName(const QString &name)
{
    // A valid name is returned without a copy. An empty name is not valid but has nothing to
    // replace, so it comes back empty.
    if (IsValidFileName(name))
        return name;
    QString out = name;
    // Each forbidden character is replaced everywhere it occurs, so "a:b/c" becomes "a_b_c".
    for (const QChar c : kInvalidNameChars)
        out.replace(c, QLatin1Char('_'));
    return out;
}

QString UniqueFileName(const QString &name, const QString &folder)
{
    // The folder gets its '/' first so that candidates can be joined onto it directly.
    const QString dir = EnsureTrailingBackslash(folder);
    // The name and folder reach UniqueFileNameIn and FileNameLimit as std::string in the local
    // 8-bit file-name encoding from QFile::encodeName, and the chosen name is decoded back the
    // same way.
    const QByteArray encodedDir = QFile::encodeName(dir);
    const std::string unique =
        UniqueFileNameIn(QFile::encodeName(name).toStdString(), FileNameLimit(encodedDir.toStdString()),
                         [&](const std::string &candidate) {
                             // Called for each candidate: it is decoded and looked up under dir,
                             // and an existing file or folder of that name counts as taken.
                             return QFileInfo::exists(dir + QFile::decodeName(QByteArray::fromStdString(candidate)));
                         });
    return QFile::decodeName(QByteArray::fromStdString(unique));
}

bool IsMediaExtension(const QString &extension)
{
    static const QStringList kMedia = {
        // audio
        QStringLiteral(".mp3"), QStringLiteral(".aac"), QStringLiteral(".wav"), QStringLiteral(".wma"),
        QStringLiteral(".cda"), QStringLiteral(".flac"), QStringLiteral(".m4a"), QStringLiteral(".mid"),
        QStringLiteral(".mka"), QStringLiteral(".mp2"), QStringLiteral(".mpa"), QStringLiteral(".mpc"),
        QStringLiteral(".ape"), QStringLiteral(".ofr"), QStringLiteral(".ogg"), QStringLiteral(".ra"),
        QStringLiteral(".wv"), QStringLiteral(".tta"), QStringLiteral(".ac3"), QStringLiteral(".dts"),
        // video
        QStringLiteral(".avi"), QStringLiteral(".avm"), QStringLiteral(".asf"), QStringLiteral(".wmv"),
        QStringLiteral(".avs"), QStringLiteral(".flv"), QStringLiteral(".mkv"), QStringLiteral(".mov"),
        QStringLiteral(".3gp"), QStringLiteral(".mp4"), QStringLiteral(".mpg"), QStringLiteral(".dat"),
        QStringLiteral(".ogm"), QStringLiteral(".vob"), QStringLiteral(".rm"), QStringLiteral(".rmvb"),
        QStringLiteral(".ts"), QStringLiteral(".tp"), QStringLiteral(".ifo"), QStringLiteral(".nsv"),
        QStringLiteral(".swf"),
    };
    // The argument must carry its dot: ".MKV" matches regardless of case, but "mkv" does not.
    return kMedia.contains(extension, Qt::CaseInsensitive);
}

QString FormatHMS(std::int64_t seconds)
{
    // Hours are not capped at 24, and %.2lld pads each part to at least two digits, so 3725
    // seconds gives "01:02:05".
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>((seconds % 3600) / 60), static_cast<long long>(seconds % 60));
}

QString FormatDurationUs(std::int64_t us)
{
    // Whole seconds come first. The remaining microseconds become milliseconds, so 3723500000
    // gives 3723 s and "01:02:03.500".
    const long long s = us / 1000000;
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.3lld", s / 60 / 60, (s / 60) % 60, s % 60,
                             static_cast<long long>((us % 1000000) * 1000 / 1000000));
}

QString FormatClockSpan(double days)
{
    constexpr long long kMsPerDay = 24LL * 60 * 60 * 1000;
    // NaN or infinity cannot be rounded to milliseconds, so they give a zero span.
    if (!std::isfinite(days))
        return QStringLiteral("0:00:00");
    // Only the fractional part of the day counts, taken as its absolute value and rounded to
    // milliseconds: 1.75 gives 64800000 ms, which is "18:00:00", and -0.25 gives "6:00:00". The
    // modulo turns a fraction that rounds up to a full day into 0.
    long long ms = std::llround(std::fabs(days - std::trunc(days)) * kMsPerDay) % kMsPerDay;
    const long long h = ms / 3600000;
    const long long n = (ms / 60000) % 60;
    const long long s = (ms / 1000) % 60;
    // Hours are not padded; minutes and seconds are padded to two digits.
    return QString::asprintf("%lld:%02lld:%02lld", h, n, s);
}

QString GetShellFolder(const QString &name)
{
    QString folder;
    if (name.compare(QLatin1String("AppData"), Qt::CaseInsensitive) == 0) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // A fresh account may not have its configuration folder yet; the
        // base directory rules say a program creates it when it needs it.
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            QDir().mkpath(folder);
    } else if (name.compare(QLatin1String("Personal"), Qt::CaseInsensitive) == 0) {
        // A documents folder that does not exist is not created; the home folder is used instead.
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            folder.clear();
    }
    if (folder.isEmpty())
        folder = QDir::homePath();
    // The root stands in only when even the home path is empty.
    if (folder.isEmpty())
        return QStringLiteral("/");
    // Trailing '/' characters are dropped, but the size check keeps a lone "/".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QUrl ShellTargetUrl(const QString &target, const QString &dataDir)
{
    const QString t = target.trimmed();
    if (t.isEmpty())
        return QUrl();
    // Anything not starting with '/' is tried as a URL first.
    if (!t.startsWith(QLatin1Char('/'))) {
        // "https:", "mailto:", "file:" and the like; a single letter before
        // the colon is not a scheme worth handing to the desktop.
        const QUrl parsed(t, QUrl::StrictMode);
        // A relative path such as "help/index.html" parses with an empty scheme and falls through
        // to the data folder.
        if (parsed.isValid() && parsed.scheme().size() > 1)
            return parsed;
        return QUrl::fromLocalFile(EnsureTrailingBackslash(dataDir) + t);
    }
    return QUrl::fromLocalFile(t);
}

namespace {

ShellOpener &shellOpener()
{
    // Function-local statics are built on first use and start empty, and OpenWithShell takes an
    // empty one as a call for the default.
    static ShellOpener opener;
    return opener;
}

ShellFailureReport &shellFailureReport()
{
    static ShellFailureReport report;
    return report;
}

// What xdg-open's exit status says, in the user's words.
QString xdgOpenReason(int exitCode, const QString &errorText)
{
    // Codes 2 to 4 get their own reasons. Any other code, and -1 for a crashed xdg-open, uses the
    // first line of its error output, or the status number when there was none.
    switch (exitCode) {
    case 2: return ShellText::tr("the file does not exist");
    case 3: return ShellText::tr("no program on this desktop opens it");
    case 4: return ShellText::tr("the program that opens it failed");
    default:
        return errorText.isEmpty() ? ShellText::tr("the desktop refused it (status %1)").arg(exitCode)
                                   : errorText;
    }
}

void defaultShellOpen(const QUrl &url, std::function<void(const QString &)> failed)
{
    // xdg-open, not QDesktopServices: only its exit status tells whether a
    // handler took the target.
    auto *process = new QProcess(qApp);
    // The process is parented to the application so it has an owner until one of the handlers
    // below calls deleteLater.
    process->setProgram(QStringLiteral("xdg-open"));
    // A local file goes as a plain path, and anything else as its URL text.
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
    // Output is discarded; only standard error is read, and only when the call fails.
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        // Qt emits no finished signal for a process that never started, so this is the only place
        // that reports and frees it. Other errors are left to the finished handler.
        if (error == QProcess::FailedToStart) {
            failed(ShellText::tr("xdg-open could not be started"));
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        // A crash counts as a failure with code -1, whatever the exit code was.
        if (status != QProcess::NormalExit || code != 0) {
            const QString text = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            // Only the first line of standard error is kept, so the report stays one line.
            failed(xdgOpenReason(status == QProcess::NormalExit ? code : -1, text.section(QLatin1Char('\n'), 0, 0)));
        }
        // Freed on success too, once the signal handler has returned.
        process->deleteLater();
    });
    process->start();
}

} // namespace

QString ShellFailureLine(const QString &target, const QString &reason)
{
    return ShellText::tr("Cannot open %1: %2").arg(target, reason);
}

ShellOpener setShellOpener(ShellOpener opener)
{
    // std::exchange stores the new opener and returns the one it replaced, so a caller can put the
    // old one back.
    return std::exchange(shellOpener(), std::move(opener));
}

ShellFailureReport setShellFailureReport(ShellFailureReport report)
{
    return std::exchange(shellFailureReport(), std::move(report));
}

void OpenWithShell(const QString &target)
{
    // Relative targets are resolved against dataFolder(), which is read on each call.
    const QUrl url = ShellTargetUrl(target, dataFolder());
    // A blank target gives an empty URL, and then nothing happens, not even a report.
    if (url.isEmpty())
        return;
    // target is copied in because the opener may call this after OpenWithShell has returned.
    auto failed = [target](const QString &reason) {
        const QString line = ShellFailureLine(target, reason);
        // The report is looked up when the failure arrives, not when opening starts, so a report
        // set in between still gets the line.
        if (const ShellFailureReport &report = shellFailureReport())
            report(line);
        else
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    };
    // An installed opener replaces xdg-open entirely and gets the same failure callback.
    if (const ShellOpener &opener = shellOpener())
        opener(url, failed);
    else
        defaultShellOpen(url, failed);
}

bool BrowseForFolder(QWidget *owner, QString &folder, const QString &title, unsigned)
{
    // The current folder is the dialog's starting point. An empty result means Cancel and leaves
    // folder unchanged.
    const QString chosen = QFileDialog::getExistingDirectory(owner, title, folder, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    // cleanPath folds ".", ".." and doubled separators. The loop then drops any trailing '/',
    // keeping a bare "/".
    QString clean = QDir::cleanPath(chosen);
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    folder = clean;
    return true;
}

namespace {

bool callLogind(const char *method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QString::fromLatin1(method));
    // Interactive: the desktop may ask the user to authorise the action.
    call << true;
    // send only queues the message and does not wait for a reply, so true means it was sent, not
    // that logind agreed.
    return QDBusConnection::systemBus().send(call);
}

bool defaultShutdown(ShutdownKind kind)
{
    // Quitting needs no D-Bus and is reported as done even when there is no application instance
    // to quit.
    if (kind == ShutdownKind::Quit) {
        if (QCoreApplication::instance())
            QCoreApplication::quit();
        return true;
    }
    // A safety catch for test and benchmark runs: never touch the machine.
    if (!qEnvironmentVariableIsEmpty("QUILLOR_SHUTDOWN_DRY_RUN")) {
        // The kind is printed as its number, for example 3 for Reboot, and the call then returns
        // false as a refused request would.
        std::fprintf(stderr, "quillor: shutdown %d suppressed (QUILLOR_SHUTDOWN_DRY_RUN)\n", static_cast<int>(kind));
        return false;
    }
    switch (kind) {
    case ShutdownKind::PowerOffShutdown:
    // Kinds 1 and 2 both power the machine off.
    case ShutdownKind::PowerOff: return callLogind("PowerOff");
    case ShutdownKind::Reboot: return callLogind("Reboot");
    case ShutdownKind::Hibernate: return callLogind("Hibernate");
    case ShutdownKind::Suspend: return callLogind("Suspend");
    case ShutdownKind::Quit: break;
    }
    // Reached for Quit, which returned earlier, or for a value outside the enumeration.
    return false;
}

ShutdownBackend &shutdownBackend()
{
    static ShutdownBackend backend;
    return backend;
}

int &busyCounter()
{
    static int counter = 0;
    return counter;
}

} // namespace

ShutdownBackend setShutdownBackend(ShutdownBackend backend)
{
    return std::exchange(shutdownBackend(), std::move(backend));
}

bool ShutdownComputer(int kind)
{
    // Only 0 to 5 map onto ShutdownKind; other numbers never reach a backend.
    if (kind < 0 || kind > 5)
        return false;
    const auto k = static_cast<ShutdownKind>(kind);
    // An installed backend takes every kind, Quit included.
    if (const ShutdownBackend &b = shutdownBackend())
        return b(k);
    return defaultShutdown(k);
}

void BeginBusy()
{
    // The post-increment means only the call that takes the depth from 0 to 1 sets the cursor, and
    // only in a GUI application. The depth is counted either way.
    if (busyCounter()++ == 0 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndBusy()
{
    // An unmatched EndBusy at depth 0 is ignored, so the depth never goes negative and no extra
    // cursor is restored.
    if (busyCounter() == 0)
        return;
    if (--busyCounter() == 0 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

int busyDepth()
{
    return busyCounter();
}

MessageButton ShowMessageDialog(const QString &message, const QString &caption, MessageType type,
                                const QList<MessageButton> &buttons, const QStringList &buttonCaptions)
{
    // The beep needs a widget application. In any other kind of application it is skipped, and the
    // dialog still goes through the seam.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
    MessageRequest r;
    r.type = type;
    r.caption = caption;
    r.text = message;
    r.buttons = buttons;
    r.buttonCaptions = buttonCaptions;
    // The active window, which may be null, becomes the dialog's parent.
    r.parent = QApplication::activeWindow();
    return MessageSeam::show(r);
}

GridRect GridCellRect(int containerWidth, int top, int left, int index, int cellWidth, int cellHeight, int rowGap,
                      int colGap)
{
    // A zero-width cell or a container narrower than one cell still gives
    // one column rather than a division by zero or a negative count.
    int columns = cellWidth > 0 ? (containerWidth - left - colGap) / cellWidth : 1;
    if (columns < 1)
        columns = 1;
    // Example: width 500, left 10, colGap 10 and cellWidth 120 give (500-10-10)/120 = 4 columns,
    // so index 5 falls in row 1, column 1.
    const int row = index / columns;
    const int column = index % columns;
    GridRect r;
    // Continuing the example: left = 120 + 10 + 10 = 140 and right = 140 + 120 + 10 = 270. One gap
    // is added for each column already passed.
    r.left = column * cellWidth + left + column * colGap;
    r.top = row * cellHeight + top + row * rowGap;
    r.right = r.left + cellWidth + colGap;
    r.bottom = r.top + cellHeight + rowGap;
    return r;
}

} // namespace quillor

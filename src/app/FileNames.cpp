// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileNames.h"

#include "FileNameFit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace quillor {

namespace {

const QString kInvalidNameChars = QStringLiteral("\\/:*?\"<>|");

// Where the file name starts: after the last separator.
qsizetype fileNameStart(const QString &path)
{
    // With no '/', lastIndexOf gives -1 and the start is 0, so the whole string is the name.
    return path.lastIndexOf(QLatin1Char('/')) + 1;
}

} // namespace

QString EnsureTrailingBackslash(const QString &path)
{
    if (path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString StripExtension(const QString &path)
{
    const qsizetype start = fileNameStart(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the name's start belongs to a folder. In "a.b/c" the dot is at 1 and the start
    // at 4, so the path comes back whole. For "dir/x.tar.gz" only ".gz" is removed.
    if (dot < start)
        return path;
    return path.left(dot);
}

QString ExtractExtension(const QString &path)
{
    const qsizetype start = fileNameStart(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The extension keeps its dot: "dir/x.mp3" gives ".mp3". A name without a dot gives an empty
    // string.
    if (dot < start)
        return QString();
    return path.mid(dot);
}

bool HasAnyChar(const QString &text, const QString &chars)
{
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
    // A valid name comes back unchanged. Otherwise each of the nine characters in
    // kInvalidNameChars becomes '_', and an empty name comes back empty.
    if (IsValidFileName(name))
        return name;
    QString out = name;
    for (const QChar c : kInvalidNameChars)
        out.replace(c, QLatin1Char('_'));
    return out;
}

QString UniqueFileName(const QString &name, const QString &folder)
{
    const QString dir = EnsureTrailingBackslash(folder);
    // The name and the folder go in as local 8-bit bytes, so FileNameLimit and UniqueFileNameIn
    // work in the file system's encoding. The callback decodes each candidate and checks whether
    // it already exists in the folder.
    const QByteArray encodedDir = QFile::encodeName(dir);
    const std::string unique =
        UniqueFileNameIn(QFile::encodeName(name).toStdString(), FileNameLimit(encodedDir.toStdString()),
                         [&](const std::string &candidate) {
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
    // Matching ignores case and needs the leading dot, as ExtractExtension returns it: ".MKV"
    // matches, "mkv" does not.
    return kMedia.contains(extension, Qt::CaseInsensitive);
}

bool EnsureOutputFolder(const QString &folder)
{
    // An empty folder box would become the file-system root once a
    // separator is ensured; nobody means that, so it is refused.
    QString path = folder.trimmed();
    // Trailing slashes are dropped, but a lone "/" is kept: "  /data//  " becomes "/data", while
    // "///" becomes "/" and is refused.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || path == QLatin1String("/"))
        return false;
    const QFileInfo info(path);
    // An existing path counts only if it is a folder. A missing one is created together with its
    // parents, and mkpath's result is returned.
    if (info.exists())
        return info.isDir();
    return QDir().mkpath(path);
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#include "PartFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace quillor {

namespace {

// Records are a few hundred bytes; anything much larger is not ours.
constexpr qint64 kRecordLimit = 64 * 1024;

} // namespace

// The part path is fixed here as folder/name.part; RecordPath adds ".link" to it.
TPartFile::TPartFile(const QString &folder, const QString &name)
    : folder_(folder), name_(name), partPath_(QDir(folder).filePath(name + QStringLiteral(".part")))
{
}

std::int64_t TPartFile::Resumable(const QString &link, QString &validator) const
{
    validator.clear();
    const QFileInfo part(partPath_);
    // exists() follows symlinks, so a dangling link reports false. Testing isSymLink counts it as
    // a part anyway.
    if (!part.exists() && !part.isSymLink())
        return -1;
    QFile f(RecordPath());
    // An unreadable or oversized record is treated like another link's part.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kRecordLimit)
        return -1;
    // Malformed JSON gives an empty object, so the link test below fails and -1 is returned.
    const QJsonObject o = QJsonDocument::fromJson(f.read(kRecordLimit)).object();
    if (o.value(QStringLiteral("link")).toString() != link)
        return -1;
    // Only a plain file is continued; anything else in its place is
    // replaced by a new part.
    if (!part.isFile() || part.isSymLink())
        return 0;
    validator = o.value(QStringLiteral("validator")).toString();
    // Without a validator the server's version cannot be checked, so the part must start again.
    return validator.isEmpty() ? 0 : part.size();
}

bool TPartFile::WriteRecord(const PartRecord &record) const
{
    // QSaveFile writes to a temporary file and replaces the record only on commit, so a failed
    // write leaves the old record whole.
    QSaveFile f(RecordPath());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject o{{QStringLiteral("link"), record.Link}, {QStringLiteral("validator"), record.Validator}};
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return f.commit();
}

void TPartFile::Discard() const
{
    QFile::remove(partPath_);
    QFile::remove(RecordPath());
}

QString TPartFile::Finish(const std::function<QString(const QString &)> &uniqueName, QString &error) const
{
    const QByteArray from = QFile::encodeName(partPath_);
    QString name = name_;
    // The name is chosen again if another file took it meanwhile: nothing
    // that exists is ever replaced.
    for (int tries = 0; tries < 100; ++tries) {
        const QString path = QDir(folder_).filePath(name);
        // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing a file created
        // after the name was chosen. Any other error ends the attempt at once.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                        RENAME_NOREPLACE) == 0) {
            // The record is removed only after the part has its final name.
            QFile::remove(RecordPath());
            return path;
        }
        if (errno != EEXIST) {
            error = QStringLiteral("cannot name %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return QString();
        }
        // uniqueName always gets the original name. If it returns nothing or that same name,
        // FreeName chooses one. At most 100 names are tried.
        name = uniqueName ? uniqueName(name_) : QString();
        if (name.isEmpty() || name == name_)
            name = FreeName(folder_, name_);
    }
    error = QStringLiteral("cannot find a free name for %1").arg(name_);
    return QString();
}

std::unique_ptr<TPartFile> TPartFile::Locate(const QString &folder, const QString &name, const QString &link,
                                             std::int64_t &offset, QString &validator)
{
    // "clip.tar.gz" gives base "clip.tar" and extension ".gz". A leading dot, as in ".hidden",
    // counts as no extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QDir dir(folder);
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? name : QStringLiteral("%1(%2)%3").arg(base).arg(n).arg(ext);
        auto part = std::make_unique<TPartFile>(folder, candidate);
        offset = part->Resumable(link, validator);
        if (offset >= 0) {
            // This link's part that cannot be continued is removed, and its name is reused for the
            // new part.
            if (offset == 0)
                part->Discard();
            return part;
        }
        const QFileInfo file(dir.filePath(candidate)), partFile(part->PartPath());
        // A candidate is free only when neither the name nor its part exists, with dangling
        // symlinks counted as taken. A leftover record is removed so a new part never looks
        // resumable from an old record.
        if (!file.exists() && !file.isSymLink() && !partFile.exists() && !partFile.isSymLink()) {
            offset = 0;
            QFile::remove(part->RecordPath());
            return part;
        }
    }
    offset = 0;
    // After 10000 candidates, FreeName decides, and it may return the name itself.
    return std::make_unique<TPartFile>(folder, FreeName(folder, name));
}

QString TPartFile::FreeName(const QString &folder, const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QDir dir(folder);
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? name : QStringLiteral("%1(%2)%3").arg(base).arg(n).arg(ext);
        if (!QFileInfo::exists(dir.filePath(candidate)) &&
            !QFileInfo::exists(dir.filePath(candidate + QStringLiteral(".part"))))
            return candidate;
    }
    return name;
}

} // namespace quillor

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A download in progress lies in the folder as "name.ext.part", with a
// small record beside it ("name.ext.part.link") that says which link it
// belongs to and which version of the server's file it holds (its ETag
// or Last-Modified). A later run of the same link continues it from its
// length when the server still has that version, else starts again; the
// finished file gets its name only when it is whole.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace quillor {

struct PartRecord {
    QString Link;      // the link as the user gave it, and which format of it
    QString Validator; // the ETag, else the Last-Modified field, as sent
};

class TPartFile {
public:
    // The file the transfer writes for final name `name` in `folder`.
    TPartFile(const QString &folder, const QString &name);

    QString PartPath() const { return partPath_; }
    QString RecordPath() const { return partPath_ + QStringLiteral(".link"); }
    const QString &Name() const { return name_; }

    // The length of a part of `link` that can be continued (its record
    // names the link and a validator), with the record's validator; 0 for
    // a part of this link that must start again; -1 when the part belongs
    // to another link or there is none.
    std::int64_t Resumable(const QString &link, QString &validator) const;
    // Records what the part holds; false when the record cannot be
    // written (the part can then not be continued, nothing worse).
    bool WriteRecord(const PartRecord &record) const;
    // Removes the part and its record.
    void Discard() const;
    // Gives the whole part its final name without replacing anything: the
    // name itself, or the next free "name(n).ext" (uniqueName chooses it).
    // Returns the path, empty with error set on failure.
    QString Finish(const std::function<QString(const QString &)> &uniqueName, QString &error) const;

    // The part to write for `name` and `link`: the first of name,
    // "base(1).ext", ... whose part is this link's, or else whose name and
    // part are both free. offset and validator tell what can be continued
    // (see Resumable; a part that cannot be continued is removed).
    static std::unique_ptr<TPartFile> Locate(const QString &folder, const QString &name, const QString &link,
                                             std::int64_t &offset, QString &validator);
    // A name in folder free for a new part: neither the name nor its part
    // exists.
    static QString FreeName(const QString &folder, const QString &name);

private:
    QString folder_;
    QString name_;
    QString partPath_;
};

} // namespace quillor

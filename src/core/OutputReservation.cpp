// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputReservation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileNameFit.h"

namespace quillor {
namespace {

// How often a name is tried again after another process changed its hidden
// file under us, and how many names are tried before giving up.
constexpr int kAttemptsPerName = 4;
constexpr int kNamesTried = 64;

struct SplitPath {
    std::string folder; // with its trailing "/", or empty
    std::string name;
};

SplitPath splitPath(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::size_t partFitLimit(const std::string &folder)
{
    const std::size_t limit = FileNameLimit(folder.empty() ? std::string(".") : folder);
    return limit > kPartNameExtra + 16 ? limit - kPartNameExtra : limit;
}

bool pathIs(const std::string &path, int fd)
{
    struct stat byPath {}, byFd {};
    return ::lstat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && byPath.st_dev == byFd.st_dev &&
           byPath.st_ino == byFd.st_ino;
}

bool pathExists(const std::string &path)
{
    struct stat st {};
    // Anything but "there is nothing" counts: a name we cannot look at is
    // no name to write to.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// True while a writer holds the hidden file at `partPath`; a file that is
// not a regular one counts as held, since it is not ours to take over.
bool partHeld(const std::string &partPath)
{
    const int fd = ::open(partPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno != ENOENT;
    struct stat st {};
    bool held = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

enum class Claim { Reserved, Taken, Failed };

bool locksUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

} // namespace

std::string PartPathOf(const std::string &finalPath)
{
    const SplitPath p = splitPath(finalPath);
    return p.folder + "." + p.name + ".part";
}

bool OutputNameTaken(const std::string &finalPath)
{
    return pathExists(finalPath) || partHeld(PartPathOf(finalPath));
}

OutputReservation::~OutputReservation()
{
    Discard();
}

bool OutputReservation::fail(const std::string &what, int error)
{
    lastError_ = what + ": " + std::strerror(error);
    return false;
}

// Reserved: the name is ours; Taken: someone else has it; Failed: the
// folder does not let us create anything (LastError says why).
int OutputReservation::reserveExactly(const std::string &finalPath)
{
    const std::string part = PartPathOf(finalPath);
    for (int attempt = 0; attempt < kAttemptsPerName; ++attempt) {
        if (pathExists(finalPath))
            return int(Claim::Taken);
        const int fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno != EEXIST) {
                fail(part, errno);
                return int(Claim::Failed);
            }
            // A hidden file is there: a living writer's, or one left by a
            // writer that died, which is removed (under its lock, and only
            // while the name still leads to it) so the name can be used.
            const int stale = ::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (stale < 0) {
                if (errno == ENOENT)
                    continue;
                return int(Claim::Taken);
            }
            struct stat st {};
            if (::fstat(stale, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(stale, LOCK_EX | LOCK_NB) != 0) {
                ::close(stale);
                return int(Claim::Taken);
            }
            if (pathIs(part, stale))
                ::unlink(part.c_str());
            ::close(stale);
            continue;
        }
        // Until the lock is held, another process may find the file, take
        // it for a dead writer's and remove it: the name must still lead to
        // this file once it is locked.
        // A file system without locks (some network ones) still gets the
        // file; only a dead writer's file is then never taken over.
        if (::flock(fd, LOCK_EX) != 0 && !locksUnsupported(errno)) {
            if (pathIs(part, fd))
                ::unlink(part.c_str());
            ::close(fd);
            continue;
        }
        if (!pathIs(part, fd)) {
            ::close(fd);
            continue;
        }
        struct stat st {};
        ::fstat(fd, &st);
        fd_ = fd;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        finalPath_ = finalPath;
        partPath_ = part;
        return int(Claim::Reserved);
    }
    return int(Claim::Taken);
}

bool OutputReservation::Reserve(const std::string &wanted)
{
    Discard();
    lastError_.clear();
    wanted_ = wanted;
    const SplitPath p = splitPath(wanted);
    const std::size_t limit = partFitLimit(p.folder);
    std::set<std::string> lost; // names another process got first
    for (int round = 0; round < kNamesTried; ++round) {
        const std::string name = UniqueFileNameIn(p.name, limit, [&](const std::string &candidate) {
            return lost.count(candidate) != 0 || OutputNameTaken(p.folder + candidate);
        });
        const Claim claim = Claim(reserveExactly(p.folder + name));
        if (claim == Claim::Reserved)
            return true;
        if (claim == Claim::Failed)
            return false;
        lost.insert(name);
    }
    lastError_ = wanted + ": no free name for the output";
    return false;
}

bool OutputReservation::StillOurs() const
{
    struct stat st {};
    return fd_ >= 0 && ::lstat(partPath_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

bool OutputReservation::Publish()
{
    if (fd_ < 0)
        return fail(finalPath_, EBADF);
    // The data reaches the disk before the name does: after a power cut the
    // final name never leads to a file whose blocks were not yet written.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        return fail(partPath_, errno);
    if (!StillOurs())
        return fail(partPath_, ENOENT);
    const SplitPath p = splitPath(wanted_);
    const std::size_t limit = partFitLimit(p.folder);
    std::set<std::string> lost; // names that were taken when we tried them
    for (int round = 0; round < kNamesTried; ++round) {
        int error = 0;
        if (::renameat2(AT_FDCWD, partPath_.c_str(), AT_FDCWD, finalPath_.c_str(), RENAME_NOREPLACE) == 0) {
            release();
            return true;
        }
        error = errno;
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
            // A file system without the no-replace rename: a hard link
            // fails just as well when the name is taken.
            if (::link(partPath_.c_str(), finalPath_.c_str()) == 0) {
                ::unlink(partPath_.c_str());
                release();
                return true;
            }
            error = errno;
            if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
                // Neither (vfat and the like): look, then move.
                if (pathExists(finalPath_)) {
                    error = EEXIST;
                } else if (::rename(partPath_.c_str(), finalPath_.c_str()) == 0) {
                    release();
                    return true;
                } else {
                    error = errno;
                }
            }
        }
        if (error != EEXIST && error != ENOTEMPTY)
            return fail(finalPath_, error);
        lost.insert(splitPath(finalPath_).name);
        finalPath_ = p.folder + UniqueFileNameIn(p.name, limit, [&](const std::string &c) {
                         return lost.count(c) != 0 || OutputNameTaken(p.folder + c);
                     });
    }
    return fail(finalPath_, EEXIST);
}

void OutputReservation::Discard()
{
    if (fd_ < 0)
        return;
    if (StillOurs())
        ::unlink(partPath_.c_str());
    release();
}

void OutputReservation::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    partPath_.clear();
}

} // namespace quillor

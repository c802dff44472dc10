// Folders held open by the write road on POSIX systems: names made, renamed and removed under a
// checked folder descriptor, and the user's own state folder, checked one folder at a time.
#include "userfileplatform.h"

#include "userfileposix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace UserFilePlatform {

using namespace Posix;

namespace {

QString notOwnFolderText(const QString &folder, const QString &why)
{
    return QCoreApplication::translate("UserFileWrite", "the folder %1 is not this user's own: %2").arg(folder, why);
}

QString folderFailureText(const QString &folder, const QString &why)
{
    return QStringLiteral("%1: %2").arg(folder, why);
}

} // namespace

Descriptor openFolder(const QString &path, QString *reason)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        setReason(reason);
    return Descriptor(fd);
}

bool folderIsOwnAlone(const Descriptor &folder)
{
    struct stat info;
    if (!folder.isOpen() || ::fstat(folder.fd(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & S_ISVTX) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

State stateIn(const Descriptor &folder, const QString &name)
{
    struct stat info;
    if (::fstatat(folder.fd(), encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return State();
    return stateFrom(info);
}

State nameIn(const Descriptor &folder, const QString &name, QString *linkTarget)
{
    linkTarget->clear();
    // The link itself, opened without following it: its owner and its target come from it.
    const Descriptor held(::openat(folder.fd(), encoded(name).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!held.isOpen() || ::fstat(held.fd(), &info) != 0)
        return State();
    if (S_ISLNK(info.st_mode)) {
        QByteArray target(std::max<qint64>(qint64(info.st_size), 255) + 1, Qt::Uninitialized);
        const ssize_t got = ::readlinkat(held.fd(), "", target.data(), size_t(target.size()));
        if (got < 0 || got >= target.size())
            return State();
        target.truncate(got);
        *linkTarget = QFile::decodeName(target);
    }
    return stateFrom(info);
}

bool mayFollowLink(const State &folder, const State &link)
{
    const unsigned user = ::geteuid();
    const bool othersMayChange = folder.owner != user || (folder.mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersMayChange || link.owner == user || link.owner == folder.owner;
}

QString linkRefusal(const QString &path, unsigned owner)
{
    return QCoreApplication::translate("UserFileWrite",
                                       "%1 is a symbolic link of another user (%2) in a folder that others may change: "
                                       "it is followed only where it is yours or the folder owner's")
            .arg(path)
            .arg(owner);
}

namespace {

// The most links one walk follows, as the system's own lookup.
constexpr int linksFollowedAtMost = 40;

// Where a walk stands: a folder held open for looking up names only, and its path from the root.
struct Walk
{
    Descriptor folder;
    State state;
    QStringList names;

    QString path() const { return QLatin1Char('/') + names.join(QLatin1Char('/')); }
    QString pathOf(const QString &name) const { return names.isEmpty() ? QLatin1Char('/') + name : path() + QLatin1Char('/') + name; }

    bool startAtRoot(QString *reason)
    {
        folder = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        names.clear();
        state = stateOf(folder);
        if (!folder.isOpen())
            setReason(reason);
        return folder.isOpen();
    }

    // Each name from where the walk stands; a link is read through itself and its names walked
    // in its place, from the root where it names an absolute path.
    bool walk(const QStringList &path, int *linksLeft, QString *reason)
    {
        for (const QString &name : path) {
            if (name.isEmpty() || name == QLatin1String("."))
                continue;
            if (name == QLatin1String("..")) {
                // The folder above the one the walk stands in, as the system goes up: at the root
                // it stays.
                if (names.isEmpty())
                    continue;
                Descriptor up(::openat(folder.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!up.isOpen()) {
                    setReason(reason);
                    return false;
                }
                folder = std::move(up);
                state = stateOf(folder);
                names.removeLast();
                continue;
            }
            QString target;
            Descriptor next(::openat(folder.fd(), encoded(name).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat info;
            if (!next.isOpen() || ::fstat(next.fd(), &info) != 0) {
                setReason(reason);
                return false;
            }
            if (S_ISDIR(info.st_mode)) {
                folder = std::move(next);
                state = stateFrom(info);
                names.append(name);
                continue;
            }
            if (!S_ISLNK(info.st_mode)) {
                *reason = errorText(ENOTDIR);
                return false;
            }
            if (--*linksLeft < 0) {
                *reason = errorText(ELOOP);
                return false;
            }
            const State link = stateFrom(info);
            if (!mayFollowLink(state, link)) {
                *reason = linkRefusal(pathOf(name), link.owner);
                return false;
            }
            QByteArray bytes(std::max<qint64>(qint64(info.st_size), 255) + 1, Qt::Uninitialized);
            const ssize_t got = ::readlinkat(next.fd(), "", bytes.data(), size_t(bytes.size()));
            if (got < 0 || got >= bytes.size()) {
                *reason = got < 0 ? lastError() : errorText(ENAMETOOLONG);
                return false;
            }
            bytes.truncate(got);
            target = QFile::decodeName(bytes);
            if (target.startsWith(QLatin1Char('/')) && !startAtRoot(reason))
                return false;
            if (!walk(target.split(QLatin1Char('/')), linksLeft, reason))
                return false;
        }
        return true;
    }
};

} // namespace

Descriptor walkToFolder(const QString &path, QString *physical, State *state, QString *reason)
{
    Walk walk;
    int linksLeft = linksFollowedAtMost;
    if (!walk.startAtRoot(reason) || !walk.walk(QFileInfo(path).absoluteFilePath().split(QLatin1Char('/')), &linksLeft, reason))
        return Descriptor();
    // Opened for reading through the folder the walk reached, not by its name; a folder this user
    // may only pass through stays held for looking up names.
    Descriptor folder(::openat(walk.folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen() && errno != EACCES) {
        setReason(reason);
        return Descriptor();
    }
    if (!folder.isOpen())
        folder = std::move(walk.folder);
    *physical = walk.path();
    *state = stateOf(folder);
    return folder;
}

bool lockForWriting(const Descriptor &file, int waitMs, QString *reason)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The system's wait cannot be bounded: the lock is asked for again, less often the longer
    // another writer holds it.
    int waited = 0;
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        if (::fcntl(file.fd(), F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EINVAL || volumeKeepsNone(errno) || errno == ENOLCK)
            return true; // a volume that locks nothing: no other writer of ours can be kept out
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            setReason(reason);
            return false;
        }
        if (waited >= waitMs) {
            *reason = QCoreApplication::translate("UserFileWrite", "another write of the file held it for %1 seconds")
                              .arg(waitMs / 1000);
            return false;
        }
        QThread::msleep(unsigned(pause));
        waited += pause;
    }
}

bool reserveRoom(const Descriptor &file, qint64 size, QString *reason)
{
    // Only the system's own reservation: an emulation that writes into the file would change it.
    if (size <= 0 || ::fallocate(file.fd(), FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0)
        return true;
    if (errno != ENOSPC && errno != EDQUOT)
        return true;
    setReason(reason);
    return false;
}

QStringList namesOf(const Descriptor &folder)
{
    QStringList names;
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return names;
    }
    while (const struct dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(listing);
    return names;
}

Descriptor createIn(const Descriptor &folder, const QString &name, QString *reason, int *code, bool withDefaults)
{
    const int fd = ::openat(folder.fd(), encoded(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            withDefaults ? 0666 : 0600);
    if (code)
        *code = fd < 0 ? errno : 0;
    if (fd < 0)
        setReason(reason);
    else if (!withDefaults)
        ::fremovexattr(fd, accessListName);
    return Descriptor(fd);
}

Descriptor openRegular(const Descriptor &folder, const QString &name, bool writing, State *state, QString *reason)
{
    Descriptor file(::openat(folder.fd(), encoded(name).constData(),
                             (writing ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) {
        // A link in the file's place answers ELOOP.
        *reason = errno == ELOOP ? QCoreApplication::translate("UserFileWrite", "it was replaced while it was written")
                                 : lastError();
        return Descriptor();
    }
    *state = stateOf(file);
    if (!state->regular) {
        *reason = QCoreApplication::translate("UserFileWrite", "it was replaced while it was written");
        return Descriptor();
    }
    return file;
}

Descriptor openChecked(const Descriptor &folder, const QString &name, const State &checked, bool writing,
                       QString *reason)
{
    State now;
    Descriptor file = openRegular(folder, name, writing, &now, reason);
    if (file.isOpen() && !now.sameFileOfOwner(checked)) {
        *reason = QCoreApplication::translate("UserFileWrite", "it was replaced while it was written");
        return Descriptor();
    }
    return file;
}

Descriptor reopenForReading(const Descriptor &file, QString *reason)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file.fd());
    Descriptor again(::open(link, O_RDONLY | O_CLOEXEC));
    if (again.isOpen() && stateOf(again).sameFile(stateOf(file)))
        return again;
    // Without /proc: a second descriptor of the same description.
    Descriptor same(::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0));
    if (!same.isOpen())
        setReason(reason);
    return same;
}

bool renameIn(const Descriptor &folder, const QString &from, const QString &to, QString *reason, bool *clash)
{
    const QByteArray source = encoded(from);
    const QByteArray name = encoded(to);
    *clash = false;
    if (::renameat2(folder.fd(), source.constData(), folder.fd(), name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        *clash = true;
        setReason(reason);
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        setReason(reason);
        return false;
    }
    // A volume without the flag: the name is looked at first, in a folder no one else changes.
    struct stat info;
    if (::fstatat(folder.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        *clash = true;
        *reason = errorText(EEXIST);
        return false;
    }
    if (::renameat2(folder.fd(), source.constData(), folder.fd(), name.constData(), 0) == 0)
        return true;
    setReason(reason);
    return false;
}

bool renameBetween(const Descriptor &fromFolder, const QString &from, const Descriptor &toFolder, const QString &to,
                   QString *reason)
{
    if (::renameat2(fromFolder.fd(), encoded(from).constData(), toFolder.fd(), encoded(to).constData(), 0) == 0)
        return true;
    setReason(reason);
    return false;
}

bool exchangeIn(const Descriptor &folder, const QString &one, const QString &other, QString *reason,
                bool *unsupported)
{
    if (::renameat2(folder.fd(), encoded(one).constData(), folder.fd(), encoded(other).constData(), RENAME_EXCHANGE) == 0)
        return true;
    *unsupported = errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    setReason(reason);
    return false;
}

bool linkIn(const Descriptor &folder, const QString &from, const QString &to, QString *reason, bool *clash)
{
    if (::linkat(folder.fd(), encoded(from).constData(), folder.fd(), encoded(to).constData(), 0) == 0)
        return true;
    *clash = errno == EEXIST;
    setReason(reason);
    return false;
}

bool removeIn(const Descriptor &folder, const QString &name, const Descriptor &made, QString *reason)
{
    const State own = stateOf(made);
    const State there = stateIn(folder, name);
    if (!there.exists || (own.exists && !there.sameFile(own)))
        return true;
    return removeIn(folder, name, reason);
}

bool removeIn(const Descriptor &folder, const QString &name, const State &made, QString *reason)
{
    const State there = stateIn(folder, name);
    if (!there.exists || (made.exists && !there.sameFileOfOwner(made)))
        return true;
    return removeIn(folder, name, reason);
}

bool removeIn(const Descriptor &folder, const QString &name, QString *reason)
{
    if (::unlinkat(folder.fd(), encoded(name).constData(), 0) == 0 || errno == ENOENT)
        return true;
    setReason(reason);
    return false;
}

bool syncFolder(const Descriptor &folder, QString *reason)
{
    if (::fsync(folder.fd()) == 0 || errno == EINVAL || volumeKeepsNone(errno))
        return true;
    setReason(reason);
    return false;
}

qint64 roomIn(const Descriptor &folder)
{
    struct statvfs room;
    if (::fstatvfs(folder.fd(), &room) != 0)
        return -1;
    return qint64(room.f_bavail) * qint64(room.f_frsize);
}

bool isOutOfRoom(const QString &reason)
{
    return reason == errorText(ENOSPC) || reason == errorText(EDQUOT);
}

// A vfat root folder that is full answers ENOSPC, or through FUSE EPERM, although its volume
// still has room for files; so does a volume without free inodes.
bool takesNoMoreNames(const Descriptor &folder, int code)
{
    if (code != ENOSPC && code != EPERM)
        return false;
    struct statvfs room;
    return ::fstatvfs(folder.fd(), &room) == 0 && room.f_bavail > 16 && ::faccessat(folder.fd(), ".", W_OK, 0) == 0;
}

bool mayChangeFolder(const QString &folder)
{
    return ::access(encoded(folder).constData(), W_OK | X_OK) == 0;
}

bool mayChangeFolder(const Descriptor &folder)
{
    return ::faccessat(folder.fd(), ".", W_OK | X_OK, 0) == 0;
}

namespace {

QString stateFolder()
{
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(state)) {
        QString home = QFile::decodeName(qgetenv("HOME"));
        if (home.isEmpty()) {
            if (const struct passwd *user = ::getpwuid(::geteuid()))
                home = QFile::decodeName(user->pw_dir);
        }
        state = home + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(state);
}

} // namespace

QString keptFolder()
{
    return stateFolder() + QStringLiteral("/ostrel/kept");
}

Descriptor ownKeptFolder(bool make, QString *refusal)
{
    return ownStateFolder(QStringLiteral("kept"), make, refusal);
}

// Each folder is opened from the one above it without following a link and judged by what that
// descriptor names; the last one's descriptor is what the caller makes its files under, so that
// no name is looked up twice. The folders above the state folder are the user's home as the
// system set it up.
Descriptor ownStateFolder(const QString &folderName, bool make, QString *refusal)
{
    refusal->clear();
    const QString state = stateFolder();
    const QFileInfo stateInfo(state);
    const QString above = stateInfo.absolutePath();
    if (make && !QFileInfo::exists(above))
        QDir().mkpath(above);
    Descriptor parent(::open(encoded(above).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen()) {
        if (errno != ENOENT || make)
            *refusal = folderFailureText(above, lastError());
        return Descriptor();
    }
    const uid_t user = ::geteuid();
    const QStringList names{stateInfo.fileName(), QStringLiteral("ostrel"), folderName};
    QString path = above;
    for (int i = 0; i < names.size(); ++i) {
        path += QLatin1Char('/') + names.at(i);
        const QByteArray name = encoded(names.at(i));
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(parent.fd(), name.constData(), flags);
        if (fd < 0 && errno == ENOENT) {
            if (!make)
                return Descriptor();
            // XDG's rule for the user's own folders.
            if (::mkdirat(parent.fd(), name.constData(), 0700) != 0 && errno != EEXIST) {
                *refusal = folderFailureText(path, lastError());
                return Descriptor();
            }
            fd = ::openat(parent.fd(), name.constData(), flags);
        }
        if (fd < 0) {
            // A symbolic link answers ELOOP, or ENOTDIR where it names no folder.
            struct stat info;
            const bool link = ::fstatat(parent.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISLNK(info.st_mode);
            *refusal = link ? notOwnFolderText(path, QCoreApplication::translate("UserFileWrite", "it is a symbolic link"))
                            : folderFailureText(path, lastError());
            return Descriptor();
        }
        Descriptor folder(fd);
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            *refusal = folderFailureText(path, lastError());
            return Descriptor();
        }
        if (info.st_uid != user) {
            *refusal = notOwnFolderText(path, QCoreApplication::translate("UserFileWrite", "another user owns it"));
            return Descriptor();
        }
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            *refusal = notOwnFolderText(path, QCoreApplication::translate("UserFileWrite", "other users may write to it"));
            return Descriptor();
        }
        // The program's own folders are its user's alone, also those an earlier version made.
        if (i > 0 && make && (info.st_mode & 077) != 0)
            ::fchmod(fd, info.st_mode & 0700);
        parent = std::move(folder);
    }
    return parent;
}

} // namespace UserFilePlatform

// Folders held open by the write road on POSIX systems: names made, renamed and removed under a
// checked folder descriptor, and the user's own state folder, checked one folder at a time.
#include "userfileplatform.h"

#include "userfileposix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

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

Descriptor openChecked(const Descriptor &folder, const QString &name, const State &checked, bool writing,
                       QString *reason)
{
    Descriptor file(::openat(folder.fd(), encoded(name).constData(),
                             (writing ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) {
        // A link in the file's place answers ELOOP.
        *reason = errno == ELOOP ? QCoreApplication::translate("UserFileWrite", "it was replaced while it was written")
                                 : lastError();
        return Descriptor();
    }
    const State now = stateOf(file);
    if (!now.regular || !now.sameFile(checked)) {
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

void roomForDescriptors(int count)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    // What the rest of the process holds is not counted: a margin stands for it.
    const rlim_t wanted = rlim_t(count) + 1024;
    if (limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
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

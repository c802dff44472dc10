// Folders of the program's own that a write of the settings passes through, on POSIX systems:
// each held by the descriptor it was checked through, the names in it made, renamed and removed
// under that descriptor.
#include "userfileplatform.h"

#include "userfileposix.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace UserFilePlatform {

using namespace Posix;

namespace OwnFolders {

namespace {

// O_NOFOLLOW makes the open fail when the last name of the path is a link; links in the names
// before it are still followed.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// False for a closed descriptor too, so callers need no check of their own; info is filled only
// when true is returned.
bool statOf(const Descriptor &folder, struct stat *info)
{
    return folder.isOpen() && ::fstat(folder.fd(), info) == 0;
}

} // namespace

Descriptor open(const QString &path, QString *reason)
{
    Descriptor folder(::open(encoded(path).constData(), folderFlags));
    if (!folder.isOpen())
        setReason(reason);
    return folder;
}

bool isUsersAlone(const Descriptor &folder)
{
    struct stat info;
    // One bit for group or others is enough to refuse: 0700 passes, while 0750 leaves 050 after
    // the mask.
    return statOf(folder, &info) && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool isStickyShared(const Descriptor &folder)
{
    struct stat info;
    // The sticky bit keeps other users from renaming or removing entries they do not own, but not
    // the folder's owner, who must therefore be root or this user. A root-owned folder of mode
    // 1777 passes.
    return statOf(folder, &info) && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0
            && (info.st_uid == 0 || info.st_uid == ::geteuid());
}

bool isInMemory(const Descriptor &folder)
{
    constexpr long tmpfsMagic = 0x01021994;
    constexpr long ramfsMagic = 0x858458f6;
    struct statfs volume;
    // The type of f_type differs between architectures, so it is brought to the type of the
    // constants before comparing.
    return folder.isOpen() && ::fstatfs(folder.fd(), &volume) == 0
            && (long(volume.f_type) == tmpfsMagic || long(volume.f_type) == ramfsMagic);
}

Descriptor makeFolder(const Descriptor &parent, const QString &name, QString *reason)
{
    const QByteArray encodedName = encoded(name);
    // mkdirat fails on a name already taken, even by a link, so an existing folder is never
    // adopted.
    if (::mkdirat(parent.fd(), encodedName.constData(), 0700) != 0) {
        setReason(reason);
        return {};
    }
    // The name could be replaced between making and opening it, hence no link is followed and the
    // owner is checked on the opened folder.
    Descriptor folder(::openat(parent.fd(), encodedName.constData(), folderFlags));
    struct stat info;
    if (!statOf(folder, &info) || info.st_uid != ::geteuid()) {
        setReason(reason);
        return {};
    }
    // The file mask may have taken more away, never added.
    if ((info.st_mode & 0777) != 0700 && ::fchmod(folder.fd(), 0700) != 0) {
        setReason(reason);
        return {};
    }
    return folder;
}

Descriptor openFile(const Descriptor &folder, const QString &name, QString *reason)
{
    Descriptor file(::openat(folder.fd(), encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen())
        setReason(reason);
    return file;
}

Descriptor openToWrite(const Descriptor &folder, const QString &name, QString *reason)
{
    // Without O_TRUNC or O_EXCL an existing file opens with its content in place; 0600 applies
    // only to a file made here.
    Descriptor file(::openat(folder.fd(), encoded(name).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen())
        setReason(reason);
    return file;
}

bool symlink(const Descriptor &folder, const QString &target, const QString &name, QString *reason)
{
    // The target is stored as text and need not exist. A name already taken makes the call fail
    // and is not replaced.
    if (::symlinkat(encoded(target).constData(), folder.fd(), encoded(name).constData()) == 0)
        return true;
    setReason(reason);
    return false;
}

void removeFolder(const Descriptor &parent, const QString &name)
{
    const QByteArray encodedName = encoded(name);
    Descriptor folder(::openat(parent.fd(), encodedName.constData(), folderFlags));
    struct stat info;
    if (!statOf(folder, &info) || info.st_uid != ::geteuid())
        return;
    // The names are collected before the first removal, so the listing is not disturbed.
    // Subfolders are not emptied: one inside stays, and the folder with it.
    for (const QString &inside : namesIn(folder))
        ::unlinkat(folder.fd(), encoded(inside).constData(), 0);
    ::unlinkat(parent.fd(), encodedName.constData(), AT_REMOVEDIR);
}

QStringList namesIn(const Descriptor &folder)
{
    QStringList names;
    // Opening "." gives the listing a read position of its own; a duplicated descriptor would
    // share it, and a second listing would start where the first ended.
    const int listed = ::openat(folder.fd(), ".", folderFlags);
    DIR *entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        // fdopendir takes over the descriptor only on success, after which closedir closes it.
        if (listed >= 0)
            ::close(listed);
        return names;
    }
    while (const struct dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(entries);
    return names;
}

bool setModified(const Descriptor &file, qint64 msecs, QString *reason)
{
    // 1500 ms becomes 1 s and 500000000 ns.
    const struct timespec modified{time_t(msecs / 1000), long(msecs % 1000) * 1000000};
    // UTIME_OMIT leaves the access time as it is.
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    if (::futimens(file.fd(), times) == 0)
        return true;
    setReason(reason);
    return false;
}

namespace {

QByteArray stampFrom(const struct stat &info)
{
    // The change time also shows a write whose modification time was set back afterwards. Seven
    // fields of equal size leave no padding, so stamps can be compared byte by byte.
    const qint64 fields[] = {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
                             qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char *>(fields), sizeof(fields));
}

} // namespace

QByteArray stampOf(const QString &path)
{
    struct stat info;
    // Links are followed, as in readStamped, so both describe the same file. Any failure gives an
    // empty stamp, not only a missing file.
    return ::stat(encoded(path).constData(), &info) == 0 ? stampFrom(info) : QByteArray();
}

bool readStamped(const QString &path, QByteArray *bytes, QByteArray *stamp, QString *reason)
{
    bytes->clear();
    stamp->clear();
    Descriptor file(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC));
    // A missing file counts as success, with bytes and stamp both empty.
    if (!file.isOpen() && errno == ENOENT)
        return true;
    struct stat info;
    // The stamp is taken from the opened file before its bytes are read, so a change during the
    // read makes a later stamp differ.
    if (!file.isOpen() || ::fstat(file.fd(), &info) != 0) {
        setReason(reason);
        return false;
    }
    *stamp = stampFrom(info);
    return readWhole(file, bytes, reason, -1);
}

int nameLimit(const Descriptor &folder)
{
    const long limit = ::fpathconf(folder.fd(), _PC_NAME_MAX);
    // fpathconf gives -1 both for an error and for no limit; these, and values from 4096 up,
    // become 255. The limit counts encoded bytes, not characters.
    return limit > 0 && limit < 4096 ? int(limit) : 255;
}

// The folder's own path walks fewer names than one through the descriptor, and each name opened
// by path is walked again.
QString pathTo(const Descriptor &folder, const QString &path)
{
    struct stat held;
    if (!statOf(folder, &held))
        return path;
    const auto names = [&held](const QString &candidate) {
        struct stat named;
        // Device and inode together identify the folder, so a path that now leads to a replacement
        // is not accepted.
        return ::stat(encoded(candidate).constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
    };
    if (names(path))
        return path;
    const QString through = QStringLiteral("/proc/self/fd/%1").arg(folder.fd());
    // The link in /proc leads to the held folder even after a rename. If neither leads there, path
    // comes back unconfirmed.
    return names(through) ? through : path;
}

} // namespace OwnFolders

} // namespace UserFilePlatform

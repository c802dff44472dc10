/*
 * Wraps the Linux calls for replacing a user's file: create a new one, write and sync it, give it
 * the owner, mode and extended attributes of the earlier one, then rename or exchange the names.
 * Failures come back as a return value, mostly with the text of errno in reason, so errno has to
 * be read before another call can change it. A Descriptor owns its number and closes it at the end
 * of its life. The functions keep no state between calls; the order of the steps is up to the
 * caller.
 */
#include "userfileplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace UserFilePlatform {

namespace {

// The largest piece one system call moves.
constexpr qint64 largestPiece = qint64(1) << 30;
// Volumes served by a process of their own through the kernel's FUSE bridge, which passes no
// volume-wide sync on to that process.
constexpr long fuseMagic = 0x65735546;

// The returned array is a temporary that lives to the end of the full expression, long enough for
// constData() inside a system call's arguments.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString lastError()
{
    return errorText(errno);
}

// Call it straight after the failed call, while errno still belongs to it. A null reason is
// accepted here, unlike in the places that assign *reason directly.
void setReason(QString *reason)
{
    if (reason)
        *reason = lastError();
}

// What a volume that keeps no such fact answers (vfat, exFAT, some FUSE volumes).
bool volumeKeepsNone(int code)
{
    // ENOTSUP and EOPNOTSUPP are one number on Linux, which a chain of || bears and a switch would
    // reject as a duplicate case.
    return code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}

State stateFrom(const struct stat &info)
{
    State state;
    state.exists = true;
    state.regular = S_ISREG(info.st_mode);
    state.folder = S_ISDIR(info.st_mode);
    state.size = qint64(info.st_size);
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file type
    // bits.
    state.mode = info.st_mode & 07777;
    state.owner = info.st_uid;
    state.group = info.st_gid;
    state.links = qint64(info.st_nlink);
    state.device = info.st_dev;
    state.inode = info.st_ino;
    return state;
}

// The names of a file's extended attributes; empty where the volume keeps none.
bool attributeNames(const QByteArray &path, int fd, QList<QByteArray> *names, QString *reason)
{
    names->clear();
    // The first call asks for the size, the second fetches the list. When the list grows in
    // between, the second fails with ERANGE and the pair starts again, eight times at most. An fd
    // of 0 or more takes precedence over path.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.constData(), nullptr, 0);
        if (size < 0) {
            if (volumeKeepsNone(errno))
                return true;
            setReason(reason);
            return false;
        }
        if (size == 0)
            return true;
        QByteArray list(size, Qt::Uninitialized);
        const ssize_t got = fd >= 0 ? ::flistxattr(fd, list.data(), size_t(size))
                                    : ::listxattr(path.constData(), list.data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue; // the list grew meanwhile
        if (got < 0) {
            setReason(reason);
            return false;
        }
        // The list may also have shrunk since its size was asked.
        list.truncate(got);
        // Each name ends in a NUL, so "user.a\0user.b\0" splits into two names and an empty piece,
        // which is skipped.
        for (const QByteArray &name : list.split('\0')) {
            if (!name.isEmpty())
                names->append(name);
        }
        return true;
    }
    *reason = errorText(ERANGE);
    return false;
}

// Asks for the size and fetches in the same way as attributeNames. A volume without attributes is
// a failure here, because the name has just been listed.
bool attributeValue(const QByteArray &path, const QByteArray &name, QByteArray *value, QString *reason)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0) {
            setReason(reason);
            return false;
        }
        value->resize(size);
        const ssize_t got = ::getxattr(path.constData(), name.constData(), value->data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0) {
            setReason(reason);
            return false;
        }
        value->truncate(got);
        return true;
    }
    *reason = errorText(ERANGE);
    return false;
}

Descriptor create(const QString &path, mode_t mode, QString *reason, bool *clash)
{
    // O_EXCL fails on any existing name, a symbolic link included, so the descriptor is always for
    // a file made by this call. The process umask still takes bits from mode.
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Read before setReason, whose work may change errno. The caller can use clash to tell a taken
    // name from a real failure.
    if (clash)
        *clash = fd < 0 && errno == EEXIST;
    if (fd < 0)
        setReason(reason);
    return Descriptor(fd);
}

} // namespace

Descriptor::~Descriptor()
{
    // An error from this close is lost; a caller that needs to know calls close(reason) first.
    if (m_fd >= 0)
        ::close(m_fd);
}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    // Without this test, a move onto itself would close the file it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool Descriptor::close(QString *reason)
{
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    // Cleared before the system call, so the destructor cannot close a number that may meanwhile
    // belong to another file. A second close then returns true.
    m_fd = -1;
    // The descriptor is gone whatever close says; EINTR is no failure of the data.
    if (::close(fd) != 0 && errno != EINTR) {
        setReason(reason);
        return false;
    }
    return true;
}

State stateOf(const QString &path, QString *reason)
{
    struct stat info;
    // stat follows symbolic links, so the state is that of the file at the end. A missing file
    // fills reason as well.
    if (::stat(encoded(path).constData(), &info) != 0) {
        setReason(reason);
        return State();
    }
    return stateFrom(info);
}

State stateOf(const Descriptor &file)
{
    struct stat info;
    // Asks the open file and not a name, so the answer holds after a rename or removal too.
    if (!file.isOpen() || ::fstat(file.fd(), &info) != 0)
        return State();
    return stateFrom(info);
}

Descriptor createNew(const QString &path, QString *reason, bool *clash)
{
    // Only the owner can read the file until its mode is changed, as giveIdentity does.
    return create(path, 0600, reason, clash);
}

Descriptor createNewWithDefaults(const QString &path, QString *reason, bool *clash)
{
    // The umask decides the final mode: 022 turns 0666 into 0644.
    return create(path, 0666, reason, clash);
}

Descriptor openForReading(const QString &path, QString *reason)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        setReason(reason);
    return Descriptor(fd);
}

Descriptor openForWriting(const QString &path, QString *reason)
{
    // Neither creates nor truncates: the old bytes stay until they are overwritten or cutTo
    // removes them.
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        setReason(reason);
    return Descriptor(fd);
}

// A negative offset writes at the descriptor's own position and moves it; otherwise pwrite writes
// at offset and leaves that position alone. After a failure, part of the data may already be in
// the file.
bool writeAll(const Descriptor &file, const char *data, qint64 size, QString *reason, qint64 offset)
{
    while (size > 0) {
        // 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB, when the system takes each one whole.
        const size_t piece = size_t(std::min(size, largestPiece));
        const ssize_t written = offset < 0 ? ::write(file.fd(), data, piece) : ::pwrite(file.fd(), data, piece, off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno and would repeat forever, so it is reported as a full disk.
        if (written <= 0) {
            // A write the system took only in part says why at the next one.
            *reason = written < 0 ? lastError() : errorText(ENOSPC);
            return false;
        }
        data += written;
        size -= written;
        if (offset >= 0)
            offset += written;
    }
    return true;
}

// May return less than size, so a caller that wants it all has to loop; 0 is the end of the file
// and -1 a failure.
qint64 read(const Descriptor &file, char *data, qint64 size, QString *reason)
{
    for (;;) {
        const ssize_t got = ::read(file.fd(), data, size_t(std::min(size, largestPiece)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            setReason(reason);
        return got;
    }
}

bool cutTo(const Descriptor &file, qint64 size, QString *reason)
{
    // A size beyond the present end makes the file longer, with zero bytes in the gap.
    if (::ftruncate(file.fd(), off_t(size)) == 0)
        return true;
    setReason(reason);
    return false;
}

void startWriteOut(const Descriptor &file)
{
    // Only a hint: where the volume cannot start it, the sync later does the whole work.
    ::sync_file_range(file.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool syncData(const Descriptor &file, QString *reason)
{
    // A filesystem that defers its space check reports a full disk only here.
    if (::fdatasync(file.fd()) == 0 || errno == EINVAL)
        return true;
    // EINVAL, for a file that cannot be synced at all, has counted as success above.
    setReason(reason);
    return false;
}

bool syncVolume(const QString &path, QString *reason)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setReason(reason);
        return false;
    }
    // Closes fd on each return below, and only after setReason has read errno.
    const Descriptor folder(fd);
    struct statfs volume;
    // Returns false with reason untouched: the volume sync cannot be relied on here, which is not
    // a report of lost data.
    if (::fstatfs(fd, &volume) != 0 || long(volume.f_type) == fuseMagic)
        return false;
    // Reports a failed write-out of any file of the volume since this descriptor was opened;
    // the caller then finds the file by syncing each one.
    if (::syncfs(fd) == 0)
        return true;
    setReason(reason);
    return false;
}

// Syncing a file does not make its name last; a new or renamed entry is sure to survive a crash
// only once its folder is synced.
bool syncFolder(const QString &folder, QString *reason)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setReason(reason);
        return false;
    }
    const Descriptor held(fd);
    if (::fsync(fd) == 0 || errno == EINVAL || volumeKeepsNone(errno))
        return true;
    setReason(reason);
    return false;
}

// The owner comes before the mode because a change of owner can clear the set-user-ID and
// set-group-ID bits, which fchmod then restores. Attributes are read through the path earlier, so
// the earlier file must still be there. After CannotGive the new file may hold part of the
// identity.
Identity giveIdentity(const Descriptor &file, const QString &earlier, const State &earlierState, QString *reason,
                      const State *own)
{
    const State now = own ? *own : stateOf(file);
    // Skipped when both already match, so a volume or user that may not change owners causes no
    // needless failure.
    if (now.owner != earlierState.owner || now.group != earlierState.group) {
        if (::fchown(file.fd(), earlierState.owner, earlierState.group) != 0 && !volumeKeepsNone(errno)) {
            setReason(reason);
            return Identity::CannotGive;
        }
        // A volume that takes the change without keeping it keeps no owners at all.
    }
    // vfat through FUSE answers ENOSYS, some kernels' vfat EPERM: the volume keeps no mode.
    if (::fchmod(file.fd(), mode_t(earlierState.mode)) != 0 && !volumeKeepsNone(errno) && errno != EPERM) {
        setReason(reason);
        return Identity::CannotGive;
    }
    // Every extended attribute, the access lists among them; the new file's own ones (from the
    // folder's default list) go where the earlier file had none, so that nothing is widened.
    if (earlier.isEmpty())
        return Identity::Given;
    const QByteArray earlierPath = encoded(earlier);
    QList<QByteArray> names;
    if (!attributeNames(earlierPath, -1, &names, reason))
        return Identity::CannotGive;
    for (const QByteArray &name : std::as_const(names)) {
        QByteArray value;
        if (!attributeValue(earlierPath, name, &value, reason))
            return Identity::CannotGive;
        // Flag 0 creates the attribute or replaces one that the new file already has.
        if (::fsetxattr(file.fd(), name.constData(), value.constData(), size_t(value.size()), 0) != 0
            && !volumeKeepsNone(errno)) {
            *reason = QStringLiteral("%1 (%2)").arg(lastError(), QString::fromUtf8(name));
            return Identity::CannotGive;
        }
    }
    QList<QByteArray> ownNames;
    if (!attributeNames(QByteArray(), file.fd(), &ownNames, reason))
        return Identity::CannotGive;
    // If the earlier file has user.a and the new one user.a and system.posix_acl_access, the loop
    // removes only the latter.
    const QSet<QByteArray> kept(names.cbegin(), names.cend());
    for (const QByteArray &name : std::as_const(ownNames)) {
        if (!kept.contains(name) && ::fremovexattr(file.fd(), name.constData()) != 0 && errno != ENODATA) {
            *reason = QStringLiteral("%1 (%2)").arg(lastError(), QString::fromUtf8(name));
            return Identity::CannotGive;
        }
    }
    return Identity::Given;
}

bool rename(const QString &from, const QString &to, QString *reason)
{
    // Replaces an existing file at to in one step: others see the old file or the new one, never
    // none. Both names must be on one volume.
    if (::rename(encoded(from).constData(), encoded(to).constData()) == 0)
        return true;
    setReason(reason);
    return false;
}

bool exchange(const QString &one, const QString &other, QString *reason, bool *unsupported)
{
    // Both names must exist. They swap in one step, so the earlier content stays reachable under
    // the other name.
    if (::renameat2(AT_FDCWD, encoded(one).constData(), AT_FDCWD, encoded(other).constData(), RENAME_EXCHANGE) == 0)
        return true;
    // vfat, exFAT, network volumes and FUSE volumes without the call answer so.
    *unsupported = errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    setReason(reason);
    return false;
}

bool link(const QString &from, const QString &to, QString *reason, bool *clash)
{
    // Never replaces an existing file: a taken name fails with EEXIST and sets clash, which is
    // left unwritten on success.
    if (::link(encoded(from).constData(), encoded(to).constData()) == 0)
        return true;
    *clash = errno == EEXIST;
    setReason(reason);
    return false;
}

bool remove(const QString &path)
{
    // Takes away the name only; the content lives on while another link or an open descriptor
    // holds it.
    return ::unlink(encoded(path).constData()) == 0;
}

bool mayChangeFolder(const QString &folder)
{
    // Adding, renaming or removing an entry needs both write and search permission on the folder.
    return ::access(encoded(folder).constData(), W_OK | X_OK) == 0;
}

// An empty result means no objection was found. Passing known saves a stat, but it has to describe
// the same path.
QString refusal(const QString &path, const State *known)
{
    const State file = known ? *known : stateOf(path);
    // A missing file raises no objection here; whether its folder takes a new one is for
    // mayChangeFolder.
    if (!file.exists)
        return QString();
    if (file.folder)
        return errorText(EISDIR);
    if (!file.regular)
        return QCoreApplication::translate("UserFileWrite", "it is not a regular file");
    if (::access(encoded(path).constData(), W_OK) != 0)
        return lastError();
    const uid_t user = ::geteuid();
    // Root is exempt from the sticky rule below.
    if (user == 0)
        return QString();
    struct stat folder;
    if (::stat(encoded(QFileInfo(path).absolutePath()).constData(), &folder) != 0)
        return QString();
    // A sticky folder lets only the owners rename over a file.
    if ((folder.st_mode & S_ISVTX) && folder.st_uid != user && file.owner != user)
        return errorText(EPERM);
    return QString();
}

qint64 fileSizeLimit()
{
    struct rlimit limit;
    // -1 stands for no limit and also for one that could not be read. The soft limit is used, as
    // that is the one the kernel enforces.
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return qint64(limit.rlim_cur);
}

qint64 roomIn(const QString &folder)
{
    struct statvfs room;
    if (::statvfs(encoded(folder).constData(), &room) != 0)
        return -1;
    // f_bavail leaves out blocks reserved for root, and f_frsize is its unit: 1000 blocks of 4096
    // bytes give 4096000. -1 means unknown, not full.
    return qint64(room.f_bavail) * qint64(room.f_frsize);
}

QString keptFolder()
{
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    // An unset or empty variable is not absolute either, so it takes the same way as a relative
    // one, which the XDG rules say to ignore.
    if (!QDir::isAbsolutePath(state)) {
        QString home = QFile::decodeName(qgetenv("HOME"));
        if (home.isEmpty()) {
            // getpwuid returns storage that a later call may overwrite, so the folder is copied
            // into home at once.
            if (const struct passwd *user = ::getpwuid(::geteuid()))
                home = QFile::decodeName(user->pw_dir);
        }
        state = home + QStringLiteral("/.local/state");
    }
    // Only the path is put together; the folder may not exist yet.
    return state + QStringLiteral("/ostrel/kept");
}

QString errorText(int code)
{
    return qt_error_string(code);
}

} // namespace UserFilePlatform

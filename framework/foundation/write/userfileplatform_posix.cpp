// The write road's system calls on POSIX systems: descriptors, reading and writing, flushing,
// names by path, and the process's bounds.
#include "userfileplatform.h"

#include "userfileposix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QAtomicInteger>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
namespace UserFilePlatform {

using namespace Posix;

namespace {

// The largest piece one system call moves.
constexpr qint64 largestPiece = qint64(1) << 30;
// How much one piece of a read-back or a copy holds.
constexpr qint64 readPieceSize = 1 << 20;
// Volumes served by a process of their own through the kernel's FUSE bridge, which passes no
// volume-wide sync on to that process.
constexpr long fuseMagic = 0x65735546;

// ownOnly: the file is its owner's alone, also where the folder's default access list would give
// it other readers; it holds nothing yet when they go.
Descriptor create(const QString &path, mode_t mode, QString *reason, bool *clash, bool ownOnly)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (clash)
        *clash = fd < 0 && errno == EEXIST;
    if (fd < 0)
        setReason(reason);
    else if (ownOnly)
        ::fremovexattr(fd, accessListName);
    return Descriptor(fd);
}

} // namespace

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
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
    if (::stat(encoded(path).constData(), &info) != 0) {
        setReason(reason);
        return State();
    }
    return stateFrom(info);
}

State stateOfName(const QString &path)
{
    struct stat info;
    if (::lstat(encoded(path).constData(), &info) != 0)
        return State();
    return stateFrom(info);
}

unsigned thisUser()
{
    return ::geteuid();
}

namespace {

QAtomicInteger<qint64> ownPidCache;

void forgetOwnPid()
{
    ownPidCache.storeRelaxed(0);
}

} // namespace

qint64 processId()
{
    qint64 pid = ownPidCache.loadRelaxed();
    if (pid == 0) {
        static const int registered = ::pthread_atfork(nullptr, nullptr, forgetOwnPid);
        Q_UNUSED(registered);
        pid = QCoreApplication::applicationPid();
        ownPidCache.storeRelaxed(pid);
    }
    return pid;
}

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

State stateOf(const Descriptor &file)
{
    struct stat info;
    if (!file.isOpen() || ::fstat(file.fd(), &info) != 0)
        return State();
    return stateFrom(info);
}

Descriptor createNew(const QString &path, QString *reason, bool *clash)
{
    return create(path, 0600, reason, clash, true);
}

Descriptor createNewWithDefaults(const QString &path, QString *reason, bool *clash)
{
    return create(path, 0666, reason, clash, false);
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
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        setReason(reason);
    return Descriptor(fd);
}

bool writeAll(const Descriptor &file, const char *data, qint64 size, QString *reason, qint64 offset)
{
    while (size > 0) {
        const size_t piece = size_t(std::min(size, largestPiece));
        const ssize_t written = offset < 0 ? ::write(file.fd(), data, piece) : ::pwrite(file.fd(), data, piece, off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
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

namespace {

qint64 readAt(const Descriptor &file, char *data, qint64 size, qint64 at, QString *reason)
{
    for (;;) {
        const ssize_t got = ::pread(file.fd(), data, size_t(std::min(size, largestPiece)), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            setReason(reason);
        return got;
    }
}

} // namespace

qint64 readPieces(const Descriptor &file, qint64 bound, const PieceTaker &take, QString *reason, qint64 from)
{
    QByteArray piece(std::max<qint64>(std::min(readPieceSize, bound), 1), Qt::Uninitialized);
    qint64 at = 0;
    while (at < bound) {
        const qint64 wanted = std::min<qint64>(piece.size(), bound - at);
        const qint64 got = from < 0 ? read(file, piece.data(), wanted, reason)
                                    : readAt(file, piece.data(), wanted, from + at, reason);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        if (!take(QByteArrayView(piece.constData(), got), from < 0 ? at : from + at))
            return readRefused;
        at += got;
    }
    return at;
}

// Without a size expected, what lies past the size the file had when opened is read too.
bool readWhole(const QString &path, QByteArray *bytes, QString *reason, qint64 expectedSize)
{
    Descriptor file = openForReading(path, reason);
    if (!file.isOpen())
        return false;
    return readWhole(file, bytes, reason, expectedSize);
}

bool readWhole(const Descriptor &file, QByteArray *bytes, QString *reason, qint64 expectedSize)
{
    // Pieces no larger than the file, then, where it grew since, on to its end.
    const qint64 bound = (expectedSize >= 0 ? expectedSize : stateOf(file).size) + 1;
    bytes->clear();
    try {
        bytes->reserve(bound);
        const auto append = [bytes](QByteArrayView piece, qint64) {
            bytes->append(piece.data(), piece.size());
            return true;
        };
        const qint64 got = readPieces(file, bound, append, reason, 0);
        if (got == bound && expectedSize < 0)
            return readPieces(file, std::numeric_limits<qint64>::max(), append, reason, bound) >= 0;
        return got >= 0;
    } catch (const std::bad_alloc &) {
        *reason = errorText(ENOMEM);
        return false;
    }
}

bool cutTo(const Descriptor &file, qint64 size, QString *reason)
{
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
    setReason(reason);
    return false;
}

bool syncVolume(const Descriptor &folder, QString *reason)
{
    struct statfs volume;
    if (::fstatfs(folder.fd(), &volume) != 0 || long(volume.f_type) == fuseMagic)
        return false;
    // Reports a failed write-out of any file of the volume since the folder was opened; the
    // caller then finds the file by syncing each one.
    if (::syncfs(folder.fd()) == 0)
        return true;
    setReason(reason);
    return false;
}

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

bool rename(const QString &from, const QString &to, QString *reason)
{
    if (::rename(encoded(from).constData(), encoded(to).constData()) == 0)
        return true;
    setReason(reason);
    return false;
}

bool exchange(const QString &one, const QString &other, QString *reason, bool *unsupported)
{
    if (::renameat2(AT_FDCWD, encoded(one).constData(), AT_FDCWD, encoded(other).constData(), RENAME_EXCHANGE) == 0)
        return true;
    // vfat, exFAT, network volumes and FUSE volumes without the call answer so.
    *unsupported = errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    setReason(reason);
    return false;
}

bool link(const QString &from, const QString &to, QString *reason, bool *clash)
{
    if (::link(encoded(from).constData(), encoded(to).constData()) == 0)
        return true;
    *clash = errno == EEXIST;
    setReason(reason);
    return false;
}

bool remove(const QString &path, QString *reason)
{
    if (::unlink(encoded(path).constData()) == 0 || errno == ENOENT)
        return true;
    setReason(reason);
    return false;
}

QString refusal(const QString &path, const State *known)
{
    const State file = known ? *known : stateOf(path);
    if (!file.exists)
        return QString();
    const QFileInfo info(path);
    const Descriptor folder(::open(encoded(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return lastError();
    return refusalIn(folder, stateOf(folder), info.fileName(), file);
}

QString refusalIn(const Descriptor &folder, const State &folderState, const QString &name, const State &file)
{
    if (!file.exists)
        return QString();
    if (file.folder)
        return errorText(EISDIR);
    if (!file.regular)
        return QCoreApplication::translate("UserFileWrite", "it is not a regular file");
    if (::faccessat(folder.fd(), encoded(name).constData(), W_OK, 0) != 0)
        return lastError();
    const uid_t user = ::geteuid();
    if (user == 0)
        return QString();
    // A sticky folder lets only the owners rename over a file.
    if ((folderState.mode & S_ISVTX) && folderState.owner != user && file.owner != user)
        return errorText(EPERM);
    return QString();
}

qint64 openFilesLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return qint64(limit.rlim_cur);
}

qint64 fileSizeLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return qint64(limit.rlim_cur);
}

qint64 roomIn(const QString &folder)
{
    struct statvfs room;
    if (::statvfs(encoded(folder).constData(), &room) != 0)
        return -1;
    return qint64(room.f_bavail) * qint64(room.f_frsize);
}

QString errorText(int code)
{
    return qt_error_string(code);
}


} // namespace UserFilePlatform

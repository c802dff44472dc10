#include "userfilewrite.h"

#include "filetools.h"
#include "sidefiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

QString lostText()
{
    return UserFileWrite::tr("not every byte reached the file");
}

#ifdef Q_OS_UNIX

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemText()
{
    return FileTools::systemErrorText(errno);
}

bool writeAll(int fd, const char *data, qint64 size, QString *reason, qint64 offset = -1)
{
    while (size > 0) {
        const ssize_t written = offset < 0 ? ::write(fd, data, size_t(std::min<qint64>(size, 1 << 30)))
                                           : ::pwrite(fd, data, size_t(std::min<qint64>(size, 1 << 30)), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write the system took only in part says why at the next one.
            *reason = written < 0 ? systemText() : FileTools::systemErrorText(ENOSPC);
            return false;
        }
        data += written;
        size -= written;
        if (offset >= 0)
            offset += written;
    }
    return true;
}

// Makes what was written reach the disk; a filesystem that defers its space check reports a
// full disk only here. A file that cannot be synced (EINVAL) has nothing to wait for.
bool syncAndClose(int fd, QString *reason)
{
    bool good = true;
    if (::fdatasync(fd) != 0 && errno != EINVAL) {
        *reason = systemText();
        good = false;
    }
    if (::close(fd) != 0 && good) {
        *reason = systemText();
        good = false;
    }
    return good;
}

// The whole content of the file at path, read through a descriptor of its own after its writer
// closed it; expectedSize, when known, bounds what is read to one byte past it.
bool readBack(const QString &path, QByteArray *bytes, QString *reason, qint64 expectedSize = -1,
              struct stat *status = nullptr)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = systemText();
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        *reason = systemText();
        ::close(fd);
        return false;
    }
    if (status)
        *status = info;
    const qint64 bound = expectedSize >= 0 ? expectedSize + 1 : qint64(info.st_size) + 1;
    bytes->clear();
    try {
        bytes->resize(bound);
    } catch (const std::bad_alloc &) {
        ::close(fd);
        *reason = FileTools::systemErrorText(ENOMEM);
        return false;
    }
    qint64 got = 0;
    while (got < bound) {
        const ssize_t n = ::read(fd, bytes->data() + got, size_t(std::min<qint64>(bound - got, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *reason = systemText();
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes->resize(got);
    return true;
}

// Whether the file at path, read through a descriptor of its own after its writer closed it,
// holds bytes and nothing more: read and compared a bounded piece at a time, so that a large
// file is not held twice.
bool readBackMatches(const QString &path, const QByteArray &bytes, QString *reason)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = systemText();
        return false;
    }
    QByteArray piece(qsizetype(std::min<qint64>(bytes.size() + 1, 1 << 20)), Qt::Uninitialized);
    qint64 got = 0;
    bool same = true;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), size_t(piece.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *reason = systemText();
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        if (got + n > bytes.size() || std::memcmp(piece.constData(), bytes.constData() + got, size_t(n)) != 0) {
            same = false;
            break;
        }
        got += n;
    }
    ::close(fd);
    if (!same || got != bytes.size())
        *reason = lostText();
    return same && got == bytes.size();
}

// Writes bytes into a new side file of target, syncs it and reads it back; its name, or empty
// with the reason. The file gets the permission bits mode, or, where mode is negative, those the
// system gives a new file (the user's file mask, the folder's default access list). readBackBytes,
// when given, receives what was read back.
QString writeSideFile(const QString &target, SideFiles::Kind kind, const QByteArray &bytes, int mode,
                      QString *reason, QByteArray *readBackBytes = nullptr)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = SideFiles::makeName(target, kind);
        const int fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              mode < 0 ? 0666 : 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *reason = systemText();
            return QString();
        }
        bool good = writeAll(fd, bytes.constData(), bytes.size(), reason);
        if (good && mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0) {
            *reason = systemText();
            good = false;
        }
        if (!good) {
            ::close(fd);
        } else if (syncAndClose(fd, reason)) {
            if (!readBackBytes) {
                if (readBackMatches(name, bytes, reason))
                    return name;
            } else {
                QByteArray back;
                if (readBack(name, &back, reason, bytes.size())) {
                    if (back == bytes) {
                        *readBackBytes = std::move(back);
                        return name;
                    }
                    *reason = lostText();
                }
            }
        }
        ::unlink(encoded(name).constData());
        return QString();
    }
    *reason = FileTools::systemErrorText(EEXIST);
    return QString();
}

// Copies the file at from into a new side file of target, chunk by chunk; its name, or empty
// with the reason.
QString copyBeside(const QString &from, const QString &target, SideFiles::Kind kind, qint64 size, mode_t mode,
                   QString *reason)
{
    const int source = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        *reason = systemText();
        return QString();
    }
    QString name;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = SideFiles::makeName(target, kind);
        fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *reason = systemText();
        ::close(source);
        return QString();
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    bool good = true;
    for (;;) {
        const ssize_t n = ::read(source, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *reason = systemText();
            good = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(fd, chunk.constData(), n, reason)) {
            good = false;
            break;
        }
        copied += n;
    }
    ::close(source);
    if (good && copied != size) {
        *reason = lostText();
        good = false;
    }
    if (good && ::fchmod(fd, mode) != 0) {
        *reason = systemText();
        good = false;
    }
    if (good)
        good = syncAndClose(fd, reason);
    else
        ::close(fd);
    struct stat written;
    if (good && (::stat(encoded(name).constData(), &written) != 0 || qint64(written.st_size) != size)) {
        *reason = lostText();
        good = false;
    }
    if (!good) {
        ::unlink(encoded(name).constData());
        return QString();
    }
    return name;
}

// Writes bytes over the file at path from its start, without cutting it first, so that the room
// its content takes stays its own, then cuts it to their size; the file read back must hold
// them. opened tells whether the file was touched at all.
bool overwrite(const QString &path, const QByteArray &bytes, bool *opened, QString *reason)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CLOEXEC);
    *opened = fd >= 0;
    if (fd < 0) {
        *reason = systemText();
        return false;
    }
    bool good = writeAll(fd, bytes.constData(), bytes.size(), reason, 0);
    if (good && ::ftruncate(fd, off_t(bytes.size())) != 0) {
        *reason = systemText();
        good = false;
    }
    if (!good) {
        ::close(fd);
        return false;
    }
    return syncAndClose(fd, reason) && readBackMatches(path, bytes, reason);
}

bool isWritableFolder(const QString &folder)
{
    return ::access(encoded(folder).constData(), W_OK | X_OK) == 0;
}

// The largest file this process may write, or -1 when there is no bound.
qint64 fileSizeLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return qint64(limit.rlim_cur);
}

#endif

} // namespace

QString UserFileWrite::Result::notPutBackText(const QString &path) const
{
    if (kind == Kind::KeptIn) {
        const char *text = newIsWhole
                ? QT_TRANSLATE_NOOP("UserFileWrite", "%1 keeps its new content: its earlier content could not be put back (%2) "
                                                     "and is kept in %3")
                : QT_TRANSLATE_NOOP("UserFileWrite", "%1 holds what the failed write left: its earlier content could not be "
                                                     "put back (%2) and is kept in %3");
        return UserFileWrite::tr(text).arg(path, putBackReason, copy);
    }
    if (kind == Kind::Lost) {
        const char *text = newIsWhole
                ? QT_TRANSLATE_NOOP("UserFileWrite", "%1 keeps its new content: its earlier content could not be put back (%2)")
                : QT_TRANSLATE_NOOP("UserFileWrite", "%1 holds what the failed write left: its earlier content could not be "
                                                     "put back (%2)");
        return UserFileWrite::tr(text).arg(path, putBackReason);
    }
    return QString();
}

QString UserFileWrite::Result::failureText(const QString &path) const
{
    QString text = FileTools::writeFailureText(path, reason);
    const QString rest = notPutBackText(path);
    if (!rest.isEmpty())
        text += QLatin1Char('\n') + rest;
    return text;
}

// The new bytes go beside the file and are read back; the earlier content is held whole where it
// survives the write (a second hard link, a copy on the same volume, or the bytes in memory); the
// new file is renamed over the old one, and a write found bad is undone. A symbolic link stays a
// link: the file it names is replaced. Where the folder takes no new file, a writable file may be
// written in place under the same rule: staging then only takes the bytes.
UserFileWrite::UserFileWrite(const QString &path, Options options)
    : m_path(path)
    , m_target(SideFiles::resolvedPath(path))
    , m_options(std::move(options))
{
}

// What a write leaves behind is its result: the new file, the earlier one, or a copy named in
// the result; the names it used on the way go.
UserFileWrite::~UserFileWrite()
{
    dropStaged();
    release();
}

UserFileWrite::Result UserFileWrite::write(const QString &path, const QByteArray &bytes, Options options)
{
    UserFileWrite write(path, std::move(options));
    qint64 memoryLeft = bytesBound;
    if (write.stage(bytes) && write.keep(&memoryLeft) && write.replace())
        write.release();
    return write.result();
}

void UserFileWrite::fail(Result::Kind kind, const QString &reason)
{
    m_result.kind = kind;
    m_result.reason = reason;
}

void UserFileWrite::dropStaged()
{
#ifdef Q_OS_UNIX
    if (!m_staged.isEmpty())
        ::unlink(encoded(m_staged).constData());
#endif
    m_staged.clear();
}

// A folder, a file that may not be written, or a sticky folder whose rules keep this user from
// renaming over the file.
QString UserFileWrite::refusal(const QString &path)
{
#ifdef Q_OS_UNIX
    const QString target = SideFiles::resolvedPath(path);
    struct stat file;
    if (::stat(encoded(target).constData(), &file) != 0)
        return QString();
    if (S_ISDIR(file.st_mode))
        return FileTools::systemErrorText(EISDIR);
    if (!S_ISREG(file.st_mode))
        return UserFileWrite::tr("it is not a regular file");
    if (::access(encoded(target).constData(), W_OK) != 0)
        return systemText();
    const uid_t user = ::geteuid();
    if (user == 0)
        return QString();
    struct stat folder;
    if (::stat(encoded(QFileInfo(target).absolutePath()).constData(), &folder) != 0)
        return QString();
    if ((folder.st_mode & S_ISVTX) && folder.st_uid != user && file.st_uid != user)
        return FileTools::systemErrorText(EPERM);
#else
    Q_UNUSED(path);
#endif
    return QString();
}

bool UserFileWrite::stage(const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    m_newSize = bytes.size();
    const QString refused = refusal(m_target);
    if (!refused.isEmpty()) {
        fail(Result::Kind::Unchanged, refused);
        return false;
    }
    struct stat earlier;
    m_hadEarlier = ::stat(encoded(m_target).constData(), &earlier) == 0;
    // A replaced file keeps its permissions; a new one gets what the system gives a new file.
    m_mode = m_hadEarlier ? earlier.st_mode & 07777 : 0;
    m_earlierSize = m_hadEarlier ? qint64(earlier.st_size) : 0;
    const QString folder = QFileInfo(m_target).absolutePath();
    if (m_hadEarlier && m_options.inPlaceAllowed && !isWritableFolder(folder)) {
        m_inPlace = true;
        m_bytes = bytes;
        return true;
    }
    // What writers killed before their end left beside the files of this folder goes first.
    if (m_options.sweep)
        m_options.sweep->sweepFolderOf(m_target);
    else
        SideFileSweep().sweepFolderOf(m_target);
    QString reason;
    QByteArray back;
    m_staged = writeSideFile(m_target, SideFiles::Kind::Staged, bytes, m_hadEarlier ? int(m_mode) : -1, &reason,
                             m_options.check ? &back : nullptr);
    if (m_staged.isEmpty()) {
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    if (m_options.check) {
        reason = m_options.check(back);
        if (!reason.isEmpty()) {
            dropStaged();
            fail(Result::Kind::Unchanged, reason);
            return false;
        }
    }
    return true;
#else
    Q_UNUSED(bytes);
    fail(Result::Kind::Unchanged, FileTools::systemErrorText(ENOSYS));
    return false;
#endif
}

// A hard link where the file system makes one, else a copy beside the file, else its bytes while
// *memoryLeft allows.
bool UserFileWrite::keep(qint64 *memoryLeft)
{
#ifdef Q_OS_UNIX
    if (!m_hadEarlier)
        return true;
    const QByteArray target = encoded(m_target);
    if (!m_inPlace) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString side = SideFiles::makeName(m_target, SideFiles::Kind::Kept);
            if (::link(target.constData(), encoded(side).constData()) == 0) {
                m_held = Held::Link;
                m_side = side;
                return true;
            }
            // Other than a name clash: this filesystem makes no second name (no hard links).
            if (errno != EEXIST)
                break;
        }
    }
    // What the file may hold must fit beside the file, under the file-size limit, for as long
    // as it is in place and when it is put back: otherwise the write is refused now.
    const qint64 limit = fileSizeLimit();
    if (m_inPlace && limit >= 0 && std::max(m_newSize, m_earlierSize) > limit) {
        fail(Result::Kind::Unchanged, FileTools::systemErrorText(EFBIG));
        return false;
    }
    // A copy beside the file comes back by a rename, which needs no room on the disk; the bytes
    // in memory need room again to be put back.
    QString reason;
    if (!m_inPlace) {
        m_side = copyBeside(m_target, m_target, SideFiles::Kind::Kept, m_earlierSize, mode_t(m_mode), &reason);
        if (!m_side.isEmpty()) {
            m_held = Held::Copy;
            return true;
        }
    } else {
        reason = FileTools::systemErrorText(EACCES);
    }
    // Bytes held in memory go back through a new file, which must fit under the limit.
    if (!m_inPlace && limit >= 0 && m_earlierSize > limit) {
        reason = FileTools::systemErrorText(EFBIG);
    } else if (m_earlierSize <= *memoryLeft) {
        QString notRead;
        QByteArray bytes;
        if (readBack(m_target, &bytes, &notRead) && bytes.size() == m_earlierSize) {
            m_earlier = bytes;
            m_held = Held::Bytes;
            *memoryLeft -= m_earlierSize;
            return true;
        }
        reason = notRead.isEmpty() ? lostText() : notRead;
    }
    dropStaged();
    fail(Result::Kind::Unchanged, tr("its earlier content cannot be kept while it is replaced (%1)").arg(reason));
    return false;
#else
    Q_UNUSED(memoryLeft);
    return false;
#endif
}

bool UserFileWrite::replace()
{
#ifdef Q_OS_UNIX
    if (m_hadEarlier && m_held == Held::Nothing) {
        dropStaged();
        fail(Result::Kind::Unchanged, tr("its earlier content is not kept"));
        return false;
    }
    if (m_inPlace)
        return replaceInPlace();
    struct stat staged;
    if (::stat(encoded(m_staged).constData(), &staged) != 0) {
        const QString reason = systemText();
        dropStaged();
        release();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    if (::rename(encoded(m_staged).constData(), encoded(m_target).constData()) != 0) {
        const QString reason = systemText();
        dropStaged();
        release();
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    m_staged.clear();
    m_replaced = true;
    m_device = staged.st_dev;
    m_inode = staged.st_ino;
    // The file in place must be the one read back, whole, and hold what it should.
    struct stat now;
    if (::stat(encoded(m_target).constData(), &now) != 0 || now.st_dev != staged.st_dev || now.st_ino != staged.st_ino
        || qint64(now.st_size) != m_newSize) {
        QString reason = lostText();
        if (m_options.check) {
            QByteArray back;
            if (readBack(m_target, &back, &reason, m_newSize))
                reason = m_options.check(back);
            if (reason.isEmpty())
                reason = lostText();
        }
        return finishReplace(false, reason);
    }
    return finishReplace(true, QString());
#else
    return false;
#endif
}

bool UserFileWrite::replaceInPlace()
{
#ifdef Q_OS_UNIX
    const QString folder = QFileInfo(m_target).absolutePath();
    struct statvfs room;
    // A file that grows needs the room first: without it the write is refused untouched.
    if (m_newSize > m_earlierSize && ::statvfs(encoded(folder).constData(), &room) == 0
        && qint64(room.f_bavail) * qint64(room.f_frsize) < m_newSize - m_earlierSize + qint64(room.f_frsize)) {
        fail(Result::Kind::Unchanged, FileTools::systemErrorText(ENOSPC));
        return false;
    }
    bool opened = false;
    QString reason;
    bool good = overwrite(m_target, m_bytes, &opened, &reason);
    if (!opened) {
        fail(Result::Kind::Unchanged, reason);
        return false;
    }
    m_replaced = true;
    if (good && m_options.check) {
        reason = m_options.check(m_bytes);
        good = reason.isEmpty();
    }
    if (good)
        m_bytes.clear();
    return finishReplace(good, reason);
#else
    return false;
#endif
}

// The end of a replacement: the new content stands where it reached the disk good; otherwise the
// earlier content goes back, for the reason given.
bool UserFileWrite::finishReplace(bool good, const QString &reason)
{
    if (!good) {
        putBack(reason, false);
        return false;
    }
    m_result = Result();
    m_result.kind = Result::Kind::New;
    return true;
}

bool UserFileWrite::putBackInPlace(bool *opened)
{
    *opened = false;
#ifdef Q_OS_UNIX
    QString reason;
    if (overwrite(m_target, m_earlier, opened, &reason))
        return true;
    m_result.putBackReason = reason;
#endif
    return false;
}

void UserFileWrite::undo(const QString &reason)
{
    if (m_replaced && m_result.kind == Result::Kind::New)
        putBack(reason, true);
}

// Puts the earlier content back in place of the target. Where that cannot be done the earlier
// content stays in a copy that the result names, and the result says what the file holds.
void UserFileWrite::putBack(const QString &reason, bool newIsWhole)
{
    m_result = Result();
    m_result.reason = reason;
    m_result.newIsWhole = newIsWhole;
#ifdef Q_OS_UNIX
    const QByteArray target = encoded(m_target);
    if (m_inPlace) {
        bool opened = false;
        if (putBackInPlace(&opened)) {
            m_result.kind = Result::Kind::PutBack;
            m_earlier.clear();
            m_held = Held::Nothing;
            return;
        }
        // A put-back that wrote over the file leaves neither content whole; one that could not
        // open it left the file as the replacement made it.
        m_result.kind = Result::Kind::Lost;
        if (opened)
            m_result.newIsWhole = false;
        return;
    }
    if (!m_hadEarlier) {
        // The file this write made goes again, if it is still that file.
        struct stat now;
        if (::stat(target.constData(), &now) == 0 && now.st_dev == m_device && now.st_ino == m_inode)
            ::unlink(target.constData());
        m_result.kind = Result::Kind::PutBack;
        return;
    }
    if (m_held == Held::Link || m_held == Held::Copy) {
        if (::rename(encoded(m_side).constData(), target.constData()) == 0) {
            m_side.clear();
            m_held = Held::Nothing;
            m_result.kind = Result::Kind::PutBack;
            return;
        }
        m_result.putBackReason = systemText();
        m_result.copy = nameAsCopy(m_side);
        m_side.clear();
        m_held = Held::Nothing;
        m_result.kind = Result::Kind::KeptIn;
        return;
    }
    // The bytes go to a new file that is renamed over the target: the target is never cut
    // before they are sure to be on the disk whole.
    QString why;
    const QString staged = writeSideFile(m_target, SideFiles::Kind::Staged, m_earlier, int(m_mode), &why);
    if (!staged.isEmpty()) {
        if (::rename(encoded(staged).constData(), target.constData()) == 0) {
            m_earlier.clear();
            m_held = Held::Nothing;
            m_result.kind = Result::Kind::PutBack;
            return;
        }
        why = systemText();
        ::unlink(encoded(staged).constData());
    }
    m_result.putBackReason = why;
    QString notCopied;
    const QString copy = writeSideFile(m_target, SideFiles::Kind::Copy, m_earlier, int(m_mode), &notCopied);
    m_earlier.clear();
    m_held = Held::Nothing;
    m_result.kind = copy.isEmpty() ? Result::Kind::Lost : Result::Kind::KeptIn;
    m_result.copy = copy;
#else
    Q_UNUSED(reason);
    Q_UNUSED(newIsWhole);
#endif
}

QString UserFileWrite::nameAsCopy(const QString &side)
{
#ifdef Q_OS_UNIX
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString copy = SideFiles::makeName(m_target, SideFiles::Kind::Copy);
        if (::link(encoded(side).constData(), encoded(copy).constData()) == 0) {
            ::unlink(encoded(side).constData());
            return copy;
        }
        if (errno == EEXIST)
            continue;
        // No second name here: the name is changed instead, where the system still renames.
        if (::access(encoded(copy).constData(), F_OK) != 0
            && ::rename(encoded(side).constData(), encoded(copy).constData()) == 0)
            return copy;
        break;
    }
    // Nor a new name: the content goes to a copy of that kind, and the side file with it.
    struct stat info;
    QString reason;
    if (::stat(encoded(side).constData(), &info) == 0) {
        const QString copy = copyBeside(side, m_target, SideFiles::Kind::Copy, qint64(info.st_size),
                                        info.st_mode & 07777, &reason);
        if (!copy.isEmpty()) {
            ::unlink(encoded(side).constData());
            return copy;
        }
    }
#endif
    return side;
}

void UserFileWrite::release()
{
#ifdef Q_OS_UNIX
    if (!m_side.isEmpty())
        ::unlink(encoded(m_side).constData());
#endif
    m_side.clear();
    m_earlier.clear();
    m_held = Held::Nothing;
}

#include "settingsfilelock.h"

#include "filetools.h"
#include "sidefiles.h"
#include "userfileplatform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A writer that lives holds the lock for as long as one write takes.
constexpr int staleLockTime = 30000;
constexpr int fillInTime = 1000;

// The lock tells no reason when it cannot be made; the system tells it for a small file made
// beside it and removed again.
QString reasonNotMade(const QString &name)
{
    QString reason;
#ifdef Q_OS_UNIX
    const QByteArray probe = QFile::encodeName(SideFiles::makeName(name, SideFiles::Kind::Staged));
    const UserFilePlatform::Descriptor made(::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!made.isOpen()) {
        reason = FileTools::systemErrorText(errno);
    } else {
        const QByteArray bytes(256, '\n');
        if (::write(made.fd(), bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fdatasync(made.fd()) != 0)
            reason = FileTools::systemErrorText(errno);
        ::unlink(probe.constData());
    }
#else
    Q_UNUSED(name);
#endif
    return reason.isEmpty() ? QCoreApplication::translate("GSettingsBase", "the lock beside the settings file cannot be made")
                            : reason;
}

#ifdef Q_OS_UNIX
// A lock of this user's, unfilled, older than the time a maker takes to fill it in, and locked by
// no one; fd is open on it.
bool isUnfilledAt(const QString &name, int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - (qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
    if (age <= fillInTime)
        return false;
    qint64 pid = 0;
    QString host;
    QString application;
    if (QLockFile(name).getLockInfo(&pid, &host, &application))
        return false;
    // A maker that lives holds it locked, as QLockFile's makers do.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    ::flock(fd, LOCK_UN);
    return true;
}
#endif

} // namespace

SettingsFileLock::SettingsFileLock(const QString &file)
    : m_lock(file + QStringLiteral(".lock"))
{
    m_lock.setStaleLockTime(staleLockTime);
}

bool SettingsFileLock::acquire(QString *reason, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
#ifdef Q_OS_UNIX
    struct stat info;
    m_found = ::lstat(QFile::encodeName(m_lock.fileName()).constData(), &info) == 0;
#else
    m_found = QFileInfo::exists(m_lock.fileName());
#endif
    while (!m_lock.tryLock(100)) {
        if (m_lock.error() == QLockFile::PermissionError) {
            *reason = FileTools::systemErrorText(EACCES);
            return false;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            *reason = reasonNotMade(m_lock.fileName());
            return false;
        }
        removeIfLeftUnfilled(m_lock.fileName());
        if (waited.hasExpired(waitMs)) {
            *reason = QCoreApplication::translate("GSettingsBase", "another process holds the settings file");
            return false;
        }
    }
    return true;
}

bool SettingsFileLock::isLeftUnfilled(const QString &name)
{
#ifdef Q_OS_UNIX
    const UserFilePlatform::Descriptor lock(::open(QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return lock.isOpen() && isUnfilledAt(name, lock.fd());
#else
    Q_UNUSED(name);
    return false;
#endif
}

void SettingsFileLock::removeIfLeftUnfilled(const QString &name)
{
#ifdef Q_OS_UNIX
    // Two writers that both find it left would otherwise each remove a lock, the second one the
    // lock a third writer has just made; QLockFile guards its own removal the same way.
    QLockFile removal(name + QStringLiteral(".rmlock"));
    if (!removal.tryLock(0))
        return;
    const QByteArray path = QFile::encodeName(name);
    const UserFilePlatform::Descriptor lock(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.isOpen())
        return;
    struct stat opened;
    struct stat named;
    if (isUnfilledAt(name, lock.fd()) && ::fstat(lock.fd(), &opened) == 0 && ::lstat(path.constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        ::unlink(path.constData());
#else
    Q_UNUSED(name);
#endif
}

#include "settingsfilelock.h"

#include "filetools.h"
#include "sidefiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QSysInfo>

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

// The lock tells no reason when it cannot be made; the system tells it for a small file made
// beside it and removed again.
QString reasonNotMade(const QString &name)
{
    QString reason;
#ifdef Q_OS_UNIX
    const QByteArray probe = QFile::encodeName(SideFiles::makeName(name, SideFiles::Kind::Staged));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = FileTools::systemErrorText(errno);
    } else {
        const QByteArray bytes(256, '\n');
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fdatasync(fd) != 0)
            reason = FileTools::systemErrorText(errno);
        ::close(fd);
        ::unlink(probe.constData());
    }
#else
    Q_UNUSED(name);
#endif
    return reason.isEmpty() ? QCoreApplication::translate("GSettingsBase", "the lock beside the settings file cannot be made")
                            : reason;
}

} // namespace

SettingsFileLock::SettingsFileLock(const QString &file)
    : m_lock(file + QStringLiteral(".lock"))
{
    m_lock.setStaleLockTime(staleLockTime);
}

bool SettingsFileLock::acquire(QString *reason)
{
    QElapsedTimer waited;
    waited.start();
    while (!m_lock.tryLock(100)) {
        if (m_lock.error() == QLockFile::PermissionError) {
            *reason = FileTools::systemErrorText(EACCES);
            return false;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            *reason = reasonNotMade(m_lock.fileName());
            return false;
        }
        removeIfLeftOver(m_lock.fileName());
        if (waited.hasExpired(60000)) {
            *reason = QCoreApplication::translate("GSettingsBase", "another process holds the settings file");
            return false;
        }
    }
    return true;
}

// A lock left by a process of this user that is gone, or that was killed before it wrote who holds
// it, is taken away, so that it holds the next writer up for about a second at most.
void SettingsFileLock::removeIfLeftOver(const QString &name)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(name);
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool isNumber = false;
    const qint64 pid = lines.value(0).toLongLong(&isNumber);
    if (!isNumber || pid <= 0 || lines.size() < 3) {
        // Made, but not yet filled in: its maker gets a second to do so.
        const qint64 age = QDateTime::currentMSecsSinceEpoch()
                - (qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
        if (age > 1000)
            ::unlink(path.constData());
        return;
    }
    const QString host = QString::fromUtf8(lines.value(2));
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return;
    if (SideFiles::processIsGone(pid))
        ::unlink(path.constData());
#else
    Q_UNUSED(name);
#endif
}

// The settings file's lock: QLockFile's rules for who holds it and when it is stale.
#include "settingsfilelock.h"

#include "filetools.h"
#include "sidefiles.h"
#include "userfileplatform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cerrno>

namespace {

// A writer that lives holds the lock for as long as one write takes; a lock older than this is
// stale, as Qt's own settings code judges it.
constexpr int staleLockTime = 30000;
// A maker fills its lock in at once.
constexpr qint64 fillInTime = 1000;

// The lock tells no reason when it cannot be made; the system tells it for a small file made
// beside it and removed again.
QString reasonNotMade(const QString &name)
{
    QString reason;
    const QString probe = SideFiles::makeName(name, SideFiles::Kind::Staged);
    UserFilePlatform::Descriptor made = UserFilePlatform::createNew(probe, &reason);
    if (made.isOpen()) {
        const QByteArray bytes(256, '\n');
        if (UserFilePlatform::writeAll(made, bytes.constData(), bytes.size(), &reason))
            UserFilePlatform::syncData(made, &reason);
        UserFilePlatform::remove(probe);
    }
    return reason.isEmpty() ? QCoreApplication::translate("GSettingsBase", "the lock beside the settings file cannot be made")
                            : reason;
}

} // namespace

// A lock that tells no holder, older than a maker takes to fill one in: a maker killed between
// making and filling it left it, and QLockFile would wait out the stale time for it. QLockFile's
// removal leaves a lock whose maker still holds it.
void SettingsFileLock::removeIfLeftUnfilled()
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.getLockInfo(&pid, &host, &application))
        return;
    const QFileInfo lock(m_lock.fileName());
    if (lock.exists() && lock.lastModified().msecsTo(QDateTime::currentDateTime()) > fillInTime)
        m_lock.removeStaleLockFile();
}

SettingsFileLock::SettingsFileLock(const QString &file)
    : m_lock(file + QStringLiteral(".lock"))
{
    m_lock.setStaleLockTime(staleLockTime);
}

bool SettingsFileLock::acquire(QString *reason, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    const QFileInfo lock(m_lock.fileName());
    m_found = lock.exists() || lock.isSymLink();
    // QLockFile takes a stale lock over at each try.
    while (!m_lock.tryLock(100)) {
        removeIfLeftUnfilled();
        if (m_lock.error() == QLockFile::PermissionError) {
            *reason = FileTools::systemErrorText(EACCES);
            return false;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            *reason = reasonNotMade(m_lock.fileName());
            return false;
        }
        if (waited.hasExpired(waitMs)) {
            *reason = QCoreApplication::translate("GSettingsBase", "another process holds the settings file");
            return false;
        }
    }
    return true;
}

/*
 * Holds on to a file's present content so that a later replacement of the file can be undone. On
 * Unix, keep gives the content a second name by a hard link or, failing that, reads it into
 * memory; elsewhere it keeps nothing and returns false. putBack restores from whichever of the two
 * is held, and release gives it up.
 */
#include "keptfile.h"

#include "filetools.h"
#include "sidefiles.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool KeptFile::keep(const QString &path, qint64 bytesUpTo)
{
    m_target = SideFiles::resolvedPath(path);
    // An earlier second name is only forgotten here, not deleted; deleting it is the work of
    // release.
    m_kept.clear();
    m_bytes.clear();
    m_bytesKept = false;
#ifdef Q_OS_UNIX
    const QByteArray from = QFile::encodeName(m_target);
    struct stat status;
    if (::stat(from.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // Where the system would not let this user replace the target, renaming a second name back
    // over it would fail too, so the bytes are kept instead.
    if (refusal(m_target).isEmpty()) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString kept = SideFiles::makeName(m_target, SideFiles::Kind::Kept);
            // Both names share the same data, so the old content survives only if the target is
            // replaced by a new file, not if it is written in place.
            if (::link(from.constData(), QFile::encodeName(kept).constData()) == 0) {
                m_kept = kept;
                return true;
            }
            // Other than a name clash: this filesystem makes no second name (no hard links).
            if (errno != EEXIST)
                break;
        }
    }
    // The limit is inclusive: with 1000, a file of 1000 bytes is read and one of 1001 is not kept.
    if (qint64(status.st_size) > bytesUpTo)
        return false;
    QFile file(m_target);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_bytes = file.readAll();
    // A size that differs from the one stat gave means the file changed meanwhile or was read only
    // in part, so the copy is dropped.
    if (file.error() != QFileDevice::NoError || m_bytes.size() != qint64(status.st_size)) {
        m_bytes.clear();
        return false;
    }
    m_permissions = file.permissions();
    // A flag of its own is needed because the kept bytes of an empty file are empty as well.
    m_bytesKept = true;
    return true;
#else
    Q_UNUSED(bytesUpTo);
    return false;
#endif
}

bool KeptFile::putBack(QString *reason)
{
    if (m_bytesKept)
        return putBackBytes(reason);
    // With nothing kept, the result is false and the reason stays untouched.
    if (m_kept.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    if (::rename(QFile::encodeName(m_kept).constData(), QFile::encodeName(m_target).constData()) != 0) {
        if (reason)
            *reason = FileTools::systemErrorText(errno);
        return false;
    }
#endif
    m_kept.clear();
    return true;
}

// The bytes go to a new file that replaces the target; where the folder takes no new file (full,
// or written in place before), into the target itself, whose cut content frees the room.
bool KeptFile::putBackBytes(QString *reason)
{
    QString why;
#ifdef Q_OS_UNIX
    QFile staged(SideFiles::makeName(m_target, SideFiles::Kind::Staged));
    if (staged.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // The data is forced to disk before the rename, so that a crash cannot leave the target's
        // name on a file whose content was never stored.
        const bool written = FileTools::writeWhole(staged, m_bytes.constData(), m_bytes.size(), &why)
                && FileTools::flushWhole(staged, &why) && ::fsync(staged.handle()) == 0;
        staged.setPermissions(m_permissions);
        staged.close();
        if (written && staged.error() == QFileDevice::NoError
            && ::rename(QFile::encodeName(staged.fileName()).constData(), QFile::encodeName(m_target).constData()) == 0) {
            m_bytesKept = false;
            return true;
        }
        QFile::remove(staged.fileName());
    }
#endif
    // Opening cuts the target at once; if the writing then fails, the bytes stay held and putBack
    // can be tried again.
    QFile file(m_target);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && FileTools::writeWhole(file, m_bytes.constData(), m_bytes.size(), &why) && FileTools::flushWhole(file, &why)) {
        file.close();
        if (file.error() == QFileDevice::NoError) {
            m_bytesKept = false;
            return true;
        }
    }
    if (why.isEmpty())
        why = file.errorString();
    if (reason)
        *reason = why;
    return false;
}

void KeptFile::release()
{
    if (!m_kept.isEmpty())
        QFile::remove(m_kept);
    m_kept.clear();
    m_bytes.clear();
    m_bytesKept = false;
}

// An empty result means no objection was found, which includes the case that the file or its
// folder cannot be examined.
QString KeptFile::refusal(const QString &path)
{
#ifdef Q_OS_UNIX
    const uid_t user = ::geteuid();
    if (user == 0)
        return QString();
    const QString target = SideFiles::resolvedPath(path);
    struct stat file;
    struct stat folder;
    if (::lstat(QFile::encodeName(target).constData(), &file) != 0
        || ::stat(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), &folder) != 0)
        return QString();
    // In a sticky folder only the owner of the file or of the folder, or root, may rename or
    // remove an entry: another user's file in a root-owned /tmp gives the EPERM text.
    if ((folder.st_mode & S_ISVTX) && folder.st_uid != user && file.st_uid != user)
        return FileTools::systemErrorText(EPERM);
#else
    Q_UNUSED(path);
#endif
    return QString();
}

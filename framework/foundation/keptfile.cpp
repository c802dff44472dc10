#include "keptfile.h"

#include "filetools.h"
#include "sidefiles.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool KeptFile::keep(const QString &path)
{
    m_target = SideFiles::resolvedPath(path);
    m_kept.clear();
#ifdef Q_OS_UNIX
    const QByteArray from = QFile::encodeName(m_target);
    struct stat status;
    if (::stat(from.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString kept = SideFiles::makeName(m_target, SideFiles::Kind::Kept);
        if (::link(from.constData(), QFile::encodeName(kept).constData()) == 0) {
            m_kept = kept;
            return true;
        }
        // Without hard links on this filesystem the earlier file cannot be kept.
        if (errno != EEXIST)
            return false;
    }
#endif
    return false;
}

bool KeptFile::putBack(QString *reason)
{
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

void KeptFile::release()
{
    if (!m_kept.isEmpty())
        QFile::remove(m_kept);
    m_kept.clear();
}

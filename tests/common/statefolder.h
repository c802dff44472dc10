#pragma once

// The user's state folder for a test: where a write in place keeps the earlier content of a file
// whose own folder takes no copy. The writer's own, mode 0700, as the program requires: the
// test's user's, or, run as root, that of the "nobody" user a check drops to (runUnprivileged);
// XDG_STATE_HOME names it for as long as the object lives.

#include "scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

class TestStateFolder
{
public:
    explicit TestStateFolder(const QString &root, uid_t writer = ::geteuid() == 0 ? 65534 : ::geteuid())
        : m_path(root + QStringLiteral("/state")), m_environment("XDG_STATE_HOME", QFile::encodeName(m_path))
    {
        QDir().mkpath(m_path);
        ::chmod(QFile::encodeName(m_path).constData(), 0700);
        if (writer != ::geteuid() && ::chown(QFile::encodeName(m_path).constData(), writer, gid_t(-1)) != 0)
            qWarning("the state folder could not be given to uid %u", unsigned(writer));
    }
    const QString &path() const { return m_path; }
    // Where the copies go.
    QString keptFolder() const { return m_path + QStringLiteral("/ostrel/kept"); }
    // The copies there now.
    QStringList copies() const
    {
        return QDir(keptFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private:
    QString m_path;
    ScopedEnvironment m_environment;
};

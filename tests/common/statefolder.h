#pragma once

// The user's state folder for a test: where a write in place keeps the earlier content of a file
// whose own folder takes no copy. A folder of the test's own that every user may write to (as
// /tmp), so that a check dropped to another user keeps its copies there too; XDG_STATE_HOME
// names it for as long as the object lives.

#include "scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

class TestStateFolder
{
public:
    explicit TestStateFolder(const QString &root)
        : m_path(root + QStringLiteral("/state")), m_environment("XDG_STATE_HOME", QFile::encodeName(m_path))
    {
        QDir().mkpath(m_path);
        ::chmod(QFile::encodeName(m_path).constData(), 01777);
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

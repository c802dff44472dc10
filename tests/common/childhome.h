#pragma once

// A program of the test run as a user starts it, in a home of the test's own: settings, data,
// cache and a runtime folder (the user's alone, as the system makes it) below that home.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

namespace ChildHome {

inline QProcessEnvironment environment(const QTemporaryDir &home)
{
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    return environment;
}

// For QProcess::setChildProcessModifier: the program's standard output and error go into a pipe
// whose reader has gone, as when a launcher's log or `| head -1` has ended.
inline void closeOutputsInChild()
{
    int ends[2];
    if (::pipe(ends) != 0)
        ::_exit(97);
    ::close(ends[0]);
    ::dup2(ends[1], STDOUT_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
}

} // namespace ChildHome

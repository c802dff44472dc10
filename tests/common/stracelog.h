#ifndef STRACELOG_H
#define STRACELOG_H

#include "addresssanitizer.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What a traced program did to names, read from the log of strace -f -y -e trace=%file.
namespace StraceLog {

// The environment for the traced program: the sanitizer's leak check stops the program's threads
// through ptrace, which the tracer holds already, and ends the program as a failure. What the
// trace is read for is the program's file calls; every other check of the sanitizer stays.
inline QProcessEnvironment tracedEnvironment(QProcessEnvironment environment)
{
#ifdef OSTREL_TEST_ADDRESS_SANITIZER
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
#endif
    return environment;
}

// The names that the log's calls made: files and folders made, names linked, renamed onto or made
// links; only calls that succeeded. A name relative to a folder descriptor is joined to the
// folder's path that -y prints.
inline QStringList namesMade(const QByteArray &log)
{
    // Written without raw strings, which the meta-object compiler does not read.
    static const QRegularExpression call(
            QStringLiteral("^(?:\\[pid\\s+\\d+\\]\\s+|\\d+\\s+)?(\\w+)\\((.*)\\)\\s+=\\s+(-?\\d+)"));
    static const QRegularExpression quoted(
            QStringLiteral("(?:(-?\\d+|AT_FDCWD)(?:<([^>]*)>)?,\\s*)?\"((?:[^\"\\\\]|\\\\.)*)\""));
    QStringList made;
    for (const QByteArray &line : log.split('\n')) {
        const QRegularExpressionMatch match = call.match(QString::fromUtf8(line));
        if (!match.hasMatch() || match.captured(3).toLongLong() < 0)
            continue;
        const QString name = match.captured(1);
        const QString arguments = match.captured(2);
        QStringList paths;
        for (auto it = quoted.globalMatch(arguments); it.hasNext();) {
            const QRegularExpressionMatch path = it.next();
            const QString folder = path.captured(2);
            const QString relative = path.captured(3);
            const bool absolute = relative.startsWith(QLatin1Char('/')) || folder.isEmpty();
            paths.append(absolute ? relative : folder + QLatin1Char('/') + relative);
        }
        if (paths.isEmpty())
            continue;
        const bool creates = arguments.contains(QLatin1String("O_CREAT"))
                || arguments.contains(QLatin1String("O_TMPFILE"));
        if (name == QLatin1String("creat") || (name.startsWith(QLatin1String("open")) && creates)
            || name.startsWith(QLatin1String("mkdir")) || name.startsWith(QLatin1String("mknod")))
            made.append(paths.first());
        else if (name.startsWith(QLatin1String("link")) || name.startsWith(QLatin1String("rename"))
                 || name.startsWith(QLatin1String("symlink")))
            made.append(paths.last());
    }
    return made;
}

// The names of namesMade that are not in folder (nor folder itself).
inline QStringList namesMadeOutside(const QStringList &made, const QString &folder)
{
    QStringList outside;
    for (const QString &name : made) {
        if (QFileInfo(name).absolutePath() != folder && name != folder)
            outside.append(name);
    }
    return outside;
}

} // namespace StraceLog

#endif

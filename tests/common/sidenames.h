#ifndef SIDENAMES_H
#define SIDENAMES_H

#include "sidefiles.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include <sys/wait.h>
#include <unistd.h>

// Side-file names as another process would have made them: the name this process makes for the
// target, with the process number and, where asked, the machine, boot or namespace part changed.
struct SideNameOf
{
    qint64 pid = 0;
    bool otherMachine = false;
    bool otherBoot = false;
    bool otherSpace = false;
    int serial = 7;

    static QString changed(const QString &part, bool change)
    {
        return change ? (part.at(0) == QLatin1Char('0') ? QStringLiteral("1") : QStringLiteral("0")) + part.mid(1)
                      : part;
    }

    QString operator()(const QString &target, SideFiles::Kind kind) const
    {
        const QString made = QFileInfo(SideFiles::makeName(target, kind)).fileName();
        static const QRegularExpression tail(
            QStringLiteral("([0-9a-f]{6})([0-9a-f]{6})([0-9a-f]{6})-([0-9]+)-([0-9]+)$"));
        const QRegularExpressionMatch match = tail.match(made);
        if (!match.hasMatch())
            return QString();
        return made.left(match.capturedStart()) + changed(match.captured(1), otherMachine)
                + changed(match.captured(2), otherBoot) + changed(match.captured(3), otherSpace)
                + QStringLiteral("-%1-%2").arg(pid).arg(serial);
    }
};

// The number of a process that has ended.
inline qint64 endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

#endif

#pragma once

// The renderer processes ("ostrel-render") of a program, found in /proc: for tests that end one
// as a crash would, and that check that none is left behind, a zombie as well.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QTest>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace RendererProcesses {

struct Process
{
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    QByteArray environment;
};

inline QList<Process> all()
{
    QList<Process> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...", the name in parentheses possibly with spaces.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open || line.mid(open + 1, close - open - 1) != "ostrel-render")
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2)
            continue;
        Process process;
        process.pid = pid;
        process.state = fields.at(0).isEmpty() ? '?' : fields.at(0).at(0);
        process.parent = pid_t(fields.at(1).toInt());
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (environ.open(QIODevice::ReadOnly))
            process.environment = environ.readAll();
        found.append(process);
    }
    return found;
}

// The renderers that parent started and has not reaped yet.
inline QList<pid_t> startedBy(pid_t parent)
{
    QList<pid_t> pids;
    for (const Process &process : all()) {
        if (process.parent == parent)
            pids.append(process.pid);
    }
    return pids;
}

// The renderers parent started, once it has started one; none once parent is gone or after ms
// milliseconds. Events are handled meanwhile.
inline QList<pid_t> waitForStartedBy(pid_t parent, int ms)
{
    const QString parentEntry = QStringLiteral("/proc/%1").arg(parent);
    QElapsedTimer waited;
    waited.start();
    QList<pid_t> pids = startedBy(parent);
    while (pids.isEmpty() && waited.elapsed() < ms && QFileInfo::exists(parentEntry)) {
        QTest::qWait(5);
        pids = startedBy(parent);
    }
    return pids;
}

// Holds the one renderer parent started, once it runs, where it is (SIGSTOP): a test then acts
// on a publish that cannot end meanwhile, and killing the renderer still ends it at once. False
// when no renderer started within ms milliseconds, or more than one did.
inline bool holdStartedBy(pid_t parent, int ms)
{
    const QList<pid_t> pids = waitForStartedBy(parent, ms);
    return pids.size() == 1 && ::kill(pids.first(), SIGSTOP) == 0;
}

// A line of /proc/<pid>/limits, such as "Max address space", as its soft and hard value ("1",
// "unlimited"); empty when the process or the line is not there.
inline QPair<QByteArray, QByteArray> limitOf(pid_t pid, const QByteArray &name)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (!line.startsWith(name + ' '))
            continue;
        const QList<QByteArray> values = line.mid(name.size()).simplified().split(' ');
        if (values.size() >= 2)
            return {values.at(0), values.at(1)};
    }
    return {};
}

// The renderers whose environment holds this variable, whoever their parent is now.
inline QList<pid_t> withVariable(const QByteArray &assignment)
{
    QList<pid_t> pids;
    for (const Process &process : all()) {
        if (process.environment.split('\0').contains(assignment))
            pids.append(process.pid);
    }
    return pids;
}

} // namespace RendererProcesses

#pragma once

// A process held where no signal reaches it, SIGKILL included, until the test lets it go, as a
// process stuck on a hung mount is held: the machine's cgroup freezer (version 1), in a group of
// the test's own. Needs root and the freezer; skipReason() says why it could not be had. The
// process is let go when the object goes, and at the latest after bound, so that code that waits
// for the process makes its test fail instead of hang.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

class ProcessFreezer
{
public:
    explicit ProcessFreezer(std::chrono::milliseconds bound)
    {
        static std::atomic<int> made{0};
        const QString root = QStringLiteral("/sys/fs/cgroup/freezer");
        if (::geteuid() != 0) {
            m_skip = QStringLiteral("freezing a process needs root");
            return;
        }
        if (!QFileInfo::exists(root + QStringLiteral("/cgroup.procs"))) {
            m_skip = QStringLiteral("the machine has no cgroup freezer of version 1");
            return;
        }
        m_group = root + QStringLiteral("/ostrel-test-%1-%2").arg(::getpid()).arg(++made);
        if (!QDir().mkdir(m_group)) {
            m_skip = QStringLiteral("could not make the freezer group %1").arg(m_group);
            m_group.clear();
            return;
        }
        m_watchdog = std::thread([this, bound] {
            std::unique_lock<std::mutex> lock(m_lock);
            if (!m_released.wait_for(lock, bound, [this] { return m_done; }))
                thaw();
        });
    }
    ~ProcessFreezer()
    {
        if (m_group.isEmpty())
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_done = true;
        }
        m_released.notify_all();
        m_watchdog.join();
        thaw();
        // The group goes once the processes in it have ended.
        QElapsedTimer waited;
        waited.start();
        while (!QDir().rmdir(m_group) && waited.elapsed() < 10000)
            QThread::msleep(10);
    }
    ProcessFreezer(const ProcessFreezer &) = delete;
    ProcessFreezer &operator=(const ProcessFreezer &) = delete;

    const QString &skipReason() const { return m_skip; }

    // Holds the process; true once the system says it is held.
    bool freeze(pid_t pid)
    {
        if (m_group.isEmpty() || !put(QStringLiteral("cgroup.procs"), QByteArray::number(pid))
            || !put(QStringLiteral("freezer.state"), "FROZEN"))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (state() != "FROZEN") {
            if (waited.elapsed() > 20000)
                return false;
            QThread::msleep(2);
        }
        return true;
    }
    void thaw() { put(QStringLiteral("freezer.state"), "THAWED"); }

    // Whether the process has not ended: it is there, and no zombie.
    static bool runs(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
    }

private:
    bool put(const QString &file, const QByteArray &value) const
    {
        QFile control(m_group + QLatin1Char('/') + file);
        return control.open(QIODevice::WriteOnly) && control.write(value) == value.size() && control.flush();
    }
    QByteArray state() const
    {
        QFile control(m_group + QStringLiteral("/freezer.state"));
        return control.open(QIODevice::ReadOnly) ? control.readAll().trimmed() : QByteArray();
    }

    QString m_group;
    QString m_skip;
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_done = false;
    std::thread m_watchdog;
};

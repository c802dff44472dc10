#ifndef TESTSUPPORTSCRIPT_H
#define TESTSUPPORTSCRIPT_H

// Rows that drive a window while a volume stops answering (stallingwrites.h: include this in one
// file of a test program only) and measure how long its thread is away.
#include "stallingwrites.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The steps of a row, run in the application's real event loop (QCoreApplication::exec): each
// step waits until its condition holds, then acts. A step that does not come within the bound
// ends the loop with its name. A 5 ms timer measures the longest time the window's thread took
// to come back to it once watching has begun.
class Script : public QObject
{
public:
    void then(const QString &what, std::function<bool()> ready, std::function<void()> act = {})
    {
        m_steps.push_back({what, std::move(ready), std::move(act)});
    }
    void watchGaps() { m_watching = true; m_lastTick.start(); }
    void stopWatching() { m_watching = false; }
    qint64 longestGap() const { return m_longestGap; }

    // True once every step has run; otherwise failure() says which did not come. The loop may
    // also end otherwise (the application quits): then the steps left are named.
    bool run(int boundMs)
    {
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [this] { tick(); });
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, this, [this] {
            m_failure = QStringLiteral("\"%1\" did not come").arg(m_next < m_steps.size() ? m_steps[m_next].what : QStringLiteral("the end"));
            QCoreApplication::exit(1);
        });
        poll.start();
        bound.start(boundMs);
        QCoreApplication::exec();
        // A row whose application ends the loop judges what is left when it ends: the last
        // steps may come in the same few milliseconds as the quit, between two ticks.
        if (endsOnItsOwn && m_failure.isEmpty())
            runReadySteps();
        if (m_failure.isEmpty() && m_next < m_steps.size())
            m_failure = QStringLiteral("the event loop ended before \"%1\"").arg(m_steps[m_next].what);
        return m_failure.isEmpty();
    }
    const QString &failure() const { return m_failure; }
    // Ends the loop with a failure from inside a step.
    void fail(const QString &why)
    {
        if (m_failure.isEmpty())
            m_failure = why;
        QCoreApplication::exit(1);
    }
    // The last step leaves the loop running: the application ends it.
    bool endsOnItsOwn = false;

private:
    struct Step
    {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    void tick()
    {
        if (m_watching) {
            m_longestGap = std::max(m_longestGap, m_lastTick.restart());
        }
        if (!m_failure.isEmpty())
            return;
        runReadySteps();
        if (!m_failure.isEmpty())
            return;
        if (m_next == m_steps.size() && !endsOnItsOwn && !m_done) {
            m_done = true;
            QCoreApplication::exit(0);
        }
    }

    void runReadySteps()
    {
        while (m_next < m_steps.size() && m_steps[m_next].ready()) {
            const size_t current = m_next++;
            if (m_steps[current].act)
                m_steps[current].act();
            if (!m_failure.isEmpty())
                return;
        }
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_done = false;
    QString m_failure;
    bool m_watching = false;
    QElapsedTimer m_lastTick;
    qint64 m_longestGap = 0;
};

// Opens the stalled volume again after a while, from a thread of its own, so that a window that
// waits for the volume on its own thread still comes back (and the row fails on its gap).
class Releaser
{
public:
    void startIn(int ms, int error = 0)
    {
        m_thread = std::thread([this, ms, error] {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                // A row that ends first lets the volume answer itself.
                if (m_woken.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_now; }))
                    return;
            }
            releaseNow(error);
        });
    }
    // From the test's own thread, before the time is up: the volume answers now.
    void releaseNow(int error = 0)
    {
        // Told before the held calls go on: whatever they lead to comes after it.
        m_released = true;
        StallingWrites::release(error);
    }
    // The volume has been told to answer: true before any held call goes on.
    bool released() const { return m_released; }
    ~Releaser()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_now = true;
        }
        m_woken.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        StallingWrites::release();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_released{false};
    std::mutex m_lock;
    std::condition_variable m_woken;
    bool m_now = false;
};


#endif

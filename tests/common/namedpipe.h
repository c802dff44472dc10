#pragma once

// A named pipe where a test expects a file, for code that must refuse it rather than open it.
// Opening a pipe for reading waits until a writer comes; should the code under test do so, a
// guard thread opens the writing end after the time limit, so that the test fails instead of
// hanging.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class NamedPipe
{
public:
    explicit NamedPipe(const QString &path, int limitMs = 3000)
        : m_path(path), m_name(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_name.constData(), 0600) == 0;
        if (!m_made)
            return;
        m_guard = std::thread([this, limitMs] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
            while (!m_done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Succeeds only while a reader waits in open: exactly the case to end.
            const int fd = ::open(m_name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_readerWaited = true;
                ::close(fd);
            }
        });
    }

    ~NamedPipe()
    {
        m_done = true;
        if (m_guard.joinable())
            m_guard.join();
        if (m_made)
            ::unlink(m_name.constData());
    }

    NamedPipe(const NamedPipe &) = delete;
    NamedPipe &operator=(const NamedPipe &) = delete;

    bool isMade() const { return m_made; }
    // Something opened the pipe for reading and waited there until the time limit.
    bool readerWaited() const { return m_readerWaited; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_name;
    bool m_made = false;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_readerWaited{false};
    std::thread m_guard;
};

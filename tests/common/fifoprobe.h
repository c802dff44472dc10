#pragma once

// A named pipe that tells whether the process opened it for reading. A reader blocks in open(2)
// until a writer comes; the probe's own thread keeps trying to open the other end without
// waiting, so a reader is let through at once (and reads a few bytes and the end), and the test
// learns that the file was opened instead of hanging on it.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoProbe
{
public:
    explicit FifoProbe(const QString &name = QStringLiteral("probe.png"))
        : m_path(m_dir.filePath(name))
    {
        m_made = ::mkfifo(m_path.toLocal8Bit().constData(), 0600) == 0;
        m_thread = std::thread([this]() { watch(); });
    }
    ~FifoProbe() { stop(); }

    bool isValid() const { return m_made; }
    QString path() const { return m_path; }
    // How many times a reader opened the pipe so far. The probe keeps letting readers through
    // until it is destroyed, so make it before what may open it.
    int opens() const { return m_opens; }

private:
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void watch()
    {
        // A reader that closes before the bytes come must not end the test with SIGPIPE.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const QByteArray path = m_path.toLocal8Bit();
        while (!m_stop) {
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                ::usleep(500);
                continue;
            }
            ++m_opens;
            const char bytes[] = "\x89PNG";
            (void)!::write(fd, bytes, 4);
            ::close(fd);
        }
    }

    QTemporaryDir m_dir;
    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opens{0};
    std::thread m_thread;
};

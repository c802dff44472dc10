#ifndef PUBLISHTHREAD_H
#define PUBLISHTHREAD_H

#include <QObject>
#include <QThread>

#include <functional>

// The thread on which a publish parses and renders its template, owned by that publish: its
// stack has a known size, large enough for the nesting the publisher lets through, whatever
// stack the calling thread was given (1 MiB on some systems, less under a lowered limit). Every
// object the template engine makes must be made, used and deleted by jobs on this thread.
class PublishThread
{
public:
    static constexpr uint stackSize = 32 * 1024 * 1024;

    PublishThread();
    ~PublishThread();
    PublishThread(const PublishThread &) = delete;
    PublishThread &operator=(const PublishThread &) = delete;

    // False when the system could not start the thread.
    bool isRunning() const;
    // Runs job on the thread and waits for it; what the job throws is thrown here.
    void run(const std::function<void()> &job);

private:
    QThread m_thread;
    QObject m_receiver;
};

#endif

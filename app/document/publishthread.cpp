/*
 * Lends a caller a worker thread: run queues the job to m_receiver, which lives on that thread,
 * and blocks until it is done. The destructor ends the event loop and joins the thread.
 */
#include "publishthread.h"

#include <exception>

PublishThread::PublishThread()
{
    m_thread.setObjectName(QStringLiteral("publish"));
    // Must precede start, since a running thread's stack size cannot be changed.
    m_thread.setStackSize(stackSize);
    m_thread.start();
    m_receiver.moveToThread(&m_thread);
}

PublishThread::~PublishThread()
{
    m_thread.quit();
    m_thread.wait();
}

bool PublishThread::isRunning() const
{
    return m_thread.isRunning();
}

void PublishThread::run(const std::function<void()> &job)
{
    // Carries an exception across threads, as it must not escape into the worker's event loop; the
    // blocking call keeps both captured references alive.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        &m_receiver,
        [&job, &failure] {
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

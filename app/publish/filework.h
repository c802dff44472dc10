#ifndef FILEWORK_H
#define FILEWORK_H

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <functional>
#include <utility>

// Work on the user's files that nothing may wait for on the window's thread (a write, the end of
// a reading blocked in a write, the removal of what was staged). It runs on the process's pool of
// file work, a thread for each job, so that a job held by a volume that stops answering holds up
// no other; what the work captured is destroyed there before its end is told. Whoever started it
// hears of the end on the starting thread, if it still exists. Every end of the process joins the
// pool with waitForDone: the graphical one once its event loop has returned, the console before
// it returns, each as long as the files take, as the window waits for them.
class FileWork
{
public:
    // Runs work, a callable that may own what it uses (moved in), on the pool; then, on this
    // thread, ended, unless context is gone by then. ended needs an event loop on this thread.
    template <class Work>
    static void start(Work work, QObject *context = nullptr, std::function<void()> ended = {})
    {
        QPromise<void> promise;
        if (context && ended) {
            // A child of context: it goes with context, and no end is told to what is gone.
            auto *watcher = new QFutureWatcher<void>(context);
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, ended = std::move(ended)] {
                watcher->deleteLater();
                ended();
            });
            watcher->setFuture(promise.future());
        }
        pool().start(new Job<Work>(std::move(work), std::move(promise)));
    }

    // How many jobs have not ended yet.
    static int running();
    // Returns once every job has ended and the pool's threads are joined, thread-local
    // destructors and all: for the end of a process, never while a window shows.
    static void waitForDone();

private:
    template <class Work>
    class Job : public QRunnable
    {
    public:
        Job(Work work, QPromise<void> promise)
            : m_work(std::move(work))
            , m_promise(std::move(promise))
        {
        }
        void run() override
        {
            m_promise.start();
            {
                // What the work captured goes with it, on this thread, before the end is told.
                Work done = std::move(m_work);
                done();
            }
            m_promise.finish();
        }

    private:
        Work m_work;
        QPromise<void> m_promise;
    };

    static QThreadPool &pool();
};

#endif

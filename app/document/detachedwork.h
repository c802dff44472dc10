#ifndef DETACHEDWORK_H
#define DETACHEDWORK_H

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

// Work on the user's files that nothing may wait for on the window's thread (a write, the end of
// a reading blocked in a write, the removal of what was staged): it runs on a thread of its own,
// which owns what the work captured and destroys it there when the work is done; it is never
// joined. Whoever started it hears of the end on the starting thread, if it still exists. A
// process that ends waits for all of it with waitForAll once no window is left to freeze.
class DetachedWork
{
public:
    // Runs work, a callable that may own what it uses (moved in), on a thread of its own; then,
    // on this thread, ended, unless context is gone by then. Call it from a thread with an event
    // loop (the window's).
    template <class Work>
    static void start(Work work, QObject *context = nullptr, std::function<void()> ended = {})
    {
        const quint64 id = registerEnd(context, std::move(ended));
        auto run = [work = std::move(work), id]() mutable {
            {
                // What the work captured goes with it, on the thread that ran it.
                auto done = std::move(work);
                done();
            }
            finish(id);
        };
        using Run = decltype(run);
        auto task = std::make_unique<Run>(std::move(run));
        try {
            std::thread([task = task.get()] { std::unique_ptr<Run>(task)->operator()(); }).detach();
            task.release();
        } catch (const std::system_error &) {
            // A system that gives no thread: the work is done here rather than lost.
            (*task)();
        }
    }

    // How many have not ended yet.
    static int running();
    // Returns once every one has ended: for the end of a process, never while a window shows.
    static void waitForAll();

private:
    static quint64 registerEnd(QObject *context, std::function<void()> ended);
    static void finish(quint64 id);
};

#endif

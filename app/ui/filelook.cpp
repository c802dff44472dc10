/*
 * Asks one question about files on a pool thread and tells the asker the outcome once. ask()
 * starts a timer and hands a LookJob to the pool; whichever comes first, the job's future
 * finishing or the timer running out, reaches tell(), which runs one of the two callbacks. The
 * path being looked at travels through a shared State, which the job's Looker keeps alive even
 * after the FileLook is gone.
 */
#include "filelook.h"

#include <QFileInfo>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <limits>
#include <mutex>

// Written on the look's thread and read by tell() on the window's, hence the lock around the path.
struct FileLook::Looker::State
{
    std::mutex lock;
    QString at;
};

namespace {

// Never destroyed: its destruction would wait for a look the system never answers.
QThreadPool &lookPool()
{
    static QThreadPool *const looks = [] {
        auto *pool = new QThreadPool;
        // A look held by a volume holds up no other.
        pool->setMaxThreadCount(std::numeric_limits<int>::max());
        return pool;
    }();
    return *looks;
}

class LookJob : public QRunnable
{
public:
    LookJob(std::function<void(FileLook::Looker &)> look, FileLook::Looker looker, QPromise<void> promise)
        : m_look(std::move(look))
        , m_looker(std::move(looker))
        , m_promise(std::move(promise))
    {
    }
    void run() override
    {
        m_promise.start();
        m_look(m_looker);
        // Finishing the promise makes the watcher signal, which leads to tell(true).
        m_promise.finish();
    }

private:
    std::function<void(FileLook::Looker &)> m_look;
    FileLook::Looker m_looker;
    QPromise<void> m_promise;
};

} // namespace

void FileLook::Looker::at(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->at = path;
}

bool FileLook::Looker::isDir(const QString &path)
{
    // Noted before the system is asked, so that a call that hangs leaves its own path for tell()
    // to report.
    at(path);
    return QFileInfo(path).isDir();
}

bool FileLook::Looker::exists(const QString &path)
{
    at(path);
    return QFileInfo::exists(path);
}

FileLook::FileLook(QObject *window)
    : QObject(window)
    , m_state(std::make_shared<Looker::State>())
{
    m_bound.setSingleShot(true);
    connect(&m_bound, &QTimer::timeout, this, [this] { tell(false); });
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] { tell(true); });
}

FileLook *FileLook::ask(QObject *window, std::function<void(Looker &)> look, std::function<void()> answered,
                        std::function<void(const QString &path)> unanswered)
{
    auto *request = new FileLook(window);
    request->m_answered = std::move(answered);
    request->m_unanswered = std::move(unanswered);
    QPromise<void> promise;
    // The future must be taken before the promise is moved into the job.
    request->m_watcher.setFuture(promise.future());
    request->m_bound.start(answerBound);
    lookPool().start(new LookJob(std::move(look), Looker(request->m_state), std::move(promise)));
    return request;
}

void FileLook::tell(bool answered)
{
    if (m_told)
        return;
    // The timeout and the answer can both be due; the first one here wins.
    m_told = true;
    m_bound.stop();
    m_watcher.disconnect(this);
    // What is told may run a dialog's loop, in which the window may go, and this with it.
    const std::function<void()> told = std::move(m_answered);
    const std::function<void(const QString &)> untold = std::move(m_unanswered);
    QString at;
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        at = m_state->at;
    }
    deleteLater();
    if (answered)
        told();
    else
        untold(at);
}

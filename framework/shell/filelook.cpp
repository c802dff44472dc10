/*
 * Runs a question about files on a pool thread and brings the outcome back to the window's thread.
 * start() ties three things together: a job that runs the question, a future watcher that hears it
 * finish, and a timer that limits the wait. Whichever comes first reaches tell(), which reports
 * once and schedules the object's deletion; for await() the timer only gives notice and the object
 * stays for the answer. The path being asked about lives in a shared state, so the job can outlast
 * the object.
 */
#include "filelook.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <limits>
#include <mutex>

// Written by the look's thread and read by the window's thread through askedAt(), so at is touched
// only under the lock.
struct FileLook::Looker::State
{
    std::mutex lock;
    QString at;
};

// Never destroyed: its destruction would wait for a look the system never answers.
QThreadPool &FileLook::pool()
{
    static QThreadPool *const looks = [] {
        auto *pool = new QThreadPool;
        // A look held by a volume holds up no other.
        pool->setMaxThreadCount(std::numeric_limits<int>::max());
        return pool;
    }();
    return *looks;
}

namespace {

// Owns the question, a share of the state and the promise, and holds no pointer to the FileLook,
// so it can go on running after the window and its request are gone.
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
    // Noted before the system is asked: if the next call hangs, this is the path the window names.
    at(path);
    return QFileInfo(path).isDir();
}

bool FileLook::Looker::exists(const QString &path)
{
    at(path);
    return QFileInfo::exists(path);
}

bool FileLook::Looker::isFile(const QString &path)
{
    at(path);
    return QFileInfo(path).isFile();
}

QString FileLook::Looker::canonical(const QString &path)
{
    at(path);
    return QFileInfo(path).canonicalFilePath();
}

FileLook::FileLook(QObject *window)
    : QObject(window)
    , m_state(std::make_shared<Looker::State>())
{
    m_bound.setSingleShot(true);
    connect(&m_bound, &QTimer::timeout, this, &FileLook::boundPassed);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] { tell(true); });
}

FileLook *FileLook::ask(QObject *window, std::function<void(Looker &)> look, std::function<void()> answered,
                        std::function<void(const QString &path)> unanswered)
{
    return start(window, std::move(look), std::move(answered), std::move(unanswered), false);
}

FileLook *FileLook::await(QObject *window, std::function<void(Looker &)> look, std::function<void()> answered,
                          std::function<void(const QString &path)> silent)
{
    return start(window, std::move(look), std::move(answered), std::move(silent), true);
}

void FileLook::chooserStart(QObject *window, const QString &start, std::function<void(const QString &)> open,
                            std::function<void(const QString &)> silent, std::function<void()> ended)
{
    const auto lookAt = [](const QString &where) {
        return [where](Looker &looker) {
            // The answer itself is dropped; only that the system answered matters. For /maps/a.dat
            // the file is asked about first, then /maps, as a chooser would start there.
            if (!where.isEmpty() && !looker.isDir(where))
                looker.isDir(QFileInfo(where).absolutePath());
        };
    };
    const QString fallback = QDir::currentPath();
    ask(window, lookAt(start), [open, start] { open(start); },
        [window, lookAt, open, silent, ended, fallback](const QString &path) {
            silent(path);
            ask(window, lookAt(fallback), [open, fallback] { open(fallback); },
                [silent, ended](const QString &again) {
                    silent(again);
                    if (ended)
                        ended();
                });
        });
}

QString FileLook::silenceText(const QString &path)
{
    return tr("\"%1\" does not answer.").arg(QDir::toNativeSeparators(path));
}

FileLook *FileLook::start(QObject *window, std::function<void(Looker &)> look, std::function<void()> answered,
                          std::function<void(const QString &path)> unanswered, bool waits)
{
    auto *request = new FileLook(window);
    request->m_answered = std::move(answered);
    request->m_unanswered = std::move(unanswered);
    request->m_waits = waits;
    QPromise<void> promise;
    // The constructor has connected the watcher already, so even a look that returns at once is
    // heard. The job starts last, when callbacks, future and timer are in place.
    request->m_watcher.setFuture(promise.future());
    request->m_bound.start(answerBound);
    pool().start(new LookJob(std::move(look), Looker(request->m_state), std::move(promise)));
    return request;
}

QString FileLook::askedAt() const
{
    std::lock_guard<std::mutex> lock(m_state->lock);
    return m_state->at;
}

void FileLook::boundPassed()
{
    if (!m_waits) {
        tell(false);
        return;
    }
    // Said once; the answer is still told when it comes.
    const std::function<void(const QString &)> silent = m_unanswered;
    silent(askedAt());
}

void FileLook::tell(bool answered)
{
    if (m_told)
        return;
    // Marks the outcome as told before any callback runs, so an answer and a timeout close
    // together cannot both be reported.
    m_told = true;
    m_bound.stop();
    m_watcher.disconnect(this);
    // What is told may run a dialog's loop, in which the window may go, and this with it.
    const std::function<void()> told = std::move(m_answered);
    const std::function<void(const QString &)> untold = std::move(m_unanswered);
    const QString at = askedAt();
    // Scheduled before the callback, which may delete this object; from here on only local copies
    // are used.
    deleteLater();
    if (answered)
        told();
    else
        untold(at);
}

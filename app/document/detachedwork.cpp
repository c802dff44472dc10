#include "detachedwork.h"

#include <QHash>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>

namespace {

struct End
{
    QPointer<QObject> context;
    std::function<void()> ended;
};

// Lives for the whole process, on the thread that first started work: the threads' ends are
// posted to it, so a thread never touches an object that may be gone.
class EndPost : public QObject
{
public:
    QHash<quint64, End> ends; // touched on this object's thread only
    quint64 next = 0;
};

EndPost *endPost()
{
    static EndPost *const post = new EndPost;
    return post;
}

std::mutex countLock;
std::condition_variable countChanged;
int count = 0;

} // namespace

quint64 DetachedWork::registerEnd(QObject *context, std::function<void()> ended)
{
    EndPost *post = endPost();
    const quint64 id = ++post->next;
    if (ended)
        post->ends.insert(id, {context, std::move(ended)});
    std::lock_guard<std::mutex> lock(countLock);
    ++count;
    return id;
}

void DetachedWork::finish(quint64 id)
{
    QMetaObject::invokeMethod(endPost(), [id] {
        const End end = endPost()->ends.take(id);
        if (end.context && end.ended)
            end.ended();
    }, Qt::QueuedConnection);
    // The last thing the thread does: the process may end once the count is down.
    std::lock_guard<std::mutex> lock(countLock);
    --count;
    countChanged.notify_all();
}

int DetachedWork::running()
{
    std::lock_guard<std::mutex> lock(countLock);
    return count;
}

void DetachedWork::waitForAll()
{
    std::unique_lock<std::mutex> lock(countLock);
    countChanged.wait(lock, [] { return count == 0; });
}

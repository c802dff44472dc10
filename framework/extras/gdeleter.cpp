/*
 * Deletes queued objects in batches from the event loop, while the base destructor takes each
 * dying object out of both lists.
 */
#include "gdeleter.h"

#include "gdeletelater.h"

#include <QTimer>

GDeleteLater::~GDeleteLater()
{
    m_stamp = 0xDEADDEAD;
    GDeleter::instance()->remove(this);
}

GDeleter *GDeleter::instance()
{
    static GDeleter *const deleter = new GDeleter();
    return deleter;
}

void GDeleter::enqueue(GDeleteLater *object)
{
    // Only an empty queue needs a new timer; an object queued by a destructor during runDeletion
    // waits for a later turn.
    if (m_queue.isEmpty())
        QTimer::singleShot(0, this, &GDeleter::runDeletion);
    m_queue.append(object);
}

void GDeleter::remove(GDeleteLater *object)
{
    m_batch.removeAll(object);
    m_queue.removeAll(object);
}

void GDeleter::runDeletion()
{
    m_batch = m_queue;
    m_queue.clear();
    // Re-read after every deletion: a destructor may take further objects out of the batch.
    while (!m_batch.isEmpty()) {
        GDeleteLater *object = m_batch.takeFirst();
        delete object;
    }
}

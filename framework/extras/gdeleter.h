#ifndef GDELETER_H
#define GDELETER_H

#include <QList>
#include <QObject>

class GDeleteLater;

// The process-wide queue of GDeleteLater objects: everything handed over before the event loop
// next runs is deleted in one batch from a 0 ms single shot. Made on first use, never deleted;
// it and its objects belong to the thread that first asked for it.
class GDeleter : public QObject
{
    Q_OBJECT

public:
    static GDeleter *instance();

    void enqueue(GDeleteLater *object);
    void remove(GDeleteLater *object);

public slots:
    void runDeletion();

private:
    GDeleter() = default;
    ~GDeleter() override = default;

    QList<GDeleteLater *> m_queue;
    QList<GDeleteLater *> m_batch;
};

#endif

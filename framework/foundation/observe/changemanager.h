#ifndef CHANGEMANAGER_H
#define CHANGEMANAGER_H

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>

class Observable;
class Observer;

// Process-wide switchboard between Observables and their Observers. It owns neither side:
// registrations are plain pointers, and an ended one leaves every table at once, so nothing
// walks the remains of observers long gone. Notifications can be held back during bulk operations.
class ChangeManager
{
public:
    static ChangeManager &instance();

    ChangeManager() = default;
    ChangeManager(const ChangeManager &) = delete;
    ChangeManager &operator=(const ChangeManager &) = delete;
    virtual ~ChangeManager();

    void addObserver(Observer *observer, Observable *observable);
    void removeObserver(Observer *observer, Observable *observable);
    void removeObserverEverywhere(Observer *observer);
    void removeAllObservers(Observable *observable);

    void notify(Observable *observable);
    void notifyDestroyed(Observable *observable);
    void forgetObservable(Observable *observable);
    void skipObserver(Observer *observer);

    void beginBulkOperation();
    void endBulkOperation();

    void dumpStatistics() const;
    void reset();

    bool isRegistered(Observer *observer, Observable *observable) const;
    int bulkDepth() const { return m_bulkDepth; }
    // Entries the registration tables hold, for telling that ended registrations left nothing.
    qsizetype entryCount() const;

private:
    using Registration = QPair<Observer *, Observable *>;

    void dropStaleCounts();
    void dispatchPending(const QList<Observable *> &order);

    // The observers of one observable keyed by the sequence number of their registration, so
    // the newest comes last and one registration is taken out without a walk.
    QHash<Observable *, QMap<quint64, Observer *>> m_byObservable;
    QHash<Observer *, QSet<Observable *>> m_byObserver;
    QHash<Registration, quint64> m_registrations;
    quint64 m_nextSequence = 0;
    // Registrations ended since the last purge, per object still alive: what the statistics
    // report as deleted entries.
    QHash<Observable *, int> m_endedOnObservable;
    QHash<Observer *, int> m_endedOfObserver;
    int m_deletedEntries = 0;
    int m_bulkDepth = 0;
    QList<Observable *> m_pendingList;
    QSet<Observable *> m_pendingSet;
    QSet<Observer *> m_skippedObservers;
    // Depth of deferred deliveries in progress; a bulk operation opened by a callback of one
    // must not discard what the outer delivery still has to hand out.
    int m_dispatchDepth = 0;
};

#endif

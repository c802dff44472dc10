#ifndef CHANGEMANAGER_H
#define CHANGEMANAGER_H

#include <QList>
#include <QMultiHash>
#include <QPair>
#include <QSet>

class Observable;
class Observer;

// Process-wide switchboard between Observables and their Observers. It owns neither side:
// registrations are plain pointers, ended lazily (a set decides what is live, the hashes are
// purged in one pass now and then), and notifications can be held back during bulk operations.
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

private:
    using Registration = QPair<Observer *, Observable *>;

    void purgeStaleEntries();
    void dispatchPending(const QList<Observable *> &order);

    QMultiHash<Observable *, Observer *> m_byObservable;
    QMultiHash<Observer *, Observable *> m_byObserver;
    QSet<Registration> m_registrations;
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

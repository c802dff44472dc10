// The switchboard between observables and their observers, and notifications held back.
#include "changemanager.h"

#include "glogstream.h"
#include "observable.h"
#include "observer.h"

#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <typeinfo>

namespace {

// Keeps track of which observer follows which observable and delivers change and destruction
// notices to them. Three tables describe the same registrations from different sides, and
// addObserver and removeObserver keep them in step. Outside a bulk operation notify calls the
// observers directly; inside one it only records the observable, and the outermost
// endBulkOperation delivers the records through dispatchPending. Destruction notices are never
// held back. Callbacks may re-enter the manager, so delivery works on copies and checks
// registrations again before each call. Nothing here locks, so calls must not overlap between
// threads.
constexpr int purgeThreshold = 10000;

using ObserverArray = QVarLengthArray<Observer *, 8>;

// Returns a copy, so callbacks can change the tables while the caller walks the result. Its
// pointers may go stale during that walk and need an isRegistered check before use. Registrations
// numbered 3, 7 and 9 come back as 9, 7, 3.
ObserverArray collectObservers(const QHash<Observable *, QMap<quint64, Observer *>> &byObservable,
                               Observable *observable)
{
    ObserverArray result;
    const auto found = byObservable.constFind(observable);
    if (found == byObservable.cend())
        return result;
    // Newest registration first.
    for (auto it = found->cend(); it != found->cbegin();)
        result.append(*--it);
    return result;
}

bool contains(const ObserverArray &array, Observer *observer)
{
    return std::find(array.cbegin(), array.cend(), observer) != array.cend();
}

} // namespace

ChangeManager &ChangeManager::instance()
{
    static ChangeManager manager;
    return manager;
}

ChangeManager::~ChangeManager() = default;

bool ChangeManager::isRegistered(Observer *observer, Observable *observable) const
{
    // Compares pointer values only, so it can be asked about an observer that has already been
    // destroyed.
    return m_registrations.contains(Registration(observer, observable));
}

void ChangeManager::addObserver(Observer *observer, Observable *observable)
{
    const Registration pair(observer, observable);
    // A repeated registration keeps its old sequence number and thus its place in the calling
    // order.
    if (m_registrations.contains(pair))
        return;
    const quint64 sequence = m_nextSequence++;
    m_byObservable[observable].insert(sequence, observer);
    m_byObserver[observer].insert(observable);
    m_registrations.insert(pair, sequence);
}

void ChangeManager::removeObserver(Observer *observer, Observable *observable)
{
    ++m_deletedEntries;
    const auto found = m_registrations.constFind(Registration(observer, observable));
    if (found == m_registrations.cend())
        return;
    // Copied out first, since erasing the entry ends the iterator's validity.
    const quint64 sequence = found.value();
    m_registrations.erase(found);

    // Used without an end check: a pair found in m_registrations is also present in both other
    // tables. Empty inner containers are erased, so an object without registrations leaves no key
    // behind.
    const auto observers = m_byObservable.find(observable);
    observers->remove(sequence);
    if (observers->isEmpty())
        m_byObservable.erase(observers);
    const auto observables = m_byObserver.find(observer);
    observables->remove(observable);
    if (observables->isEmpty())
        m_byObserver.erase(observables);

    ++m_endedOnObservable[observable];
    ++m_endedOfObserver[observer];
}

void ChangeManager::removeObserverEverywhere(Observer *observer)
{
    // A copy, because removeObserver shrinks the stored set and finally erases it.
    const QSet<Observable *> observables = m_byObserver.value(observer);
    for (Observable *observable : observables)
        removeObserver(observer, observable);
    // The removals above have just counted against this observer. The count goes too, as a later
    // object may get the same address.
    m_endedOfObserver.remove(observer);
}

void ChangeManager::removeAllObservers(Observable *observable)
{
    // The list is a copy for the same reason as in removeObserverEverywhere.
    const QList<Observer *> observers = m_byObservable.value(observable).values();
    for (Observer *observer : observers)
        removeObserver(observer, observable);
}

void ChangeManager::notify(Observable *observable)
{
    if (m_bulkDepth != 0) {
        // The list keeps order and repeats; the set says which observables are still due. Both are
        // needed when the bulk operation ends.
        m_pendingList.append(observable);
        m_pendingSet.insert(observable);
        return;
    }

    // Collected up front: observers added by a callback wait for the next notification.
    const ObserverArray observers = collectObservers(m_byObservable, observable);
    ObserverArray called;
    for (Observer *observer : observers) {
        // Checked just before each call, since an earlier callback may have ended the
        // registration or destroyed the observer.
        if (!isRegistered(observer, observable) || contains(called, observer)
            || m_skippedObservers.contains(observer))
            continue;
        called.append(observer);
        observer->observableChanged(observable);
    }
}

void ChangeManager::notifyDestroyed(Observable *observable)
{
    // Only the set is cleaned. A pointer left in m_pendingList or in an order being delivered is
    // passed over because the set no longer has it.
    m_pendingSet.remove(observable);

    const ObserverArray observers = collectObservers(m_byObservable, observable);
    ObserverArray called;
    // Neither the bulk depth nor m_skippedObservers counts here: observers must hear of the end
    // before the pointer becomes invalid.
    for (Observer *observer : observers) {
        if (!isRegistered(observer, observable) || contains(called, observer))
            continue;
        called.append(observer);
        observer->observableDestroyed(observable);
    }
}

void ChangeManager::forgetObservable(Observable *observable)
{
    // Observers are told while their registrations still stand, because notifyDestroyed skips
    // unregistered ones. Removal follows, and the count it leaves is dropped last.
    notifyDestroyed(observable);
    removeAllObservers(observable);
    m_endedOnObservable.remove(observable);
}

void ChangeManager::skipObserver(Observer *observer)
{
    // With nothing pending the request is ignored, so it can't linger and suppress a later,
    // unrelated notification. Once accepted, it holds for every observable until the outermost
    // delivery ends.
    if (!m_pendingSet.isEmpty())
        m_skippedObservers.insert(observer);
}

void ChangeManager::beginBulkOperation()
{
    ++m_bulkDepth;
}

void ChangeManager::endBulkOperation()
{
    // Runs at nested ends as well. At 10000 the counts stay; at 10001 they are dropped.
    if (m_deletedEntries > purgeThreshold)
        dropStaleCounts();

    // An unbalanced end is ignored rather than letting the depth go negative and hold
    // notifications back for good.
    if (m_bulkDepth == 0)
        return;
    if (--m_bulkDepth != 0)
        return;

    // Each still-pending observable once, in the order of its last notification.
    QList<Observable *> order;
    QSet<Observable *> kept;
    // Walking backwards meets each observable's last notification first. Pending A, B, A yields A,
    // B, and the reversal below makes it B, A.
    for (auto it = m_pendingList.crbegin(); it != m_pendingList.crend(); ++it) {
        Observable *observable = *it;
        if (m_pendingSet.contains(observable) && !kept.contains(observable)) {
            kept.insert(observable);
            order.append(observable);
        }
    }
    std::reverse(order.begin(), order.end());
    // Emptied before delivery, so a bulk operation opened by a callback collects into a fresh
    // list. The set stays filled, since dispatchPending takes its entries from it.
    m_pendingList.clear();

    dispatchPending(order);

    // An end reached from within a callback leaves both sets alone, because the outer delivery
    // still reads them.
    if (m_dispatchDepth == 0) {
        m_pendingSet.clear();
        m_skippedObservers.clear();
    }
}

void ChangeManager::dispatchPending(const QList<Observable *> &order)
{
    ++m_dispatchDepth;
    for (Observable *observable : order) {
        // Taken out before delivery, so a bulk operation opened by a callback does not
        // deliver it a second time; an observable destroyed meanwhile is no longer there.
        if (!m_pendingSet.remove(observable))
            continue;
        notify(observable);
    }
    --m_dispatchDepth;
}

// Touches statistics only; live registrations are unaffected.
void ChangeManager::dropStaleCounts()
{
    m_endedOnObservable.clear();
    m_endedOfObserver.clear();
    m_deletedEntries = 0;
}

qsizetype ChangeManager::entryCount() const
{
    // One observer on one observable counts as 5: a registration, two outer keys and two inner
    // entries. After the last registration ends the result is 0.
    qsizetype count = m_registrations.size() + m_byObservable.size() + m_byObserver.size();
    for (const auto &observers : m_byObservable)
        count += observers.size();
    for (const auto &observables : m_byObserver)
        count += observables.size();
    return count;
}

void ChangeManager::dumpStatistics() const
{
    static const int thresholds[] = {2, 10, 1000, 10000, 50000, 100000};

    auto report = [](const char *plural, const char *other, const QList<int> &liveCounts,
                     int staleCount, const QStringList &large) {
        const QByteArray withAtLeast = QByteArray(plural) + " with at least";
        G_WARN("ChangeManager") << int(liveCounts.size()) << plural;
        for (int threshold : thresholds) {
            // The groups overlap: live counts of 3, 12 and 1500 report 3 for at least 2, 2 for at
            // least 10, 1 for at least 1000 and 0 above that.
            const auto count = std::count_if(liveCounts.cbegin(), liveCounts.cend(),
                                             [threshold](int live) { return live >= threshold; });
            // constData() selects the C string operator, which prints the label without quotes.
            G_WARN("ChangeManager") << int(count) << withAtLeast.constData() << threshold << other;
        }
        const QByteArray largeLabel = "large " + QByteArray(plural) + ":";
        G_WARN("ChangeManager") << largeLabel.constData() << large.join(QStringLiteral(", "));
        G_WARN("ChangeManager") << "deleted entries:" << staleCount;
    };

    QList<int> liveCounts;
    int stale = 0;
    QStringList large;
    for (auto it = m_byObservable.cbegin(); it != m_byObservable.cend(); ++it) {
        const int live = int(it->size());
        // Adds up only objects that still have a registration; others have no entry in this table.
        stale += m_endedOnObservable.value(it.key());
        liveCounts.append(live);
        // Dereferencing gives the type of the actual object, so every key in the table must still
        // point to a live one.
        const QString typeName = QString::fromLatin1(typeid(*it.key()).name());
        if (live > 99 && !large.contains(typeName))
            large.append(typeName);
    }
    report("observables", "observers", liveCounts, stale, large);

    liveCounts.clear();
    stale = 0;
    large.clear();
    for (auto it = m_byObserver.cbegin(); it != m_byObserver.cend(); ++it) {
        const int live = int(it->size());
        stale += m_endedOfObserver.value(it.key());
        liveCounts.append(live);
        const QString typeName = QString::fromLatin1(typeid(*it.key()).name());
        if (live > 99 && !large.contains(typeName))
            large.append(typeName);
    }
    report("observers", "observables", liveCounts, stale, large);
    G_WARN("ChangeManager"); // closing line with an empty text
}

// Forgets everything without telling any observer. Belongs outside deliveries, because
// dispatchPending lowers the depth again when it returns. An endBulkOperation still outstanding
// afterwards finds depth 0 and is ignored.
void ChangeManager::reset()
{
    m_byObservable.clear();
    m_byObserver.clear();
    m_registrations.clear();
    m_nextSequence = 0;
    m_endedOnObservable.clear();
    m_endedOfObserver.clear();
    m_deletedEntries = 0;
    m_bulkDepth = 0;
    m_pendingList.clear();
    m_pendingSet.clear();
    m_skippedObservers.clear();
    m_dispatchDepth = 0;
}

/*
 * Records the notifications of observables in a test, both as a tally for each sender and as one
 * sequence in arrival order.
 */
#ifndef TESTSUPPORTPROPERTIES_H
#define TESTSUPPORTPROPERTIES_H

#include "observable.h"
#include "observer.h"

#include <QHash>
#include <QList>

// Counts the change notifications each observable delivers to it.
class CountingObserver : public Observer
{
public:
    void observableChanged(Observable *observable) override
    {
        ++m_counts[observable];
        m_order.append(observable);
    }

    // value() yields 0 for an observable that never notified and, unlike operator[], inserts no
    // entry.
    int count(const Observable *observable) const { return m_counts.value(observable); }
    int total() const { return int(m_order.size()); }
    QList<const Observable *> order() const { return m_order; }
    void reset()
    {
        m_counts.clear();
        m_order.clear();
    }

private:
    QHash<const Observable *, int> m_counts;
    QList<const Observable *> m_order;
};

#endif

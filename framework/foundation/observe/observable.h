#ifndef OBSERVABLE_H
#define OBSERVABLE_H

class Observer;

// Base of document objects whose changes views follow without Qt signals. Objects that never
// had an observer never reach the ChangeManager, so plain objects pay nothing.
class Observable
{
public:
    Observable() = default;
    Observable(const Observable &) = delete;
    Observable &operator=(const Observable &) = delete;
    virtual ~Observable();

    void addObserver(Observer *observer);
    void removeObserver(Observer *observer);
    void notifyObservers();

    bool hasObservers() const { return m_hasObservers; }

private:
    bool m_hasObservers = false;
};

#endif

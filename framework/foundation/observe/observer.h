#ifndef OBSERVER_H
#define OBSERVER_H

class Observable;

// Mix-in for objects that follow Observables through the ChangeManager; an observer owns
// nothing and unregisters itself everywhere when it dies.
class Observer
{
public:
    Observer() = default;
    Observer(const Observer &) = delete;
    Observer &operator=(const Observer &) = delete;
    virtual ~Observer();

    virtual void observableChanged(Observable *observable);
    // Called from the observable's base destructor: use the pointer only as an identity.
    virtual void observableDestroyed(Observable *observable);

    void skipPendingNotifications();
};

#endif

// What is observed: its observers, told of its changes and of its end.
#include "observable.h"

#include "changemanager.h"

Observable::~Observable()
{
    if (m_hasObservers)
        ChangeManager::instance().forgetObservable(this);
}

void Observable::addObserver(Observer *observer)
{
    m_hasObservers = true;
    ChangeManager::instance().addObserver(observer, this);
}

void Observable::removeObserver(Observer *observer)
{
    ChangeManager::instance().removeObserver(observer, this);
}

void Observable::notifyObservers()
{
    if (m_hasObservers)
        ChangeManager::instance().notify(this);
}

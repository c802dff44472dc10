// An observer: leaves every registration when it goes.
#include "observer.h"

#include "changemanager.h"

Observer::~Observer()
{
    ChangeManager::instance().removeObserverEverywhere(this);
}

void Observer::observableChanged(Observable *)
{
}

void Observer::observableDestroyed(Observable *)
{
}

void Observer::skipPendingNotifications()
{
    ChangeManager::instance().skipObserver(this);
}

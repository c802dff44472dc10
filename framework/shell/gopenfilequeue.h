#ifndef GOPENFILEQUEUE_H
#define GOPENFILEQUEUE_H

#include <QStringList>

// The files the application object was asked to open while it could not open them: queued
// until the launch ends, held while a modal dialog runs. Held by the application object.
class GOpenFileQueue
{
public:
    bool isLaunchPending() const { return m_launchPending; }
    void endLaunch() { m_launchPending = false; }

    void queue(const QString &file) { m_queued.append(file); }
    void clearQueue() { m_queued.clear(); }
    QStringList queued() const { return m_queued; }

    // Held files open once no modal dialog is up; holding one watches for that moment.
    void holdForModal(const QString &file);
    QStringList takeHeldForModal();
    QStringList heldForModal() const { return m_heldForModal; }

    // Whether something waits to learn that files can be opened again.
    bool isReadinessWatched() const { return m_readinessWatched; }
    void watchReadiness() { m_readinessWatched = true; }
    void endReadinessWatch() { m_readinessWatched = false; }

private:
    QStringList m_queued;
    QStringList m_heldForModal;
    bool m_launchPending = true;
    bool m_readinessWatched = false;
};

#endif

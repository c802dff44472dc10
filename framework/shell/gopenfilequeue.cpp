/*
 * Collects held files in arrival order; taking them leaves the readiness watch on.
 */
#include "gopenfilequeue.h"

void GOpenFileQueue::holdForModal(const QString &file)
{
    m_heldForModal.append(file);
    m_readinessWatched = true;
}

QStringList GOpenFileQueue::takeHeldForModal()
{
    QStringList held;
    // Empties the member, so no file is handed out twice.
    held.swap(m_heldForModal);
    return held;
}

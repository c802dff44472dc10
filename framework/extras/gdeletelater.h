#ifndef GDELETELATER_H
#define GDELETELATER_H

#include <QtGlobal>

// Base of objects that are not QObjects yet are to be deleted on a later turn of the event loop
// (GDeleter::enqueue). Destroying one earlier takes it out of the deleter's queue, so it is never
// deleted twice.
class GDeleteLater
{
public:
    GDeleteLater() = default;
    GDeleteLater(const GDeleteLater &) = default;
    GDeleteLater &operator=(const GDeleteLater &) = default;
    virtual ~GDeleteLater();

private:
    // Marks a destroyed object, so that a stale pointer stands out in memory.
    quint32 m_stamp = 0x600DF00D;
};

#endif

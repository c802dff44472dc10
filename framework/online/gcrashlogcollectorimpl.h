#ifndef GCRASHLOGCOLLECTORIMPL_H
#define GCRASHLOGCOLLECTORIMPL_H

#include <QDateTime>
#include <QStringList>

// The platform part of GCrashLogCollector: finds the dumps written since a time and encodes them.
class GCrashLogCollectorImpl
{
public:
    virtual ~GCrashLogCollectorImpl();

    virtual QStringList crashDumpsSince(const QDateTime &since) const = 0;

    // The part for the running platform; the caller owns it.
    static GCrashLogCollectorImpl *create();
};

#endif

#ifndef GCRASHLOGCOLLECTORIMPLLINUX_H
#define GCRASHLOGCOLLECTORIMPLLINUX_H

#include "gcrashlogcollectorimpl.h"

// Reads the dumps of the private dump folder that the crash handler writes (see crashhandler.h
// for their layout); unreadable files are left out without a message.
class GCrashLogCollectorImplLinux : public GCrashLogCollectorImpl
{
public:
    QStringList crashDumpsSince(const QDateTime &since) const override;
};

#endif

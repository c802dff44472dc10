/*
 * Picks the implementation behind the interface, which here is the Linux one.
 */
#include "gcrashlogcollectorimpl.h"

#include "gcrashlogcollectorimpllinux.h"

GCrashLogCollectorImpl::~GCrashLogCollectorImpl() = default;

GCrashLogCollectorImpl *GCrashLogCollectorImpl::create()
{
    return new GCrashLogCollectorImplLinux();
}

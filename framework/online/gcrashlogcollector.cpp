/*
 * Passes searches on to the platform part; newCrashDumps alone reads and moves the stored time of
 * the last look.
 */
#include "gcrashlogcollector.h"

#include "gcrashlogcollectorimpl.h"
#include "gsettings.h"

GCrashLogCollector::GCrashLogCollector() : m_impl(GCrashLogCollectorImpl::create()) {}

// Defined here, where GCrashLogCollectorImpl is complete, as the unique_ptr needs to delete it.
GCrashLogCollector::~GCrashLogCollector() = default;

QStringList GCrashLogCollector::newCrashDumps()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime since = GSettings().crashLoggerLastCheck();
    const QStringList dumps = m_impl->crashDumpsSince(since);
    GSettings().setCrashLoggerLastCheck(now);
    return dumps;
}

QStringList GCrashLogCollector::crashDumpsSince(const QDateTime &since) const
{
    return m_impl->crashDumpsSince(since);
}

#ifndef GCRASHLOGCOLLECTOR_H
#define GCRASHLOGCOLLECTOR_H

#include <QDateTime>
#include <QStringList>

#include <memory>

class GCrashLogCollectorImpl;

// Finds the crash dumps written since the last look (setting "crashlogger-last-check") and hands
// them encoded to the crash report. Owns its platform part.
class GCrashLogCollector
{
public:
    GCrashLogCollector();
    ~GCrashLogCollector();

    // The dumps modified at or after the last look, in name order; the look is recorded with the
    // time before the search, so a dump written during it is offered again next time.
    QStringList newCrashDumps();
    QStringList crashDumpsSince(const QDateTime &since) const;

private:
    std::unique_ptr<GCrashLogCollectorImpl> m_impl;
};

#endif

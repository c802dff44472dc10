/*
 * Encodes the "*.dmp" files of the dump folder that are recent enough, one string for each file
 * opened.
 */
#include "gcrashlogcollectorimpllinux.h"

#include "crashdumpfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList GCrashLogCollectorImplLinux::crashDumpsSince(const QDateTime &since) const
{
    const QDir folder(crashDumpFolder());
    QStringList dumps;
    const QFileInfoList entries = folder.entryInfoList({QStringLiteral("*.dmp")});
    for (const QFileInfo &entry : entries) {
        // Strictly earlier, so a dump modified exactly at the given time is included.
        if (entry.lastModified() < since)
            continue;
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly))
            dumps.append(encodeCrashDump(&file));
    }
    return dumps;
}

/*
 * Locates the crash dump folder, makes it private to the user and turns a dump into text for a
 * report.
 */
#include "crashdumpfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

QString crashDumpFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
            + QCoreApplication::applicationName().toLower() + QStringLiteral("-crashlogs");
}

bool makePrivateCrashDumpFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // Only the parents are made here, so that mkdir creates the folder itself with 0700 from the
    // start.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status;
    // lstat does not follow a link, so a link fails the directory test.
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    // An existing 0755 folder is tightened here; 0700 needs no chmod.
    if ((status.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString encodeCrashDump(QIODevice *device)
{
    return QString::fromLatin1(qCompress(device->read(maxCrashDumpBytes)).toBase64());
}

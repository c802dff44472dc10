#ifndef CRASHDUMPFOLDER_H
#define CRASHDUMPFOLDER_H

#include <QString>

class QIODevice;

// Where the crash handler writes its dumps and the collector looks for them: a folder of the
// user's cache location named after the application ("ostrel-crashlogs" for Ostrel). The folder
// is private to the user, so no other account can plant a dump or read one.
QString crashDumpFolder();

// Creates the dump folder with mode 0700 when missing and tightens an existing one. Refuses (and
// returns false) when the path is a link or a folder of another user.
bool makePrivateCrashDumpFolder(const QString &folder);

// The most of a dump that a crash report reads and carries. The handler's own dumps are below
// one kilobyte; a larger file in the folder is read only this far.
constexpr qint64 maxCrashDumpBytes = 64 * 1024;

// A dump as the crash report carries it: its first maxCrashDumpBytes, compressed with qCompress
// at the default level, then Base64 with padding.
QString encodeCrashDump(QIODevice *device);

#endif

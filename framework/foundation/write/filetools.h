#ifndef FILETOOLS_H
#define FILETOOLS_H

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

class QFileDevice;
class QIODevice;

// Stateless file functions with uniform, translatable failure messages; every failure is thrown
// as Error. Writes go through UserFileWrite, so a failed write leaves the old file as it was, or
// says where its earlier content is.
namespace FileTools {

// Whether path names a regular file (or a link to one). Anything else, a named pipe or a device
// above all, is refused before it is opened: opening one waits for a writer. The reason, for the
// user, goes to reason.
bool isRegularFile(const QString &path, QString *reason = nullptr);
QByteArray readFile(const QString &path, bool textMode = false);
void writeFile(const QString &path, const QByteArray &data, bool textMode = false);
void writeFileAtomically(const QString &path, const QByteArray &data);
void copyFile(const QString &source, const QString &target);
void copyFolder(const QString &source, const QString &target);
void deleteFiles(const QStringList &paths);
bool removeFolder(const QString &path);
void touchFile(const QString &path);
void touchFiles(const QStringList &paths);
void makeParentDirectory(const QString &filePath);
// The text of every write failure, for writers that cannot go through writeFile.
QString writeFailureText(const QString &path, const QString &reason);
// The system's words for an errno value, as a file device reports them.
QString systemErrorText(int code);
// Writes all size bytes to device. A short write is followed by another, so that the device
// reports the system's reason ("No space left on device", "File too large"), which goes to
// reason. False when not every byte was taken.
bool writeWhole(QIODevice &device, const char *data, qint64 size, QString *reason = nullptr);
// Writes out what file holds in its buffer; false, with the system's reason, when not all of it
// reached the file.
bool flushWhole(QFileDevice &file, QString *reason = nullptr);

QString normalizedPath(const QString &path);
bool isNormalized(const QString &path);

QStringList expandFiles(const QStringList &paths, const QStringList &nameFilters);
QStringList uniqueDisplayNames(const QStringList &paths);
QStringList shortestUniqueSuffixes(const QStringList &paths);
QString commonDirectoryPrefix(const QStringList &paths);
QRegularExpression wildcardToRegularExpression(const QString &wildcard,
                                               Qt::CaseSensitivity sensitivity);

} // namespace FileTools

#endif

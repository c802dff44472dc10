/*
 * Compares document names by the file they lead to: sameFile() settles equal and empty names
 * itself and asks canonical() about the rest.
 */
#include "documentpaths.h"

#include <QDir>
#include <QFileInfo>

namespace DocumentPaths {

QString canonical(const QString &path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (slashed.isEmpty())
        return slashed;
    const QFileInfo info(slashed);
    const QString resolved = info.canonicalFilePath();
    // Empty when the file does not exist; the name is then cleaned as text, so maps/../a.dat
    // becomes a.dat.
    if (!resolved.isEmpty())
        return resolved;
    return QDir::cleanPath(slashed);
}

QString cleaned(const QString &path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return slashed.isEmpty() ? slashed : QDir::cleanPath(slashed);
}

bool sameFile(const QString &first, const QString &second)
{
    if (first == second)
        return true;
    if (first.isEmpty() || second.isEmpty())
        return false;
    return canonical(first) == canonical(second);
}

} // namespace DocumentPaths

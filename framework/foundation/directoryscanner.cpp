/*
 * Reads one directory at a time through sortedEntries, whose order the two filters keep while they
 * pick out files or folders. A scan resolves its start folder, then scanInto descends depth first,
 * sharing one result list and one set of canonical paths already seen. The object holds nothing
 * between calls but the hidden flag.
 */
#include "directoryscanner.h"

#include <algorithm>

namespace {

bool isInside(const QString &path, const QString &root)
{
    // The added slash keeps "/a/bc" from counting as inside "/a/b"; a root of "/" already ends in
    // one. Both paths must be canonical for the comparison to hold.
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

QList<QFileInfo> DirectoryScanner::sortedEntries(const QDir &dir) const
{
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot;
    if (m_includeHidden)
        filters |= QDir::Hidden | QDir::System;
    QList<QFileInfo> entries = dir.entryInfoList(filters, QDir::Unsorted);
    std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.fileName().compare(b.fileName(), Qt::CaseInsensitive) < 0;
    });
    return entries;
}

QList<QFileInfo> DirectoryScanner::filterFiles(const QList<QFileInfo> &entries) const
{
    QList<QFileInfo> files;
    for (const QFileInfo &entry : entries) {
        // A link to a file counts as a file, while a broken link passes neither this filter nor
        // the one for folders.
        if (entry.isFile())
            files.append(entry);
    }
    return files;
}

QList<QFileInfo> DirectoryScanner::filterFolders(const QList<QFileInfo> &entries) const
{
    QList<QFileInfo> folders;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir() && name != QLatin1String(".") && name != QLatin1String(".."))
            folders.append(entry);
    }
    return folders;
}

QList<QFileInfo> DirectoryScanner::listFiles(const QDir &dir) const
{
    return filterFiles(sortedEntries(dir));
}

QList<QFileInfo> DirectoryScanner::listSubFolders(const QDir &dir) const
{
    return filterFolders(sortedEntries(dir));
}

QList<QFileInfo> DirectoryScanner::scan(const QString &folder) const
{
    QList<QFileInfo> result;
    // The canonical path is empty when the folder does not exist, and the scan then returns an
    // empty list.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return result;
    QSet<QString> visited{root};
    // The folder goes in as the caller wrote it, so a scan of "data" yields paths such as
    // "data/x.txt"; the canonical form serves only the checks.
    scanInto(folder, root, visited, result);
    return result;
}

QStringList DirectoryScanner::scanFiles(const QString &folder) const
{
    QStringList paths;
    const QList<QFileInfo> files = scan(folder);
    for (const QFileInfo &file : files)
        paths.append(file.filePath());
    return paths;
}

void DirectoryScanner::scanInto(const QString &folder, const QString &root, QSet<QString> &visited,
                                QList<QFileInfo> &result) const
{
    const QList<QFileInfo> entries = sortedEntries(QDir(folder));
    result.append(filterFiles(entries));
    const QList<QFileInfo> folders = filterFolders(entries);
    for (const QFileInfo &sub : folders) {
        const QString canonical = sub.canonicalFilePath();
        if (canonical.isEmpty() || !isInside(canonical, root) || visited.contains(canonical))
            continue;
        // Whichever name comes first wins: with "a" linking to its sibling "b", the files are
        // listed below "a", and "b" is skipped.
        visited.insert(canonical);
        scanInto(sub.filePath(), root, visited, result);
    }
}

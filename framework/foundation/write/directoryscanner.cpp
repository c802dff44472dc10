// A listing of the files below folders that wildcard filters admit.
#include "directoryscanner.h"

#include "filetools.h"
#include "glogstream.h"

#include <QCoreApplication>
#include <QDirIterator>

#include <algorithm>
#include <exception>
#include <functional>

namespace {

const int statusPathLength = 40;

// Both paths must be canonical, as plain text is compared. The slash added to root keeps a sibling
// out: "/data/ab" is not inside "/data/a". The root "/" already ends in one and gets no second.
bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// A linked folder is followed only into a part of the tree that has not been seen yet.
bool mayEnter(const QFileInfo &folder, const QString &root, QSet<QString> &visited)
{
    // The canonical path has its links resolved, so a folder reached by two links counts as one;
    // it is empty for a link that leads nowhere.
    const QString canonical = folder.canonicalFilePath();
    if (canonical.isEmpty() || !isInside(canonical, root) || visited.contains(canonical))
        return false;
    // Marked before the caller descends, so a link further down that leads back here is refused.
    visited.insert(canonical);
    return true;
}

} // namespace

DirectoryScanner::DirectoryScanner(const QStringList &includeWildcards, const QStringList &excludedFolderNames)
    : m_includePatterns(patternsFromWildcards(includeWildcards)), m_excludedFolderNames(excludedFolderNames)
{
}

DirectoryScanner::DirectoryScanner(const QString &includeWildcard)
    : m_includePatterns(patternsFromWildcards({includeWildcard}))
{
}

// An empty list gives no patterns, which means opposite things to filterFiles: no include patterns
// admit every file, no exclude patterns drop none. Case is ignored, so "*.TXT" also admits
// "a.txt".
QList<QRegularExpression> DirectoryScanner::patternsFromWildcards(const QStringList &wildcards)
{
    QList<QRegularExpression> patterns;
    patterns.reserve(wildcards.size());
    for (const QString &wildcard : wildcards)
        patterns.append(FileTools::wildcardToRegularExpression(wildcard, Qt::CaseInsensitive));
    return patterns;
}

void DirectoryScanner::setIncludeWildcards(const QStringList &wildcards)
{
    m_includePatterns = patternsFromWildcards(wildcards);
}

void DirectoryScanner::setExcludeWildcards(const QStringList &wildcards)
{
    m_excludePatterns = patternsFromWildcards(wildcards);
}

// Extensions come without their dot: "cpp" becomes the wildcard "*.cpp". This replaces include
// patterns set earlier, and an empty list leaves every file admitted.
void DirectoryScanner::setIncludeExtensions(const QStringList &extensions)
{
    m_includePatterns.clear();
    for (const QString &extension : extensions)
        m_includePatterns.append(FileTools::wildcardToRegularExpression(QStringLiteral("*.") + extension,
                                                                        Qt::CaseInsensitive));
}

QList<QFileInfo> DirectoryScanner::sortedEntries(const QDir &dir) const
{
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot;
    if (m_includeHidden)
        filters |= QDir::Hidden | QDir::System;
    // Left unsorted here because the order is made by the sort below, which ignores case.
    QList<QFileInfo> entries = dir.entryInfoList(filters, QDir::Unsorted);
    std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.fileName().compare(b.fileName(), Qt::CaseInsensitive) < 0;
    });
    return entries;
}

QList<QFileInfo> DirectoryScanner::filterFiles(const QList<QFileInfo> &entries) const
{
    const auto matches = [](const QList<QRegularExpression> &patterns, const QString &path) {
        return std::any_of(patterns.cbegin(), patterns.cend(),
                           [&path](const QRegularExpression &pattern) { return pattern.match(path).hasMatch(); });
    };
    QList<QFileInfo> files;
    for (const QFileInfo &entry : entries) {
        // A link to a regular file passes too, since isFile looks at what the link leads to.
        if (!entry.isFile())
            continue;
        const QString path = entry.absoluteFilePath();
        if (!m_includePatterns.isEmpty() && !matches(m_includePatterns, path))
            continue;
        if (matches(m_excludePatterns, path))
            continue;
        files.append(entry);
    }
    return files;
}

// Excluded names are compared with the folder's own name, whole and by case, at whatever depth it
// lies; the wildcard patterns play no part. Links to folders are kept here, and scanInto decides
// whether to enter them.
QList<QFileInfo> DirectoryScanner::filterFolders(const QList<QFileInfo> &entries) const
{
    QList<QFileInfo> folders;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir() && name != QLatin1String(".") && name != QLatin1String("..")
            && !m_excludedFolderNames.contains(name))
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
    // A missing folder lists as empty, yet is asked about and reported like any other.
    const QString root = QFileInfo(folder).canonicalFilePath();
    QSet<QString> visited;
    // The start folder counts as seen, so a link below it that leads back to it is not entered.
    if (!root.isEmpty())
        visited.insert(root);
    scanInto(folder, root, visited, result);
    return result;
}

QStringList DirectoryScanner::scanFiles(const QString &folder) const
{
    QStringList paths;
    const QList<QFileInfo> files = scan(folder);
    paths.reserve(files.size());
    // The paths start with the folder as the caller gave it: a relative folder yields relative
    // paths.
    for (const QFileInfo &file : files)
        paths.append(file.filePath());
    return paths;
}

// Lists one folder, then calls itself for each sub-folder; root and visited are the same
// throughout one scan, and result grows in listing order.
void DirectoryScanner::scanInto(const QString &folder, const QString &root, QSet<QString> &visited,
                                QList<QFileInfo> &result) const
{
    // Cancelling keeps what was found so far, and the caller gets that shorter list without a mark
    // on it. Each pending sub-folder asks again on its way out.
    if (m_cancelCheck && m_cancelCheck->isCancelled())
        return;
    if (m_progressReceiver) {
        // The end of a long path tells more than its start: of 50 characters the last 40 are shown
        // behind "...".
        const QString shown = folder.size() > statusPathLength
                ? QStringLiteral("...") + folder.right(statusPathLength)
                : folder;
        m_progressReceiver->showStatus(
                QCoreApplication::translate("DirectoryScanner", "Scanning directory '%1'").arg(shown));
    }
    if (root.isEmpty())
        return;
    // One listing serves both filters, so the folder is read once. Its files are appended before
    // the descent, which puts them ahead of those of its sub-folders.
    const QList<QFileInfo> entries = sortedEntries(QDir(folder));
    result.append(filterFiles(entries));
    const QList<QFileInfo> folders = filterFolders(entries);
    for (const QFileInfo &sub : folders) {
        if (mayEnter(sub, root, visited))
            scanInto(sub.filePath(), root, visited, result);
    }
}

// Hidden folders are left out whatever setIncludeHidden says. QDir::Name sorts by case here, so
// "B" comes before "a", unlike in scan.
QStringList DirectoryScanner::listSubFoldersRecursive(const QString &folder) const
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    QStringList result;
    if (root.isEmpty())
        return result;
    QSet<QString> visited{root};
    const std::function<void(const QString &)> descend = [&](const QString &path) {
        const QList<QFileInfo> folders = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &sub : folders) {
            if (!mayEnter(sub, root, visited))
                continue;
            // Added before the descent, so a folder stands ahead of its own sub-folders.
            result.append(sub.absoluteFilePath());
            descend(sub.filePath());
        }
    };
    descend(folder);
    return result;
}

// The name is compared with the end of the path, so it may carry folders, as in "sub/a.txt", and
// "a.txt" is also met by "/x/ba.txt". Where several files match, the iterator's order decides,
// which is not sorted. Hidden files are looked at too.
QString DirectoryScanner::findFileRecursive(const QString &folder, const QString &name)
{
    try {
        // Both sides get native separators, so that a name with folders in it compares equal on
        // Windows as well; the path found is turned back before it is returned.
        const QString nativeFolder = QDir::toNativeSeparators(folder);
        const QString nativeName = QDir::toNativeSeparators(name);
        const QFileInfo info(nativeFolder);
        if (!info.exists() || !info.isDir())
            return QString();
        // Links are not followed, so the walk stays inside the tree and ends.
        QDirIterator it(nativeFolder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir::toNativeSeparators(it.next());
            if (it.fileInfo().isFile() && !it.fileInfo().isSymLink() && path.endsWith(nativeName, Qt::CaseSensitive))
                return QDir::fromNativeSeparators(path);
        }
    } catch (const std::exception &failure) {
        // The failure goes to the log alone; the caller gets the same empty string as for a file
        // not found.
        G_WARN("DirectoryScanner") << "DirectoryScanner::findFileRecursive: unexpected error:" << failure.what();
    }
    return QString();
}

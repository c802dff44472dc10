/*
 * Detects file changes by comparing a fresh directory scan with a stored snapshot. Both refresh
 * paths run the static scan and end in applyResult, which stores the new snapshot and then emits
 * filesChanged. The asynchronous path gives the worker its own copy of the data, so settings
 * changed meanwhile count from the next scan. A request made during a scan only sets a flag, which
 * asyncRefreshFinished turns into one more run.
 */
#include "filewatcher.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

FileWatcher::FileWatcher()
{
    qRegisterMetaType<FileWatcher::FileChanges>();
    connect(&m_futureWatcher, &QFutureWatcher<RefreshResult>::finished, this, &FileWatcher::asyncRefreshFinished);
}

FileWatcher::~FileWatcher()
{
    // The running scan's result is dropped; no signal follows.
    m_destroying = true;
    m_futureWatcher.disconnect(this);
    // The worker may still be using the raw cancelCheck pointer, so the check must outlive this
    // wait and can be deleted after it.
    m_futureWatcher.waitForFinished();
}

void FileWatcher::addFolder(const QString &folder)
{
    m_data.folders.append(folder);
}

void FileWatcher::removeFolder(const QString &folder)
{
    m_data.folders.removeAll(folder);
}

void FileWatcher::setFolders(const QStringList &folders)
{
    m_data.folders = folders;
}

void FileWatcher::setFilters(const QStringList &includeWildcards, const QStringList &excludeWildcards,
                             const QStringList &excludedFolderNames)
{
    m_data.includeWildcards = includeWildcards;
    m_data.excludeWildcards = excludeWildcards;
    m_data.excludedFolderNames = excludedFolderNames;
}

void FileWatcher::setCancelCheck(ScanCancelCheck *check)
{
    m_data.cancelCheck = check;
}

bool FileWatcher::isRefreshing() const
{
    return m_futureWatcher.isRunning();
}

// Pairs the old snapshot with default FileChanges, whose incomplete flag is true, so the next scan
// still finds the changes this one did not report.
FileWatcher::RefreshResult FileWatcher::cancelledResult(const Snapshot &snapshot)
{
    return RefreshResult{FileChanges(), snapshot};
}

FileWatcher::RefreshResult FileWatcher::scan(const ScannerData &data)
{
    DirectoryScanner scanner(data.includeWildcards, data.excludedFolderNames);
    scanner.setExcludeWildcards(data.excludeWildcards);
    scanner.setCancelCheck(data.cancelCheck);

    QList<QFileInfo> found;
    for (const QString &folder : data.folders)
        found.append(scanner.scan(folder));
    const auto cancelled = [&data] { return data.cancelCheck && data.cancelCheck->isCancelled(); };
    if (cancelled())
        return cancelledResult(data.snapshot);

    QStringList files;
    files.reserve(found.size());
    Snapshot snapshot;
    snapshot.reserve(found.size());
    QStringList added;
    if (found.size() > data.snapshot.size())
        added.reserve(found.size() - data.snapshot.size());
    QStringList modified;
    // Starts as the old snapshot and loses each file found again; what is left was removed. With
    // old files a and b and found files b and c, c is added, a is removed, and b is modified only
    // if its time or size differs.
    Snapshot remaining = data.snapshot;

    for (const QFileInfo &file : std::as_const(found)) {
        const QString key = file.absoluteFilePath();
        const QDateTime lastModified = file.lastModified();
        const qint64 size = file.size();
        snapshot.insert(key, FileState{lastModified, size, key});
        files.append(key);
        const auto previous = data.snapshot.constFind(key);
        if (previous != data.snapshot.cend()) {
            if (previous->lastModified != lastModified || previous->size != size)
                modified.append(key);
            remaining.remove(key);
        } else {
            added.append(key);
        }
        if (cancelled())
            return cancelledResult(data.snapshot);
    }

    QStringList removed;
    removed.reserve(remaining.size());
    for (const FileState &state : std::as_const(remaining))
        removed.append(state.path);
    return RefreshResult{FileChanges(added, modified, removed, files, false), snapshot};
}

void FileWatcher::applyResult(const RefreshResult &result)
{
    // Stored before the signal, so a slot that refreshes again compares with the new state.
    m_data.snapshot = result.snapshot;
    emit filesChanged(result.changes);
}

void FileWatcher::refresh()
{
    applyResult(scan(m_data));
}

void FileWatcher::refreshAsync()
{
    if (m_futureWatcher.isRunning()) {
        m_rerunRequested = true;
        return;
    }
    m_futureWatcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &FileWatcher::scan, m_data));
}

void FileWatcher::asyncRefreshFinished()
{
    if (m_destroying)
        return;
    // Applied before a re-run starts, because refreshAsync copies m_data and must pick up the new
    // snapshot.
    applyResult(m_futureWatcher.result());
    if (!m_rerunRequested)
        return;
    m_rerunRequested = false;
    refreshAsync();
}

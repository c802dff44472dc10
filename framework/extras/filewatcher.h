#ifndef FILEWATCHER_H
#define FILEWATCHER_H

#include "directoryscanner.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QStringList>

// Follows the files below a set of folders by polling: every refresh scans them (on the calling
// thread, or on a worker of the global thread pool), compares with the snapshot of the previous
// refresh and reports added, modified and removed files. The owner decides when to refresh; at
// most one asynchronous scan runs, and requests during it collapse into one re-run. Linked
// folders are followed only inside the watched tree, as the scanner does.
class FileWatcher : public QObject
{
    Q_OBJECT

public:
    struct FileState
    {
        QDateTime lastModified;
        qint64 size = -1;
        QString path;
    };
    using Snapshot = QHash<QString, FileState>;

    class FileChanges
    {
    public:
        FileChanges() = default;
        FileChanges(const QStringList &added, const QStringList &modified, const QStringList &removed,
                    const QStringList &files, bool incomplete)
            : m_added(added), m_modified(modified), m_removed(removed), m_files(files), m_incomplete(incomplete)
        {
        }

        QStringList added() const { return m_added; }
        QStringList modified() const { return m_modified; }
        QStringList removed() const { return m_removed; }
        QStringList files() const { return m_files; }
        bool incomplete() const { return m_incomplete; }
        bool isEmpty() const { return m_added.isEmpty() && m_modified.isEmpty() && m_removed.isEmpty(); }

    private:
        QStringList m_added;
        QStringList m_modified;
        QStringList m_removed;
        QStringList m_files;
        bool m_incomplete = true;
    };

    struct RefreshResult
    {
        FileChanges changes;
        Snapshot snapshot;
    };

    struct ScannerData
    {
        QStringList folders;
        QStringList includeWildcards;
        QStringList excludeWildcards;
        QStringList excludedFolderNames;
        ScanCancelCheck *cancelCheck = nullptr;
        Snapshot snapshot;
    };

    FileWatcher();
    ~FileWatcher() override;

    void addFolder(const QString &folder);
    void removeFolder(const QString &folder);
    void setFolders(const QStringList &folders);
    void setFilters(const QStringList &includeWildcards, const QStringList &excludeWildcards,
                    const QStringList &excludedFolderNames);
    void setCancelCheck(ScanCancelCheck *check);
    bool isRefreshing() const;

    // Touches only its argument and the file system, so it runs on any thread.
    static RefreshResult scan(const ScannerData &data);

public slots:
    void refresh();
    void refreshAsync();
    void asyncRefreshFinished();

signals:
    void filesChanged(const FileWatcher::FileChanges &changes);

private:
    void applyResult(const RefreshResult &result);
    static RefreshResult cancelledResult(const Snapshot &snapshot);

    bool m_rerunRequested = false;
    QFutureWatcher<RefreshResult> m_futureWatcher;
    ScannerData m_data;
    bool m_destroying = false;
};

Q_DECLARE_METATYPE(FileWatcher::FileChanges)

#endif

#ifndef DIRECTORYSCANNER_H
#define DIRECTORYSCANNER_H

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

// Asked on the scanning thread, before each folder, whether a scan is to stop.
class ScanCancelCheck
{
public:
    virtual ~ScanCancelCheck() = default;
    virtual bool isCancelled() = 0;
};

// Told which folder a scan is about to list.
class ScanProgressReceiver
{
public:
    virtual ~ScanProgressReceiver() = default;
    virtual void showProgress(int done, int total) { Q_UNUSED(done) Q_UNUSED(total) }
    virtual void showStatus(const QString &text) = 0;
};

// Lists the files below a folder that pass wildcard filters, in a fixed order: a folder's own
// files, then each sub-folder's, by name ignoring case. A plain value object used on the calling
// thread; it neither owns the cancel check nor the progress receiver, which must outlive its scans.
// Include and exclude patterns are matched against a file's whole absolute path.
class DirectoryScanner
{
public:
    DirectoryScanner() = default;
    DirectoryScanner(const QStringList &includeWildcards, const QStringList &excludedFolderNames);
    explicit DirectoryScanner(const QString &includeWildcard);

    void setIncludeWildcards(const QStringList &wildcards);
    void setExcludeWildcards(const QStringList &wildcards);
    void setIncludePatterns(const QList<QRegularExpression> &patterns) { m_includePatterns = patterns; }
    void setExcludePatterns(const QList<QRegularExpression> &patterns) { m_excludePatterns = patterns; }
    void setIncludeExtensions(const QStringList &extensions);
    void setExcludedFolderNames(const QStringList &names) { m_excludedFolderNames = names; }
    void setIncludeHidden(bool includeHidden) { m_includeHidden = includeHidden; }
    void setCancelCheck(ScanCancelCheck *check) { m_cancelCheck = check; }
    void setProgressReceiver(ScanProgressReceiver *receiver) { m_progressReceiver = receiver; }

    // Linked folders are entered only while they lead to a folder inside the scanned tree that
    // the scan has not seen yet, so a link cycle ends and nothing outside the tree is listed.
    QList<QFileInfo> scan(const QString &folder) const;
    QStringList scanFiles(const QString &folder) const;

    QList<QFileInfo> listFiles(const QDir &dir) const;
    QList<QFileInfo> listSubFolders(const QDir &dir) const;
    // Absolute paths of every folder below, each followed by its own sub-folders; the filters play
    // no part, the link guard of scan does.
    QStringList listSubFoldersRecursive(const QString &folder) const;

    // The first regular file below the folder whose path ends with the name; empty when none.
    static QString findFileRecursive(const QString &folder, const QString &name);

    static QList<QRegularExpression> patternsFromWildcards(const QStringList &wildcards);

private:
    QList<QFileInfo> sortedEntries(const QDir &dir) const;
    QList<QFileInfo> filterFiles(const QList<QFileInfo> &entries) const;
    QList<QFileInfo> filterFolders(const QList<QFileInfo> &entries) const;
    void scanInto(const QString &folder, const QString &root, QSet<QString> &visited,
                  QList<QFileInfo> &result) const;

    QList<QRegularExpression> m_includePatterns;
    QStringList m_excludedFolderNames;
    QList<QRegularExpression> m_excludePatterns;
    bool m_includeHidden = false;
    ScanCancelCheck *m_cancelCheck = nullptr;
    ScanProgressReceiver *m_progressReceiver = nullptr;
};

#endif

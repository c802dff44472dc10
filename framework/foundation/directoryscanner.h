#ifndef DIRECTORYSCANNER_H
#define DIRECTORYSCANNER_H

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QStringList>

// Lists the files below a folder in a fixed order (a folder's own files, then each sub-folder's,
// by name). A plain value object used on the calling thread; the folder tools of FileTools own
// one per call.
class DirectoryScanner
{
public:
    DirectoryScanner() = default;

    void setIncludeHidden(bool includeHidden) { m_includeHidden = includeHidden; }

    // Linked folders are entered only while they lead to a folder inside the scanned tree that
    // the scan has not seen yet, so a link cycle ends and nothing outside the tree is listed.
    QList<QFileInfo> scan(const QString &folder) const;
    QStringList scanFiles(const QString &folder) const;

    QList<QFileInfo> listFiles(const QDir &dir) const;
    QList<QFileInfo> listSubFolders(const QDir &dir) const;

private:
    QList<QFileInfo> sortedEntries(const QDir &dir) const;
    QList<QFileInfo> filterFiles(const QList<QFileInfo> &entries) const;
    QList<QFileInfo> filterFolders(const QList<QFileInfo> &entries) const;
    void scanInto(const QString &folder, const QString &root, QSet<QString> &visited,
                  QList<QFileInfo> &result) const;

    bool m_includeHidden = false;
};

#endif

#ifndef IMAGESIZECACHE_H
#define IMAGESIZECACHE_H

#include <QHash>
#include <QSize>
#include <QString>

// The pixel sizes of the image files read during one project load, so that bodies sharing a
// sprite read its header once. Owned by whoever loads; it never looks at a file again, so it
// lives no longer than one load.
class ImageSizeCache
{
public:
    // As ImageFile::readSize gives it, failures included.
    QSize size(const QString &path, QString *reason = nullptr);

private:
    struct Entry
    {
        QSize size;
        QString reason;
    };
    QHash<QString, Entry> m_entries;
};

#endif

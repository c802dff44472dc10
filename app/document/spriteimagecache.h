#ifndef SPRITEIMAGECACHE_H
#define SPRITEIMAGECACHE_H

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

// The decoded sprite images of the process, so that showing, tracing or switching to a body does
// not decode or convert its image again: each file is read once per change of its modification
// time or size, and its screen pixmap is made once. Process-wide, GUI thread only; bounded by the
// bytes it holds, the least recently used files going first (a QCache costed in bytes), the
// newest staying even when it alone is over the bound.
class SpriteImageCache
{
public:
    static SpriteImageCache &instance();

    static constexpr qint64 PremultipliedFrom = qint64(1) << 20;

    // The image of the file as ImageFile::read gives it (device pixel ratio 1), a 32-bit ARGB one
    // of PremultipliedFrom pixels or more in its premultiplied form, which the screen's pixmaps
    // hold; a null image with the reason when it cannot be read. Unreadable files are not
    // remembered.
    QImage image(const QString &path, QString *reason = nullptr);
    // The pixmap of an image this cache gave out, made once; any other image is converted afresh.
    QPixmap pixmap(const QImage &image);

    qint64 byteLimit() const { return m_byteLimit; }
    void setByteLimit(qint64 bytes);
    qint64 bytesHeld() const;
    // How many files were decoded, for telling a reuse from a fresh read.
    int decodeCount() const { return m_decodes; }
    // How many entries lookups and evictions have looked at, for telling a keyed lookup from a walk.
    quint64 entriesExamined() const { return m_examined; }
    int entryCount() const { return int(m_entries.size()); }
    void clear();

    SpriteImageCache() = default;
    ~SpriteImageCache();
    SpriteImageCache(const SpriteImageCache &) = delete;
    SpriteImageCache &operator=(const SpriteImageCache &) = delete;

private:
    struct Entry
    {
        QDateTime modified;
        qint64 fileSize = 0;
        QImage image;
        QPixmap pixmap;
        bool pixmapSharesImage = false;
        qint64 imageKey = 0;
        // The cache's index of the images it gave out, which an entry leaves when it goes.
        QHash<qint64, QString> *byImageKey = nullptr;
        Entry() = default;
        Entry(const Entry &) = default;
        ~Entry();
    };

    static qint64 bytesOf(const Entry &entry);
    // Puts entry under path, in place of what was there, as the most recently used.
    void insert(const QString &path, Entry *entry);

    // The image the cache gave out, by QImage::cacheKey, to the file it came from. Declared
    // before the entries, which leave it as they go.
    QHash<qint64, QString> m_byImageKey;
    QCache<QString, Entry> m_entries{qsizetype(512) * 1024 * 1024};
    qint64 m_byteLimit = qint64(512) * 1024 * 1024;
    // The newest entry when it alone is over the bound: it costs the cache the whole bound.
    QString m_overBound;
    qint64 m_overBoundBytes = 0;
    quint64 m_examined = 0;
    int m_decodes = 0;
};

#endif

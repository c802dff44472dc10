#include "spriteimagecache.h"

#include "imagefile.h"

#include <QFileInfo>

#include <algorithm>

SpriteImageCache &SpriteImageCache::instance()
{
    static SpriteImageCache cache;
    return cache;
}

SpriteImageCache::~SpriteImageCache()
{
    clear();
}

SpriteImageCache::Entry::~Entry()
{
    if (byImageKey)
        byImageKey->remove(imageKey);
}

qint64 SpriteImageCache::bytesOf(const Entry &entry)
{
    qint64 bytes = entry.image.sizeInBytes();
    if (!entry.pixmap.isNull() && !entry.pixmapSharesImage)
        bytes += qint64(entry.pixmap.width()) * entry.pixmap.height() * ((entry.pixmap.depth() + 7) / 8);
    return bytes;
}

qint64 SpriteImageCache::bytesHeld() const
{
    const qint64 over = !m_overBound.isEmpty() && m_entries.contains(m_overBound) ? m_overBoundBytes - m_byteLimit : 0;
    return m_entries.totalCost() + over;
}

void SpriteImageCache::insert(const QString &path, Entry *entry)
{
    const qint64 bytes = bytesOf(*entry);
    const qint64 imageKey = entry->imageKey;
    entry->byImageKey = &m_byImageKey;
    // Out first, so that the bound counts the entry once: it leaves the index as it goes.
    delete m_entries.take(path);
    const qsizetype before = m_entries.size() + 1;
    // The newest entry stays even when it alone is over the limit: it is in use right now.
    if (bytes > m_byteLimit) {
        m_overBound = path;
        m_overBoundBytes = bytes;
    } else if (path == m_overBound) {
        m_overBound.clear();
    }
    m_entries.insert(path, entry, std::min(bytes, m_byteLimit));
    m_byImageKey.insert(imageKey, path);
    // Each eviction looked at the one least recently used entry.
    m_examined += quint64(std::max<qsizetype>(0, before - m_entries.size()));
}

QImage SpriteImageCache::image(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 fileSize = info.exists() ? info.size() : -1;
    if (const Entry *found = m_entries.object(path)) {
        ++m_examined;
        if (found->modified == modified && found->fileSize == fileSize && info.isFile()) {
            if (reason)
                reason->clear();
            return found->image;
        }
        m_entries.remove(path);
    }
    QImage image = ImageFile::read(path, reason);
    ++m_decodes;
    if (image.isNull())
        return image;
    // Set here, before the image is shared: a later change would copy the pixels.
    image.setDevicePixelRatio(1.0);
    // The screen's pixmaps hold the colours premultiplied by the alpha. A large sprite converted
    // here, in place, gives its pixmap these very pixels instead of a converted copy, and its row
    // icon is scaled from them instead of from one more converted copy. What is drawn stays the
    // same: the conversion is the pixmap's own, and Qt scales an image of that size smoothly the
    // same way in either form (a smaller one it may scale another way, so it stays as decoded;
    // its copies cost little). The alpha the tracer reads stays as decoded.
    if (image.format() == QImage::Format_ARGB32 && qint64(image.width()) * image.height() >= PremultipliedFrom)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    auto *entry = new Entry;
    entry->modified = modified;
    entry->fileSize = fileSize;
    entry->image = image;
    entry->imageKey = image.cacheKey();
    insert(path, entry);
    return image;
}

QPixmap SpriteImageCache::pixmap(const QImage &image)
{
    if (image.isNull())
        return QPixmap();
    const auto key = m_byImageKey.constFind(image.cacheKey());
    if (key == m_byImageKey.cend())
        return QPixmap::fromImage(image);
    const QString path = key.value();
    const Entry *found = m_entries.object(path);
    if (!found)
        return QPixmap::fromImage(image);
    ++m_examined;
    if (found->image.cacheKey() != image.cacheKey())
        return QPixmap::fromImage(image);
    if (!found->pixmap.isNull())
        return found->pixmap;
    // The entry's cost grows by the pixmap: it goes in again in its place.
    auto *entry = new Entry(*found);
    entry->byImageKey = nullptr;
    entry->pixmap = QPixmap::fromImage(image);
    // A pixmap kept in memory in the image's own format holds the image's pixels.
    entry->pixmapSharesImage = entry->pixmap.toImage().constBits() == entry->image.constBits();
    const QPixmap made = entry->pixmap;
    insert(path, entry);
    return made;
}

void SpriteImageCache::setByteLimit(qint64 bytes)
{
    m_byteLimit = bytes;
    m_entries.setMaxCost(qsizetype(bytes));
}

void SpriteImageCache::clear()
{
    m_entries.clear();
    m_byImageKey.clear();
    m_overBound.clear();
}

#include "spriteimagecache.h"

#include "imagefile.h"

#include <QFileInfo>

SpriteImageCache &SpriteImageCache::instance()
{
    static SpriteImageCache cache;
    return cache;
}

qint64 SpriteImageCache::bytesOf(const Entry &entry)
{
    qint64 bytes = entry.image.sizeInBytes();
    if (!entry.pixmap.isNull() && !entry.pixmapSharesImage)
        bytes += qint64(entry.pixmap.width()) * entry.pixmap.height() * ((entry.pixmap.depth() + 7) / 8);
    return bytes;
}

QImage SpriteImageCache::image(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 fileSize = info.exists() ? info.size() : -1;
    auto found = m_entries.find(path);
    if (found != m_entries.end()) {
        ++m_examined;
        if (found->modified == modified && found->fileSize == fileSize && info.isFile()) {
            touch(*found);
            if (reason)
                reason->clear();
            return found->image;
        }
        erase(found);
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
    Entry entry;
    entry.modified = modified;
    entry.fileSize = fileSize;
    entry.image = image;
    entry.imageKey = image.cacheKey();
    entry.use = m_useOrder.insert(m_useOrder.end(), path);
    m_bytes += bytesOf(entry);
    m_entries.insert(path, entry);
    m_byImageKey.insert(entry.imageKey, path);
    trim();
    return image;
}

QPixmap SpriteImageCache::pixmap(const QImage &image)
{
    if (image.isNull())
        return QPixmap();
    const auto key = m_byImageKey.constFind(image.cacheKey());
    const auto found = key == m_byImageKey.cend() ? m_entries.end() : m_entries.find(key.value());
    if (found == m_entries.end())
        return QPixmap::fromImage(image);
    ++m_examined;
    if (found->image.cacheKey() != image.cacheKey())
        return QPixmap::fromImage(image);
    Entry &entry = *found;
    touch(entry);
    if (entry.pixmap.isNull()) {
        entry.pixmap = QPixmap::fromImage(image);
        // A pixmap kept in memory in the image's own format holds the image's pixels.
        entry.pixmapSharesImage = entry.pixmap.toImage().constBits() == entry.image.constBits();
        m_bytes += bytesOf(entry) - entry.image.sizeInBytes();
        const QPixmap made = entry.pixmap;
        trim();
        return made;
    }
    return entry.pixmap;
}

void SpriteImageCache::setByteLimit(qint64 bytes)
{
    m_byteLimit = bytes;
    trim();
}

void SpriteImageCache::clear()
{
    m_entries.clear();
    m_byImageKey.clear();
    m_useOrder.clear();
    m_bytes = 0;
}

void SpriteImageCache::touch(Entry &entry)
{
    m_useOrder.splice(m_useOrder.end(), m_useOrder, entry.use);
}

void SpriteImageCache::erase(Entries::iterator entry)
{
    m_bytes -= bytesOf(*entry);
    m_byImageKey.remove(entry->imageKey);
    m_useOrder.erase(entry->use);
    m_entries.erase(entry);
}

void SpriteImageCache::trim()
{
    // The newest entry stays even when it alone is over the limit: it is in use right now.
    while (m_bytes > m_byteLimit && m_entries.size() > 1) {
        const auto oldest = m_entries.find(m_useOrder.front());
        ++m_examined;
        erase(oldest);
    }
}

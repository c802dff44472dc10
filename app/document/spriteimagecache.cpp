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
        if (found->modified == modified && found->fileSize == fileSize && info.isFile()) {
            found->lastUse = ++m_useCounter;
            if (reason)
                reason->clear();
            return found->image;
        }
        m_bytes -= bytesOf(*found);
        m_entries.erase(found);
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
    entry.lastUse = ++m_useCounter;
    m_bytes += bytesOf(entry);
    m_entries.insert(path, entry);
    trim();
    return image;
}

QPixmap SpriteImageCache::pixmap(const QImage &image)
{
    if (image.isNull())
        return QPixmap();
    for (Entry &entry : m_entries) {
        if (entry.image.cacheKey() != image.cacheKey())
            continue;
        entry.lastUse = ++m_useCounter;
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
    return QPixmap::fromImage(image);
}

void SpriteImageCache::setByteLimit(qint64 bytes)
{
    m_byteLimit = bytes;
    trim();
}

void SpriteImageCache::clear()
{
    m_entries.clear();
    m_bytes = 0;
}

void SpriteImageCache::trim()
{
    // The newest entry stays even when it alone is over the limit: it is in use right now.
    while (m_bytes > m_byteLimit && m_entries.size() > 1) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_bytes -= bytesOf(*oldest);
        m_entries.erase(oldest);
    }
}

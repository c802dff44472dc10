/*
 * Answers repeated size requests from a stored entry, so a failed read is remembered with its
 * reason and not retried.
 */
#include "imagesizecache.h"

#include "imagefile.h"

QSize ImageSizeCache::size(const QString &path, QString *reason)
{
    auto found = m_entries.constFind(path);
    if (found == m_entries.constEnd()) {
        Entry entry;
        entry.size = ImageFile::readSize(path, &entry.reason);
        found = m_entries.insert(path, entry);
    }
    if (reason)
        *reason = found->reason;
    return found->size;
}

#ifndef SMALLFILESYSTEM_H
#define SMALLFILESYSTEM_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>

// A small file system of 64 KiB (tmpfs) mounted over a folder for as long as the object lives, for
// rows about a full disk or a read-only mount. Mounting needs root: isMounted() tells whether it
// could be had, so that a row can skip.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount(m_folder.constData());
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }

    // Takes every page with the file filler, then gives one back: 4096 bytes stay free.
    bool leaveOnePageFree(const QString &filler)
    {
        QFile file(filler);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'f');
        while (file.write(page) == page.size()) {
        }
        return file.resize(file.size() - file.size() % 4096 - 4096);
    }

    bool makeReadOnly()
    {
        return ::mount("tmpfs", m_folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

#endif

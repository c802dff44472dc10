#ifndef NOLINKVOLUME_H
#define NOLINKVOLUME_H

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A small volume without hard links mounted over a folder for as long as the object lives: a
// real exFAT file system (an image file on a loop device, through FUSE) where the machine has
// one, else a tmpfs of the same size, on which the test makes link() fail the way it fails on
// exFAT (linksAreFaked()). Mounting needs root: isMounted() tells whether a volume could be had.
class NoLinkVolume
{
public:
    NoLinkVolume(const QString &image, const QString &folder, int megabytes)
        : m_folder(folder)
    {
        if (::geteuid() != 0)
            return;
        if (run("truncate", {"-s", QString("%1M").arg(megabytes), image}) && run("mkfs.exfat", {image})) {
            QProcess losetup;
            losetup.start("losetup", {"-f", "--show", image});
            if (losetup.waitForFinished(20000) && losetup.exitCode() == 0) {
                m_loop = QString::fromUtf8(losetup.readAllStandardOutput()).trimmed();
                if (run("mount.exfat-fuse", {"-o", "umask=0000", m_loop, folder}) && mountedAt(folder))
                    m_exfat = true;
            }
        }
        if (!m_exfat) {
            detachLoop();
            const QByteArray options = QString("size=%1m").arg(megabytes).toUtf8();
            m_tmpfs = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
        }
    }
    ~NoLinkVolume()
    {
        if (m_exfat || m_tmpfs)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        detachLoop();
    }
    NoLinkVolume(const NoLinkVolume &) = delete;
    NoLinkVolume &operator=(const NoLinkVolume &) = delete;

    bool isMounted() const { return (m_exfat || m_tmpfs) && mountedAt(m_folder); }
    // Whether the test must make link() fail itself: a tmpfs has hard links.
    bool linksAreFaked() const { return !m_exfat; }

    // Fills the volume with filler until at most leave bytes are free. Only ever on this
    // volume: nothing is written unless it is mounted and no larger than it was made.
    bool fill(const QString &filler, qint64 leave = 0) const { return fillVolume(m_folder, filler, leave); }

    // The same, for a forked child that holds no object: the folder must be a mount point of at
    // most 64 MiB.
    static bool fillVolume(const QString &folder, const QString &filler, qint64 leave)
    {
        struct statvfs room;
        if (!mountedAt(folder) || ::statvfs(QFile::encodeName(folder).constData(), &room) != 0
            || qint64(room.f_blocks) * qint64(room.f_frsize) > (qint64(64) << 20))
            return false;
        QFile file(filler);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray chunk(4096, 'f');
        while (file.write(chunk) == chunk.size()) {
        }
        file.close();
        if (leave <= 0)
            return true;
        const qint64 size = QFile(filler).size();
        return QFile::resize(filler, std::max<qint64>(0, size - leave));
    }

    static bool mountedAt(const QString &folder)
    {
        QFile mounts("/proc/self/mounts");
        if (!mounts.open(QIODevice::ReadOnly))
            return false;
        const QByteArray needle = " " + QFile::encodeName(folder) + " ";
        for (const QByteArray &line : mounts.readAll().split('\n')) {
            if (line.contains(needle))
                return true;
        }
        return false;
    }

private:
    static bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    void detachLoop()
    {
        if (!m_loop.isEmpty())
            run("losetup", {"-d", m_loop});
        m_loop.clear();
    }

    QString m_folder;
    QString m_loop;
    bool m_exfat = false;
    bool m_tmpfs = false;
};

#endif

#pragma once

// A real volume of a given kind mounted over a folder for as long as the object lives: an ext4
// image on a loop device, a tmpfs, a vfat image through FUSE (fusefat) or an exFAT image through
// FUSE (exfat-fuse). Mounting needs root and the tools: skipReason() says why a volume could not
// be had, so that a row can skip with it.

#include "nolinkvolume.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/mount.h>
#include <unistd.h>

class TestVolume
{
public:
    enum class Kind { Ext4, Tmpfs, Vfat, Exfat };

    // rootEntries: for vfat, how many entries its root folder holds (the format's own number
    // where 0).
    TestVolume(Kind kind, const QString &image, const QString &folder, int megabytes = 32, int rootEntries = 0)
        : m_folder(folder), m_image(image), m_kind(kind)
    {
        if (::geteuid() != 0) {
            m_skip = QStringLiteral("mounting a volume needs root");
            return;
        }
        const QString size = QStringLiteral("%1M").arg(megabytes);
        switch (kind) {
        case Kind::Tmpfs:
            m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                                QStringLiteral("size=%1").arg(size).toUtf8().constData())
                    == 0;
            break;
        case Kind::Ext4:
            m_mounted = run("truncate", {"-s", size, image}) && run("mkfs.ext4", {"-q", "-F", image})
                    && run("mount", {"-o", "loop", image, folder});
            break;
        case Kind::Vfat:
            m_mounted = run("truncate", {"-s", size, image})
                    && run("mkfs.vfat", rootEntries > 0 ? QStringList{"-r", QString::number(rootEntries), image} : QStringList{image})
                    && run("fusefat", {"-o", "rw+", image, folder});
            break;
        case Kind::Exfat:
            // exfat-fuse mounts block devices only: the image goes on a loop device.
            if (run("truncate", {"-s", size, image}) && run("mkfs.exfat", {image})) {
                QProcess losetup;
                losetup.start("losetup", {"-f", "--show", image});
                if (losetup.waitForFinished(30000) && losetup.exitCode() == 0)
                    m_loop = QString::fromUtf8(losetup.readAllStandardOutput()).trimmed();
            }
            m_mounted = !m_loop.isEmpty() && run("mount.exfat-fuse", {"-o", "umask=0000", m_loop, folder});
            break;
        }
        m_mounted = m_mounted && mountedAt(folder);
        if (!m_mounted && m_skip.isEmpty())
            m_skip = QStringLiteral("could not mount the volume (%1)").arg(m_failed);
    }
    ~TestVolume()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        if (!m_loop.isEmpty())
            run("losetup", {"-d", m_loop});
    }
    TestVolume(const TestVolume &) = delete;
    TestVolume &operator=(const TestVolume &) = delete;

    bool isMounted() const { return m_mounted; }

    // Mounts a vfat volume again, so that what is read comes from the image, not from what the
    // volume's process remembers.
    bool remount()
    {
        if (!m_mounted || m_kind != Kind::Vfat)
            return false;
        m_mounted = ::umount(QFile::encodeName(m_folder).constData()) != 0;
        m_mounted = !m_mounted && run("fusefat", {"-o", "rw+", m_image, m_folder}) && mountedAt(m_folder);
        return m_mounted;
    }
    const QString &skipReason() const { return m_skip; }

    static bool mountedAt(const QString &folder) { return NoLinkVolume::mountedAt(folder); }

private:
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        const bool good = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                && process.exitCode() == 0;
        if (!good && m_failed.isEmpty())
            m_failed = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed()
                    + process.errorString();
        return good;
    }

    QString m_folder;
    QString m_image;
    Kind m_kind;
    QString m_skip;
    QString m_failed;
    QString m_loop;
    bool m_mounted = false;
};

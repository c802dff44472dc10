#ifndef USERFILEPOSIX_H
#define USERFILEPOSIX_H

// What the POSIX files of the write road's platform layer share: how a path is given to the
// system, how its errors become reasons, and the state of a file as the system tells it.

#include "userfileplatform.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>

#include <sys/stat.h>

namespace UserFilePlatform::Posix {

// The access list of a file, as the kernel keeps it in an attribute: a 4-byte version, then
// entries of a 2-byte tag, 2-byte permissions and a 4-byte id, all little-endian.
inline constexpr char accessListName[] = "system.posix_acl_access";
inline constexpr int accessListHeader = 4;
inline constexpr int accessListEntry = 8;
inline constexpr quint16 ownerEntry = 0x01;
inline constexpr quint16 owningGroupEntry = 0x04;
inline constexpr quint16 othersEntry = 0x20;

inline QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

inline QString lastError()
{
    return errorText(errno);
}

inline void setReason(QString *reason)
{
    if (reason)
        *reason = lastError();
}

// What a volume that keeps no such fact answers (vfat, exFAT, some FUSE volumes).
inline bool volumeKeepsNone(int code)
{
    return code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}

inline State stateFrom(const struct stat &info)
{
    State state;
    state.exists = true;
    state.regular = S_ISREG(info.st_mode);
    state.folder = S_ISDIR(info.st_mode);
    state.link = S_ISLNK(info.st_mode);
    state.size = qint64(info.st_size);
    state.mode = info.st_mode & 07777;
    state.owner = info.st_uid;
    state.group = info.st_gid;
    state.links = qint64(info.st_nlink);
    state.device = info.st_dev;
    state.inode = info.st_ino;
    return state;
}

} // namespace UserFilePlatform::Posix

#endif

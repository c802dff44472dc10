#include "userfileplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace UserFilePlatform {

namespace {

// The largest piece one system call moves.
constexpr qint64 largestPiece = qint64(1) << 30;
// How much one piece of a read-back or a copy holds.
constexpr qint64 readPieceSize = 1 << 20;
// Volumes served by a process of their own through the kernel's FUSE bridge, which passes no
// volume-wide sync on to that process.
constexpr long fuseMagic = 0x65735546;

// The access list of a file, as the kernel keeps it in an attribute: a 4-byte version, then
// entries of a 2-byte tag, 2-byte permissions and a 4-byte id, all little-endian.
const char accessListName[] = "system.posix_acl_access";
constexpr int accessListHeader = 4;
constexpr int accessListEntry = 8;
constexpr quint16 ownerEntry = 0x01;
constexpr quint16 owningGroupEntry = 0x04;
constexpr quint16 othersEntry = 0x20;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString lastError()
{
    return errorText(errno);
}

void setReason(QString *reason)
{
    if (reason)
        *reason = lastError();
}

// What a volume that keeps no such fact answers (vfat, exFAT, some FUSE volumes).
bool volumeKeepsNone(int code)
{
    return code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}

State stateFrom(const struct stat &info)
{
    State state;
    state.exists = true;
    state.regular = S_ISREG(info.st_mode);
    state.folder = S_ISDIR(info.st_mode);
    state.size = qint64(info.st_size);
    state.mode = info.st_mode & 07777;
    state.owner = info.st_uid;
    state.group = info.st_gid;
    state.links = qint64(info.st_nlink);
    state.device = info.st_dev;
    state.inode = info.st_ino;
    return state;
}

// The names of a file's extended attributes; empty where the volume keeps none.
bool attributeNames(const QByteArray &path, int fd, QList<QByteArray> *names, QString *reason)
{
    names->clear();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.constData(), nullptr, 0);
        if (size < 0) {
            if (volumeKeepsNone(errno))
                return true;
            setReason(reason);
            return false;
        }
        if (size == 0)
            return true;
        QByteArray list(size, Qt::Uninitialized);
        const ssize_t got = fd >= 0 ? ::flistxattr(fd, list.data(), size_t(size))
                                    : ::listxattr(path.constData(), list.data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue; // the list grew meanwhile
        if (got < 0) {
            setReason(reason);
            return false;
        }
        list.truncate(got);
        for (const QByteArray &name : list.split('\0')) {
            if (!name.isEmpty())
                names->append(name);
        }
        return true;
    }
    *reason = errorText(ERANGE);
    return false;
}

bool attributeValue(const QByteArray &path, const QByteArray &name, QByteArray *value, QString *reason)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0) {
            setReason(reason);
            return false;
        }
        value->resize(size);
        const ssize_t got = ::getxattr(path.constData(), name.constData(), value->data(), size_t(size));
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0) {
            setReason(reason);
            return false;
        }
        value->truncate(got);
        return true;
    }
    *reason = errorText(ERANGE);
    return false;
}

// ownOnly: the file is its owner's alone, also where the folder's default access list would give
// it other readers; it holds nothing yet when they go.
Descriptor create(const QString &path, mode_t mode, QString *reason, bool *clash, bool ownOnly)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (clash)
        *clash = fd < 0 && errno == EEXIST;
    if (fd < 0)
        setReason(reason);
    else if (ownOnly)
        ::fremovexattr(fd, accessListName);
    return Descriptor(fd);
}

const QByteArray *attributeNamed(const Attributes &attributes, const char *name)
{
    for (const auto &[key, value] : attributes) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

bool wellFormedAccessList(const QByteArray &list)
{
    return list.size() >= accessListHeader && (list.size() - accessListHeader) % accessListEntry == 0;
}

// The permissions of the first entry of that tag; -1 without one.
int accessListPermissions(const QByteArray &list, quint16 tag)
{
    for (qsizetype at = accessListHeader; at + accessListEntry <= list.size(); at += accessListEntry) {
        if (qFromLittleEndian<quint16>(list.constData() + at) == tag)
            return qFromLittleEndian<quint16>(list.constData() + at + 2);
    }
    return -1;
}

void setAccessListPermissions(QByteArray *list, quint16 tag, quint16 permissions)
{
    for (qsizetype at = accessListHeader; at + accessListEntry <= list->size(); at += accessListEntry) {
        if (qFromLittleEndian<quint16>(list->constData() + at) == tag)
            qToLittleEndian<quint16>(permissions, list->data() + at + 2);
    }
}

QString notOwnFolderText(const QString &folder, const QString &why)
{
    return QCoreApplication::translate("UserFileWrite", "the folder %1 is not this user's own: %2").arg(folder, why);
}

QString folderFailureText(const QString &folder, const QString &why)
{
    return QStringLiteral("%1: %2").arg(folder, why);
}

} // namespace

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool Descriptor::close(QString *reason)
{
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    m_fd = -1;
    // The descriptor is gone whatever close says; EINTR is no failure of the data.
    if (::close(fd) != 0 && errno != EINTR) {
        setReason(reason);
        return false;
    }
    return true;
}

State stateOf(const QString &path, QString *reason)
{
    struct stat info;
    if (::stat(encoded(path).constData(), &info) != 0) {
        setReason(reason);
        return State();
    }
    return stateFrom(info);
}

State stateOf(const Descriptor &file)
{
    struct stat info;
    if (!file.isOpen() || ::fstat(file.fd(), &info) != 0)
        return State();
    return stateFrom(info);
}

Descriptor createNew(const QString &path, QString *reason, bool *clash)
{
    return create(path, 0600, reason, clash, true);
}

Descriptor createNewWithDefaults(const QString &path, QString *reason, bool *clash)
{
    return create(path, 0666, reason, clash, false);
}

Descriptor openForReading(const QString &path, QString *reason)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        setReason(reason);
    return Descriptor(fd);
}

Descriptor openForWriting(const QString &path, QString *reason)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        setReason(reason);
    return Descriptor(fd);
}

bool writeAll(const Descriptor &file, const char *data, qint64 size, QString *reason, qint64 offset)
{
    while (size > 0) {
        const size_t piece = size_t(std::min(size, largestPiece));
        const ssize_t written = offset < 0 ? ::write(file.fd(), data, piece) : ::pwrite(file.fd(), data, piece, off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write the system took only in part says why at the next one.
            *reason = written < 0 ? lastError() : errorText(ENOSPC);
            return false;
        }
        data += written;
        size -= written;
        if (offset >= 0)
            offset += written;
    }
    return true;
}

qint64 read(const Descriptor &file, char *data, qint64 size, QString *reason)
{
    for (;;) {
        const ssize_t got = ::read(file.fd(), data, size_t(std::min(size, largestPiece)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            setReason(reason);
        return got;
    }
}

qint64 readPieces(const Descriptor &file, qint64 bound, const PieceTaker &take, QString *reason)
{
    QByteArray piece(std::max<qint64>(std::min(readPieceSize, bound), 1), Qt::Uninitialized);
    qint64 at = 0;
    while (at < bound) {
        const qint64 got = read(file, piece.data(), std::min<qint64>(piece.size(), bound - at), reason);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        if (!take(QByteArrayView(piece.constData(), got), at))
            return readRefused;
        at += got;
    }
    return at;
}

// Without a size expected, what lies past the size the file had when opened is read too.
bool readWhole(const QString &path, QByteArray *bytes, QString *reason, qint64 expectedSize)
{
    Descriptor file = openForReading(path, reason);
    if (!file.isOpen())
        return false;
    // Pieces no larger than the file, then, where it grew since, on to its end.
    const qint64 bound = (expectedSize >= 0 ? expectedSize : stateOf(file).size) + 1;
    bytes->clear();
    try {
        bytes->reserve(bound);
        const auto append = [bytes](QByteArrayView piece, qint64) {
            bytes->append(piece.data(), piece.size());
            return true;
        };
        const qint64 got = readPieces(file, bound, append, reason);
        if (got == bound && expectedSize < 0)
            return readPieces(file, std::numeric_limits<qint64>::max(), append, reason) >= 0;
        return got >= 0;
    } catch (const std::bad_alloc &) {
        *reason = errorText(ENOMEM);
        return false;
    }
}

bool cutTo(const Descriptor &file, qint64 size, QString *reason)
{
    if (::ftruncate(file.fd(), off_t(size)) == 0)
        return true;
    setReason(reason);
    return false;
}

void startWriteOut(const Descriptor &file)
{
    // Only a hint: where the volume cannot start it, the sync later does the whole work.
    ::sync_file_range(file.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool syncData(const Descriptor &file, QString *reason)
{
    // A filesystem that defers its space check reports a full disk only here.
    if (::fdatasync(file.fd()) == 0 || errno == EINVAL)
        return true;
    setReason(reason);
    return false;
}

bool syncVolume(const QString &path, QString *reason)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setReason(reason);
        return false;
    }
    const Descriptor folder(fd);
    struct statfs volume;
    if (::fstatfs(fd, &volume) != 0 || long(volume.f_type) == fuseMagic)
        return false;
    // Reports a failed write-out of any file of the volume since this descriptor was opened;
    // the caller then finds the file by syncing each one.
    if (::syncfs(fd) == 0)
        return true;
    setReason(reason);
    return false;
}

bool syncFolder(const QString &folder, QString *reason)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setReason(reason);
        return false;
    }
    const Descriptor held(fd);
    if (::fsync(fd) == 0 || errno == EINVAL || volumeKeepsNone(errno))
        return true;
    setReason(reason);
    return false;
}

bool attributesOf(const QString &path, Attributes *attributes, QString *reason)
{
    attributes->clear();
    const QByteArray encodedPath = encoded(path);
    QList<QByteArray> names;
    if (!attributeNames(encodedPath, -1, &names, reason))
        return false;
    for (const QByteArray &name : std::as_const(names)) {
        QByteArray value;
        if (!attributeValue(encodedPath, name, &value, reason))
            return false;
        attributes->append({name, value});
    }
    return true;
}

Identity giveIdentity(const Descriptor &file, const QString &earlier, const State &earlierState, QString *reason,
                      const State *own)
{
    if (earlier.isEmpty())
        return giveIdentity(file, static_cast<const Attributes *>(nullptr), earlierState, reason, own);
    Attributes attributes;
    if (!attributesOf(earlier, &attributes, reason))
        return Identity::CannotGive;
    return giveIdentity(file, &attributes, earlierState, reason, own);
}

Identity giveIdentity(const Descriptor &file, const Attributes *earlier, const State &earlierState, QString *reason,
                      const State *own)
{
    const State now = own ? *own : stateOf(file);
    if (now.owner != earlierState.owner || now.group != earlierState.group) {
        if (::fchown(file.fd(), earlierState.owner, earlierState.group) != 0 && !volumeKeepsNone(errno)) {
            setReason(reason);
            return Identity::CannotGive;
        }
        // A volume that takes the change without keeping it keeps no owners at all.
    }
    // The access list before the permissions: they then widen no entry the earlier file lacks.
    if (earlier) {
        const QByteArray *list = attributeNamed(*earlier, accessListName);
        const bool given = list ? ::fsetxattr(file.fd(), accessListName, list->constData(), size_t(list->size()), 0) == 0
                                : ::fremovexattr(file.fd(), accessListName) == 0 || errno == ENODATA;
        if (!given && !volumeKeepsNone(errno)) {
            *reason = QStringLiteral("%1 (%2)").arg(lastError(), QString::fromLatin1(accessListName));
            return Identity::CannotGive;
        }
    }
    // vfat through FUSE answers ENOSYS, some kernels' vfat EPERM: the volume keeps no mode.
    if (::fchmod(file.fd(), mode_t(earlierState.mode)) != 0 && !volumeKeepsNone(errno) && errno != EPERM) {
        setReason(reason);
        return Identity::CannotGive;
    }
    // Every other extended attribute; the new file's own ones go where the earlier file had
    // none, so that nothing is widened.
    if (!earlier)
        return Identity::Given;
    QSet<QByteArray> kept;
    for (const auto &[name, value] : *earlier) {
        kept.insert(name);
        if (name == accessListName)
            continue;
        if (::fsetxattr(file.fd(), name.constData(), value.constData(), size_t(value.size()), 0) != 0
            && !volumeKeepsNone(errno)) {
            *reason = QStringLiteral("%1 (%2)").arg(lastError(), QString::fromUtf8(name));
            return Identity::CannotGive;
        }
    }
    QList<QByteArray> ownNames;
    if (!attributeNames(QByteArray(), file.fd(), &ownNames, reason))
        return Identity::CannotGive;
    for (const QByteArray &name : std::as_const(ownNames)) {
        if (!kept.contains(name) && ::fremovexattr(file.fd(), name.constData()) != 0 && errno != ENODATA) {
            *reason = QStringLiteral("%1 (%2)").arg(lastError(), QString::fromUtf8(name));
            return Identity::CannotGive;
        }
    }
    return Identity::Given;
}

// A copy is the writer's; the earlier owner's rights become its owner's (read and write at
// least, for the put-back). The owning group keeps its rights only where the copy has the
// earlier group; other users of the writer's group get no more than others had.
void giveCopyIdentity(const Descriptor &file, const Attributes *earlier, const State &earlierState)
{
    const State own = stateOf(file);
    const bool groupGiven = own.group == earlierState.group || ::fchown(file.fd(), uid_t(-1), earlierState.group) == 0;
    if (!earlier)
        return;
    unsigned owner = (earlierState.mode >> 6) & 07;
    unsigned group = (earlierState.mode >> 3) & 07;
    unsigned others = earlierState.mode & 07;
    if (const QByteArray *found = attributeNamed(*earlier, accessListName)) {
        QByteArray list = *found;
        const int ownerRights = accessListPermissions(list, ownerEntry);
        const int groupRights = accessListPermissions(list, owningGroupEntry);
        const int othersRights = accessListPermissions(list, othersEntry);
        // A list this code cannot read is not given, nor are permissions guessed from it.
        if (!wellFormedAccessList(list) || ownerRights < 0 || groupRights < 0 || othersRights < 0)
            return;
        owner = unsigned(ownerRights) | 06;
        group = groupGiven ? unsigned(groupRights) : unsigned(groupRights & othersRights);
        others = unsigned(othersRights);
        setAccessListPermissions(&list, ownerEntry, quint16(owner));
        setAccessListPermissions(&list, owningGroupEntry, quint16(group));
        // The list sets the permission bits as well.
        if (::fsetxattr(file.fd(), accessListName, list.constData(), size_t(list.size()), 0) == 0)
            return;
        if (!volumeKeepsNone(errno))
            return;
    } else {
        owner |= 06;
        if (!groupGiven)
            group &= others;
    }
    ::fchmod(file.fd(), mode_t((owner << 6) | (group << 3) | others));
}

bool rename(const QString &from, const QString &to, QString *reason)
{
    if (::rename(encoded(from).constData(), encoded(to).constData()) == 0)
        return true;
    setReason(reason);
    return false;
}

bool exchange(const QString &one, const QString &other, QString *reason, bool *unsupported)
{
    if (::renameat2(AT_FDCWD, encoded(one).constData(), AT_FDCWD, encoded(other).constData(), RENAME_EXCHANGE) == 0)
        return true;
    // vfat, exFAT, network volumes and FUSE volumes without the call answer so.
    *unsupported = errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    setReason(reason);
    return false;
}

bool link(const QString &from, const QString &to, QString *reason, bool *clash)
{
    if (::link(encoded(from).constData(), encoded(to).constData()) == 0)
        return true;
    *clash = errno == EEXIST;
    setReason(reason);
    return false;
}

bool remove(const QString &path, QString *reason)
{
    if (::unlink(encoded(path).constData()) == 0 || errno == ENOENT)
        return true;
    setReason(reason);
    return false;
}

bool mayChangeFolder(const QString &folder)
{
    return ::access(encoded(folder).constData(), W_OK | X_OK) == 0;
}

QString refusal(const QString &path, const State *known)
{
    const State file = known ? *known : stateOf(path);
    if (!file.exists)
        return QString();
    if (file.folder)
        return errorText(EISDIR);
    if (!file.regular)
        return QCoreApplication::translate("UserFileWrite", "it is not a regular file");
    if (::access(encoded(path).constData(), W_OK) != 0)
        return lastError();
    const uid_t user = ::geteuid();
    if (user == 0)
        return QString();
    struct stat folder;
    if (::stat(encoded(QFileInfo(path).absolutePath()).constData(), &folder) != 0)
        return QString();
    // A sticky folder lets only the owners rename over a file.
    if ((folder.st_mode & S_ISVTX) && folder.st_uid != user && file.owner != user)
        return errorText(EPERM);
    return QString();
}

qint64 fileSizeLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return qint64(limit.rlim_cur);
}

qint64 roomIn(const QString &folder)
{
    struct statvfs room;
    if (::statvfs(encoded(folder).constData(), &room) != 0)
        return -1;
    return qint64(room.f_bavail) * qint64(room.f_frsize);
}

namespace {

QString stateFolder()
{
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(state)) {
        QString home = QFile::decodeName(qgetenv("HOME"));
        if (home.isEmpty()) {
            if (const struct passwd *user = ::getpwuid(::geteuid()))
                home = QFile::decodeName(user->pw_dir);
        }
        state = home + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(state);
}

} // namespace

QString keptFolder()
{
    return stateFolder() + QStringLiteral("/ostrel/kept");
}

// Each folder is opened from the one above it without following a link, and judged by what
// that descriptor names, so that no name is looked up twice. The folders above the state folder
// are the user's home as the system set it up.
bool ownKeptFolder(bool make, QString *refusal)
{
    refusal->clear();
    const QString state = stateFolder();
    const QFileInfo stateInfo(state);
    const QString above = stateInfo.absolutePath();
    if (make && !QFileInfo::exists(above))
        QDir().mkpath(above);
    Descriptor parent(::open(encoded(above).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen()) {
        if (errno != ENOENT || make)
            *refusal = folderFailureText(above, lastError());
        return false;
    }
    const uid_t user = ::geteuid();
    const QStringList names{stateInfo.fileName(), QStringLiteral("ostrel"), QStringLiteral("kept")};
    QString path = above;
    for (int i = 0; i < names.size(); ++i) {
        path += QLatin1Char('/') + names.at(i);
        const QByteArray name = encoded(names.at(i));
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(parent.fd(), name.constData(), flags);
        if (fd < 0 && errno == ENOENT) {
            if (!make)
                return false;
            // XDG's rule for the user's own folders.
            if (::mkdirat(parent.fd(), name.constData(), 0700) != 0 && errno != EEXIST) {
                *refusal = folderFailureText(path, lastError());
                return false;
            }
            fd = ::openat(parent.fd(), name.constData(), flags);
        }
        if (fd < 0) {
            // A symbolic link answers ELOOP, or ENOTDIR where it names no folder.
            struct stat info;
            const bool link = ::fstatat(parent.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISLNK(info.st_mode);
            *refusal = link ? notOwnFolderText(path, QCoreApplication::translate("UserFileWrite", "it is a symbolic link"))
                            : folderFailureText(path, lastError());
            return false;
        }
        Descriptor folder(fd);
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            *refusal = folderFailureText(path, lastError());
            return false;
        }
        if (info.st_uid != user) {
            *refusal = notOwnFolderText(path, QCoreApplication::translate("UserFileWrite", "another user owns it"));
            return false;
        }
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            *refusal = notOwnFolderText(path, QCoreApplication::translate("UserFileWrite", "other users may write to it"));
            return false;
        }
        // The program's own folders are its user's alone, also those an earlier version made.
        if (i > 0 && make && (info.st_mode & 077) != 0)
            ::fchmod(fd, info.st_mode & 0700);
        parent = std::move(folder);
    }
    return true;
}

QString errorText(int code)
{
    return qt_error_string(code);
}

// The settings' scratch folder and the files in it, each name made and changed under the
// descriptor of the folder that was checked.
namespace OwnFolders {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool statOf(const Descriptor &folder, struct stat *info)
{
    return folder.isOpen() && ::fstat(folder.fd(), info) == 0;
}

// The next folder below parent, made when missing, judged by its descriptor.
Descriptor ownFolderBelow(const Descriptor &parent, const QString &name, const QString &path, QString *refusal)
{
    const QByteArray encodedName = encoded(name);
    Descriptor folder(::openat(parent.fd(), encodedName.constData(), folderFlags));
    if (!folder.isOpen() && errno == ENOENT) {
        if (::mkdirat(parent.fd(), encodedName.constData(), 0700) != 0 && errno != EEXIST) {
            *refusal = folderFailureText(path, lastError());
            return {};
        }
        folder = Descriptor(::openat(parent.fd(), encodedName.constData(), folderFlags));
    }
    if (!folder.isOpen()) {
        struct stat info;
        const bool link = ::fstatat(parent.fd(), encodedName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(info.st_mode);
        *refusal = link ? notOwnFolderText(path, QCoreApplication::translate("UserFileWrite", "it is a symbolic link"))
                        : folderFailureText(path, lastError());
        return {};
    }
    struct stat info;
    if (!statOf(folder, &info)) {
        *refusal = folderFailureText(path, lastError());
        return {};
    }
    if (info.st_uid != ::geteuid()) {
        *refusal = notOwnFolderText(path, QCoreApplication::translate("UserFileWrite", "another user owns it"));
        return {};
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *refusal = notOwnFolderText(path, QCoreApplication::translate("UserFileWrite", "other users may write to it"));
        return {};
    }
    return folder;
}

} // namespace

Descriptor open(const QString &path, QString *reason)
{
    Descriptor folder(::open(encoded(path).constData(), folderFlags));
    if (!folder.isOpen())
        setReason(reason);
    return folder;
}

bool isUsersAlone(const Descriptor &folder)
{
    struct stat info;
    return statOf(folder, &info) && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool isStickyShared(const Descriptor &folder)
{
    struct stat info;
    return statOf(folder, &info) && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0
            && (info.st_uid == 0 || info.st_uid == ::geteuid());
}

bool isInMemory(const Descriptor &folder)
{
    constexpr long tmpfsMagic = 0x01021994;
    constexpr long ramfsMagic = 0x858458f6;
    struct statfs volume;
    return folder.isOpen() && ::fstatfs(folder.fd(), &volume) == 0
            && (long(volume.f_type) == tmpfsMagic || long(volume.f_type) == ramfsMagic);
}

Descriptor stateFolder(const QString &name, QString *refusal)
{
    refusal->clear();
    const QString state = UserFilePlatform::stateFolder();
    const QFileInfo stateInfo(state);
    const QString above = stateInfo.absolutePath();
    if (!QFileInfo::exists(above))
        QDir().mkpath(above);
    Descriptor parent(::open(encoded(above).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen()) {
        *refusal = folderFailureText(above, lastError());
        return {};
    }
    QString path = above;
    for (const QString &below : {stateInfo.fileName(), QStringLiteral("ostrel"), name}) {
        path += QLatin1Char('/') + below;
        parent = ownFolderBelow(parent, below, path, refusal);
        if (!parent.isOpen())
            return {};
    }
    // The program's own folder is its user's alone.
    struct stat info;
    if (statOf(parent, &info) && (info.st_mode & 077) != 0)
        ::fchmod(parent.fd(), info.st_mode & 0700);
    return parent;
}

Descriptor makeFolder(const Descriptor &parent, const QString &name, QString *reason)
{
    const QByteArray encodedName = encoded(name);
    if (::mkdirat(parent.fd(), encodedName.constData(), 0700) != 0) {
        setReason(reason);
        return {};
    }
    Descriptor folder(::openat(parent.fd(), encodedName.constData(), folderFlags));
    struct stat info;
    if (!statOf(folder, &info) || info.st_uid != ::geteuid()) {
        setReason(reason);
        return {};
    }
    // The file mask may have taken more away, never added.
    if ((info.st_mode & 0777) != 0700 && ::fchmod(folder.fd(), 0700) != 0) {
        setReason(reason);
        return {};
    }
    return folder;
}

Descriptor createFile(const Descriptor &folder, const QString &name, QString *reason)
{
    Descriptor file(::openat(folder.fd(), encoded(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen())
        setReason(reason);
    return file;
}

Descriptor openFile(const Descriptor &folder, const QString &name, QString *reason)
{
    Descriptor file(::openat(folder.fd(), encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen())
        setReason(reason);
    return file;
}

bool rename(const Descriptor &folder, const QString &from, const QString &to, QString *reason)
{
    if (::renameat(folder.fd(), encoded(from).constData(), folder.fd(), encoded(to).constData()) == 0)
        return true;
    setReason(reason);
    return false;
}

bool link(const Descriptor &folder, const QString &from, const QString &to, QString *reason)
{
    if (::linkat(folder.fd(), encoded(from).constData(), folder.fd(), encoded(to).constData(), 0) == 0)
        return true;
    setReason(reason);
    return false;
}

bool symlink(const Descriptor &folder, const QString &target, const QString &name, QString *reason)
{
    if (::symlinkat(encoded(target).constData(), folder.fd(), encoded(name).constData()) == 0)
        return true;
    setReason(reason);
    return false;
}

bool remove(const Descriptor &folder, const QString &name)
{
    return ::unlinkat(folder.fd(), encoded(name).constData(), 0) == 0 || errno == ENOENT;
}

void removeFolder(const Descriptor &parent, const QString &name)
{
    const QByteArray encodedName = encoded(name);
    Descriptor folder(::openat(parent.fd(), encodedName.constData(), folderFlags));
    struct stat info;
    if (!statOf(folder, &info) || info.st_uid != ::geteuid())
        return;
    for (const QString &inside : namesIn(folder))
        ::unlinkat(folder.fd(), encoded(inside).constData(), 0);
    ::unlinkat(parent.fd(), encodedName.constData(), AT_REMOVEDIR);
}

QStringList namesIn(const Descriptor &folder)
{
    QStringList names;
    const int listed = ::openat(folder.fd(), ".", folderFlags);
    DIR *entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return names;
    }
    while (const struct dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(entries);
    return names;
}

State stateAt(const Descriptor &folder, const QString &name)
{
    struct stat info;
    if (::fstatat(folder.fd(), encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return stateFrom(info);
}

bool setModified(const Descriptor &file, qint64 msecs, QString *reason)
{
    const struct timespec modified{time_t(msecs / 1000), long(msecs % 1000) * 1000000};
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    if (::futimens(file.fd(), times) == 0)
        return true;
    setReason(reason);
    return false;
}

QByteArray stampOf(const QString &path)
{
    struct stat info;
    if (::stat(encoded(path).constData(), &info) != 0)
        return {};
    const qint64 fields[] = {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
                             qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char *>(fields), sizeof(fields));
}

int nameLimit(const Descriptor &folder)
{
    const long limit = ::fpathconf(folder.fd(), _PC_NAME_MAX);
    return limit > 0 && limit < 4096 ? int(limit) : 255;
}

QString pathThrough(const Descriptor &folder, const QString &fallback)
{
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(folder.fd());
    struct stat through;
    struct stat held;
    if (::stat(encoded(path).constData(), &through) == 0 && statOf(folder, &held) && through.st_dev == held.st_dev
        && through.st_ino == held.st_ino)
        return path;
    return fallback;
}

} // namespace OwnFolders

} // namespace UserFilePlatform

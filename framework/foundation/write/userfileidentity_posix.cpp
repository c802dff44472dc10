// Who a file is, on POSIX systems: its extended attributes and access list, given to a new file
// that is to stand in for it, or narrowed for a copy of its content.
#include "userfileplatform.h"

#include "userfileposix.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QtEndian>

#include <cerrno>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace UserFilePlatform {

using namespace Posix;

namespace {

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

// From the file at path, or from fd where it is not negative.
bool attributeValue(const QByteArray &path, int fd, const QByteArray &name, QByteArray *value, QString *reason)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = fd >= 0 ? ::fgetxattr(fd, name.constData(), nullptr, 0)
                                     : ::getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0) {
            setReason(reason);
            return false;
        }
        value->resize(size);
        const ssize_t got = fd >= 0 ? ::fgetxattr(fd, name.constData(), value->data(), size_t(size))
                                    : ::getxattr(path.constData(), name.constData(), value->data(), size_t(size));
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

} // namespace

bool attributesOf(const QString &path, Attributes *attributes, QString *reason)
{
    attributes->clear();
    const QByteArray encodedPath = encoded(path);
    QList<QByteArray> names;
    if (!attributeNames(encodedPath, -1, &names, reason))
        return false;
    for (const QByteArray &name : std::as_const(names)) {
        QByteArray value;
        if (!attributeValue(encodedPath, -1, name, &value, reason))
            return false;
        attributes->append({name, value});
    }
    return true;
}

bool attributesOf(const Descriptor &file, Attributes *attributes, QString *reason)
{
    attributes->clear();
    QList<QByteArray> names;
    if (!attributeNames(QByteArray(), file.fd(), &names, reason))
        return false;
    for (const QByteArray &name : std::as_const(names)) {
        QByteArray value;
        if (!attributeValue(QByteArray(), file.fd(), name, &value, reason))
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

} // namespace UserFilePlatform

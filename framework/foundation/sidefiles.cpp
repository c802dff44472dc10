/*
 * Builds and recognises the names of short-lived files kept beside a target file, and deletes
 * those whose maker is gone. makeName writes the target's name, the marker, a word for the kind,
 * three tags for machine, boot and process namespace, the process number and a counter; isLeftOver
 * parses the same form, so the two have to change together. The sweep lists a folder once and then
 * answers from that cache, so it does not see names that appear there later.
 */
#include "sidefiles.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QRegularExpression>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// These words become part of names on disk, so after a change here the leftovers of earlier runs
// no longer match.
const char *kindWord(SideFiles::Kind kind)
{
    switch (kind) {
    case SideFiles::Kind::Staged:
        return "new";
    case SideFiles::Kind::Kept:
        return "earlier";
    case SideFiles::Kind::Check:
        return "check";
    }
    return "";
}

// A file that cannot be opened gives an empty array, which tagOf still hashes: a fact missing in
// two runs compares equal.
QByteArray firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readLine(256).trimmed();
}

// Six hex digits that tell one value of a fact apart from another.
QString tagOf(const QByteArray &fact)
{
    return QString::fromLatin1(QCryptographicHash::hash(fact, QCryptographicHash::Sha256).toHex().left(6));
}

// Where a name was made: the machine (its id and host name, since cloned machines may share an
// id), the boot (a process of an earlier boot is gone) and the process namespace (process numbers
// compare only within one).
struct Origin
{
    QString machine;
    QString boot;
    QString space;

    static const Origin &here()
    {
        // Worked out on the first call and kept for the life of the process; C++ runs this
        // initialiser once even when threads meet here.
        static const Origin origin = [] {
            Origin o;
            QByteArray machineId = firstLine(QStringLiteral("/etc/machine-id"));
            if (machineId.isEmpty())
                machineId = firstLine(QStringLiteral("/var/lib/dbus/machine-id"));
            o.machine = tagOf(machineId + '/' + QSysInfo::machineHostName().toUtf8());
            o.boot = tagOf(firstLine(QStringLiteral("/proc/sys/kernel/random/boot_id")));
            o.space = tagOf(QFile::symLinkTarget(QStringLiteral("/proc/self/ns/pid")).toUtf8());
            return o;
        }();
        return origin;
    }
};

QString marker()
{
    // The application name has to be set before the first name is made and stay the same between
    // runs: "Demo" gives ".~demo-".
    QString application = QCoreApplication::applicationName().toLower();
    if (application.isEmpty())
        application = QStringLiteral("app");
    return QStringLiteral(".~") + application + QLatin1Char('-');
}

QString prefixOf(const QString &targetName, SideFiles::Kind kind)
{
    return targetName + marker() + QLatin1String(kindWord(kind)) + QLatin1Char('-');
}

// Signal 0 delivers nothing and only probes. ESRCH alone counts as gone, since EPERM means the
// process lives under another user. A process number taken over by a newer process makes its file
// look in use, and the file stays.
bool processIsGone(qint64 pid)
{
#ifdef Q_OS_UNIX
    return pid > 0 && pid != QCoreApplication::applicationPid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

bool isRegularFileOfThisUser(const QString &path)
{
#ifdef Q_OS_UNIX
    // lstat looks at the name itself, so a symbolic link fails the regular file test instead of
    // passing for its target.
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
            && status.st_uid == ::geteuid();
#else
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
#endif
}

} // namespace

namespace SideFiles {

QString resolvedPath(const QString &path)
{
    QFileInfo info(path);
    int depth = 128;
    // Follows at most 127 links. A loop of links runs depth down to 0, and the path then comes
    // back as it was given.
    while (--depth > 0 && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.filePath() : path;
}

QString makeName(const QString &target, Kind kind)
{
    static QAtomicInt counter;
    const Origin &origin = Origin::here();
    // For "a.txt" and Staged, process 4321 of an application "demo" first makes
    // "a.txt.~demo-new-", the 18 hex digits and "-4321-0". The counter needs no memory ordering,
    // only distinct numbers.
    return prefixOf(target, kind) + origin.machine + origin.boot + origin.space
            + QStringLiteral("-%1-%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
}

bool isLeftOver(const QString &target, const QString &name, Kind kind)
{
    const QString prefix = prefixOf(QFileInfo(target).fileName(), kind);
    if (!name.startsWith(prefix))
        return false;
    // At most 18 digits for the process number keep toLongLong below within the range of qint64.
    static const QRegularExpression rest(QStringLiteral("^([0-9a-f]{6})([0-9a-f]{6})([0-9a-f]{6})-([0-9]{1,18})-[0-9]{1,10}$"));
    const QRegularExpressionMatch match = rest.match(QStringView(name).mid(prefix.size()));
    if (!match.hasMatch())
        return false;
    const Origin &origin = Origin::here();
    if (match.captured(1) != origin.machine)
        return false;
    // No process survives a reboot, so another boot settles it without a look at the process
    // number.
    if (match.captured(2) != origin.boot)
        return true;
    // Within this boot the number means something only in the same namespace; a name from another
    // one is left alone.
    return match.captured(3) == origin.space && processIsGone(match.captured(4).toLongLong());
}

} // namespace SideFiles

void SideFileSweep::remove(const QString &target, const QList<SideFiles::Kind> &kinds)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    auto cached = m_folders.find(folder);
    if (cached == m_folders.end()) {
        QHash<QString, QStringList> byTarget;
        const QString mark = marker();
        const QStringList names = QDir(folder).entryList({QLatin1Char('*') + mark + QLatin1Char('*')},
                                                         QDir::Files | QDir::Hidden | QDir::System);
        // The last marker splits the name, because the target's own name may hold one too.
        for (const QString &name : names)
            byTarget[name.left(name.lastIndexOf(mark))].append(name);
        cached = m_folders.insert(folder, byTarget);
    }
    const auto names = cached->find(info.fileName());
    if (names == cached->end())
        return;
    QStringList rest;
    for (const QString &name : std::as_const(*names)) {
        const QString path = folder + QLatin1Char('/') + name;
        const bool leftOver = std::any_of(kinds.cbegin(), kinds.cend(), [&](SideFiles::Kind kind) {
            return SideFiles::isLeftOver(target, name, kind);
        });
        // What is not deleted goes back into the cache, so a later call for other kinds still
        // finds it.
        if (!(leftOver && isRegularFileOfThisUser(path) && QFile::remove(path)))
            rest.append(name);
    }
    *names = rest;
}

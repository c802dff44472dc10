// Names of the program's side files beside a user's file, and the sweep of what writers that
// are gone left there.
#include "sidefiles.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <climits>
#include <sys/types.h>
#endif

namespace {

#if defined(Q_OS_UNIX) && defined(NAME_MAX)
constexpr int nameMax = NAME_MAX;
#else
constexpr int nameMax = 255;
#endif

// The longest tail a side name adds to its stem: the marker, the longest kind word, the three
// tags, a process number and a counter of ten digits each, and their separators.
constexpr int longestKindWord = 7;
constexpr int tagsLength = 18;
constexpr int numberLength = 10;
constexpr int hashLength = 16;

// The most links one resolution follows, as the system's own lookup.
constexpr int linksFollowedAtMost = 40;

QString inFolder(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The tag of a fact that could not be read: it proves nothing, neither sameness nor change.
const QString &unknownTag()
{
    static const QString tag = QStringLiteral("000000");
    return tag;
}

const char *kindWord(SideFiles::Kind kind)
{
    switch (kind) {
    case SideFiles::Kind::Staged:
        return "new";
    case SideFiles::Kind::Kept:
        return "earlier";
    case SideFiles::Kind::Check:
        return "check";
    case SideFiles::Kind::Copy:
        return "kept";
    case SideFiles::Kind::Backup:
        return "backup";
    }
    return "";
}

QByteArray firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readLine(256).trimmed();
}

// Six hex digits that tell one value of a fact apart from another; the unknown tag for a fact
// that could not be read, which no value of a fact gets.
QString tagOf(const QByteArray &fact)
{
    if (fact.isEmpty())
        return unknownTag();
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(fact, QCryptographicHash::Sha256).toHex().left(6));
    return tag == unknownTag() ? QStringLiteral("000001") : tag;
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

qint64 ownPid()
{
    return UserFilePlatform::processId();
}

QString marker()
{
    QString application = QCoreApplication::applicationName().toLower();
    if (application.isEmpty())
        application = QStringLiteral("app");
    return QStringLiteral(".~") + application + QLatin1Char('-');
}

QString prefixOf(const QString &targetName, SideFiles::Kind kind)
{
    return SideFiles::stemOf(targetName) + marker() + QLatin1String(kindWord(kind)) + QLatin1Char('-');
}

// A side name as its maker wrote it: the stem, the kind, the origin and a process number that
// fits the system's process numbers. The whole name must match, up to its very end.
struct ParsedName
{
    QString stem;
    SideFiles::Kind kind = SideFiles::Kind::Staged;
    QString machine;
    QString boot;
    QString space;
    qint64 pid = 0;
};

// The pattern of the side names for the marker of now: the marker follows the application's name,
// which may be set late. Compiled once per thread and marker, since a sweep asks for every name of
// a folder.
const QRegularExpression &sideNamePattern(const QString &mark)
{
    thread_local QString compiledFor;
    thread_local QRegularExpression expression;
    if (compiledFor != mark) {
        // A file name may hold line breaks: the stem is anything at all.
        expression = QRegularExpression(
                QRegularExpression::anchoredPattern(
                        QStringLiteral("(.+)") + QRegularExpression::escape(mark)
                        + QStringLiteral("(new|earlier|check|kept|backup)-([0-9a-f]{6})([0-9a-f]{6})([0-9a-f]{6})-([0-9]{1,10})-([0-9]{1,10})")),
                QRegularExpression::DotMatchesEverythingOption);
        compiledFor = mark;
    }
    return expression;
}

bool parse(const QString &name, ParsedName *parsed)
{
    const QString mark = marker();
    if (!name.contains(mark))
        return false;
    const QRegularExpressionMatch match = sideNamePattern(mark).match(name);
    if (!match.hasMatch())
        return false;
    const qint64 pid = match.captured(6).toLongLong();
    const qint64 serial = match.captured(7).toLongLong();
#ifdef Q_OS_UNIX
    constexpr qint64 largestPid = std::numeric_limits<pid_t>::max();
#else
    constexpr qint64 largestPid = std::numeric_limits<int>::max();
#endif
    if (pid <= 0 || pid > largestPid || serial > std::numeric_limits<int>::max())
        return false;
    const QString kind = match.captured(2);
    parsed->stem = match.captured(1);
    parsed->kind = kind == QLatin1String("new")       ? SideFiles::Kind::Staged
                 : kind == QLatin1String("earlier") ? SideFiles::Kind::Kept
                 : kind == QLatin1String("kept")    ? SideFiles::Kind::Copy
                 : kind == QLatin1String("backup")  ? SideFiles::Kind::Backup
                                                     : SideFiles::Kind::Check;
    parsed->machine = match.captured(3);
    parsed->boot = match.captured(4);
    parsed->space = match.captured(5);
    parsed->pid = pid;
    return true;
}

// Whether the process that made a name of this machine is known to be gone. A boot or namespace
// that could not be read, here or by the maker, proves nothing: its files stay.
bool makerIsGone(const ParsedName &name)
{
    const Origin &origin = Origin::here();
    if (name.machine != origin.machine)
        return false;
    if (name.boot == unknownTag() || origin.boot == unknownTag())
        return false;
    if (name.boot != origin.boot)
        return true;
    if (name.space == unknownTag() || origin.space == unknownTag() || name.space != origin.space)
        return false;
    return SideFiles::processIsGone(name.pid);
}

} // namespace

namespace SideFiles {

bool processIsGone(qint64 pid)
{
#ifdef Q_OS_UNIX
    if (pid <= 0 || pid == ownPid())
        return false;
    if (!UserFilePlatform::processExists(pid))
        return true;
    // Ended and not yet reaped: a zombie writes nothing more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readLine(4096);
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && (line.at(close + 2) == 'Z' || line.at(close + 2) == 'X');
#else
    Q_UNUSED(pid);
    return false;
#endif
}

QString resolvedPath(const QString &path)
{
    SideFileSweep sweep;
    const SideFileSweep::Resolved resolved = sweep.resolve(path);
    return resolved.refusal.isEmpty() ? resolved.target : path;
}

// The name itself, or, where a side name holding it would pass the length a file name may have,
// its beginning and a hash of it.
QString stemOf(const QString &targetName)
{
    const int tail = int(QFile::encodeName(marker()).size()) + longestKindWord + 1 + tagsLength + 1 + numberLength + 1
            + numberLength;
    if (QFile::encodeName(targetName).size() + tail <= nameMax)
        return targetName;
    // The name's beginning, cut between characters, then a hash of the whole name.
    const int room = nameMax - tail - 1 - hashLength;
    QString start;
    for (qsizetype at = 0; at < targetName.size();) {
        const qsizetype step = targetName.at(at).isHighSurrogate() && at + 1 < targetName.size() ? 2 : 1;
        if (QFile::encodeName(start + targetName.mid(at, step)).size() > room)
            break;
        start += targetName.mid(at, step);
        at += step;
    }
    const QByteArray hash = QCryptographicHash::hash(targetName.toUtf8(), QCryptographicHash::Sha256).toHex();
    return start + QLatin1Char('~') + QString::fromLatin1(hash.left(hashLength));
}

// The stem, a marker no user would choose, the kind, and the machine, boot, process namespace and
// process that made it.
QString makeName(const QString &target, Kind kind)
{
    static QAtomicInt counter;
    const Origin &origin = Origin::here();
    const QString fileName = QFileInfo(target).fileName();
    const QString name = prefixOf(fileName, kind) + origin.machine + origin.boot + origin.space
            + QStringLiteral("-%1-%2").arg(ownPid()).arg(counter.fetchAndAddRelaxed(1) & 0x7fffffff);
    return target.left(target.size() - fileName.size()) + name;
}

QString keptNameOf(const QString &target)
{
    QString name = QFileInfo(target).absoluteFilePath();
    name.replace(QLatin1Char('%'), QLatin1String("%25"));
    name.replace(QLatin1Char('/'), QLatin1String("%2F"));
    return name;
}

// Neither a name filter, which Qt compiles into a pattern per listing, nor Qt's sorting of every
// name: the marked names are few.
QStringList markedNames(const QString &folder, QDir::Filters filters)
{
    const QString mark = marker();
    QStringList names;
    QDirIterator entries(folder, filters | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (name.contains(mark))
            names.append(name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool isLeftOver(const QString &target, const QString &name, Kind kind)
{
    ParsedName parsed;
    return parse(name, &parsed) && parsed.kind == kind && parsed.stem == stemOf(QFileInfo(target).fileName())
            && makerIsGone(parsed);
}

} // namespace SideFiles

RecentDescriptors::RecentDescriptors(int share)
{
    // What the rest of the process holds is not counted: these take an eighth of its bound each.
    const qint64 limit = UserFilePlatform::openFilesLimit();
    m_bound = limit < 0 ? 64 : int(std::clamp<qint64>(limit / (8 * share), 2, 64));
}

void RecentDescriptors::use(const Held &descriptor)
{
    const auto found = std::find(m_held.begin(), m_held.end(), descriptor);
    if (found == m_held.begin() && found != m_held.end())
        return;
    if (found != m_held.end())
        m_held.erase(found);
    m_held.insert(m_held.begin(), descriptor);
    if (m_held.size() > size_t(m_bound))
        m_held.pop_back();
}

void RecentDescriptors::drop(const Held &descriptor)
{
    m_held.erase(std::remove(m_held.begin(), m_held.end(), descriptor), m_held.end());
}

std::shared_ptr<const UserFilePlatform::Descriptor> HeldFolder::open() const
{
    if (m_pinned)
        return m_pinned;
    std::shared_ptr<const UserFilePlatform::Descriptor> held = m_open.lock();
    if (!held && m_lost.isEmpty()) {
        QString physical;
        UserFilePlatform::State state;
        QString reason;
        UserFilePlatform::Descriptor again = UserFilePlatform::walkToFolder(m_path, &physical, &state, &reason);
        if (again.isOpen() && !state.sameFileOfOwner(m_state)) {
            again = UserFilePlatform::Descriptor();
            reason = QCoreApplication::translate("UserFileWrite", "the folder %1 was replaced while it was written").arg(m_path);
        }
        if (!again.isOpen())
            m_lost = reason;
        held = std::make_shared<const UserFilePlatform::Descriptor>(std::move(again));
        if (m_lost.isEmpty())
            m_open = held;
    }
    if (!held)
        held = std::make_shared<const UserFilePlatform::Descriptor>();
    if (held->isOpen() && m_recent)
        m_recent->use(held);
    return held;
}

SideFileSweep::SideFileSweep()
    : m_recent(std::make_shared<RecentDescriptors>(1))
    , m_written(1)
{
}

std::shared_ptr<const UserFilePlatform::Descriptor> SideFileSweep::holdWritten(UserFilePlatform::Descriptor file)
{
    auto held = std::make_shared<const UserFilePlatform::Descriptor>(std::move(file));
    m_written.use(held);
    return held;
}

void SideFileSweep::letGoWritten(const std::shared_ptr<const UserFilePlatform::Descriptor> &file)
{
    if (file)
        m_written.drop(file);
}

SideFileSweep::~SideFileSweep() = default;

void SideFileSweep::sweepFolderOf(const QString &target)
{
    QString reason;
    const QString shown = QFileInfo(target).absolutePath();
    if (const Folder held = folder(shown, &reason))
        sweepFolder(held, shown);
}

// What goes: staged new content and read-back names of processes that are gone, whatever file
// they were made for, and kept copies that are still the very file they kept. A kept copy that
// differs from its file may be all that is left of the earlier content, or a copy a message named
// to the user: it stays. Only regular files of this user go, each looked at and removed under the
// folder held, and each folder is looked at once, so that a publish of many files into one folder
// stays linear.
void SideFileSweep::sweepFolder(const Folder &held, const QString &shown)
{
    Q_UNUSED(shown);
    if (m_swept.contains(held.get()))
        return;
    m_swept.insert(held.get());
#ifdef Q_OS_UNIX
    const std::shared_ptr<const UserFilePlatform::Descriptor> opened = held->open();
    const UserFilePlatform::Descriptor &folder = *opened;
    const QString mark = marker();
    const QStringList all = UserFilePlatform::namesOf(folder);
    QStringList names;
    for (const QString &name : all) {
        if (name.contains(mark))
            names.append(name);
    }
    names.sort(Qt::CaseInsensitive);
    // The files of the folder by the stem their side names carry, made when a kept copy asks.
    std::optional<QHash<QString, QStringList>> byStem;
    const unsigned user = UserFilePlatform::thisUser();
    for (const QString &name : std::as_const(names)) {
        ParsedName parsed;
        // A copy named to the user stays, whoever made it.
        if (!parse(name, &parsed) || parsed.kind == SideFiles::Kind::Copy || !makerIsGone(parsed))
            continue;
        const UserFilePlatform::State side = UserFilePlatform::stateIn(folder, name);
        if (!side.regular || side.owner != user)
            continue;
        // What a write in place left may be all there is of the earlier content: it is named,
        // never removed.
        if (parsed.kind == SideFiles::Kind::Backup) {
            m_backups[held.get()][parsed.stem].append(name);
            continue;
        }
        if (parsed.kind == SideFiles::Kind::Kept) {
            if (!byStem) {
                byStem.emplace();
                for (const QString &file : all) {
                    if (!file.contains(mark))
                        (*byStem)[SideFiles::stemOf(file)].append(file);
                }
            }
            bool sameFile = false;
            for (const QString &file : byStem->value(parsed.stem))
                sameFile = sameFile || UserFilePlatform::stateIn(folder, file).sameFile(side);
            if (!sameFile) {
                m_earlierCopies[held.get()][parsed.stem].append(name);
                continue;
            }
        }
        QString notRemoved;
        UserFilePlatform::removeIn(folder, name, side, &notRemoved);
    }
#endif
}

bool SideFileSweep::mayChangeFolder(const Folder &folder)
{
    const auto known = m_changeable.constFind(folder.get());
    if (known != m_changeable.constEnd())
        return known.value();
    const bool may = UserFilePlatform::mayChangeFolder(*folder->open());
    m_changeable.insert(folder.get(), may);
    return may;
}

SideFileSweep::Folder SideFileSweep::folder(const QString &path, QString *reason)
{
    const auto known = m_folders.constFind(path);
    if (known != m_folders.constEnd())
        return known.value();
    auto held = std::make_shared<HeldFolder>();
    UserFilePlatform::Descriptor opened = UserFilePlatform::walkToFolder(path, &held->m_path, &held->m_state, reason);
    if (!opened.isOpen())
        return nullptr;
    auto descriptor = std::make_shared<const UserFilePlatform::Descriptor>(std::move(opened));
    held->m_open = descriptor;
    held->m_recent = m_recent;
    m_recent->use(descriptor);
    m_folders.insert(path, held);
    return held;
}

// Each link is read through itself under the folder that holds it, and followed only where the
// folder is this user's alone or the link is this user's or the folder owner's; the folders are
// walked to by the same rule.
SideFileSweep::Resolved SideFileSweep::resolve(const QString &path)
{
    Resolved resolved;
    resolved.target = path;
    QString folderPath = QFileInfo(path).absolutePath();
    QString name = QFileInfo(path).fileName();
    bool followed = false;
    for (int linksLeft = linksFollowedAtMost;;) {
        const Folder held = folder(folderPath, &resolved.refusal);
        if (!held)
            return resolved;
        QString linkTarget;
        const UserFilePlatform::State state = UserFilePlatform::nameIn(*held->open(), name, &linkTarget);
        const QString here = inFolder(held->path(), name);
        if (followed)
            resolved.target = here;
        if (!state.link) {
            resolved.folder = held;
            resolved.name = name;
            resolved.state = state;
            return resolved;
        }
        if (--linksLeft < 0) {
            resolved.refusal = UserFilePlatform::errorText(ELOOP);
            return resolved;
        }
        if (!UserFilePlatform::mayFollowLink(held->state(), state)) {
            resolved.refusal = UserFilePlatform::linkRefusal(followed ? here : path, state.owner);
            return resolved;
        }
        const QString next = linkTarget.startsWith(QLatin1Char('/')) ? linkTarget : inFolder(held->path(), linkTarget);
        folderPath = QFileInfo(next).path();
        name = QFileInfo(next).fileName();
        followed = true;
    }
}

SideFileSweep::Folder SideFileSweep::keptFolder(bool make, QString *refusal)
{
    refusal->clear();
    // A folder found without make is looked at again with it, which narrows the program's own.
    if (m_keptFolder && (m_keptFolderMade || !make))
        return m_keptFolder;
    UserFilePlatform::Descriptor checked = UserFilePlatform::ownKeptFolder(make, refusal);
    if (!checked.isOpen())
        return nullptr;
    auto held = std::make_shared<HeldFolder>();
    held->m_path = UserFilePlatform::keptFolder();
    held->m_state = UserFilePlatform::stateOf(checked);
    held->m_pinned = std::make_shared<const UserFilePlatform::Descriptor>(std::move(checked));
    m_keptFolder = held;
    m_keptFolderMade = make;
    return m_keptFolder;
}

std::optional<bool> SideFileSweep::swapsNames(unsigned long long device) const
{
    const auto known = m_swapping.constFind(device);
    if (known == m_swapping.constEnd())
        return std::nullopt;
    return known.value();
}

void SideFileSweep::setSwapsNames(unsigned long long device, bool swaps)
{
    m_swapping.insert(device, swaps);
}

QStringList SideFileSweep::backupsOf(const Folder &folder, const QString &name, const QString &shown) const
{
    QStringList paths;
    for (const QString &copy : m_backups.value(folder.get()).value(SideFiles::stemOf(name)))
        paths.append(inFolder(shown, copy));
    return paths;
}

QStringList SideFileSweep::backupsOf(const QString &target)
{
    QString reason;
    const QFileInfo info(target);
    const Folder held = folder(info.absolutePath(), &reason);
    return held ? backupsOf(held, info.fileName(), info.absolutePath()) : QStringList();
}

void SideFileSweep::sweepKeptFolder()
{
    m_keptFolderSwept = true;
    if (m_keptFolder)
        sweepFolder(m_keptFolder, m_keptFolder->path());
}

void SideFileSweep::removeEarlierCopiesOf(const Folder &held, const QString &name)
{
    if (m_earlierCopies.isEmpty())
        return;
    auto found = m_earlierCopies.find(held.get());
    if (found == m_earlierCopies.end())
        return;
    const QStringList copies = found->take(SideFiles::stemOf(name));
#ifdef Q_OS_UNIX
    const std::shared_ptr<const UserFilePlatform::Descriptor> opened = held->open();
    for (const QString &copy : copies) {
        const UserFilePlatform::State state = UserFilePlatform::stateIn(*opened, copy);
        QString notRemoved;
        if (state.regular && state.owner == UserFilePlatform::thisUser())
            UserFilePlatform::removeIn(*opened, copy, state, &notRemoved);
    }
#else
    Q_UNUSED(copies);
#endif
}

#ifndef SIDEFILES_H
#define SIDEFILES_H

#include "userfileplatform.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Names of the files this program keeps for a moment beside a file of the user's, each marked as
// the program's own and by the process that made it, so that a later run can tell its leftovers of
// a process that is gone from anything else.
namespace SideFiles {

// Staged: new content until it replaces the file. Kept: the earlier content while the file is
// replaced by a rename. Check: a second name to read a file back through. Copy: earlier content
// that could not be put back, named to the user, and never removed by the program. Backup: the
// earlier content, flushed, while the file is written in place; the writer removes it once the
// file is whole, nothing else ever does.
enum class Kind { Staged, Kept, Check, Copy, Backup };

// The file a path names, symbolic links followed (also to a file that does not exist yet), as a
// save file replaces it, but only those this user may follow (SideFileSweep::resolve); the path
// itself when it is no link or names one that is not followed.
QString resolvedPath(const QString &path);
// The part of a side name that stands for the target's file name, short enough that a side name
// fits wherever its target fits.
QString stemOf(const QString &targetName);
// A fresh side name of target, unused by any other process or earlier call of this one.
QString makeName(const QString &target, Kind kind);
// The file name under which a folder of kept copies holds the copies of target: its whole
// path, with "%" and "/" written as "%25" and "%2F".
QString keptNameOf(const QString &target);
// Whether the process of this machine with that number has ended: gone, or a zombie not yet
// reaped. Never this process.
bool processIsGone(qint64 pid);
// The names of the entries of folder that filters admit and that carry the program's marker, in
// name order.
QStringList markedNames(const QString &folder, QDir::Filters filters);
// Whether name, a file name inside the target's folder, is a side file of target of that kind
// made by a process of this machine that no longer runs.
bool isLeftOver(const QString &target, const QString &name, Kind kind);

} // namespace SideFiles

// Descriptors held open for the writes of one sweep, at most a bound of them, the most recently
// used first: one beyond the bound is let go (closed once no step holds it any more), so that a
// write of many files holds a bounded number of descriptors whatever their number.
class RecentDescriptors
{
public:
    using Held = std::shared_ptr<const UserFilePlatform::Descriptor>;
    // share: the part of the process's descriptors these may take.
    explicit RecentDescriptors(int share);
    void use(const Held &descriptor);
    void drop(const Held &descriptor);
    int bound() const { return m_bound; }

private:
    int m_bound;
    std::vector<Held> m_held;
};

// A folder that the writes of one sweep make, rename and remove names in, walked to once (links
// followed only where the walk's rule allows) and held open while they use it. The sweep holds a
// bounded number of folders open: one it let go is walked to again when it is next used and taken
// only while it is still the folder found first.
class HeldFolder
{
public:
    // The folder's path with its links resolved.
    const QString &path() const { return m_path; }
    const UserFilePlatform::State &state() const { return m_state; }
    // The folder, open; a descriptor that is not open where it is no longer the folder found first
    // (every call on it then fails), with the reason in lost(). Hold it only for one step.
    std::shared_ptr<const UserFilePlatform::Descriptor> open() const;
    // Why the folder could not be had again; empty while it can.
    const QString &lost() const { return m_lost; }

private:
    friend class SideFileSweep;

    QString m_path;
    UserFilePlatform::State m_state;
    mutable std::weak_ptr<const UserFilePlatform::Descriptor> m_open;
    // The user's state folder is held for the sweep's whole life.
    std::shared_ptr<const UserFilePlatform::Descriptor> m_pinned;
    std::shared_ptr<RecentDescriptors> m_recent;
    mutable QString m_lost;
};

// Removes the leftovers of processes that are gone beside the files of one write, keeping every
// one that may hold what the user lacks. One object belongs to one write and looks at each folder
// once; it holds the folders the write uses.
class SideFileSweep
{
public:
    using Folder = std::shared_ptr<const HeldFolder>;

    SideFileSweep();
    ~SideFileSweep();
    SideFileSweep(const SideFileSweep &) = delete;
    SideFileSweep &operator=(const SideFileSweep &) = delete;

    // Sweeps the folder that holds target.
    void sweepFolderOf(const QString &target);
    // Sweeps a held folder; shown: its path as the writes name it, for the copies it names.
    void sweepFolder(const Folder &folder, const QString &shown);
    // Removes the earlier content of the file name in folder that a process which is gone kept
    // while it replaced the file and never named to anyone, once the file has been written whole
    // again; only names found by the sweep of its folder.
    void removeEarlierCopiesOf(const Folder &folder, const QString &name);
    // The copies that writes in place of the file name in folder, killed before their end, left
    // with its earlier content, as paths in the folder shown; only names found by the sweep.
    QStringList backupsOf(const Folder &folder, const QString &name, const QString &shown) const;
    // The same for the file at target, in its folder as target names it.
    QStringList backupsOf(const QString &target);
    // Whether any folder swept so far holds such copies: most hold none.
    bool foundBackups() const { return !m_backups.isEmpty(); }
    // The user's folder of kept copies, swept once: the one for all targets.
    bool keptFolderSwept() const { return m_keptFolderSwept; }
    void sweepKeptFolder();
    // Looks no more at a folder of kept copies that is missing or not the user's own.
    void skipKeptFolder() { m_keptFolderSwept = true; }
    // Whether this process may add and remove names in folder, asked once per folder.
    bool mayChangeFolder(const Folder &folder);
    // The folder at path, walked to once for all the writes of this object (links followed by
    // the walk's rule) and held while they use it: their files are made, renamed and removed
    // under it. Null, with the reason, where it cannot be had.
    Folder folder(const QString &path, QString *reason);
    // The user's folder of kept copies, held once it was found the user's own (and, with make,
    // made); null, with the refusal (empty where it is missing), otherwise.
    Folder keptFolder(bool make, QString *refusal);

    // What a path names once its links are followed.
    struct Resolved
    {
        Folder folder;                 // the folder that holds the file, held
        QString name;                  // the file's name in it
        QString target;                // the path itself, or where a link was followed its target
        UserFilePlatform::State state; // what the name is, no link followed
        QString refusal;               // why the path cannot be written: its folder, a link
    };
    // Follows the links path names the way a save file does (to a file that does not exist yet
    // too), but only links this user may follow (mayFollowLink), each read through itself, and
    // holds the folder reached.
    Resolved resolve(const QString &path);
    // Holds a file written in place, and with it its lock, after its write let it go, for a
    // put-back through it; the oldest ones go first, beyond a bound. The write keeps a weak
    // reference and lets it go with release().
    std::shared_ptr<const UserFilePlatform::Descriptor> holdWritten(UserFilePlatform::Descriptor file);
    void letGoWritten(const std::shared_ptr<const UserFilePlatform::Descriptor> &file);
    // Whether the volume swaps two names in one step, once a write of this object found out.
    std::optional<bool> swapsNames(unsigned long long device) const;
    void setSwapsNames(unsigned long long device, bool swaps);

private:
    QSet<const HeldFolder *> m_swept;
    // Per folder and stem, the kept copies of processes that are gone which the sweep left.
    QHash<const HeldFolder *, QHash<QString, QStringList>> m_earlierCopies;
    // The same for the copies of writes in place.
    QHash<const HeldFolder *, QHash<QString, QStringList>> m_backups;
    QHash<const HeldFolder *, bool> m_changeable;
    QHash<unsigned long long, bool> m_swapping;
    QHash<QString, Folder> m_folders;
    std::shared_ptr<RecentDescriptors> m_recent;
    RecentDescriptors m_written;
    Folder m_keptFolder;
    bool m_keptFolderMade = false;
    bool m_keptFolderSwept = false;
};

#endif

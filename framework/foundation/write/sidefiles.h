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
// save file replaces it; the path itself when it is no link.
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

// Removes the leftovers of processes that are gone beside the files of one write, keeping every
// one that may hold what the user lacks. One object belongs to one write and looks at each folder
// once.
class SideFileSweep
{
public:
    // Sweeps the folder that holds target.
    void sweepFolderOf(const QString &target);
    // Removes the earlier content of target that a process which is gone kept while it replaced
    // target and never named to anyone, once target has been written whole again; only names
    // found by the sweep of its folder.
    void removeEarlierCopiesOf(const QString &target);
    // The copies that writes in place of target, killed before their end, left with its
    // earlier content; only names found by the sweep of their folder.
    QStringList backupsOf(const QString &target) const;
    // Whether any folder swept so far holds such copies: most hold none.
    bool foundBackups() const { return !m_backups.isEmpty(); }
    // The user's folder of kept copies, swept once: the one for all targets.
    bool keptFolderSwept() const { return m_keptFolderSwept; }
    void sweepKeptFolder(const QString &keptFile);
    // Looks no more at a folder of kept copies that is missing or not the user's own.
    void skipKeptFolder() { m_keptFolderSwept = true; }
    // Whether this process may add and remove names in folder, asked of look once per folder,
    // as the folder is swept once.
    bool mayChangeFolder(const QString &folder, const std::function<bool(const QString &)> &look);
    // The folder at path, opened once for all the writes of this object and held while they
    // last: their files are made, renamed and removed under it. Null, with the reason, where it
    // cannot be opened.
    std::shared_ptr<const UserFilePlatform::Descriptor> folder(const QString &path, QString *reason);
    // The user's folder of kept copies, held once it was found the user's own (and, with make,
    // made); null, with the refusal (empty where it is missing), otherwise.
    std::shared_ptr<const UserFilePlatform::Descriptor> keptFolder(bool make, QString *refusal);
    // How many writes in place of this object hold their files open.
    int holdingInPlace() const { return m_holdingInPlace; }
    void holdInPlace() { ++m_holdingInPlace; }
    // Whether the volume swaps two names in one step, once a write of this object found out.
    std::optional<bool> swapsNames(unsigned long long device) const;
    void setSwapsNames(unsigned long long device, bool swaps);

private:
    QSet<QString> m_swept;
    // Per folder and stem, the kept copies of processes that are gone which the sweep left.
    QHash<QString, QHash<QString, QStringList>> m_earlierCopies;
    // The same for the copies of writes in place.
    QHash<QString, QHash<QString, QStringList>> m_backups;
    QHash<QString, bool> m_changeable;
    QHash<unsigned long long, bool> m_swapping;
    QHash<QString, std::shared_ptr<const UserFilePlatform::Descriptor>> m_folders;
    std::shared_ptr<const UserFilePlatform::Descriptor> m_keptFolder;
    bool m_keptFolderMade = false;
    int m_holdingInPlace = 0;
    bool m_keptFolderSwept = false;
};

#endif

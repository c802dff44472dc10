#ifndef SIDEFILES_H
#define SIDEFILES_H

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QString>

// Names of the files this program keeps for a moment beside a file of the user's: new content
// staged until it replaces the file, the earlier content kept until the replacement is known to
// be good, a second name to read a file back through. A name is (a stand-in for) the file's own
// name, a marker no user would choose, and the machine, boot, process namespace and process that
// made it, so that a later run can tell its own leftovers of a process that is gone from
// anything else.
namespace SideFiles {

// Staged: new content until it replaces the file. Kept: the earlier content while the file is
// replaced. Check: a second name to read a file back through. Copy: earlier content that could
// not be put back, named to the user, and never removed by the program.
enum class Kind { Staged, Kept, Check, Copy };

// The file a path names, symbolic links followed (also to a file that does not exist yet), as a
// save file replaces it; the path itself when it is no link.
QString resolvedPath(const QString &path);
// The part of a side name that stands for the target's file name: the name itself, or, where a
// side name holding it would pass the length a file name may have, its beginning and a hash of
// it, so that a side name fits wherever its target fits.
QString stemOf(const QString &targetName);
// A fresh side name of target, unused by any other process or earlier call of this one.
QString makeName(const QString &target, Kind kind);
// Whether name, a file name inside the target's folder, is a side file of target of that kind
// made by a process of this machine that no longer runs.
bool isLeftOver(const QString &target, const QString &name, Kind kind);

} // namespace SideFiles

// Removes the leftovers in a folder that hold nothing the user lacks: staged new content and
// read-back names of processes that are gone, whatever file they were made for, and kept copies
// that are still the very file they kept. A kept copy that differs from its file may be all that
// is left of the earlier content, or a copy a message named to the user: it stays. Only regular
// files of this user go, and each folder is looked at once, so that a publish of many files into
// one folder stays linear.
class SideFileSweep
{
public:
    // Sweeps the folder that holds target.
    void sweepFolderOf(const QString &target);
    // Removes the earlier content of target that a process which is gone kept while it replaced
    // target and never named to anyone, once target has been written whole again; only names
    // found by the sweep of its folder.
    void removeEarlierCopiesOf(const QString &target);

private:
    QSet<QString> m_swept;
    // Per folder and stem, the kept copies of processes that are gone which the sweep left.
    QHash<QString, QHash<QString, QStringList>> m_earlierCopies;
};

#endif

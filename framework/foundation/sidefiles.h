#ifndef SIDEFILES_H
#define SIDEFILES_H

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Names of the files this program keeps for a moment beside a file of the user's: new content
// staged until it replaces the file, the earlier content kept until the replacement is known to
// be good, a second name to read a file back through. A name is the file's own name, a marker no
// user would choose, and the machine, boot, process namespace and process that made it, so that a
// later run can tell its own leftovers of a process that is gone from anything else.
namespace SideFiles {

enum class Kind { Staged, Kept, Check };

// The file a path names, symbolic links followed (also to a file that does not exist yet), as a
// save file replaces it; the path itself when it is no link.
QString resolvedPath(const QString &path);
// A fresh side name of target, unused by any other process or earlier call of this one.
QString makeName(const QString &target, Kind kind);
// Whether name, a file name inside the target's folder, is a side file of target of that kind
// made by a process of this machine that no longer runs.
bool isLeftOver(const QString &target, const QString &name, Kind kind);

} // namespace SideFiles

// Removes leftover side files beside targets, listing each folder only once, so that a publish of
// many files into one folder stays linear. Only regular files of this user go, and only those of
// the targets asked for: a name of the user's that merely looks like one stays.
class SideFileSweep
{
public:
    void remove(const QString &target, const QList<SideFiles::Kind> &kinds);

private:
    // Per folder, the names that carry the marker, by the target name they begin with.
    QHash<QString, QHash<QString, QStringList>> m_folders;
};

#endif

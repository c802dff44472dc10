#ifndef SETTINGSMERGE_H
#define SETTINGSMERGE_H

#include <QString>

// The write of a settings file: this process's changes merged into what the file holds now, under
// the lock that all its writers take, through the one road that writes a file of the user's.
namespace SettingsMerge {

// Writes the changes of every settings object of this process on file. Empty when they reached the
// file whole (or there was nothing to write), else why not, in the user's words; the changes that
// did not reach the file stay to be written.
QString writeChanges(const QString &file);

} // namespace SettingsMerge

#endif

// The write of a settings file through the program's one write road.
#ifndef SETTINGSFILEWRITE_H
#define SETTINGSFILEWRITE_H

#include <QString>

class SettingsShadow;

// Under the lock that every writer of the file takes, Qt's own settings code merges this process's
// pending changes into a copy of what the file holds now and writes its text; that text goes
// through the one road that writes a file of the user's (kept, checked, swapped or written in
// place), checked against the bytes Qt wrote.
namespace SettingsFileWrite {

// Writes the pending changes of every settings object of this process on the shadow's file. Empty
// when they reached the file whole (or there was nothing to write), else why not, in the user's
// words.
QString writeChanges(SettingsShadow &shadow);

} // namespace SettingsFileWrite

#endif

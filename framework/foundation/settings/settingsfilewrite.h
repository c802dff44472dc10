#ifndef SETTINGSFILEWRITE_H
#define SETTINGSFILEWRITE_H

#include <QString>

// The write of a settings file: under the lock that every writer of the file takes, Qt's own
// settings code applies this process's changes to a copy of what the file holds now; that text,
// read back through a reader of its own, goes through the one road that writes a file of the
// user's (kept, checked, swapped or written in place).
namespace SettingsFileWrite {

// Writes the changes of every settings object of this process on file. Empty when they reached the
// file whole (or there was nothing to write), else why not, in the user's words; the changes that
// did not reach the file stay to be written.
QString writeChanges(const QString &file);

} // namespace SettingsFileWrite

#endif

#ifndef DOCUMENTPATHS_H
#define DOCUMENTPATHS_H

#include <QString>

// How the shell tells whether two names mean the same document file, so that one file never
// opens in two windows or takes two places in the recent-file list.
namespace DocumentPaths {

// Backslashes become slashes; an existing file is given by its canonical path (absolute, no
// "." or "..", links resolved); any other name is only cleaned.
QString canonical(const QString &path);
// Backslashes become slashes, "." and ".." and doubled slashes go; the system is not asked.
QString cleaned(const QString &path);

// Whether both names lead to the same file; two empty names are the same untitled nothing.
bool sameFile(const QString &first, const QString &second);

} // namespace DocumentPaths

#endif

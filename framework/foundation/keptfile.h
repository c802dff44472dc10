#ifndef KEPTFILE_H
#define KEPTFILE_H

#include <QString>

// The earlier content of a file, kept under a side name (a second hard link) while the file is
// replaced, so that a replacement found bad can be undone. A symbolic link stays a link: the file
// it names is kept and put back. A plain value owned by whoever replaces the file; it removes
// nothing by itself, so a copy whose put-back failed stays for the user.
class KeptFile
{
public:
    // Keeps the file path names, when there is one and its filesystem has hard links; false
    // otherwise.
    bool keep(const QString &path);
    bool isKept() const { return !m_kept.isEmpty(); }
    // The file kept, links resolved.
    const QString &target() const { return m_target; }
    const QString &keptName() const { return m_kept; }
    // Puts the earlier content back in place of the target; false, with the system's reason,
    // when it could not, and the kept name then stays.
    bool putBack(QString *reason = nullptr);
    // The replacement is good: the kept name goes.
    void release();

private:
    QString m_target;
    QString m_kept;
};

#endif

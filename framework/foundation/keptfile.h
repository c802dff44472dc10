#ifndef KEPTFILE_H
#define KEPTFILE_H

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// The earlier content of a file, kept while the file is replaced, so that a replacement found bad
// can be undone: a second hard link under a side name, or, on a filesystem without hard links, the
// bytes of a small file. A symbolic link stays a link: the file it names is kept and put back. A
// plain value owned by whoever replaces the file; it removes nothing by itself, so a copy whose
// put-back failed stays for the user.
class KeptFile
{
public:
    // How many bytes the callers keep of earlier content where no second name can be made:
    // enough for settings and published data, little against the memory a publish takes.
    static constexpr qint64 bytesBound = 16 * 1024 * 1024;

    // Keeps the file path names, when there is one: as a second name, or when no second name
    // can be made, as its bytes if there are at most bytesUpTo of them. False when nothing is kept.
    bool keep(const QString &path, qint64 bytesUpTo = 0);
    bool isKept() const { return !m_kept.isEmpty() || m_bytesKept; }
    // The file kept, links resolved.
    const QString &target() const { return m_target; }
    // The second name; empty when the bytes are kept.
    const QString &keptName() const { return m_kept; }
    // Puts the earlier content back in place of the target; false, with the system's reason,
    // when it could not, and the kept name then stays.
    bool putBack(QString *reason = nullptr);
    // The replacement is good: the kept name goes.
    void release();

    // Why the target that path names may not be replaced here: the folder's rules would keep
    // this user from removing a second name of it or from renaming over it (a sticky folder, the
    // file of another user). Empty when nothing stands in the way.
    static QString refusal(const QString &path);

private:
    bool putBackBytes(QString *reason);

    QString m_target;
    QString m_kept;
    QByteArray m_bytes;
    QFileDevice::Permissions m_permissions;
    bool m_bytesKept = false;
};

#endif

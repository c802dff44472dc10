#ifndef UNPRIVILEGED_H
#define UNPRIVILEGED_H

#include <QFile>
#include <QString>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// Runs a check as a user without special rights, so folder and file permissions apply. Root
// passes every permission check, so there the check runs in a child process that has dropped
// to the "nobody" ids; everyone else runs it in place. Returns the check's result, or -1 when
// the child could not be started or did not exit normally.
inline int runUnprivileged(const std::function<int()> &check)
{
    if (geteuid() != 0)
        return check();
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        int result = 100;
        if (setgid(65534) == 0 && setuid(65534) == 0)
            result = check();
        _exit(result);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A folder the check may enter and list but not write to; the given file in it stays writable
// for everyone. Restores writable permissions when it goes.
class ReadOnlyFolder
{
public:
    ReadOnlyFolder(const QString &root, const QString &folder, const QString &file)
        : m_root(root), m_folder(folder)
    {
        const auto traverse = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QFile::setPermissions(m_root, traverse);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                        | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    ~ReadOnlyFolder()
    {
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(m_root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    QString m_root;
    QString m_folder;
};

#endif

// The guard of one save of Qt's settings code, on POSIX systems.
#include "settingssaveguard.h"

#include "filetools.h"
#include "glogstream.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
qint64 fileSizeLimit()
{
    struct rlimit limit;
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? qint64(limit.rlim_cur) : -1;
}

bool readAll(int file, QByteArray *bytes)
{
    struct stat info;
    if (::fstat(file, &info) != 0)
        return false;
    bytes->resize(qsizetype(info.st_size));
    qsizetype got = 0;
    while (got < bytes->size()) {
        const ssize_t read = ::pread(file, bytes->data() + got, size_t(bytes->size() - got), off_t(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += read;
    }
    bytes->truncate(got);
    return true;
}
#endif

} // namespace

qsizetype SettingsSaveGuard::linesFor(const QStringList &keys)
{
    // Qt's writer puts a key in the section before its first "/"; "/a" goes to the top as "a".
    qsizetype shared = 0;
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1Char('/')) && key.indexOf(QLatin1Char('/'), 1) < 0 && keys.contains(key.mid(1)))
            ++shared;
    }
    return keys.size() - shared;
}

// Qt writes one line per key, each ended, and a line "[section]" before the keys of each section,
// with an empty line between sections; a key line never begins with "[" (the writer escapes it).
// A disk cuts a file at the end of a block (of 512 bytes or a multiple) or at the size limit: only
// there can a cut text end with a line end, and only there are its lines counted. More lines than
// the save's keys are no cut of its text but a later save of another writer, which stays.
bool SettingsSaveGuard::mayBeWhole(const QByteArray &text, const std::function<QStringList()> &keys)
{
    if (text.isEmpty())
        return keys().isEmpty();
    if (!text.endsWith('\n'))
        return false;
#ifdef Q_OS_UNIX
    const qint64 limit = fileSizeLimit();
#else
    const qint64 limit = -1;
#endif
    if (text.size() % 512 != 0 && text.size() != limit)
        return true;
    qsizetype lines = 0;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        if (end > at && text.at(at) != '[')
            ++lines;
        at = end + 1;
    }
    return lines >= linesFor(keys());
}

QString SettingsSaveGuard::linkTarget(const QString &file)
{
    QFileInfo target(file);
    for (int depth = 0; depth < 40 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    return target.absoluteFilePath();
}

QString SettingsSaveGuard::refusalOfChanges(const QString &file)
{
#ifdef Q_OS_UNIX
    const qint64 limit = fileSizeLimit();
    if (limit >= 0 && QFileInfo(linkTarget(file)).size() > limit)
        return FileTools::systemErrorText(EFBIG);
#else
    Q_UNUSED(file);
#endif
    return QString();
}

SettingsSaveGuard::SettingsSaveGuard(const QString &file)
{
#ifdef Q_OS_UNIX
    m_target = linkTarget(file);
    m_earlier = ::open(QFile::encodeName(m_target).constData(), O_RDONLY | O_CLOEXEC);
#else
    Q_UNUSED(file);
#endif
}

SettingsSaveGuard::~SettingsSaveGuard()
{
#ifdef Q_OS_UNIX
    if (m_earlier >= 0)
        ::close(m_earlier);
#endif
}

QString SettingsSaveGuard::check(const std::function<QStringList()> &keys)
{
#ifdef Q_OS_UNIX
    int file = ::open(QFile::encodeName(m_target).constData(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        file = ::open(QFile::encodeName(m_target).constData(), O_RDONLY | O_CLOEXEC);
    // No file: no save replaced the earlier one.
    if (file < 0)
        return QString();
    QByteArray text;
    QString reason;
    if (readAll(file, &text) && !mayBeWhole(text, keys)) {
        const qint64 limit = fileSizeLimit();
        reason = FileTools::systemErrorText(limit >= 0 && text.size() >= limit ? EFBIG : ENOSPC);
        const QString notBack = putBack(file);
        if (!notBack.isEmpty())
            G_WARN("GSettingsBase") << "the earlier settings could not be put back into" << m_target << notBack;
    }
    ::close(file);
    return reason;
#else
    Q_UNUSED(keys);
    return QString();
#endif
}

// In place, into the file the save left: its name may name another writer's file by now. The
// earlier file goes first, so that its room is free for its bytes. Where there was none, the name
// goes, while it still names the file the save left.
QString SettingsSaveGuard::putBack(int file)
{
#ifdef Q_OS_UNIX
    if (m_earlier < 0) {
        struct stat left;
        struct stat named;
        const QByteArray name = QFile::encodeName(m_target);
        if (::fstat(file, &left) == 0 && ::lstat(name.constData(), &named) == 0 && left.st_dev == named.st_dev
            && left.st_ino == named.st_ino && ::unlink(name.constData()) != 0)
            return FileTools::systemErrorText(errno);
        return QString();
    }
    QByteArray earlier;
    if (!readAll(m_earlier, &earlier))
        return FileTools::systemErrorText(errno);
    ::close(std::exchange(m_earlier, -1));
    if (::ftruncate(file, 0) != 0)
        return FileTools::systemErrorText(errno);
    for (qsizetype at = 0; at < earlier.size();) {
        const ssize_t written = ::pwrite(file, earlier.constData() + at, size_t(earlier.size() - at), off_t(at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return FileTools::systemErrorText(written < 0 ? errno : ENOSPC);
        at += written;
    }
    if (::fdatasync(file) != 0)
        return FileTools::systemErrorText(errno);
    return QString();
#else
    Q_UNUSED(file);
    return QString();
#endif
}

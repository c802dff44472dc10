#include "exportertemplatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ExporterTemplateFile {

namespace {

// Compared as paths, not as text: a folder "mine-old" beside "mine" is outside "mine".
bool liesInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString relative = QDir(folder).relativeFilePath(path);
    return relative != QLatin1String("..") && !relative.startsWith(QLatin1String("../"))
           && !QDir::isAbsolutePath(relative);
}

} // namespace

QString insideFolder(const QString &folder, const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return liesInside(canonical, QDir(folder).canonicalPath()) ? canonical : QString();
}

BuiltInFormats::Kind builtInKind(const QString &folder, const QString &templateName)
{
    using BuiltInFormats::Kind;
    // The engine looks for tag libraries in the folder's "grantlee" and reads them whether or not
    // a template loads one; a folder that has one, or that cannot tell, is the engine's.
    struct stat status = {};
    const QByteArray libraries = QFile::encodeName(folder + QStringLiteral("/grantlee"));
    if (::lstat(libraries.constData(), &status) == 0 || errno != ENOENT)
        return Kind::None;
    // The loader joins the name to the folder as this does (its theme is empty).
    const QString found = insideFolder(folder, folder + QStringLiteral("//") + templateName);
    if (found.isEmpty())
        return Kind::None;
    // Without blocking on a pipe put in the template's place: only a regular file is read, the
    // one the rule found, not a link swapped in for it since.
    const int fd = ::open(QFile::encodeName(found).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return Kind::None;
    qsizetype longest = 0;
    for (Kind kind : BuiltInFormats::kinds)
        longest = std::max(longest, BuiltInFormats::shippedTemplate(kind).size());
    Kind kind = Kind::None;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= longest) {
        QByteArray bytes(longest + 1, Qt::Uninitialized);
        qsizetype have = 0;
        for (;;) {
            const ssize_t got = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            have += got;
            if (have == bytes.size())
                break;
        }
        kind = BuiltInFormats::kindOf(QByteArrayView(bytes.constData(), have));
    }
    ::close(fd);
    return kind;
}

} // namespace ExporterTemplateFile

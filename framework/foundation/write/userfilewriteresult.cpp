// The texts of a write's result: what the file holds, where its earlier content is, and what the
// write left.
#include "userfilewrite.h"

#include "filetools.h"

namespace {

// The lines that name the files a write of path made and could not remove.
QStringList leftOverLines(const QString &path, const QStringList &leftOver)
{
    QStringList lines;
    for (const QString &made : leftOver)
        lines.append(UserFileWrite::tr("The write of %1 could not remove %2, which it made on the way; the program no longer "
                                       "needs it").arg(path, made));
    return lines;
}

} // namespace

QString UserFileWrite::Result::notPutBackText(const QString &path) const
{
    if (kind == Kind::KeptIn) {
        const char *text = newIsWhole
                ? QT_TRANSLATE_NOOP("UserFileWrite", "%1 keeps its new content: its earlier content could not be put back (%2) "
                                                     "and is kept in %3")
                : QT_TRANSLATE_NOOP("UserFileWrite", "%1 holds what the failed write left: its earlier content could not be "
                                                     "put back (%2) and is kept in %3");
        return UserFileWrite::tr(text).arg(path, putBackReason, copy);
    }
    if (kind == Kind::Lost) {
        const char *text = newIsWhole
                ? QT_TRANSLATE_NOOP("UserFileWrite", "%1 keeps its new content: its earlier content could not be put back (%2)")
                : QT_TRANSLATE_NOOP("UserFileWrite", "%1 holds what the failed write left: its earlier content could not be "
                                                     "put back (%2)");
        return UserFileWrite::tr(text).arg(path, putBackReason);
    }
    return QString();
}

QString UserFileWrite::Result::failureText(const QString &path) const
{
    QString text = FileTools::writeFailureText(path, reason);
    const QString rest = notPutBackText(path);
    if (!rest.isEmpty())
        text += QLatin1Char('\n') + rest;
    for (const QString &line : leftOverLines(path, leftOver))
        text += QLatin1Char('\n') + line;
    return text;
}

QString UserFileWrite::Result::backupsText(const QString &path) const
{
    QStringList lines;
    for (const QString &copy : backups)
        lines.append(UserFileWrite::tr("An earlier write of %1 ended before its end: the content %1 had before it is kept in %2")
                             .arg(path, copy));
    lines += leftOverLines(path, leftOver);
    return lines.join(QLatin1Char('\n'));
}

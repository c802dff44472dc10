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

// Empty unless the kind is KeptIn or Lost. A write that had no earlier content ends as PutBack
// even where another writer's file took the name, so it gets no text here either. The
// replacedSince cases must come first: the later tests look at the kind alone and would describe
// the other writer's file as this write's content.
QString UserFileWrite::Result::notPutBackText(const QString &path) const
{
    // Another writer's file in the name is the later one: it keeps neither content of this write.
    if (replacedSince && kind == Kind::KeptIn)
        return UserFileWrite::tr("%1 holds what another write put there after this one, which stays: the content it had "
                                 "before this write is kept in %2")
                .arg(path, copy);
    if (replacedSince && kind == Kind::Lost)
        return UserFileWrite::tr("%1 holds what another write put there after this one, which stays: the content it had "
                                 "before this write could not be kept (%2)")
                .arg(path, putBackReason);
    if (kind == Kind::KeptIn) {
        // Only the chosen text is translated, at run time, so both are marked for extraction under
        // the context that tr() looks them up in.
        const char *text = newIsWhole
                ? QT_TRANSLATE_NOOP("UserFileWrite", "%1 keeps its new content: its earlier content could not be put back (%2) "
                                                     "and is kept in %3")
                : QT_TRANSLATE_NOOP("UserFileWrite", "%1 holds what the failed write left: its earlier content could not be "
                                                     "put back (%2) and is kept in %3");
        // One arg() call fills all the places in a single pass: a path that itself contains %2
        // stays as it is, which chained calls would not ensure.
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

// The reason comes first, then where the earlier content is, then what was left over. A KeptIn
// result with two files left over adds three lines to the reason.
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

// Also meant for a write that succeeded, since finishReplace() fills both lists then too. Both
// lists empty give an empty string. The left-over lines are in failureText() as well, so showing
// both texts repeats them.
QString UserFileWrite::Result::backupsText(const QString &path) const
{
    QStringList lines;
    for (const QString &copy : backups)
        lines.append(UserFileWrite::tr("An earlier write of %1 ended before its end: the content %1 had before it is kept in %2")
                             .arg(path, copy));
    lines += leftOverLines(path, leftOver);
    return lines.join(QLatin1Char('\n'));
}

// The framework's file helpers: reading, writing through the one write road, copying and
// listing files, and the texts of names and paths.
#include "filetools.h"

#include "directoryscanner.h"
#include "error.h"
#include "userfilewrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// The message is one of the marked texts below; it is translated on each call, and the device must
// still hold its error.
Error fileError(const char *message, const QString &path, const QIODevice &device)
{
    // One arg() call for both placeholders, so a path containing "%2" stays as it is.
    return Error(QCoreApplication::translate("FileTools", message).arg(path, device.errorString()));
}

// These are only marked for translation, not translated, because constants are set up before the
// program can install a translator.
const char *const msgLoad = QT_TRANSLATE_NOOP("FileTools", "Failed to load %1: %2");
const char *const msgRead = QT_TRANSLATE_NOOP("FileTools", "Failed to read %1: %2");
const char *const msgWrite = QT_TRANSLATE_NOOP("FileTools", "Failed to write %1: %2");

// A write the system took only in part sets no reason on the file; the next attempt at the
// rest, which the file still holds in its buffer, fails with it.
QString failureReason(QIODevice &device)
{
    auto *file = qobject_cast<QFileDevice *>(&device);
    if (file) {
        file->flush();
        if (file->error() != QFileDevice::NoError)
            return file->errorString();
    } else if (!device.errorString().isEmpty()) {
        return device.errorString();
    }
    // Reached when the flush went through and the file holds no error: the write was short, yet
    // the system gave no reason.
    return QCoreApplication::translate("FileTools", "not every byte could be written");
}

bool isInside(const QString &path, const QString &root)
{
    return path == root
            || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

namespace FileTools {

QString writeFailureText(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("FileTools", msgWrite).arg(path, reason);
}

QString systemErrorText(int code)
{
    return qt_error_string(code);
}

// A device may take fewer bytes than offered: of 10 bytes it takes 6, then the loop offers the
// remaining 4. On failure the bytes taken before stay in the device. A size of 0 succeeds without
// a write, and reason may be null.
bool writeWhole(QIODevice &device, const char *data, qint64 size, QString *reason)
{
    while (size > 0) {
        const qint64 written = device.write(data, size);
        // Zero counts as failure as well; otherwise a device that takes nothing would keep the
        // loop running for ever.
        if (written <= 0) {
            if (reason)
                *reason = failureReason(device);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool flushWhole(QFileDevice &file, QString *reason)
{
    // An error still set on the file fails this too, even when the flush itself has nothing left
    // to write.
    if (file.flush() && file.error() == QFileDevice::NoError)
        return true;
    if (reason)
        *reason = failureReason(file);
    return false;
}

bool isRegularFile(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    QString why;
    if (path.isEmpty() || !info.exists())
        why = QCoreApplication::translate("FileTools", "the file does not exist");
    else if (!info.isFile())
        why = QCoreApplication::translate("FileTools", "it is not a regular file");
    // Set on success as well, to an empty string, so a reason from an earlier call does not
    // linger.
    if (reason)
        *reason = why;
    return why.isEmpty();
}

// Text mode turns "\r\n" into "\n" while reading. Both a failed open and a failed read throw, so
// an empty result means an empty file.
QByteArray readFile(const QString &path, bool textMode)
{
    QFile file(path);
    QIODevice::OpenMode mode = QIODevice::ReadOnly;
    if (textMode)
        mode |= QIODevice::Text;
    if (!file.open(mode))
        throw fileError(msgLoad, path, file);
    const QByteArray data = file.readAll();
    // readAll returns what it got before an error and gives no sign of it, so the file's error has
    // to be asked for; without this a cut-off read would pass for the whole content.
    if (file.error() != QFileDevice::NoError)
        throw fileError(msgRead, path, file);
    return data;
}

// Text mode has an effect on Windows alone, where "a\nb" is written as "a\r\nb". The conversion is
// done on the bytes beforehand because the write takes them as they are and compares them with
// what it reads back.
void writeFile(const QString &path, const QByteArray &data, bool textMode)
{
    makeParentDirectory(path);
    QByteArray bytes = data;
#ifdef Q_OS_WIN
    if (textMode)
        bytes.replace("\n", "\r\n");
#else
    Q_UNUSED(textMode);
#endif
    UserFileWrite::Options options;
    // Only where no new file can be made beside a writable file is it written in place.
    options.inPlaceAllowed = true;
    const UserFileWrite::Result result = UserFileWrite::write(path, bytes, options);
    // Every outcome but New throws, also those where the earlier content is back; the text then
    // says what the file holds.
    if (!result.isNew())
        throw Error(result.failureText(path));
}

// Takes the same road as writeFile without text conversion, and so may also write in place where
// no new file can take the file's place.
void writeFileAtomically(const QString &path, const QByteArray &data)
{
    writeFile(path, data, false);
}

// The source is read whole into memory before the target is touched, so a failed read leaves the
// target as it was. Only the bytes go over, not the source's permissions or times.
void copyFile(const QString &source, const QString &target)
{
    writeFile(target, readFile(source, false), false);
}

// Only files are listed, so an empty folder has no counterpart in the target, and hidden entries
// are left out. From the source "/a/src", the file "/a/src/x/y.txt" becomes "x/y.txt" below the
// target. The first failure throws, and the files copied until then stay.
void copyFolder(const QString &source, const QString &target)
{
    const QDir sourceDir(source);
    const QDir targetDir(target);
    const QStringList files = DirectoryScanner().scanFiles(source);
    for (const QString &file : files)
        copyFile(file, targetDir.absoluteFilePath(sourceDir.relativeFilePath(file)));
}

// A path where nothing exists is passed over. The first failure throws; files deleted before it
// are gone and those after it are not tried.
void deleteFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (path.isEmpty())
            throw Error(QStringLiteral("Delete file: No name given"));
        if (QFile::exists(path) && !QFile::remove(path))
            throw Error(QStringLiteral("%1: Failed to delete file").arg(path));
    }
}

// Empties the folder from the bottom up, as rmdir removes only an empty one. A folder that does
// not exist counts as removed. The first failure returns false and leaves the rest of the tree
// standing.
bool removeFolder(const QString &path)
{
    const QFileInfo info(path);
    // A link is removed as a link: what it points to is not part of the tree.
    if (info.isSymLink())
        return QFile::remove(path);
    if (!QDir(path).exists())
        return true;

    DirectoryScanner scanner;
    // Without hidden entries those would stay behind and the final rmdir would fail.
    scanner.setIncludeHidden(true);
    const QDir dir(path);
    const QList<QFileInfo> folders = scanner.listSubFolders(dir);
    for (const QFileInfo &folder : folders) {
        // A linked folder is listed among the sub-folders too; the call then takes the link branch
        // above and leaves the link's destination alone.
        if (!removeFolder(folder.absoluteFilePath()))
            return false;
    }
    const QList<QFileInfo> files = scanner.listFiles(dir);
    for (const QFileInfo &file : files) {
        if (!QFile::remove(file.absoluteFilePath()))
            return false;
    }
    // Dangling links are neither files nor folders to the scanner, yet they keep the folder
    // from being empty.
    const QList<QFileInfo> rest = dir.entryInfoList(
            QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : rest) {
        if (entry.isSymLink() && !QFile::remove(entry.absoluteFilePath()))
            return false;
    }
    return dir.rmdir(dir.absolutePath());
}

// Rewrites the first byte with itself, which renews the modification time and leaves the content
// as it is. An empty file has no such byte and keeps its time; a missing file is created empty by
// the ReadWrite open. Failures are not reported.
void touchFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    char byte = 0;
    if (file.read(&byte, 1) != 1)
        return;
    // Reading moved the position to 1; without going back, "ab" would become "aa".
    file.seek(0);
    file.write(&byte, 1);
}

void touchFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        touchFile(path);
}

void makeParentDirectory(const QString &filePath)
{
    const QDir dir = QFileInfo(filePath).absoluteDir();
    if (!dir.exists())
        QDir().mkpath(dir.path());
}

// Form C joins a letter and its combining accent: "e" followed by U+0301 becomes the single
// U+00E9. Names that look alike but were stored differently then compare equal.
QString normalizedPath(const QString &path)
{
    return path.normalized(QString::NormalizationForm_C);
}

bool isNormalized(const QString &path)
{
    return path == normalizedPath(path);
}

// Folders are expanded to the files below them whose names match a filter; with no filters nothing
// matches. A named path that is not a folder is judged by its name alone, without asking whether
// it exists. Folders seen are kept per named path, so naming both "/a" and "/a/b" lists "/a/b/x"
// twice.
QStringList expandFiles(const QStringList &paths, const QStringList &nameFilters)
{
    // Each entry remembers which named path it was found under. Linked folders are entered
    // only when they lead to a folder inside that named folder not entered before, so a link
    // cycle ends and a link never drags in files from outside.
    struct Entry
    {
        QString path;
        int origin;
    };
    QList<Entry> work;
    for (int i = 0; i < paths.size(); ++i)
        work.append({paths.at(i), i});
    QList<QString> roots(paths.size());
    QList<QSet<QString>> visited(paths.size());

    QStringList result;
    // The list is a queue that grows while it is walked, hence the index and the copied entry: an
    // append may move the elements. Named files thus come before those found in folders: "/a" and
    // "/z.txt" give "/z.txt", then "/a/b.txt".
    for (int i = 0; i < work.size(); ++i) {
        const Entry entry = work.at(i);
        const QFileInfo info(entry.path);
        if (info.isDir()) {
            const QString canonical = info.canonicalFilePath();
            // The named paths fill the first places of the queue, so the index tells them apart,
            // and each root is set before an entry found below it is compared with it.
            const bool named = i < paths.size();
            if (named)
                roots[entry.origin] = canonical;
            else if (!isInside(canonical, roots.at(entry.origin))
                     || visited.at(entry.origin).contains(canonical))
                continue;
            visited[entry.origin].insert(canonical);
            const QStringList names =
                    QDir(entry.path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
            for (const QString &name : names)
                work.append({entry.path + QLatin1Char('/') + name, entry.origin});
        } else if (QDir::match(nameFilters, info.fileName())) {
            result.append(QDir::cleanPath(entry.path));
        }
    }
    return result;
}

// Gives one name per path, in the order of the paths: "/a/x.txt", "/b/x.txt" and "/b/y.txt" become
// "a/x.txt", "b/x.txt" and "y.txt".
QStringList uniqueDisplayNames(const QStringList &paths)
{
    QStringList names;
    QHash<QString, QStringList> byName;
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        names.append(name);
        byName[name].append(path);
    }
    for (auto it = byName.begin(); it != byName.end();) {
        if (it.value().size() == 1) {
            // Erasing makes the iterator invalid, so the loop goes on from the one erase returns.
            it = byName.erase(it);
        } else {
            it.value() = shortestUniqueSuffixes(it.value());
            ++it;
        }
    }
    QStringList result;
    for (const QString &name : std::as_const(names)) {
        auto it = byName.find(name);
        // The suffixes of a group stand in the order in which its paths were met, so taking the
        // first each time gives every path its own.
        result.append(it != byName.end() ? it.value().takeFirst() : name);
    }
    return result;
}

// All tails grow together, one part per round, until no two are equal. "/a/x", "/b/x" and "/c/y"
// clash on "x" in the first round and end as "a/x", "b/x" and "c/y"; the last is lengthened too,
// though "y" was unique.
QStringList shortestUniqueSuffixes(const QStringList &paths)
{
    QList<QStringList> parts;
    for (const QString &path : paths)
        parts.append(path.split(QLatin1Char('/'), Qt::KeepEmptyParts, Qt::CaseSensitive));
    QList<QStringList> tails(paths.size());

    for (;;) {
        bool moved = false;
        for (int i = 0; i < parts.size(); ++i) {
            if (!parts[i].isEmpty()) {
                tails[i].prepend(parts[i].takeLast());
                moved = true;
            }
        }
        // Equal paths clash in every round; the loop ends once all parts are used up, and both
        // come back whole. Empty parts were kept in the split, so the leading slash returns with
        // the join.
        if (!moved)
            break;
        bool clash = false;
        for (int i = 0; i < tails.size() && !clash; ++i) {
            for (int j = i + 1; j < tails.size() && !clash; ++j)
                clash = tails.at(i) == tails.at(j);
        }
        if (!clash)
            break;
    }

    QStringList result;
    for (const QStringList &tail : std::as_const(tails))
        result.append(tail.join(QLatin1Char('/')));
    return result;
}

// Tries ever longer beginnings of the first path and remembers the last one that ends in a slash.
// "/src/ab/x" and "/src/ac/y" share "/src/a", but the result is "/src/", so a folder name is not
// cut in half. It is empty when no folder is shared.
QString commonDirectoryPrefix(const QStringList &paths)
{
    if (paths.isEmpty())
        return QString();
    const QString &first = paths.first();
    QString best;
    for (int length = 1; length <= first.size(); ++length) {
        const QString candidate = first.left(length);
        for (const QString &path : paths) {
            if (!path.startsWith(candidate, Qt::CaseSensitive))
                return best;
        }
        if (candidate.endsWith(QLatin1Char('/')))
            best = candidate;
    }
    return best;
}

// The pattern is anchored at both ends, so the whole text must match: "*.cpp" becomes "^.*\.cpp$".
// A star also runs across slashes, on which matching whole paths relies.
QRegularExpression wildcardToRegularExpression(const QString &wildcard,
                                               Qt::CaseSensitivity sensitivity)
{
    // Square brackets are not in this list, so they reach the expression as a character set:
    // "[ab].txt" matches "a.txt" and "b.txt".
    static const QString special = QStringLiteral("$(){}\\+.^|");
    QString pattern = QStringLiteral("^");
    for (const QChar c : wildcard) {
        if (c == QLatin1Char('*'))
            pattern += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            pattern += QLatin1Char('.');
        else if (special.contains(c))
            pattern += QLatin1Char('\\') + c;
        else
            pattern += c;
    }
    pattern += QLatin1Char('$');
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (sensitivity != Qt::CaseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

} // namespace FileTools

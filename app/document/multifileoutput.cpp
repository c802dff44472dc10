#include "multifileoutput.h"

#include "filetools.h"
#include "sidefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

// The translation context of the publisher's messages; lupdate finds them as Publisher::tr.
struct Publisher
{
    Q_DECLARE_TR_FUNCTIONS(Publisher)
};

const QRegularExpression &markerExpression()
{
    static const QRegularExpression expression(QStringLiteral("^--- (.+) ---$"));
    return expression;
}

// Marker names come from the template, which carries body names from the project: a name
// must stay inside the output folder.
bool staysInsideFolder(const QString &name)
{
    if (QDir::isAbsolutePath(name))
        return false;
    const QString cleaned = QDir::cleanPath(name);
    return cleaned != QLatin1String("..") && !cleaned.startsWith(QLatin1String("../"));
}

// The folder above a cleaned absolute path; empty above the top folder.
QString parentKey(const QString &key)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? key.left(slash) : QString();
}

constexpr char markerStart[] = "--- ";
constexpr int markerStartLength = 4;

} // namespace

QString OutputFolders::makeParentOf(const QString &filePath)
{
    QString folder = QFileInfo(filePath).absoluteDir().path();
    QStringList missing;
    while (!QFileInfo(folder).exists()) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &path : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            m_made.append(path);
        else if (errno != EEXIST)
            return FileTools::systemErrorText(errno);
    }
    return QString();
}

void OutputFolders::removeMade()
{
    while (!m_made.isEmpty())
        QDir().rmdir(m_made.takeLast());
}

MultiFileOutput::MultiFileOutput(const QString &folder)
    : m_folder(folder)
{
    QIODevice::open(QIODevice::WriteOnly);
}

MultiFileOutput::~MultiFileOutput()
{
    if (!m_committed)
        discard();
}

qint64 MultiFileOutput::readData(char *, qint64)
{
    return -1;
}

qint64 MultiFileOutput::writeData(const char *data, qint64 size)
{
    // Errors cannot travel through the template engine: the first one is kept and the rest of
    // the text is taken and dropped.
    const char *end = data + size;
    const char *p = data;
    while (p < end && !m_failure) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *stop = lineEnd ? lineEnd : end;
        if (m_line == Line::Start && p < stop) {
            m_line = Line::Candidate;
            m_candidate.clear();
        }
        if (m_line == Line::Candidate) {
            m_candidate.append(p, stop - p);
            const int checked = int(std::min<qsizetype>(m_candidate.size(), markerStartLength));
            if (std::memcmp(m_candidate.constData(), markerStart, size_t(checked)) != 0) {
                // Not a marker: the line so far and the rest of it are content.
                m_line = Line::Content;
                contentLineStarts();
                feed(m_candidate.constData(), m_candidate.size());
                m_candidate.clear();
            }
        } else if (m_line == Line::Content) {
            feed(p, stop - p);
        }
        if (!lineEnd)
            break;
        endLine();
        p = lineEnd + 1;
    }
    return size;
}

void MultiFileOutput::endLine()
{
    bool wasMarker = false;
    if (m_line == Line::Start) {
        contentLineStarts(); // an empty line
    } else if (m_line == Line::Candidate) {
        const QRegularExpressionMatch match = markerExpression().match(QString::fromUtf8(m_candidate));
        wasMarker = match.hasMatch();
        if (wasMarker) {
            marker(match.captured(1));
        } else {
            contentLineStarts();
            feed(m_candidate.constData(), m_candidate.size());
        }
        m_candidate.clear();
    }
    // The line break after a content line joins it to the next line of the same file.
    m_separatorPending = !wasMarker;
    m_line = Line::Start;
}

void MultiFileOutput::contentLineStarts()
{
    if (m_separatorPending)
        feed("\n", 1);
    m_separatorPending = false;
}

bool MultiFileOutput::finish()
{
    // The last line counts only when it is not empty, and a marker there starts no file.
    if (!m_failure && m_line == Line::Candidate) {
        if (!markerExpression().match(QString::fromUtf8(m_candidate)).hasMatch()) {
            contentLineStarts();
            feed(m_candidate.constData(), m_candidate.size());
        }
    }
    m_candidate.clear();
    m_line = Line::Start;
    if (!m_failure)
        finishFile();
    return !m_failure;
}

void MultiFileOutput::marker(const QString &name)
{
    finishFile();
    if (m_failure)
        return;
    const QString path = m_folder + QLatin1Char('/') + name;
    if (!staysInsideFolder(name)) {
        m_failure = Error(Publisher::tr("Failed to write %1: %2")
                              .arg(path, Publisher::tr("the file name leaves the output folder")));
        return;
    }
    startFile(path);
}

// Leading line breaks are dropped and a run of them at the end is cut to one, as the file
// arrives: a break is held back until text follows it.
void MultiFileOutput::feed(const char *data, qint64 size)
{
    if (!m_file || m_failure)
        return;
    const char *end = data + size;
    for (const char *p = data; p < end;) {
        if (*p == '\n') {
            if (m_started)
                ++m_pendingBreaks;
            ++p;
            continue;
        }
        const char *run = p;
        while (p < end && *p != '\n')
            ++p;
        const QByteArray breaks(m_pendingBreaks, '\n');
        m_pendingBreaks = 0;
        QString reason;
        if (!FileTools::writeWhole(*m_file, breaks.constData(), breaks.size(), &reason)
            || !FileTools::writeWhole(*m_file, run, p - run, &reason)) {
            failCurrentFile(reason);
            return;
        }
        m_started = true;
    }
}

void MultiFileOutput::startFile(const QString &path)
{
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A file named again in the same text is written again: the later content wins.
    for (int i = 0; i < m_staged.size(); ++i) {
        if (m_staged.at(i).key == key) {
            QFile::remove(m_staged.at(i).temporary);
            m_staged.removeAt(i);
            break;
        }
    }
    // One name cannot be a file and the folder of another file: refused before anything is
    // replaced, so that the earlier files stay as they were.
    for (QString folder = parentKey(key); !folder.isEmpty(); folder = parentKey(folder)) {
        const auto file = m_fileKeys.constFind(folder);
        if (file != m_fileKeys.constEnd()) {
            fail(path, Publisher::tr("%1 is written as a file by the same publish").arg(file.value()));
            return;
        }
    }
    const auto below = m_folderKeys.constFind(key);
    if (below != m_folderKeys.constEnd()) {
        fail(path, Publisher::tr("it is the folder of %1 in the same publish").arg(below.value()));
        return;
    }

    QFileInfo target(path);
    if (target.exists() && (target.isDir() || !target.isWritable())) {
        // The reason the save file would give.
        QSaveFile probe(path);
        fail(path, probe.open(QIODevice::WriteOnly) ? QString() : probe.errorString());
        return;
    }
    // As with a save file, a link stays a link and the file it points to is replaced, or made
    // when it does not exist yet.
    const QString destination = SideFiles::resolvedPath(path);
    if (destination != path)
        target = QFileInfo(destination);
    // A second name of the earlier file could not be removed there, nor the file replaced.
    if (target.exists()) {
        const QString refusal = KeptFile::refusal(destination);
        if (!refusal.isEmpty()) {
            fail(path, refusal);
            return;
        }
    }
    // Folders are made for names inside the output folder only, not where a link points.
    const QString notMade = m_folders.makeParentOf(path);
    if (!notMade.isEmpty()) {
        fail(path, notMade);
        return;
    }
    // What publishes killed before their end left in this folder.
    m_sweep.sweepFolderOf(destination);

    StagedFile staged;
    staged.target = destination;
    staged.hadEarlier = target.exists();
    staged.key = key;
    auto file = std::make_unique<QFile>();
    for (int attempt = 0; attempt < 100; ++attempt) {
        file->setFileName(SideFiles::makeName(destination, SideFiles::Kind::Staged));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text))
            break;
        if (!file->exists())
            break; // not a name clash: the folder takes no new file
    }
    if (!file->isOpen()) {
        // A writable file in a folder that takes no new file can only be written in place.
        auto elsewhere = std::make_unique<QTemporaryFile>();
        if (!(target.isFile() && target.isWritable()) || !elsewhere->open()) {
            fail(path, file->errorString());
            return;
        }
        elsewhere->setAutoRemove(false);
        elsewhere->setTextModeEnabled(true);
        staged.inPlace = true;
        file = std::move(elsewhere);
    }
    staged.temporary = file->fileName();
    m_staged.append(staged);
    m_fileKeys.insert(key, destination);
    for (QString folder = parentKey(key); !folder.isEmpty() && !m_folderKeys.contains(folder); folder = parentKey(folder))
        m_folderKeys.insert(folder, destination);
    m_file = std::move(file);
    m_started = false;
    m_pendingBreaks = 0;
}

void MultiFileOutput::failCurrentFile(const QString &reason)
{
    m_file.reset();
    fail(m_staged.last().target, reason);
}

void MultiFileOutput::finishFile()
{
    if (!m_file)
        return;
    QString reason;
    if (m_pendingBreaks > 0 && !FileTools::writeWhole(*m_file, "\n", 1, &reason)) {
        failCurrentFile(reason);
        return;
    }
    m_pendingBreaks = 0;
    if (!FileTools::flushWhole(*m_file, &reason)) {
        failCurrentFile(reason);
        return;
    }
    m_file->close();
    if (m_file->error() != QFileDevice::NoError) {
        failCurrentFile(m_file->errorString());
        return;
    }
    m_file.reset();
    const StagedFile &staged = m_staged.last();
    // A replaced file keeps the permissions it had.
    const QFileInfo target(staged.target);
    if (target.exists() && !staged.inPlace)
        QFile::setPermissions(staged.temporary, target.permissions());
}

void MultiFileOutput::fail(const QString &path, const QString &reason)
{
    if (!m_failure)
        m_failure = Error(FileTools::writeFailureText(path, reason));
}

QString MultiFileOutput::replaceRefusal(const StagedFile &staged)
{
    const QFileInfo target(staged.target);
    if (target.isDir() && !target.isSymLink())
        return FileTools::systemErrorText(EISDIR);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return FileTools::systemErrorText(ENOENT);
    if (!folder.isDir())
        return FileTools::systemErrorText(ENOTDIR);
    if (staged.inPlace && !(target.isFile() && target.isWritable()))
        return FileTools::systemErrorText(EACCES);
    return QString();
}

void MultiFileOutput::commit()
{
    if (m_failure)
        throw *m_failure;
    // Every target is checked before the first one is replaced: a conflict known now changes
    // nothing. What the checks cannot foresee is a rename failing at that very moment; then the
    // files renamed before are put back from the second names kept for them.
    for (const StagedFile &staged : std::as_const(m_staged)) {
        const QString refusal = replaceRefusal(staged);
        if (!refusal.isEmpty()) {
            const Error error(FileTools::writeFailureText(staged.target, refusal));
            discard();
            throw error;
        }
    }
    m_committed = true;
    // Without hard links the earlier files are kept as their bytes, as far as this bound goes.
    qint64 keptBytesLeft = KeptFile::bytesBound;
    int renamed = 0;
    for (; renamed < m_staged.size(); ++renamed) {
        StagedFile &staged = m_staged[renamed];
        if (staged.inPlace)
            continue;
        if (QFileInfo(staged.target).isFile() && staged.kept.keep(staged.target, keptBytesLeft)
            && staged.kept.keptName().isEmpty())
            keptBytesLeft -= QFileInfo(staged.target).size();
        if (std::rename(QFile::encodeName(staged.temporary).constData(),
                        QFile::encodeName(staged.target).constData()) != 0) {
            const QString failure = FileTools::writeFailureText(staged.target, FileTools::systemErrorText(errno));
            staged.kept.release(); // this target was not replaced
            throw Error(withPutBack(failure, renamed));
        }
    }
    for (const StagedFile &staged : std::as_const(m_staged)) {
        if (!staged.inPlace)
            continue;
        try {
            FileTools::writeFile(staged.target, FileTools::readFile(staged.temporary));
        } catch (const Error &error) {
            throw Error(withPutBack(error.text(), renamed));
        }
        QFile::remove(staged.temporary);
    }
    for (StagedFile &staged : m_staged)
        staged.kept.release();
    m_staged.clear();
}

QString MultiFileOutput::withPutBack(const QString &failure, int renamed)
{
    QStringList text{failure};
    for (int i = renamed - 1; i >= 0; --i) {
        StagedFile &staged = m_staged[i];
        if (staged.inPlace)
            continue;
        if (staged.kept.isKept()) {
            QString reason;
            // A copy that cannot be put back is all that is left of the earlier file: it stays.
            if (!staged.kept.putBack(&reason) && !staged.kept.keptName().isEmpty())
                text.append(Publisher::tr("%1 keeps its new content: its earlier content could not be put back (%2) "
                                          "and is kept in %3")
                                    .arg(staged.target, reason, staged.kept.keptName()));
            else if (staged.kept.isKept())
                text.append(Publisher::tr("%1 keeps its new content: its earlier content could not be put back (%2)")
                                    .arg(staged.target, reason));
        } else if (staged.hadEarlier) {
            text.append(Publisher::tr("%1 keeps its new content: its earlier content could not be kept")
                                .arg(staged.target));
        } else {
            QFile::remove(staged.target);
        }
    }
    // What was not renamed is still staged, the files copied in place at commit included.
    QList<StagedFile> rest;
    for (int i = 0; i < m_staged.size(); ++i) {
        if (i >= renamed || m_staged.at(i).inPlace)
            rest.append(m_staged.at(i));
    }
    m_staged = rest;
    discard();
    return text.join(QLatin1Char('\n'));
}

void MultiFileOutput::discard()
{
    m_file.reset();
    for (const StagedFile &staged : std::as_const(m_staged)) {
        if (!staged.inPlace || QFileInfo(staged.temporary).exists())
            QFile::remove(staged.temporary);
    }
    m_staged.clear();
    m_folders.removeMade();
}

#include "multifileoutput.h"

#include "filetools.h"
#include "renderprotocol.h"
#include "sidefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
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

// Refuses an empty output folder of a multi-file publish: every name would be joined to "/".
void checkOutputFolder(const QString &folder)
{
    if (folder.isEmpty())
        throw Error(FileTools::writeFailureText(folder, Publisher::tr("no output folder given")));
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
    // Many files of a publish share a folder: it is looked for once.
    if (m_present.contains(folder))
        return QString();
    const QString wanted = folder;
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
    m_present.insert(wanted);
    return QString();
}

void OutputFolders::removeMade()
{
    m_present.clear();
    while (!m_made.isEmpty())
        QDir().rmdir(m_made.takeLast());
}

// Every file goes beside its target as soon as it is complete, and is read back; commit keeps the
// earlier content of every target, then replaces them, and undoes those replaced before one that
// fails. A failure, or destruction without commit, removes the new files and replaces nothing.
// Side files that a publish of the same files left when its process died are removed: its staged
// files at once, its kept copies once their file is written whole.
MultiFileOutput::MultiFileOutput(const QString &folder)
    : m_folder(folder)
{
}

MultiFileOutput::~MultiFileOutput()
{
    if (!m_committed)
        discard();
}

void MultiFileOutput::take(QByteArrayView bytes)
{
    if (!m_whole) {
        write(bytes);
        return;
    }
    if (m_open && !m_failure && !writeToFile(bytes))
        fail(m_staged.back().path, m_staged.back().write->result().reason);
}

void MultiFileOutput::beginFile(const QString &name)
{
    m_whole = true;
    if (m_failure)
        return;
    startNamed(name);
}

void MultiFileOutput::write(QByteArrayView bytes)
{
    // Errors cannot travel through the template engine: the first one is kept and the rest of
    // the text is taken and dropped.
    const char *end = bytes.data() + bytes.size();
    const char *p = bytes.data();
    while (p < end && !m_failure) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *stop = lineEnd ? lineEnd : end;
        // The candidate keeps its buffer from line to line: most lines are content.
        if (m_line == Line::Start && p < stop) {
            m_line = Line::Candidate;
            m_candidate.truncate(0);
        }
        if (m_line == Line::Candidate) {
            m_candidate.append(p, stop - p);
            const int checked = int(std::min<qsizetype>(m_candidate.size(), markerStartLength));
            if (std::memcmp(m_candidate.constData(), markerStart, size_t(checked)) != 0) {
                // Not a marker: the line so far and the rest of it are content.
                m_line = Line::Content;
                contentLineStarts();
                feed(m_candidate.constData(), m_candidate.size());
                m_candidate.truncate(0);
            }
        } else if (m_line == Line::Content) {
            feed(p, stop - p);
        }
        if (!lineEnd)
            break;
        endLine();
        p = lineEnd + 1;
    }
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
        m_candidate.truncate(0);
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
    if (!m_failure && !m_whole && m_line == Line::Candidate) {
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
    startNamed(name);
}

void MultiFileOutput::startNamed(const QString &name)
{
    finishFile();
    if (m_failure)
        return;
    const QString path = m_folder + QLatin1Char('/') + name;
    // The system ends a name at its first NUL: "a\0b.txt" would write the file a.
    if (name.contains(QChar(0))) {
        QString shown = path;
        shown.replace(QChar(0), QLatin1String("\\0"));
        m_failure = Error(FileTools::writeFailureText(shown, Publisher::tr("the file name holds a NUL character, which no file name can hold")));
        return;
    }
    if (!staysInsideFolder(name)) {
        m_failure = Error(FileTools::writeFailureText(path, Publisher::tr("the file name leaves the output folder")));
        return;
    }
    startFile(path);
}

// Leading line breaks are dropped and a run of them at the end is cut to one, as the file
// arrives: a break is held back until text follows it.
void MultiFileOutput::feed(const char *data, qint64 size)
{
    if (!m_open || m_failure)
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
        if (m_pendingBreaks > 0)
            m_content.append(qsizetype(m_pendingBreaks), '\n');
        m_pendingBreaks = 0;
        m_content.append(run, p - run);
        m_started = true;
    }
    if (m_content.size() >= RenderProtocol::partSize && !spill())
        fail(m_staged.back().path, m_staged.back().write->result().reason);
}

bool MultiFileOutput::writeToFile(QByteArrayView bytes)
{
    UserFileWrite &write = *m_staged.back().write;
    if (!m_fileOpened) {
        if (!write.open())
            return false;
        m_fileOpened = true;
    }
    for (qsizetype at = 0; at < bytes.size(); at += RenderProtocol::partSize) {
        if (!write.write(bytes.sliced(at, std::min(RenderProtocol::partSize, bytes.size() - at))))
            return false;
    }
    return true;
}

bool MultiFileOutput::spill()
{
    const bool written = writeToFile(m_content);
    // The write keeps none of it: the rest of the file reuses the buffer.
    m_content.truncate(0);
    return written;
}

void MultiFileOutput::startFile(const QString &path)
{
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A file named again in the same text is written again: the later content wins.
    for (auto it = m_staged.begin(); m_fileKeys.contains(key) && it != m_staged.end(); ++it) {
        if (it->key == key) {
            m_batch.remove(*it->write);
            m_staged.erase(it);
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

    // What refuses the file (a folder, a file that may not be written) refuses it when it is
    // staged, before anything is replaced.
    // Folders are made for names inside the output folder only, not where a link points.
    const QString notMade = m_folders.makeParentOf(path);
    if (!notMade.isEmpty()) {
        fail(path, notMade);
        return;
    }
    StagedFile staged;
    staged.path = path;
    staged.key = key;
    UserFileWrite::Options options;
    options.inPlaceAllowed = true;
    options.sweep = &m_sweep;
    // As with a save file, a link stays a link and the file it points to is replaced, or made
    // when it does not exist yet: the write follows it once, for both.
    staged.write = std::make_unique<UserFileWrite>(path, options);
    const QString destination = staged.write->target();
    staged.target = destination;
    m_staged.push_back(std::move(staged));
    m_fileKeys.insert(key, destination);
    for (QString folder = parentKey(key); !folder.isEmpty() && !m_folderKeys.contains(folder); folder = parentKey(folder))
        m_folderKeys.insert(folder, destination);
    m_open = true;
    m_fileOpened = false;
    m_content.truncate(0);
    m_started = false;
    m_pendingBreaks = 0;
}

void MultiFileOutput::finishFile()
{
    if (!m_open)
        return;
    if (m_pendingBreaks > 0)
        m_content.append('\n');
    m_pendingBreaks = 0;
    m_open = false;
    StagedFile &staged = m_staged.back();
    UserFileWrite &write = *staged.write;
    const bool written = spill() && m_batch.add(write);
    if (!written)
        fail(staged.path, write.result().reason);
}

void MultiFileOutput::fail(const QString &path, const QString &reason)
{
    if (!m_failure)
        m_failure = Error(FileTools::writeFailureText(path, reason));
}

// Every staged file is flushed together, then read back; the earlier content of every target is
// held before the first one is replaced, so that a file whose earlier content cannot be had
// refuses the whole publish while nothing is replaced; the folders are flushed once the files
// are in place.
QStringList MultiFileOutput::commitStaged()
{
    // Staged as the answer arrived: only the last file is left to end.
    finish();
    commit();
    return m_notes;
}

void MultiFileOutput::commit()
{
    if (m_failure)
        throw *m_failure;
    if (!m_batch.commit()) {
        const int failed = m_batch.failed();
        const StagedFile &staged = m_staged[size_t(failed)];
        QString failure;
        switch (m_batch.failedStep()) {
        case UserFileWriteBatch::Step::Check:
        case UserFileWriteBatch::Step::None:
            failure = staged.write->result().failureText(staged.path);
            break;
        case UserFileWriteBatch::Step::Keep:
            failure = staged.write->result().failureText(staged.target);
            break;
        case UserFileWriteBatch::Step::Replace:
            failure = withPutBack(staged.write->result().failureText(staged.target), failed);
            break;
        }
        discard();
        throw Error(failure);
    }
    m_committed = true;
    for (const StagedFile &staged : m_staged) {
        const QString note = staged.write->result().backupsText(staged.path);
        if (!note.isEmpty())
            m_notes.append(note);
    }
    m_staged.clear();
}

QString MultiFileOutput::withPutBack(const QString &failure, int replaced) const
{
    QStringList text{failure};
    for (int i = replaced - 1; i >= 0; --i) {
        const StagedFile &staged = m_staged[size_t(i)];
        const QString line = staged.write->result().notPutBackText(staged.target);
        if (!line.isEmpty())
            text.append(line);
    }
    return text.join(QLatin1Char('\n'));
}

void MultiFileOutput::discard()
{
    m_open = false;
    m_fileOpened = false;
    m_content.clear();
    m_batch = UserFileWriteBatch();
    m_staged.clear();
    m_folders.removeMade();
}

SingleFileOutput::SingleFileOutput(const QString &path)
    : m_path(path)
{
}

SingleFileOutput::~SingleFileOutput()
{
    if (!m_write)
        return;
    m_write.reset();
    m_folders.removeMade();
}

// Errors cannot travel through the template engine: the first one is kept and the rest of the
// text is taken and dropped.
void SingleFileOutput::write(QByteArrayView bytes)
{
    if (m_failure || (!m_write && !startFile()))
        return;
    if (!m_write->write(bytes))
        m_failure = Error(m_write->result().failureText(m_path));
}

bool SingleFileOutput::startFile()
{
    const QString notMade = m_folders.makeParentOf(m_path);
    if (!notMade.isEmpty()) {
        m_failure = Error(FileTools::writeFailureText(m_path, notMade));
        return false;
    }
    UserFileWrite::Options options;
    // A writable file that no new file can take the place of is written in place.
    options.inPlaceAllowed = true;
    m_write = std::make_unique<UserFileWrite>(m_path, options);
    if (!m_write->open()) {
        m_failure = Error(m_write->result().failureText(m_path));
        return false;
    }
    return true;
}

bool SingleFileOutput::finish()
{
    if (!m_failure && !m_write)
        startFile();
    return !m_failure;
}

QStringList SingleFileOutput::commitStaged()
{
    if (!finish())
        throw *m_failure;
    // Once committed the file is no longer this sink's to remove.
    const std::unique_ptr<UserFileWrite> write = std::move(m_write);
    write->commit();
    const UserFileWrite::Result result = write->result();
    if (!result.isNew()) {
        m_folders.removeMade();
        throw Error(result.failureText(m_path));
    }
    const QString note = result.backupsText(m_path);
    return note.isEmpty() ? QStringList() : QStringList{note};
}

RenderedWrite::RenderedWrite(const QString &outputPath, const QByteArray &bytes, bool multiFile)
    : m_path(outputPath)
    , m_bytes(bytes)
    , m_multiFile(multiFile)
{
}

RenderedWrite::RenderedWrite(std::unique_ptr<AnswerSink> staged)
    : m_staged(std::move(staged))
{
}

RenderedWrite::~RenderedWrite() = default;

void RenderedWrite::write()
{
    if (m_staged)
        m_notes = m_staged->commitStaged();
    else if (m_multiFile)
        writeMulti();
    else
        writeSingle();
}

QStringList RenderedWrite::notes() const
{
    if (m_staged)
        return m_notes;
    if (m_output)
        return m_output->notes();
    const QString note = m_result.backupsText(m_path);
    return note.isEmpty() ? QStringList() : QStringList{note};
}

// The folder that is to hold the file is made when missing, and goes again when the write fails.
void RenderedWrite::writeSingle()
{
    const QString notMade = m_folders.makeParentOf(m_path);
    if (!notMade.isEmpty())
        throw Error(FileTools::writeFailureText(m_path, notMade));
    UserFileWrite::Options options;
    // A writable file that no new file can take the place of is written in place.
    options.inPlaceAllowed = true;
    m_result = UserFileWrite::write(m_path, m_bytes, options);
    if (!m_result.isNew()) {
        m_folders.removeMade();
        throw Error(m_result.failureText(m_path));
    }
}

void RenderedWrite::writeMulti()
{
    checkOutputFolder(m_path);
    m_output = std::make_unique<MultiFileOutput>(m_path);
    m_output->write(m_bytes);
    m_output->finish();
    m_output->commit();
}

void writeMultiFileBytes(const QString &folder, const QByteArray &bytes)
{
    RenderedWrite(folder, bytes, true).write();
}

#include "multifileoutput.h"

#include "filetools.h"
#include "renderprotocol.h"
#include "sidefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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
}

void MultiFileOutput::startFile(const QString &path)
{
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A file named again in the same text is written again: the later content wins.
    for (auto it = m_staged.begin(); m_fileKeys.contains(key) && it != m_staged.end(); ++it) {
        if (it->key == key) {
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
    m_content.clear();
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
    // The commit reads each file back against its bytes while they fit in a bound for the whole
    // publish, and against a digest beyond it, so that a large publish is not held whole until
    // the commit.
    const qint64 size = m_content.size();
    bool written = false;
    if (size <= m_checkBytesLeft) {
        m_checkBytesLeft -= size;
        written = staged.write->stage(m_content);
    } else {
        written = staged.write->stagePiece(m_content) && staged.write->endStaging();
    }
    // The write holds on to those bytes: the next file gets a buffer of its own.
    m_content = QByteArray();
    m_content.reserve(size);
    if (!written)
        fail(staged.path, staged.write->result().reason);
}

void MultiFileOutput::fail(const QString &path, const QString &reason)
{
    if (!m_failure)
        m_failure = Error(FileTools::writeFailureText(path, reason));
}

void MultiFileOutput::commit()
{
    while (!commitSome(QDeadlineTimer(QDeadlineTimer::Forever))) {
    }
}

// Every staged file is flushed together, then read back; the earlier content of every target is
// held before the first one is replaced, so that a file whose earlier content cannot be had
// refuses the whole publish while nothing is replaced; the folders are flushed once the files
// are in place.
bool MultiFileOutput::commitSome(const QDeadlineTimer &until)
{
    if (m_failure)
        throw *m_failure;
    const auto writes = [this] {
        std::vector<UserFileWrite *> all;
        all.reserve(m_staged.size());
        for (StagedFile &staged : m_staged)
            all.push_back(staged.write.get());
        return all;
    };
    if (m_commit == Commit::Flush) {
        // The staged files reach the disk together; those on volumes that sync only file by file
        // are synced each.
        const std::vector<UserFileWrite *> all = writes();
        UserFileWrite::flushTogether(all);
        for (UserFileWrite *write : all)
            write->flush();
        m_commit = Commit::Check;
        m_next = 0;
        if (until.hasExpired())
            return false;
    }
    if (m_commit == Commit::Check) {
        for (; m_next < m_staged.size(); ++m_next) {
            if (until.hasExpired())
                return false;
            UserFileWrite &write = *m_staged[m_next].write;
            if (!write.check()) {
                const Error error(write.result().failureText(m_staged[m_next].path));
                discard();
                throw error;
            }
        }
        m_commit = Commit::Keep;
        m_next = 0;
    }
    if (m_commit == Commit::Keep) {
        for (; m_next < m_staged.size(); ++m_next) {
            if (until.hasExpired())
                return false;
            UserFileWrite &write = *m_staged[m_next].write;
            if (!write.keep(&m_memoryLeft)) {
                const Error error(write.result().failureText(m_staged[m_next].target));
                discard();
                throw error;
            }
        }
        m_committed = true;
        m_commit = Commit::Replace;
        m_next = 0;
    }
    if (m_commit == Commit::Replace) {
        for (; m_next < m_staged.size(); ++m_next) {
            if (until.hasExpired())
                return false;
            UserFileWrite &write = *m_staged[m_next].write;
            if (!write.replace()) {
                const QString failure = write.result().failureText(m_staged[m_next].target);
                throw Error(withPutBack(failure, int(m_next)));
            }
        }
        UserFileWrite::syncFolders(writes());
        m_commit = Commit::Release;
        m_next = 0;
    }
    if (m_commit == Commit::Release) {
        for (; m_next < m_staged.size(); ++m_next) {
            if (until.hasExpired())
                return false;
            StagedFile &staged = m_staged[m_next];
            staged.write->release();
            m_sweep.removeEarlierCopiesOf(staged.target);
            const QString note = staged.write->result().backupsText(staged.path);
            if (!note.isEmpty())
                m_notes.append(note);
        }
        m_staged.clear();
        m_commit = Commit::Done;
    }
    return true;
}

QString MultiFileOutput::withPutBack(const QString &failure, int replaced)
{
    QStringList text{failure};
    for (int i = replaced - 1; i >= 0; --i) {
        StagedFile &staged = m_staged[size_t(i)];
        staged.write->undo(failure.section(QLatin1Char('\n'), 0, 0));
        const QString line = staged.write->result().notPutBackText(staged.target);
        if (!line.isEmpty())
            text.append(line);
    }
    discard();
    return text.join(QLatin1Char('\n'));
}

void MultiFileOutput::discard()
{
    m_open = false;
    m_content.clear();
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
    if (!m_write->stagePiece(bytes))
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
    return true;
}

bool SingleFileOutput::finish()
{
    if (!m_failure && !m_write)
        startFile();
    if (!m_failure && !m_write->endStaging())
        m_failure = Error(m_write->result().failureText(m_path));
    return !m_failure;
}

RenderedWrite::RenderedWrite(const QString &outputPath, const QByteArray &bytes, bool multiFile)
    : m_path(outputPath)
    , m_bytes(bytes)
    , m_multiFile(multiFile)
{
}

RenderedWrite::RenderedWrite(std::unique_ptr<MultiFileOutput> staged)
    : m_multiFile(true)
    , m_output(std::move(staged))
{
}

RenderedWrite::RenderedWrite(std::unique_ptr<SingleFileOutput> staged)
    : m_path(staged->m_path)
    , m_single(Single::Staged)
    , m_staged(std::move(staged))
{
}

RenderedWrite::~RenderedWrite() = default;

bool RenderedWrite::writeSome(const QDeadlineTimer &until)
{
    if (!m_done)
        m_done = m_multiFile ? writeMulti(until) : writeSingle(until);
    return m_done;
}

QStringList RenderedWrite::notes() const
{
    if (m_output)
        return m_output->notes();
    const QString note = m_write ? m_write->result().backupsText(m_path) : QString();
    return note.isEmpty() ? QStringList() : QStringList{note};
}

// The folder that is to hold the file is made when missing, and goes again when the write fails.
bool RenderedWrite::writeSingle(const QDeadlineTimer &until)
{
    // A piece of a large file that a step writes.
    constexpr qint64 piece = 2 * 1024 * 1024;
    const auto failed = [this] {
        m_folders.removeMade();
        throw Error(m_write->result().failureText(m_path));
    };
    if (m_single == Single::Staged) {
        if (!m_staged->finish())
            throw *m_staged->failure();
        m_folders = std::move(m_staged->m_folders);
        m_write = std::move(m_staged->m_write);
        m_staged.reset();
        m_single = Single::Check;
    }
    if (m_single == Single::Start) {
        const QString notMade = m_folders.makeParentOf(m_path);
        if (!notMade.isEmpty())
            throw Error(FileTools::writeFailureText(m_path, notMade));
        UserFileWrite::Options options;
        // A writable file that no new file can take the place of is written in place.
        options.inPlaceAllowed = true;
        m_write = std::make_unique<UserFileWrite>(m_path, options);
        m_single = Single::Stage;
    }
    while (m_single == Single::Stage) {
        if (until.hasExpired())
            return false;
        const UserFileWrite::Progress progress = m_write->stageSome(m_bytes, piece);
        if (progress == UserFileWrite::Progress::Failed)
            failed();
        if (progress == UserFileWrite::Progress::Done)
            m_single = Single::Check;
    }
    if (m_single == Single::Check) {
        if (until.hasExpired())
            return false;
        if (!m_write->flush() || !m_write->check())
            failed();
        m_single = Single::Keep;
    }
    if (until.hasExpired())
        return false;
    qint64 memoryLeft = UserFileWrite::bytesBound;
    if (!m_write->keep(&memoryLeft) || !m_write->replace())
        failed();
    UserFileWrite::syncFolders({m_write.get()});
    m_write->release();
    m_single = Single::Done;
    return true;
}

bool RenderedWrite::writeMulti(const QDeadlineTimer &until)
{
    // What a step feeds to the split: a few files of a usual publish.
    constexpr qint64 piece = 64 * 1024;
    if (!m_output) {
        checkOutputFolder(m_path);
        m_output = std::make_unique<MultiFileOutput>(m_path);
    } else if (!m_fedAll && m_bytes.isEmpty()) {
        // Staged as the answer arrived: only the last file is left to end.
        m_output->finish();
        m_fedAll = true;
    }
    while (!m_fedAll) {
        if (until.hasExpired())
            return false;
        const qint64 size = std::min(piece, m_bytes.size() - m_fed);
        m_output->write(QByteArrayView(m_bytes.constData() + m_fed, size));
        m_fed += size;
        if (m_fed == m_bytes.size()) {
            m_output->finish();
            m_fedAll = true;
        }
    }
    return m_output->commitSome(until);
}

// By the road of a publish: staged as the bytes arrive, in the renderer's pieces.
void writePublishedFile(const QString &path, const QByteArray &bytes)
{
    auto output = std::make_unique<SingleFileOutput>(path);
    for (qsizetype at = 0; at < bytes.size(); at += RenderProtocol::partSize)
        output->write(QByteArrayView(bytes.constData() + at, std::min<qsizetype>(RenderProtocol::partSize, bytes.size() - at)));
    RenderedWrite(std::move(output)).writeSome(QDeadlineTimer(QDeadlineTimer::Forever));
}

void writeMultiFileBytes(const QString &folder, const QByteArray &bytes)
{
    RenderedWrite(folder, bytes, true).writeSome(QDeadlineTimer(QDeadlineTimer::Forever));
}

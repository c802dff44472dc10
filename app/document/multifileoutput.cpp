#include "multifileoutput.h"

#include "filetools.h"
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

// Every file goes beside its target as soon as it is complete, and is read back; commit keeps the
// earlier content of every target, then replaces them, and undoes those replaced before one that
// fails. A failure, or destruction without commit, removes the new files and replaces nothing.
// Side files that a publish of the same files left when its process died are removed: its staged
// files at once, its kept copies once their file is written whole.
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
    for (auto it = m_staged.begin(); it != m_staged.end(); ++it) {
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

    // As with a save file, a link stays a link and the file it points to is replaced, or made
    // when it does not exist yet.
    const QString destination = SideFiles::resolvedPath(path);
    const QString refusal = UserFileWrite::refusal(destination);
    if (!refusal.isEmpty()) {
        fail(path, refusal);
        return;
    }
    // Folders are made for names inside the output folder only, not where a link points.
    const QString notMade = m_folders.makeParentOf(path);
    if (!notMade.isEmpty()) {
        fail(path, notMade);
        return;
    }
    StagedFile staged;
    staged.path = path;
    staged.target = destination;
    staged.key = key;
    UserFileWrite::Options options;
    options.inPlaceAllowed = true;
    options.sweep = &m_sweep;
    staged.write = std::make_unique<UserFileWrite>(destination, options);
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
    const bool written = staged.write->stage(m_content);
    m_content.clear();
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
    if (m_failure)
        throw *m_failure;
    // The earlier content of every target is held before the first one is replaced: a file
    // whose earlier content cannot be had refuses the whole publish while nothing is replaced.
    qint64 memoryLeft = UserFileWrite::bytesBound;
    for (StagedFile &staged : m_staged) {
        if (!staged.write->keep(&memoryLeft)) {
            const Error error(staged.write->result().failureText(staged.target));
            discard();
            throw error;
        }
    }
    m_committed = true;
    int replaced = 0;
    for (; replaced < int(m_staged.size()); ++replaced) {
        UserFileWrite &write = *m_staged[size_t(replaced)].write;
        if (!write.replace()) {
            const QString failure = write.result().failureText(m_staged[size_t(replaced)].target);
            throw Error(withPutBack(failure, replaced));
        }
    }
    for (StagedFile &staged : m_staged) {
        staged.write->release();
        m_sweep.removeEarlierCopiesOf(staged.target);
    }
    m_staged.clear();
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

void writePublishedFile(const QString &path, const QByteArray &bytes)
{
    OutputFolders folders;
    const QString notMade = folders.makeParentOf(path);
    if (!notMade.isEmpty())
        throw Error(FileTools::writeFailureText(path, notMade));
    UserFileWrite::Options options;
    // A writable file in a folder that takes no new file can only be written in place.
    options.inPlaceAllowed = true;
    const UserFileWrite::Result result = UserFileWrite::write(path, bytes, options);
    if (result.isNew())
        return;
    folders.removeMade();
    throw Error(result.failureText(path));
}

void writeMultiFileBytes(const QString &folder, const QByteArray &bytes)
{
    checkOutputFolder(folder);
    MultiFileOutput output(folder);
    output.write(bytes);
    output.finish();
    output.commit();
}

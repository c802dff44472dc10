#include "multifileoutput.h"

#include "filetools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstring>
#include <filesystem>
#include <system_error>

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

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

constexpr char markerStart[] = "--- ";
constexpr int markerStartLength = 4;

} // namespace

void OutputFolders::makeParentOf(const QString &filePath)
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
        if (!QDir().mkdir(path))
            return;
        m_made.append(path);
    }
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
        for (; m_pendingBreaks > 0; --m_pendingBreaks)
            m_file->putChar('\n');
        m_file->write(run, p - run);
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

    QFileInfo target(path);
    if (target.exists() && (target.isDir() || !target.isWritable())) {
        // The reason the save file would give.
        QSaveFile probe(path);
        fail(path, probe.open(QIODevice::WriteOnly) ? QString() : probe.errorString());
        return;
    }
    // As with a save file, a link stays a link and the file it points to is replaced.
    QString destination = path;
    if (target.isSymLink() && !target.canonicalFilePath().isEmpty()) {
        destination = target.canonicalFilePath();
        target = QFileInfo(destination);
    }
    m_folders.makeParentOf(destination);

    StagedFile staged;
    staged.target = destination;
    staged.key = key;
    auto file = std::make_unique<QFile>();
    const QString stem = destination + QStringLiteral(".publish-%1-").arg(QCoreApplication::applicationPid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        file->setFileName(stem + QString::number(m_staged.size() + attempt));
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
    m_file = std::move(file);
    m_started = false;
    m_pendingBreaks = 0;
}

void MultiFileOutput::finishFile()
{
    if (!m_file)
        return;
    if (m_pendingBreaks > 0)
        m_file->putChar('\n');
    m_pendingBreaks = 0;
    m_file->close();
    const StagedFile &staged = m_staged.last();
    if (m_file->error() != QFileDevice::NoError) {
        const QString reason = m_file->errorString();
        m_file.reset();
        fail(staged.target, reason);
        return;
    }
    m_file.reset();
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

void MultiFileOutput::commit()
{
    if (m_failure)
        throw *m_failure;
    m_committed = true;
    for (int i = 0; i < m_staged.size(); ++i) {
        const StagedFile &staged = m_staged.at(i);
        if (staged.inPlace)
            continue;
        std::error_code error;
        std::filesystem::rename(nativePath(staged.temporary), nativePath(staged.target), error);
        if (error) {
            m_staged = m_staged.mid(i);
            discard();
            throw Error(FileTools::writeFailureText(staged.target, QString::fromLocal8Bit(error.message().c_str())));
        }
    }
    for (int i = 0; i < m_staged.size(); ++i) {
        const StagedFile &staged = m_staged.at(i);
        if (!staged.inPlace)
            continue;
        try {
            FileTools::writeFile(staged.target, FileTools::readFile(staged.temporary));
        } catch (const Error &) {
            m_staged = m_staged.mid(i);
            discard();
            throw;
        }
        QFile::remove(staged.temporary);
    }
    m_staged.clear();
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

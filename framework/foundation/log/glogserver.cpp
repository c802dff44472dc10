// The process-wide logger: its filters, its outputs and the writing of a line.
#include "glogserver.h"

#include "debuggeroutput.h"
#include "logmessagehandler.h"

#include <QFile>
#include <QMutexLocker>

#include <cstdlib>

// Both atomics are constant-initialised, so passesGlobalMask() works before a server exists. With
// this start value no level is held back.
std::atomic<int> GLogServer::s_globalLevelMask{GLogServer::AllLevels};
std::atomic<bool> GLogServer::s_destroyed{false};

// Returns null once the server has been destroyed at process exit, so callers must test the
// result. The second look at the flag covers a destruction that begins after the first.
GLogServer *GLogServer::instance()
{
    if (s_destroyed.load())
        return nullptr;
    static GLogServer server;
    return s_destroyed.load() ? nullptr : &server;
}

GLogServer::GLogServer()
{
    // The times shown in log lines count from here, the first call of instance().
    m_clock.start();
    m_logFile = openLogFile(QString::fromUtf8(qgetenv("TOV_LOG_FILE")));
}

GLogServer::~GLogServer()
{
    // Raised first, so that instance() stops handing out the server while it is being taken down.
    s_destroyed.store(true);
    // Only take back our own handler; someone may have installed another one since.
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    if (previous != logMessageHandler)
        qInstallMessageHandler(previous);
    // Declared before the locker and so destroyed after it: the file is let go once the mutex is
    // free.
    LogFile closing;
    QMutexLocker locker(&m_mutex);
    closing.swap(m_logFile);
}

GLogServer::LogFile GLogServer::openLogFile(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "w+");
    if (!file)
        return nullptr;
    // Without a buffer a line is handed to the system as it is written, not held back in the
    // process.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return LogFile(file, [](std::FILE *open) { std::fclose(open); });
}

void GLogServer::setLogFile(const QString &path)
{
    // Close before opening, so a path opened again starts empty; neither waits for the disk
    // under the mutex, which every log line takes.
    LogFile earlier;
    {
        QMutexLocker locker(&m_mutex);
        earlier.swap(m_logFile);
    }
    earlier.reset();
    // Until the swap below, lines from other threads skip the log file. A path that is empty or
    // cannot be opened leaves the log without one.
    LogFile opened = openLogFile(path);
    QMutexLocker locker(&m_mutex);
    m_logFile.swap(opened);
}

QString GLogServer::facilityName(const char *category)
{
    if (!category)
        return QString();
    QString name = QString::fromUtf8(category);
    const qsizetype paren = name.indexOf(QLatin1Char('('));
    if (paren < 0)
        return name;
    // From here the category is treated as a function signature: "void ns::Foo::bar(int)" is cut
    // to "void ns::Foo::bar", then "ns::Foo::bar", then "Foo::bar".
    name.truncate(paren);
    const qsizetype blank = name.lastIndexOf(QLatin1Char(' '));
    if (blank >= 0)
        name = name.mid(blank + 1);
    const QStringList parts = name.split(QStringLiteral("::"));
    if (parts.size() < 2)
        return name;
    return parts.at(parts.size() - 2) + QStringLiteral("::") + parts.last();
}

bool GLogServer::isEnabled(const char *category, int level)
{
    const QString name = facilityName(category);
    QMutexLocker locker(&m_mutex);
    // Noted before filtering, so facilities() also lists names whose lines are held back.
    m_seenFacilities.insert(name);
    if (level == Fatal)
        return true;

    // The nearest mask wins: "a/b::c" is looked up as itself, then as "a/b", then "a", then as the
    // root "/". With no mask found the line passes.
    QString current = name;
    for (;;) {
        const auto it = m_facilityMasks.constFind(current);
        if (it != m_facilityMasks.constEnd())
            return (level & it.value()) != 0;
        const qsizetype cut = qMax(current.lastIndexOf(QLatin1Char('/')),
                                   current.lastIndexOf(QStringLiteral("::")));
        if (cut <= 0)
            break;
        current.truncate(cut);
    }
    const auto root = m_facilityMasks.constFind(QStringLiteral("/"));
    if (root != m_facilityMasks.constEnd())
        return (level & root.value()) != 0;
    return true;
}

QString GLogServer::levelName(int level)
{
    switch (level) {
    case Debug: return QStringLiteral("DEBG");
    case Warn: return QStringLiteral("WARN");
    case Crit: return QStringLiteral("CRIT");
    case Fatal: return QStringLiteral("FATAL");
    case Func: return QStringLiteral("FUNC");
    case Info: return QStringLiteral("INFO");
    default: return QString();
    }
}

QString GLogServer::formatLine(int level, const QString &facility, QString text, qint64 elapsedMs,
                               int facilityWidth)
{
    QString shown = facility;
    // The end of a long name is kept: at width 8, "abcdefghijk" becomes "...ghijk".
    if (shown.size() > facilityWidth)
        shown = QStringLiteral("...") + shown.right(qMax(0, facilityWidth - 3));
    const QString header = QStringLiteral("%1 | %2 | %3")
                               .arg(levelName(level),
                                    QStringLiteral("%1").arg(elapsedMs / 1000.0, 7, 'f', 3),
                                    shown.leftJustified(facilityWidth, QLatin1Char(' ')));
    // Further lines of the text repeat the header, with a plus sign in place of the last bar.
    text.replace(QLatin1Char('\n'), QStringLiteral("\n%1 + ").arg(header));
    // Both arguments are filled in at one go, so a %1 inside the text stays as it is.
    return QStringLiteral("%1 | %2\n").arg(header, text);
}

void GLogServer::log(const char *category, int level, QString text)
{
    const QString trimmed = text.trimmed();
    int width = 0;
    LogFile logFile;
    {
        QMutexLocker locker(&m_mutex);
        if (m_ignoredTexts.contains(trimmed))
            return;
        width = m_facilityWidth;
        // This copy keeps the file open through the write even if setLogFile() replaces it
        // meanwhile.
        logFile = m_logFile;
    }

    // The line is written without a lock: one write per destination keeps it whole there.
    const QString line = formatLine(level, facilityName(category), std::move(text), m_clock.elapsed(), width);
    writeDebuggerOutput(line);
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fflush(stderr);
    if (logFile) {
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), logFile.get());
        std::fflush(logFile.get());
    }
    // Comes last, so the fatal line is written before the process ends.
    if (level == Fatal)
        std::abort();
}

void GLogServer::setGlobalLevelMask(int mask)
{
    s_globalLevelMask.store(mask, std::memory_order_relaxed);
}

int GLogServer::globalLevelMask()
{
    return s_globalLevelMask.load(std::memory_order_relaxed);
}

void GLogServer::setFacilityWidth(int width)
{
    QMutexLocker locker(&m_mutex);
    m_facilityWidth = width;
}

int GLogServer::facilityWidth() const
{
    QMutexLocker locker(&m_mutex);
    return m_facilityWidth;
}

void GLogServer::addIgnoredMessage(const QString &text)
{
    QMutexLocker locker(&m_mutex);
    // log() compares the whole trimmed text with this entry, so give it without blanks at the
    // ends.
    m_ignoredTexts.insert(text);
}

void GLogServer::setFacilityLevels(const char *facility, int mask)
{
    QMutexLocker locker(&m_mutex);
    m_facilityMasks.insert(QString::fromUtf8(facility), mask);
}

int GLogServer::facilityLevels(const QString &facility)
{
    QMutexLocker locker(&m_mutex);
    // Looks up the exact name; a mask set on a parent, which isEnabled() would apply, is not
    // reported.
    return m_facilityMasks.value(facility, AllLevels);
}

QStringList GLogServer::facilities()
{
    QMutexLocker locker(&m_mutex);
    return QStringList(m_seenFacilities.cbegin(), m_seenFacilities.cend());
}

#ifndef GLOGSERVER_H
#define GLOGSERVER_H

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <memory>

// The process-wide logger: filters lines by level and facility, formats them and writes them to
// the debugger output, standard error and the optional log file. It owns itself as a
// function-local static, reached through instance(), and lives until process exit.
// Every function may be called from any thread: the mutex guards all the server's tables and
// settings, and log() holds it only to read them, never while it writes a line.
class GLogServer : public QObject
{
    Q_OBJECT

public:
    enum Level {
        Debug = 1,
        Warn = 2,
        Crit = 4,
        Fatal = 8,
        Func = 16,
        Info = 32,
        AllLevels = 0x7FFFFFFF
    };

    static GLogServer *instance();

    bool isEnabled(const char *category, int level);
    void log(const char *category, int level, QString text);

    static QString facilityName(const char *category);
    static QString levelName(int level);
    // One finished line as log() writes it, for a facility that is already shortened.
    static QString formatLine(int level, const QString &facility, QString text, qint64 elapsedMs,
                              int facilityWidth);

    // The cheap test every log site makes before it builds a stream.
    static bool passesGlobalMask(int level)
    {
        return level == Fatal || (level & s_globalLevelMask.load(std::memory_order_relaxed)) != 0;
    }
    static void setGlobalLevelMask(int mask);
    static int globalLevelMask();

    void setFacilityWidth(int width);
    int facilityWidth() const;
    void addIgnoredMessage(const QString &text);

    void setFacilityLevels(const char *facility, int mask);
    int facilityLevels(const QString &facility);
    QStringList facilities();

    void setLogFile(const QString &path);

private:
    GLogServer();
    ~GLogServer() override;
    GLogServer(const GLogServer &) = delete;
    GLogServer &operator=(const GLogServer &) = delete;

    // A file that closes when its last user lets it go: a line being written to it keeps it open
    // while another thread replaces it.
    using LogFile = std::shared_ptr<std::FILE>;
    static LogFile openLogFile(const QString &path);

    QHash<QString, int> m_facilityMasks;
    mutable QMutex m_mutex;
    int m_facilityWidth = 32;
    QSet<QString> m_seenFacilities;
    QSet<QString> m_ignoredTexts;
    LogFile m_logFile;
    // Started in the constructor and only read afterwards.
    QElapsedTimer m_clock;

    static std::atomic<int> s_globalLevelMask;
    static std::atomic<bool> s_destroyed;
};

#endif

#include "plainfiles.h"
#include "settingsfilelock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The settings file's lock judged as QLockFile judges a lock, with the stale time of Qt's own
// settings code: a lock whose holder lives is kept, whatever lines it lacks; one whose holder is
// gone is taken. A lock made but never filled in, older than a second and locked by no one, is
// taken at once, where QLockFile waits out its stale time.
class TestSettingsFileLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void judged_data();
    void judged();
    void seededLocksAsQtJudgesThem();

private:
    QTemporaryDir m_dir;
    QList<pid_t> m_children;
};

namespace {

enum class Holder { Lives, LivesHoldingLock, Gone };
enum class Contents { QtInfo, WithoutHostLine, OtherMachine, Empty };

} // namespace

Q_DECLARE_METATYPE(Holder)
Q_DECLARE_METATYPE(Contents)

namespace {

// A process that sleeps until it is killed, optionally holding a file lock on path.
pid_t sleeper(const QString &lockedPath = QString())
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        if (!lockedPath.isEmpty()) {
            const int fd = ::open(QFile::encodeName(lockedPath).constData(), O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
        }
        if (::write(ready[1], "1", 1) == 1)
            ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return started ? child : -1;
}

pid_t gonePid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

QByteArray applicationName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
}

void age(const QString &path, int seconds)
{
    struct stat info;
    ::stat(QFile::encodeName(path).constData(), &info);
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    times[0].tv_sec -= seconds;
    times[1].tv_sec -= seconds;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Whether a writer of the settings file takes the lock at lockPath within waitMs: it took it, or
// it removed it.
bool takenBySettingsWriter(const QString &lockPath, int waitMs)
{
    QString settingsFile = lockPath;
    settingsFile.chop(5);
    SettingsFileLock lock(settingsFile);
    QString reason;
    return lock.acquire(&reason, waitMs) || !QFileInfo::exists(lockPath);
}

bool takenByQt(const QString &lockPath)
{
    QLockFile lock(lockPath);
    lock.setStaleLockTime(30000);
    const bool taken = lock.tryLock(0);
    if (taken)
        lock.unlock();
    return taken;
}

} // namespace

void TestSettingsFileLock::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestSettingsFileLock::cleanup()
{
    for (const pid_t child : std::as_const(m_children)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    m_children.clear();
}

// What QLockFile does with each lock (measured with Qt 6.4).
void TestSettingsFileLock::judged_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<Contents>("contents");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("taken");

    QTest::newRow("live-holder") << Holder::LivesHoldingLock << Contents::QtInfo << 0 << false;
    QTest::newRow("live-holder-old-lock") << Holder::LivesHoldingLock << Contents::QtInfo << 10 << false;
    QTest::newRow("live-holder-without-host-line") << Holder::Lives << Contents::WithoutHostLine << 10 << false;
    QTest::newRow("gone-holder") << Holder::Gone << Contents::QtInfo << 0 << true;
    QTest::newRow("gone-holder-without-host-line") << Holder::Gone << Contents::WithoutHostLine << 0 << true;
    QTest::newRow("gone-holder-on-another-machine") << Holder::Gone << Contents::OtherMachine << 10 << false;
    QTest::newRow("unfilled-just-made") << Holder::Gone << Contents::Empty << 0 << false;
    QTest::newRow("unfilled-left") << Holder::Gone << Contents::Empty << 10 << true;
    QTest::newRow("unfilled-stale") << Holder::Gone << Contents::Empty << 40 << true;
    QTest::newRow("unfilled-still-locked") << Holder::LivesHoldingLock << Contents::Empty << 10 << false;
}

void TestSettingsFileLock::judged()
{
    QFETCH(Holder, holder);
    QFETCH(Contents, contents);
    QFETCH(int, ageSeconds);
    QFETCH(bool, taken);

    const QString lockPath = m_dir.filePath(QString("%1.conf.lock").arg(QTest::currentDataTag()));
    PlainFiles::make(lockPath, QByteArray());
    pid_t pid = 0;
    if (holder == Holder::Gone) {
        pid = gonePid();
    } else {
        pid = sleeper(holder == Holder::LivesHoldingLock ? lockPath : QString());
        QVERIFY(pid > 0);
        m_children.append(pid);
    }
    const QByteArray pidLine = QByteArray::number(qint64(pid)) + '\n';
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    QByteArray bytes;
    switch (contents) {
    case Contents::QtInfo:
        bytes = pidLine + applicationName() + '\n' + host + '\n' + QSysInfo::machineUniqueId() + '\n'
                + QSysInfo::bootUniqueId() + '\n';
        break;
    case Contents::WithoutHostLine:
        bytes = pidLine + applicationName() + '\n';
        break;
    case Contents::OtherMachine:
        bytes = pidLine + applicationName() + "\nelsewhere.invalid\n";
        break;
    case Contents::Empty:
        break;
    }
    {
        // In place, so that a holder's file lock stays on it.
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    if (ageSeconds > 0)
        age(lockPath, ageSeconds);

    // One look, as a writer takes at each turn of its wait.
    QCOMPARE(takenBySettingsWriter(lockPath, 0), taken);
    if (!taken)
        QCOMPARE(PlainFiles::contents(lockPath), bytes);
}

// Seeded lock contents: a lock QLockFile keeps is kept, except one QLockFile cannot read who holds,
// older than a second; a lock QLockFile takes is taken.
void TestSettingsFileLock::seededLocksAsQtJudgesThem()
{
    const pid_t live = sleeper();
    QVERIFY(live > 0);
    m_children.append(live);
    const pid_t gone = gonePid();
    const QList<QByteArray> pids = {QByteArray::number(qint64(live)), QByteArray::number(qint64(gone)), "0", "-1",
                                    "abc", "", " " + QByteArray::number(qint64(live)), QByteArray::number(qint64(gone)) + "x"};
    const QList<QByteArray> names = {applicationName(), "other-program", ""};
    const QList<QByteArray> hosts = {QSysInfo::machineHostName().toUtf8(), "elsewhere.invalid", ""};
    const QList<QByteArray> ids = {QSysInfo::machineUniqueId(), "0123456789abcdef", ""};
    QRandomGenerator random(80);
    for (int round = 0; round < 48; ++round) {
        QByteArray bytes = pids.at(random.bounded(int(pids.size())));
        const int lines = random.bounded(6);
        if (lines > 0)
            bytes += '\n' + names.at(random.bounded(int(names.size())));
        if (lines > 1)
            bytes += '\n' + hosts.at(random.bounded(int(hosts.size())));
        if (lines > 2)
            bytes += '\n' + ids.at(random.bounded(int(ids.size())));
        if (lines > 3)
            bytes += '\n' + QSysInfo::bootUniqueId();
        if (random.bounded(2) == 1)
            bytes += '\n';
        const int ageSeconds = QList<int>{0, 10, 40}.at(random.bounded(3));
        const QString ours = m_dir.filePath(QString("ours-%1.conf.lock").arg(round));
        const QString qt = m_dir.filePath(QString("qt-%1.conf.lock").arg(round));
        PlainFiles::make(ours, bytes);
        PlainFiles::make(qt, bytes);
        if (ageSeconds > 0) {
            age(ours, ageSeconds);
            age(qt, ageSeconds);
        }
        const bool byQt = takenByQt(qt);
        const bool byUs = takenBySettingsWriter(ours, 0);
        const QByteArray row = QDebug::toString(bytes).toUtf8() + " aged " + QByteArray::number(ageSeconds);
        qint64 pid = 0;
        QString host;
        QString name;
        const bool readable = QLockFile(qt).getLockInfo(&pid, &host, &name);
        QVERIFY2(byUs == (byQt || (!readable && ageSeconds > 1)), row.constData());
    }
}

QTEST_GUILESS_MAIN(TestSettingsFileLock)
#include "tst_settingsfilelock.moc"

#include "childhome.h"
#include "commandline.h"
#include "exporterregistry.h"
#include "forkedchild.h"
#include "immutablefolder.h"
#include "gsettings.h"
#include "projectfilewriter.h"
#include "namedpipe.h"
#include "plainfiles.h"
#include "rendererprocesses.h"
#include "scriptedtags.h"
#include "smallfilesystem.h"
#include "stracelog.h"
#include "testsupportpublish.h"
#include "unprivileged.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QPolygonF>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTest>

#include <algorithm>
#include <limits>
#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#endif

using namespace publish;

// The built program's console roads, run as a child process with a settings folder of its own:
// usage text, settings reset and publishing a project file, with their exit codes.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void usage_data();
    void usage();
    void flushSettings_data();
    void flushSettings();
    void flushSettingsThatCannotWrite_data();
    void flushSettingsThatCannotWrite();
    void flushSettingsAsQtSaves_data();
    void flushSettingsAsQtSaves();
    void flushSettingsCreatesNothingElsewhere();
    void secondInstanceInItsOwnPidNamespace();
    void processCustomExporter();
    void processBuiltInExporter();
    void processWithMissingCustomFolder();
    void processWarnsAboutCrossingOutline();
    void processWarnsAboutAreaLeftOut();
    void processErrors_data();
    void processErrors();
    void processRefusesWrongData_data();
    void processRefusesWrongData();
    void processRefusesValuesThatAreNoNumber_data();
    void processRefusesValuesThatAreNoNumber();
    void processRefusesEveryCutOfAProject();
    void processKeepsEarlierPublishOnDamage_data();
    void processKeepsEarlierPublishOnDamage();
    void processTemplatesTheEngineCouldNotTake_data();
    void processTemplatesTheEngineCouldNotTake();
    void processEndsWhatTheEngineCannotFinish_data();
    void processEndsWhatTheEngineCannotFinish();
    void processPastFileSizeLimit_data();
    void processPastFileSizeLimit();
    void processKilledHalfWayLeavesNothingNextTime_data();
    void processKilledHalfWayLeavesNothingNextTime();
    void processKeepsFilesThatLookLikeItsOwn();
    void failedProcessLeavesNothingStaged();
    void processIntoAClosedOutput_data();
    void processIntoAClosedOutput();

private:
    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // A size limit above zero caps every file the child writes; the size signal keeps its default,
    // so the program's own handling is what runs. An address space limit above zero caps the
    // memory it may map, a stack limit above zero its main thread's stack.
    Result run(const QTemporaryDir &home, const QStringList &arguments, rlim_t sizeLimit = 0,
               rlim_t addressSpaceLimit = 0, rlim_t stackLimit = 0) const;
    // An exporter of the given spec in work, known to the child's settings.
    static std::unique_ptr<Exporter> knownExporter(const QTemporaryDir &home, const QTemporaryDir &work,
                                                   const ExporterFolder &spec);
    // A project of bodies b1 to bN without fixtures.
    static QString writeBodies(const QString &path, const std::unique_ptr<Exporter> &exporter,
                               const QString &exportFileName, int bodies);
    static QString settingsPath(const QTemporaryDir &home);
    static void setCustomExporterPath(const QTemporaryDir &home, const QString &path);
    // An exporter "console" with the given template, in work and known to the child's settings.
    static std::unique_ptr<Exporter> consoleExporter(const QTemporaryDir &home, const QTemporaryDir &work,
                                                     const QByteArray &templateText);
    // A body "crate" with a triangle and a circle, and the extra polygon when one is given.
    QString writeProject(const QString &folder, const std::unique_ptr<Exporter> &exporter,
                         const QString &exportFileName,
                         const QPolygonF &extraPolygon = QPolygonF()) const;
};

namespace {

// How long a row waits for the program: far past what a machine that also compiles takes, and
// inside the test program's own limit.
constexpr int rowBoundMs = 120000;

const QString usageText = QStringLiteral(
    "USAGE: Ostrel\n"
    "   --flush-settings      - restore all settinhs to default\n"
    "   --process <file.okr>  - process a .okr file\n"
    "   --tracing             - verbose log output\n"
    "\n");

// What a failed publish must leave as it was.
bool writeEarlierPublish(const QString &path)
{
    QFile before(path);
    return before.open(QIODevice::WriteOnly) && before.write("published before\n") > 0;
}

// The user's runtime folder of a row, the user's alone as the system makes it.
QString runtimeFolder(const QTemporaryDir &home)
{
    const QString folder = home.filePath("run");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// The program's environment in a test: settings, home and runtime folder in the test's folder,
// headless, no log file.
QProcessEnvironment childEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    environment.insert("XDG_RUNTIME_DIR", runtimeFolder(home));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("TOV_LOG_FILE");
    return environment;
}

} // namespace

TestCommandLine::Result TestCommandLine::run(const QTemporaryDir &home, const QStringList &arguments,
                                             rlim_t sizeLimit, rlim_t addressSpaceLimit, rlim_t stackLimit) const
{
    QProcess process;
    process.setChildProcessModifier([sizeLimit, addressSpaceLimit, stackLimit]() {
        if (stackLimit > 0) {
            const struct rlimit limit = {stackLimit, stackLimit};
            ::setrlimit(RLIMIT_STACK, &limit);
        }
        if (sizeLimit > 0) {
            const struct rlimit limit = {sizeLimit, sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (addressSpaceLimit > 0) {
            const struct rlimit limit = {addressSpaceLimit, addressSpaceLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
    });
    process.setProcessEnvironment(childEnvironment(home));
    process.start(QStringLiteral(OSTREL_BINARY), arguments);
    Result result;
    if (!process.waitForFinished(rowBoundMs)) {
        qWarning("the program did not end within %d ms; it was killed", rowBoundMs);
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString TestCommandLine::settingsPath(const QTemporaryDir &home)
{
    return home.path() + "/.config/" OSTREL_ORGANIZATION_NAME "/Ostrel.conf";
}

void TestCommandLine::setCustomExporterPath(const QTemporaryDir &home, const QString &path)
{
    QSettings settings(settingsPath(home), QSettings::IniFormat);
    settings.setValue("customExporterPath", path);
}

std::unique_ptr<Exporter> TestCommandLine::consoleExporter(const QTemporaryDir &home, const QTemporaryDir &work,
                                                          const QByteArray &templateText)
{
    ExporterFolder spec;
    spec.name = "console";
    spec.templateText = templateText;
    const QString exporters = work.filePath("exporters");
    auto exporter = loadExporter(exporters, spec);
    setCustomExporterPath(home, exporters);
    return exporter;
}

QString TestCommandLine::writeProject(const QString &folder, const std::unique_ptr<Exporter> &exporter,
                                      const QString &exportFileName,
                                      const QPolygonF &extraPolygon) const
{
    ElementListModel document;
    document.setExporter(exporter.get());
    document.setExportFileName(exportFileName);
    Element *body = addBody(document, "crate", QSize(100, 50), QPointF(50, 25));
    addPolygon(body, QPolygonF({{40, 30}, {60, 30}, {60, 40}}));
    addCircle(body, QPointF(50, 25), 12.5);
    if (!extraPolygon.isEmpty())
        addPolygon(body, extraPolygon);
    const QString path = folder + "/project.okr";
    if (!ProjectFileWriter().write(path, &document))
        return QString();
    return path;
}

std::unique_ptr<Exporter> TestCommandLine::knownExporter(const QTemporaryDir &home, const QTemporaryDir &work,
                                                        const ExporterFolder &spec)
{
    const QString exporters = work.filePath("exporters");
    auto exporter = loadExporter(exporters, spec);
    setCustomExporterPath(home, exporters);
    return exporter;
}

QString TestCommandLine::writeBodies(const QString &path, const std::unique_ptr<Exporter> &exporter,
                                     const QString &exportFileName, int bodies)
{
    ElementListModel document;
    document.setExporter(exporter.get());
    document.setExportFileName(exportFileName);
    for (int i = 1; i <= bodies; ++i)
        addBody(document, QString("b%1").arg(i), QSize(4, 4), QPointF(2, 2));
    return ProjectFileWriter().write(path, &document) ? path : QString();
}

void TestCommandLine::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("tracing") << QStringList({"--tracing"});
    QTest::newRow("process-last") << QStringList({"--tracing", "--process"});
    QTest::newRow("unknown-word") << QStringList({"publish"});
    QTest::newRow("gui-extended") << QStringList({"--guix"});
    QTest::newRow("gui-capitals") << QStringList({"--GUI"});
}

void TestCommandLine::usage()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir home;
    const Result result = run(home, arguments);
    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.out, usageText);
    QVERIFY2(!result.err.contains("ERROR"), qPrintable(result.err));
}

void TestCommandLine::flushSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("dashed") << QStringList({"--flush-settings"});
    QTest::newRow("joined") << QStringList({"--tracing", "--flushsettings"});
    QTest::newRow("before-process") << QStringList({"--process", "missing.okr", "--flush-settings"});
}

void TestCommandLine::flushSettings()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir home;
    {
        QSettings settings(settingsPath(home), QSettings::IniFormat);
        settings.setValue("firstStart", false);
        settings.setValue("firstStartDate", QDate(2024, 3, 1));
        settings.setValue("statisticsUUID", "{1234}");
        settings.setValue("trackingSession", "abc");
        settings.setValue("customExporterPath", "/somewhere");
        settings.setValue("recentFileList", QStringList({"a.okr"}));
        settings.setValue("tracer/threshold", 12);
    }

    const Result result = run(home, arguments);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QString());

    QSettings settings(settingsPath(home), QSettings::IniFormat);
    QStringList keys = settings.allKeys();
    keys.sort();
    QCOMPARE(keys, QStringList({"firstStart", "firstStartDate", "statisticsUUID"}));
    QCOMPARE(settings.value("statisticsUUID").toString(), QString("{1234}"));
    QCOMPARE(settings.value("firstStartDate").toDate(), QDate(2024, 3, 1));
    // What the write needed on its way went with the program.
    QCOMPARE(QDir(runtimeFolder(home)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

void TestCommandLine::flushSettingsThatCannotWrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    // The kept statistics id alone is longer than the limit.
    QTest::newRow("file-size-limit") << "limit" << "File too large";
    QTest::newRow("file-size-limit-link") << "link" << "File too large";
    // Run in a child of this test that folder permissions bind, through the same function as the
    // program's --flush-settings.
    QTest::newRow("folder-read-only") << "read-only" << "Permission denied";
    // A line the reader cannot take leaves its mark on the store; the write is still checked.
    QTest::newRow("damaged-folder-read-only") << "damaged-read-only" << "Permission denied";
    // A small file system with one page free and a settings file of 300 keys.
    QTest::newRow("full-disk") << "full-disk" << "No space left on device";
}

void TestCommandLine::flushSettingsThatCannotWrite()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QTemporaryDir home;
    const QString path = settingsPath(home);
    const QString folder = QFileInfo(path).path();
    // Where the settings file of a user who keeps dotfiles really lives.
    const QString file = how == "link" ? home.filePath("dotfiles/Ostrel.conf") : path;
    std::optional<SmallFileSystem> small;
    if (how == "full-disk") {
        QVERIFY(QDir().mkpath(home.path() + "/.config"));
        if (!small.emplace(home.path() + "/.config").isMounted())
            QSKIP("no tmpfs can be mounted here");
    }
    QVERIFY(QDir().mkpath(QFileInfo(file).path()) && QDir().mkpath(folder));
    if (how == "damaged-read-only") {
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("[General]\nstatisticsUUID=u\ncustomExporterPath=/somewhere\nno value here\n\n"
                      "[tracer]\nthreshold=12\n");
    } else {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("statisticsUUID", QString(200, 'u'));
        settings.setValue("customExporterPath", "/somewhere");
        settings.setValue("tracer/threshold", 12);
        for (int i = 0; how == "full-disk" && i < 300; ++i)
            settings.setValue(QString("usageStatistics/counter%1").arg(i), i);
    }
    if (how == "full-disk")
        QVERIFY(small->leaveOnePageFree(home.path() + "/.config/filler"));
    if (how == "link")
        QVERIFY(QFile::link("../../dotfiles/Ostrel.conf", path));
    QFile earlier(file);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();
    const QStringList namesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString expected = "ERROR: Failed to write " + path + ": " + reason + "\n";

    if (how.endsWith("read-only")) {
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(home.path(), open) && QFile::setPermissions(home.path() + "/.config", open));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));
        const int code = runUnprivileged([&]() {
            GSettingsBase::setSettingsFile(path);
            QString text;
            QTextStream err(&text);
            const int exitCode = ::flushSettings(err);
            GSettingsBase::setSettingsFile(QString());
            if (text != expected)
                qWarning("%s", qPrintable(text));
            return exitCode == 10 && text == expected ? 0 : 1;
        });
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(code, 0);
    } else {
        const Result result = how == "full-disk" ? run(home, {"--flush-settings"}) : run(home, {"--flush-settings"}, 120);
        QCOMPARE(result.exitCode, 10);
        QVERIFY2(result.err.endsWith(expected), qPrintable(result.err));
    }
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), before);
    QCOMPARE(QFileInfo(path).isSymLink(), how == "link");
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), namesBefore);
    QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Ostrel.conf"}));
}

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

void TestCommandLine::flushSettingsAsQtSaves_data()
{
    QTest::addColumn<QString>("place");
    QTest::newRow("second-hard-name") << "second-name";
    QTest::newRow("writable-file-in-read-only-folder") << "read-only";
    QTest::newRow("immutable-folder") << "immutable";
}

// The reset is saved as Qt saves settings: a new file renamed over the old one. A second hard name
// then keeps naming the earlier file, and a folder that takes no new file takes no reset, which
// exits 10 with the reason while the file stays as it was.
void TestCommandLine::flushSettingsAsQtSaves()
{
    QFETCH(QString, place);
    QTemporaryDir home;
    const QString path = settingsPath(home);
    const QString folder = QFileInfo(path).path();
    QVERIFY(QDir().mkpath(folder));
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("firstStart", false);
        settings.setValue("statisticsUUID", "{1234}");
        settings.setValue("customExporterPath", "/somewhere");
        settings.setValue("tracer/threshold", 12);
    }
    QFile earlierFile(path);
    QVERIFY(earlierFile.open(QIODevice::ReadOnly));
    const QByteArray earlier = earlierFile.readAll();
    earlierFile.close();
    const QString other = home.filePath("other.conf");
    if (place == "second-name")
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const ino_t inode = inodeOf(path);
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString refused = "ERROR: Failed to write " + path + ": %1\n";

    if (place == "read-only") {
        // Through the same function as the program's --flush-settings, in a child that folder
        // permissions bind.
        QVERIFY(QFile::setPermissions(home.path() + "/.config", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                     | QFile::ReadOther | QFile::ExeOther));
        ReadOnlyFolder readOnly(home.path(), folder, path);
        const int code = runUnprivileged([&]() {
            GSettingsBase::setSettingsFile(path);
            QString text;
            QTextStream err(&text);
            const int exitCode = ::flushSettings(err);
            GSettingsBase::setSettingsFile(QString());
            if (text != refused.arg("Permission denied"))
                qWarning("%s", qPrintable(text));
            return exitCode == 10 && text == refused.arg("Permission denied") ? 0 : 1;
        });
        QCOMPARE(code, 0);
    } else {
        const bool immutable = place == "immutable";
        if (immutable && !markImmutable(folder, true))
            QSKIP("no folder can be marked immutable here");
        const auto restore = qScopeGuard([&] {
            if (immutable)
                markImmutable(folder, false);
        });
        const Result result = run(home, {"--flush-settings"});
        if (immutable) {
            QCOMPARE(result.exitCode, 10);
            QVERIFY2(result.err.endsWith(refused.arg("Operation not permitted")), qPrintable(result.err));
        } else {
            QCOMPARE(result.err, QString());
            QCOMPARE(result.exitCode, 0);
        }
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), names);
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    if (place != "second-name") {
        QCOMPARE(after.readAll(), earlier);
        QCOMPARE(inodeOf(path), inode);
        return;
    }
    QSettings settings(path, QSettings::IniFormat);
    QStringList keys = settings.allKeys();
    keys.sort();
    QCOMPARE(keys, QStringList({"firstStart", "statisticsUUID"}));
    QCOMPARE(settings.value("statisticsUUID").toString(), QString("{1234}"));
    QVERIFY(inodeOf(path) != inode);
    QFile two(other);
    QVERIFY(two.open(QIODevice::ReadOnly));
    QCOMPARE(two.readAll(), earlier);
}

// The reset traced: every name the program makes, the lock and Qt's new file included, is in the
// settings file's folder.
void TestCommandLine::flushSettingsCreatesNothingElsewhere()
{
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    QTemporaryDir home;
    const QString path = settingsPath(home);
    const QString folder = QFileInfo(path).path();
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("statisticsUUID", "{1234}");
        settings.setValue("customExporterPath", "/somewhere");
    }
    const QString log = home.filePath("strace.log");
    QProcess traced;
    traced.setProcessEnvironment(StraceLog::tracedEnvironment(childEnvironment(home)));
    traced.start("strace", {"-f", "-qq", "-y", "-e", "trace=%file", "-o", log, QStringLiteral(OSTREL_BINARY), "--flush-settings"});
    QVERIFY(traced.waitForFinished(rowBoundMs));
    if (traced.exitCode() != 0 && !QFileInfo::exists(log))
        QSKIP("strace cannot trace here");
    QCOMPARE(traced.exitCode(), 0);
    QCOMPARE(QSettings(path, QSettings::IniFormat).allKeys(), QStringList{"statisticsUUID"});
    QFile logFile(log);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QStringList made = StraceLog::namesMade(logFile.readAll());
    QVERIFY2(!made.isEmpty(), "the trace shows no name made");
    const QStringList elsewhere = StraceLog::namesMadeOutside(made, folder);
    QVERIFY2(elsewhere.isEmpty(), qPrintable(elsewhere.join(", ")));
}

// A second instance of the program in a PID namespace of its own (a sandbox) that shares /dev/shm
// and the user's runtime folder, each of the row's own, resets its own settings while the first
// instance writes: every one of the first instance's thirty writes after it lands, as a plain read
// shows.
void TestCommandLine::secondInstanceInItsOwnPidNamespace()
{
    if (::geteuid() != 0)
        QSKIP("a PID namespace needs root");
    if (QStandardPaths::findExecutable("unshare").isEmpty())
        QSKIP("unshare is not installed");
    QTemporaryDir first;
    QTemporaryDir second;
    if (QFileInfo(first.path()).canonicalFilePath().startsWith("/dev/shm/"))
        QSKIP("the row's folder is in /dev/shm, which the row mounts over");
    const QString file = settingsPath(first);
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    {
        QSettings settings(settingsPath(second), QSettings::IniFormat);
        settings.setValue("customExporterPath", "/somewhere");
    }
    const QString runtime = first.filePath("run");
    QVERIFY(QDir().mkpath(runtime));
    const ForkedChild::Result result = ForkedChild::run([] {}, [&]() -> QString {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=1m,mode=1777") != 0
            || ::mount("tmpfs", QFile::encodeName(runtime).constData(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            return "no mount of the row's own";
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
        GSettingsBase::setSettingsFile(file);
        const auto write = [](int serial) {
            GSettings settings;
            settings.setValue("usageStatistics/publish", serial);
            settings.sync();
            return settings.failureText();
        };
        if (!write(0).isEmpty())
            return "the first write failed";
        const pid_t sandboxed = ::fork();
        if (sandboxed == 0) {
            ::setenv("HOME", QFile::encodeName(second.path()).constData(), 1);
            ::setenv("XDG_CONFIG_HOME", QFile::encodeName(second.path() + "/.config").constData(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::execlp("unshare", "unshare", "--pid", "--fork", OSTREL_BINARY, "--flush-settings", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (sandboxed < 0 || ::waitpid(sandboxed, &status, 0) != sandboxed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "the second instance did not reset its settings";
        int landed = 0;
        for (int serial = 1; serial <= 30; ++serial) {
            if (write(serial).isEmpty() && QSettings(file, QSettings::IniFormat).value("usageStatistics/publish").toInt() == serial)
                ++landed;
        }
        GSettingsBase::setSettingsFile(QString());
        return QString("%1 of 30").arg(landed);
    });
    if (result.text == "no mount of the row's own")
        QSKIP("no mount namespace here");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, QString("30 of 30"));
    QCOMPARE(QSettings(settingsPath(second), QSettings::IniFormat).allKeys(), QStringList());
}

void TestCommandLine::processCustomExporter()
{
    QTemporaryDir home;
    QTemporaryDir work;
    const auto exporter = consoleExporter(home, work,
                                          "{% for body in bodies %}{{ body.name }} {{ body.size.width }}x"
                                          "{{ body.size.height }}{% for f in body.fixtures %} {{ f.type }}"
                                          "{% endfor %}{% endfor %}\n");

    const QString output = work.filePath("out/result.txt");
    const QString project = writeProject(work.path(), exporter, output);
    QVERIFY(!project.isEmpty());

    const Result result = run(home, {"--process", project});
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, "Processing " + project + "\n   writing: " + output + "\n");
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(published.readAll()), QString("crate 100x50 POLYGON CIRCLE\n"));
}

void TestCommandLine::processBuiltInExporter()
{
    QTemporaryDir home;
    QTemporaryDir work;
    const auto exporter = Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/box2d-json"));
    const QString output = work.filePath("crate.json");
    const QString project = writeProject(work.path(), exporter, output);
    QVERIFY(!project.isEmpty());

    const Result result = run(home, {"--tracing", "--process", project});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.endsWith("   writing: " + output + "\n"));
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    QVERIFY(published.readAll().contains("\"name\": \"crate\""));
}

// A custom exporter folder that is gone (a removed drive, a renamed folder) leaves the built-in
// exporters in use and adds no line to what a build script reads.
void TestCommandLine::processWithMissingCustomFolder()
{
    QTemporaryDir home;
    QTemporaryDir work;
    setCustomExporterPath(home, work.filePath("gone"));
    const auto exporter = Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/box2d-json"));
    const QString output = work.filePath("crate.json");
    const QString project = writeProject(work.path(), exporter, output);
    QVERIFY(!project.isEmpty());

    const Result result = run(home, {"--process", project});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, "Processing " + project + "\n   writing: " + output + "\n");
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    QVERIFY(published.readAll().contains("\"name\": \"crate\""));
}

void TestCommandLine::processWarnsAboutCrossingOutline()
{
    QTemporaryDir home;
    QTemporaryDir work;
    const auto exporter = consoleExporter(home, work, "{% for body in bodies %}{% for f in body.fixtures %} {{ f.type }}{% endfor %}{% endfor %}\n");

    // A figure eight: its two loops cross in the middle.
    const QPolygonF eight({{10, 10}, {30, 30}, {30, 10}, {10, 30}});
    const QString output = work.filePath("eight.txt");
    const QString project = writeProject(work.path(), exporter, output, eight);
    QVERIFY(!project.isEmpty());

    const Result result = run(home, {"--process", project});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString("WARNING: body \"crate\", fixture 3: the convex pieces do not cover "
                                 "the outline (does it cross itself?)\n"));
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(published.readAll()), QString(" POLYGON CIRCLE POLYGON\n"));
}

void TestCommandLine::processWarnsAboutAreaLeftOut()
{
    QTemporaryDir home;
    QTemporaryDir work;
    const auto exporter = consoleExporter(home, work, "{% for body in bodies %}{% for f in body.fixtures %} "
                                                      "{{ f.polygons|length }}{% endfor %}{% endfor %}\n");

    // A square with a spike of 1 px² whose base is narrower than the weld distance of 0.08 px.
    const QPolygonF spiked({{0, 0}, {20, 0}, {20, 10}, {60, 10.025}, {20, 10.05}, {20, 20}, {0, 20}});
    const QString output = work.filePath("spiked.txt");
    const QString project = writeProject(work.path(), exporter, output, spiked);
    QVERIFY(!project.isEmpty());

    const Result result = run(home, {"--process", project});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString("WARNING: body \"crate\", fixture 3: the convex pieces leave out 1 px² (0.249 % of "
                                 "the outline), parts finer than the physics engine can hold\n"));
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    // The circle has no pieces to count.
    QCOMPARE(QString::fromUtf8(published.readAll()), QString(" 1  1\n"));
}

void TestCommandLine::processErrors_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the file is not there
    QTest::addColumn<bool>("ghostExporter");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown-exporter") << QByteArray() << true
                                      << "File was created using unknown exporter ghost. Please install this exporter.";
    QTest::newRow("bad-magic") << QByteArray("NOPE\0\0\0\5", 8) << false << "Unknown file format in ";
    QTest::newRow("too-new") << QByteArray("VRAN\0\0\0\6", 8) << false
                             << "Your Ostrel is to old to open\nthis file. Please update!";
    QTest::newRow("missing-file") << QByteArray() << false << "Failed to open file ";
    // A pipe would hold the publishing start until something writes to it.
    QTest::newRow("named-pipe") << QByteArray("pipe") << false << "Failed to open file ";
    // Read whole, a 3 GB file took 87 s and 3 GB before its first bytes were looked at, and a
    // file without end never ended; the message comes at once.
    QTest::newRow("huge-other-file") << QByteArray("huge") << false << "Unknown file format in {project}\n";
    QTest::newRow("huge-project") << QByteArray("huge project") << false
                                  << "Failed to open file {project}: it is larger than 256 MiB\n";
    QTest::newRow("endless") << QByteArray("endless") << false << "Unknown file format in {project}\n";
}

void TestCommandLine::processErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ghostExporter);
    QFETCH(QString, message);

    QTemporaryDir home;
    QTemporaryDir work;
    QString project = work.filePath("project.okr");
    if (ghostExporter) {
        // Written with an exporter the child does not know.
        ExporterFolder spec;
        spec.name = "ghost";
        spec.templateText = "x";
        const auto exporter = loadExporter(work.filePath("elsewhere"), spec);
        project = writeProject(work.path(), exporter, work.filePath("never.txt"));
        QVERIFY(!project.isEmpty());
    }
    std::unique_ptr<NamedPipe> pipe;
    message.replace("{project}", project);
    if (content == "pipe") {
        pipe = std::make_unique<NamedPipe>(project);
        QVERIFY(pipe->isMade());
        message += project + ": it is not a regular file";
    } else if (content.startsWith("huge")) {
        QFile file(project);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (content == "huge project")
            QCOMPARE(file.write(QByteArray("VRAN\0\0\0\5", 8)), qint64(8));
        QVERIFY(file.resize(qint64(3) * 1024 * 1024 * 1024));
    } else if (content == "endless") {
        QVERIFY(QFile::link("/proc/self/pagemap", project));
    } else if (!content.isEmpty() && !ghostExporter) {
        QFile file(project);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Reading such a file whole would run out of the address space the child is given.
    const bool bounded = (content.startsWith("huge") || content == "endless") && ForkedChild::addressSpaceCanBeLimited;
    const Result result = run(home, {"--process", project}, 0, bounded ? rlim_t(1500) * 1024 * 1024 : 0);
    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.out, "Processing " + project + "\n");
    QVERIFY2(result.err.startsWith("ERROR: " + message), qPrintable(result.err));
    QVERIFY(result.err.endsWith("\n"));
    QVERIFY(!QFile::exists(work.filePath("never.txt")));
}

void TestCommandLine::processRefusesValuesThatAreNoNumber_data()
{
    QTest::addColumn<QString>("level"); // where the value is stored: "project", "body" or "fixture"
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("message"); // empty: published

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString project = "ERROR: Cannot publish: the project's value \"Pixels per meter\" is not a finite number.";
    const QString body = "ERROR: Cannot publish body \"crate\": its value \"Linear damping\" is not a finite number.";
    const QString fixture = "ERROR: Cannot publish body \"crate\", fixture 2: its value \"Density\" is not a finite number.";
    QTest::newRow("project nan") << "project" << "ptmRatio" << nan << project;
    QTest::newRow("project inf") << "project" << "ptmRatio" << inf << project;
    QTest::newRow("body nan") << "body" << "linearDamping" << nan << body;
    QTest::newRow("body -inf") << "body" << "linearDamping" << -inf << body;
    QTest::newRow("fixture nan") << "fixture" << "density" << nan << fixture;
    QTest::newRow("fixture finite") << "fixture" << "density" << 2.5 << QString();
}

// Only a damaged file holds such values; the game would read "nan" or "inf" from the published
// file, so publishing stops and the file published before stays as it was.
void TestCommandLine::processRefusesValuesThatAreNoNumber()
{
    QFETCH(QString, level);
    QFETCH(QString, name);
    QFETCH(double, value);
    QFETCH(QString, message);

    QTemporaryDir home;
    QTemporaryDir work;
    const auto exporter = Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/box2d-json"));
    const QString output = work.filePath("crate.json");
    QVERIFY(writeEarlierPublish(output));
    ElementListModel document;
    document.setExporter(exporter.get());
    document.setExportFileName(output);
    Element *body = addBody(document, "crate", QSize(100, 50), QPointF(50, 25));
    addPolygon(body, QPolygonF({{40, 30}, {60, 30}, {60, 40}}));
    FixtureCircle *circle = addCircle(body, QPointF(50, 25), 12.5);
    if (level == "project")
        document.setValueDirect(name, value);
    else if (level == "body")
        body->setValueDirect(name, value);
    else
        circle->setValueDirect(name, value);
    const QString project = work.filePath("project.okr");
    QVERIFY(ProjectFileWriter().write(project, &document));

    const Result result = run(home, {"--process", project});
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    const QByteArray text = published.readAll();
    if (message.isEmpty()) {
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QCOMPARE(result.exitCode, 0);
        QVERIFY(text.contains("\"density\": 2.5,"));
        return;
    }
    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.err, message + "\n");
    QCOMPARE(text, QByteArray("published before\n"));
}

void TestCommandLine::processRefusesWrongData_data()
{
    QTest::addColumn<QString>("image"); // "text", "empty", "pipe" or "" for none
    QTest::addColumn<bool>("storedSize");
    QTest::addColumn<QPolygonF>("extraPolygon");
    QTest::addColumn<QString>("message"); // empty: published

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QPolygonF square({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    const QString noSize = "ERROR: Cannot publish body \"crate\": the image \"";
    QTest::newRow("text named .png") << "text" << false << QPolygonF() << noSize;
    QTest::newRow("empty file") << "empty" << false << QPolygonF() << noSize;
    QTest::newRow("named pipe") << "pipe" << false << QPolygonF() << noSize;
    QTest::newRow("no image") << "" << false << QPolygonF() << noSize;
    QTest::newRow("unreadable image, stored size") << "text" << true << QPolygonF() << QString();
    // Refused as the project is read ({project} stands for its path).
    const QString notFinite = "ERROR: Failed to open file {project}: body \"crate\", fixture 3: a coordinate is not a finite number.";
    QTest::newRow("nan vertex") << "" << true << QPolygonF({{10, 10}, {nan, 10}, {20, 20}}) << notFinite;
    QTest::newRow("infinite vertex") << "" << true << QPolygonF({{10, 10}, {20, 10}, {20, inf}}) << notFinite;
    QTest::newRow("finite square") << "" << true << square << QString();
    QTest::newRow("doubled vertex") << "" << true << QPolygonF({{10, 10}, {50, 10}, {50, 10}, {50, 50}, {10, 50}})
                                    << QString();
    QTest::newRow("far-out vertex") << "" << true << QPolygonF({{10, 10}, {1e308, 10}, {20, 20}})
                                    << "ERROR: Cannot publish body \"crate\", fixture 3: The vertex (1e+308, 10) lies "
                                       "too far out";
}

// A body that would be published with a size of -1 or a coordinate that is no number stops the
// publish with an error naming it; the file published before stays as it was.
void TestCommandLine::processRefusesWrongData()
{
    QFETCH(QString, image);
    QFETCH(bool, storedSize);
    QFETCH(QPolygonF, extraPolygon);
    QFETCH(QString, message);

    QTemporaryDir home;
    QTemporaryDir work;
    const auto exporter = consoleExporter(home, work, "{% for body in bodies %}{{ body.size.width }}x{{ body.size.height }}{% endfor %}\n");

    QString imagePath;
    if (!image.isEmpty()) {
        imagePath = work.filePath("crate.png");
        if (image == "pipe") {
#ifdef Q_OS_UNIX
            QVERIFY(::mkfifo(QFile::encodeName(imagePath).constData(), 0600) == 0);
#else
            QSKIP("named pipes are a Unix matter");
#endif
        } else {
            QFile file(imagePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (image == "text")
                file.write("not an image\n");
        }
    }

    const QString output = work.filePath("out.txt");
    QVERIFY(writeEarlierPublish(output));
    ElementListModel document;
    document.setExporter(exporter.get());
    document.setExportFileName(output);
    auto *body = new Element(&document);
    body->setNameDirect("crate");
    if (storedSize)
        body->setSizeDirect(QSize(100, 50));
    body->setAnchorPointAbs(QPointF(50, 25));
    if (!imagePath.isEmpty()) {
        body->addImageFileDirect(imagePath);
        body->setCurrentImageNameDirect(imagePath);
    }
    document.appendRow(body);
    addPolygon(body, QPolygonF({{40, 30}, {60, 30}, {60, 40}}));
    addCircle(body, QPointF(50, 25), 12.5);
    if (!extraPolygon.isEmpty())
        addPolygon(body, extraPolygon);
    const QString project = work.filePath("project.okr");
    QVERIFY(ProjectFileWriter().write(project, &document));

    const Result result = run(home, {"--process", project});
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    if (message.isEmpty()) {
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(published.readAll(), QByteArray("100x50\n"));
        return;
    }
    QCOMPARE(result.exitCode, 10);
    QVERIFY2(result.err.startsWith(QString(message).replace("{project}", project)), qPrintable(result.err));
    QCOMPARE(published.readAll(), QByteArray("published before\n"));
}

// Every cut of a project stops the publish and leaves the file published before as it was. The
// cuts go through the function --process calls, a few of them through the program itself.
void TestCommandLine::processRefusesEveryCutOfAProject()
{
    QTemporaryDir home;
    QTemporaryDir work;
    QStandardPaths::setTestModeEnabled(true);
    auto exporter = consoleExporter(home, work, "{% for body in bodies %}{{ body.name }}{% for f in body.fixtures %} "
                                                "{{ f.type }}{% endfor %}{% endfor %}\n");
    const QString output = work.filePath("out.txt");
    const QString project = writeProject(work.path(), exporter, output);
    QVERIFY(!project.isEmpty());
    QFile file(project);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    QVERIFY(whole.size() > 100);
    const QString exporterName = exporter->name();
    ExporterRegistry::instance().insert(exporterName, exporter.release());

    const auto publishedBefore = [&output] {
        QFile before(output);
        return before.open(QIODevice::WriteOnly) && before.write("published before\n") > 0;
    };
    const auto published = [&output] {
        QFile after(output);
        return after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray();
    };
    const QString cut = work.filePath("cut.okr");
    const auto writeCut = [&](qsizetype length) {
        QFile target(cut);
        return target.open(QIODevice::WriteOnly) && target.write(whole.left(length)) == length;
    };

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    QVERIFY(publishedBefore());
    QCOMPARE(processProjectFile(project, outStream, errStream), 0);
    QCOMPARE(published(), QByteArray("crate POLYGON CIRCLE\n"));

    for (qsizetype length = 0; length < whole.size(); ++length) {
        QVERIFY(publishedBefore());
        QVERIFY(writeCut(length));
        out.clear();
        err.clear();
        const int exitCode = processProjectFile(cut, outStream, errStream);
        QVERIFY2(exitCode == 10, qPrintable(QStringLiteral("cut at %1 of %2: %3").arg(length).arg(whole.size()).arg(out)));
        QVERIFY2(err.startsWith("ERROR: "), qPrintable(err));
        QCOMPARE(published(), QByteArray("published before\n"));
    }

    // Cut inside the body count, inside the fixture count and before the last byte.
    for (qsizetype length : {qsizetype(whole.indexOf("BODY") - 2), qsizetype(whole.indexOf("FIXT") - 2),
                             whole.size() - 1}) {
        QVERIFY(publishedBefore());
        QVERIFY(writeCut(length));
        const Result result = run(home, {"--process", cut});
        QCOMPARE(result.exitCode, 10);
        QCOMPARE(result.err, "ERROR: Failed to open file " + cut + ": the project file is damaged or cut short.\n");
        QCOMPARE(published(), QByteArray("published before\n"));
    }
}

void TestCommandLine::processKeepsEarlierPublishOnDamage_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QString>("damage"); // what is wrong with the project: "", "bodies", "fixtures", "radius"
    QTest::addColumn<QString>("message"); // {project} and {output} stand for their paths

    const QByteArray plain = "{% for body in bodies %}{{ body.name }}{% endfor %}\n";
    QTest::newRow("sound") << plain << "" << "";
    // The counts stand at the end of the file: a body without fixtures, then nothing.
    QTest::newRow("body count -1") << plain << "bodies"
                                   << "ERROR: Failed to open file {project}: the project file is damaged or cut short.\n";
    QTest::newRow("fixture count -1") << plain << "fixtures"
                                      << "ERROR: Failed to open file {project}: the project file is damaged or cut short.\n";
    QTest::newRow("negative radius") << plain << "radius"
                                     << "ERROR: Failed to open file {project}: body \"crate\", fixture 1: the circle "
                                        "radius is negative.\n";
    QTest::newRow("template includes itself") << QByteArray("x{% include \"template.txt\" %}") << ""
                                              << "ERROR: Failed to write {output}: the template template.txt "
                                                 "includes or extends itself: template.txt -> template.txt\n";
}

// A damaged project or a template that recurses fails the publish with exit code 10 and an error,
// never with a crash or an empty publish over the earlier one.
void TestCommandLine::processKeepsEarlierPublishOnDamage()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QString, damage);
    QFETCH(QString, message);

    QTemporaryDir home;
    QTemporaryDir work;
    const auto exporter = consoleExporter(home, work, templateText);
    const QString output = work.filePath("out.txt");
    QVERIFY(writeEarlierPublish(output));
    ElementListModel document;
    document.setExporter(exporter.get());
    document.setExportFileName(output);
    Element *body = addBody(document, "crate", QSize(100, 50), QPointF(50, 25));
    if (damage == "radius")
        addCircle(body, QPointF(50, 25), -12.5);
    const QString project = work.filePath("project.okr");
    QVERIFY(ProjectFileWriter().write(project, &document));
    if (damage == "bodies" || damage == "fixtures") {
        QFile file(project);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The last int32 is the body's fixture count; the body count stands before the body.
        const QByteArray zero(4, '\0');
        QVERIFY(bytes.endsWith(zero));
        qsizetype at = bytes.size() - 4;
        if (damage == "bodies") {
            at = bytes.lastIndexOf(QByteArray("\0\0\0\1BODY", 8));
            QVERIFY(at > 0);
        }
        bytes.replace(at, 4, QByteArray(4, '\xff'));
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    const Result result = run(home, {"--process", project});
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    if (message.isEmpty()) {
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(published.readAll(), QByteArray("crate\n"));
        return;
    }
    QCOMPARE(result.exitCode, 10);
    // The engine's own warning about a failed render may come first.
    const QString error = QString(message).replace("{project}", project).replace("{output}", output);
    QVERIFY2(result.err.endsWith("\n" + error) || result.err == error, qPrintable(result.err));
    QCOMPARE(published.readAll(), QByteArray("published before\n"));
}

void TestCommandLine::processTemplatesTheEngineCouldNotTake_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QByteArray>("included"); // inc.txt beside the template
    QTest::addColumn<bool>("limitMemory");   // the child's address space at 1.5 GB
    QTest::addColumn<bool>("limitStack");    // the child's stack at 1 MiB, as on several systems
    QTest::addColumn<QString>("expected");   // the published text, or the error line with {output}

    const QString tooDeep = "ERROR: Failed to write {output}: the template template.txt nests its tags more than 1000 "
                            "levels deep\n";
    // Each of these asks of the engine what it cannot give in its own process: a stack deeper
    // than it holds, the state of a node of a released include, memory past the bound, an
    // exception the script engine cannot pass on.
    QTest::newRow("cycle-in-include") << QByteArray("{% for body in bodies %}{% for fixture in body.fixtures %}"
                                                    "{% include \"inc.txt\" %}\n{% endfor %}{% endfor %}")
                                      << QByteArray("{% cycle \"X\" \"Y\" %}") << false << false << QString("X\n").repeated(9);
    QTest::newRow("tags-9000-deep") << QByteArray("{% if bodies %}").repeated(9000) + "x" + QByteArray("{% endif %}").repeated(9000)
                                    << QByteArray() << false << false << tooDeep;
    // The renderer may have no more than the program was given.
    QTest::newRow("out-of-memory") << QByteArray("A{{ \"x\"|ljust:\"1000000000\" }}B") << QByteArray() << true << false
                                   << "ERROR: The template engine stopped while rendering template.txt: it ran out of "
                                      "memory (1500 MiB)\n";
    QTest::newRow("or-100000") << "{% if " + QByteArray("bodies or ").repeated(100000) + "bodies %}x{% endif %}"
                               << QByteArray() << false << false << tooDeep;
    QTest::newRow("comment-prefix-15000") << "{% comment %}{{}}{# }}{% endcomment %} #}" + QByteArray("{% if bodies %}").repeated(15000)
                                                 + "x" + QByteArray("{% endif %}").repeated(15000)
                                          << QByteArray() << false << false << tooDeep;
    // As deep as the publisher allows, on a small stack.
    QTest::newRow("tags-1000-small-stack") << QByteArray("{% if bodies %}").repeated(1000) + "x" + QByteArray("{% endif %}").repeated(1000)
                                           << QByteArray() << false << true << "x";
    QTest::newRow("scripted-1000-small-stack") << "{% load mytags %}" + QByteArray("{% box %}").repeated(1000) + "x"
                                                      + QByteArray("{% done %}").repeated(1000)
                                               << QByteArray() << false << true
                                               << QString("[").repeated(1000) + "x" + QString("]").repeated(1000);
    // The scripted tag library of the exporter's folder: an error inside a tag it has run often.
    QTest::newRow("scripted-syntax-error") << "{% load mytags %}" + QByteArray("{% box %}a{% done %}").repeated(3)
                                                  + "{% box %}{% frobnicate %}{% done %}"
                                           << QByteArray() << false << false
                                           << "ERROR: Failed to write {output}: Invalid block tag on line 0: 'frobnicate', "
                                              "expected 'done', line 0, template.txt\n";
    QTest::newRow("scripted-1500-deep") << "{% load mytags %}" + QByteArray("{% box %}").repeated(1500) + "x"
                                               + QByteArray("{% done %}").repeated(1500)
                                        << QByteArray() << false << false
                                        << "ERROR: Failed to write {output}: RangeError: Maximum call stack size exceeded., "
                                           "line 0, template.txt\n";
}

// What a template asks of the engine ends the publish with its own error, never with the
// program's death, and the earlier publish stays; a template that uses cycle in an include
// publishes.
void TestCommandLine::processTemplatesTheEngineCouldNotTake()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QByteArray, included);
    QFETCH(bool, limitMemory);
    QFETCH(bool, limitStack);
    QFETCH(QString, expected);
    if (limitMemory && !ForkedChild::addressSpaceCanBeLimited)
        QSKIP("a sanitized program cannot run with its address space limited");

    QTemporaryDir home;
    QTemporaryDir work;
    const auto exporter = consoleExporter(home, work, templateText);
    if (!included.isEmpty()) {
        QFile file(exporter->folder() + "/inc.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(included);
    }
    QVERIFY(writeScriptedTagLibrary(exporter->folder()));
    const QString output = work.filePath("out.txt");
    QVERIFY(writeEarlierPublish(output));
    ElementListModel document;
    document.setExporter(exporter.get());
    document.setExportFileName(output);
    for (int i = 0; i < 3; ++i) {
        Element *body = addBody(document, QString("b%1").arg(i), QSize(10, 10), QPointF(5, 5));
        for (int j = 0; j < 3; ++j)
            addCircle(body, QPointF(5, 5), 1 + j);
    }
    const QString project = work.filePath("project.okr");
    QVERIFY(ProjectFileWriter().write(project, &document));

    const Result result = run(home, {"--process", project}, 0, limitMemory ? rlim_t(1500) * 1024 * 1024 : 0,
                              limitStack ? rlim_t(1024) * 1024 : 0);
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    if (!expected.startsWith("ERROR: ")) {
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QString::fromUtf8(published.readAll()), expected);
        return;
    }
    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.out, "Processing " + project + "\n   writing: " + output + "\n");
    // The engine's own warning about a failed render may come first.
    const QString error = QString(expected).replace("{output}", output);
    QVERIFY2(result.err.endsWith("\n" + error) || result.err == error, qPrintable(result.err.right(400)));
    QCOMPARE(published.readAll(), QByteArray("published before\n"));
}

void TestCommandLine::processEndsWhatTheEngineCannotFinish_data()
{
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QByteArray>("library"); // grantlee/5.3/lib.qs of the exporter's folder
    QTest::addColumn<QByteArray>("bound");   // for the renderer, from the environment
    QTest::addColumn<QString>("ending");     // "kill": the test kills the renderer; "pipe": the template is one
    QTest::addColumn<QString>("error");      // after "ERROR: ", with {output} and {folder}

    const QString stopped = "The template engine stopped while rendering template.txt: ";
    const QString stack = stopped + "it ran out of stack space (32 MiB)";
    // Opened 100,000 times and never closed: the engine's parser descends once per tag while it
    // looks for the end tag, far past what its stack holds.
    const QList<QPair<const char *, QByteArray>> unclosed = {
        {"if", "{% if bodies %}"},
        {"for", "{% for body in bodies %}"},
        {"with", "{% with bodies as b %}"},
        {"spaceless", "{% spaceless %}"},
        {"filter", "{% filter lower %}"},
        {"ifequal", "{% ifequal bodies 1 %}"},
        {"ifnotequal", "{% ifnotequal bodies 1 %}"},
        {"ifchanged", "{% ifchanged %}"},
        {"autoescape", "{% autoescape on %}"},
        {"range", "{% range 3 as i %}"},
    };
    for (const auto &[tag, opener] : unclosed)
        QTest::addRow("unclosed-%s", tag) << opener.repeated(100000) << QByteArray() << QByteArray() << "" << stack;
    // 16,000 levels take the parser about twice what a default 8 MiB stack holds (the program runs
    // with that stack here): the engine's own thread has room for them, and its error is the one
    // the user sees.
    QTest::newRow("unclosed-if-past-8-mib")
        << QByteArray("{% if bodies %}").repeated(16000) << QByteArray() << QByteArray() << ""
        << "Failed to write {output}: Unclosed tag in template template.txt. Expected one of: (elif else endif), "
           "line 0, template.txt";
    // Blocks of 100,000 names grow the engine's memory before they reach the stack's end.
    QByteArray blocks;
    for (int i = 0; i < 100000; ++i)
        blocks += "{% block b" + QByteArray::number(i) + " %}";
    const QByteArray memory = "OSTREL_RENDER_MEMORY_MIB=256";
    const QString outOfMemory = stopped + "it ran out of memory (256 MiB)";
    QTest::newRow("unclosed-block") << blocks << QByteArray() << memory << "" << outOfMemory;

    // A scripted library that never ends, at load, in a tag's factory or in its render: the
    // program itself waits as long as it takes, so the test bounds the renderer's time.
    const QByteArray cpu = "OSTREL_RENDER_CPU_SECONDS=1";
    const QString outOfTime = stopped + "it used up its processor time (1 s)";
    const QByteArray loopTag = "function LoopFactory(tagContent, parser) { %1 return new Node(\"LoopNode\"); }\n"
                               "var LoopNode = function() { this.render = function(context) { %2 return \"\"; }; };\n"
                               "Library.addFactory(\"LoopFactory\", \"loop\");\n";
    const QByteArray endless = "while (true) {}";
    QTest::newRow("library-loops-at-load") << QByteArray("{% load lib %}x") << endless << cpu << "" << outOfTime;
    QTest::newRow("library-loops-in-factory") << QByteArray("{% load lib %}{% loop %}")
                                              << QString(loopTag).arg(endless, "").toUtf8() << cpu << "" << outOfTime;
    QTest::newRow("library-loops-in-render") << QByteArray("{% load lib %}{% loop %}")
                                             << QString(loopTag).arg("", endless).toUtf8() << cpu << "" << outOfTime;
    QTest::newRow("library-allocates") << QByteArray("{% load lib %}x")
                                       << QByteArray("var s = 'x'; var keep = [];\n"
                                                     "while (true) { s = s + s; keep.push(s.charAt(0)); }\n")
                                       << memory << "" << outOfMemory;
    // A library that throws, or does not parse, fails the load with the script engine's message.
    QTest::newRow("library-throws") << QByteArray("{% load lib %}x") << QByteArray("throw new Error(\"boom\");\n")
                                    << QByteArray() << "" << "Failed to write {output}: Error: boom, line 0, template.txt";
    QTest::newRow("library-syntax-error") << QByteArray("{% load lib %}x") << QByteArray("function (\n") << QByteArray()
                                          << "" << "Failed to write {output}: SyntaxError: Expected token `identifier', "
                                                   "line 0, template.txt";
    // Comments the engine's parser takes minutes over; the renderer dies under it.
    QTest::newRow("renderer-crashes") << QByteArray("{# c #}").repeated(4 * 1024 * 1024 / 7) << QByteArray()
                                      << QByteArray() << "kill" << stopped + "it crashed (signal 11)";
    QTest::newRow("template-is-a-pipe") << QByteArray() << QByteArray() << QByteArray() << "pipe"
                                        << "Failed to write {output}: Can't read {folder}/template.txt: it is not a "
                                           "regular file";
}

// Whatever the engine does in the renderer, the publish fails with a text that says why, the
// earlier files stay as they were, and nothing of the renderer is left.
void TestCommandLine::processEndsWhatTheEngineCannotFinish()
{
    QFETCH(QByteArray, templateText);
    QFETCH(QByteArray, library);
    QFETCH(QByteArray, bound);
    QFETCH(QString, ending);
    QFETCH(QString, error);
    if (bound.startsWith("OSTREL_RENDER_MEMORY_MIB") && !ForkedChild::addressSpaceCanBeLimited)
        QSKIP("a sanitized renderer cannot run with its address space limited");

    QTemporaryDir home;
    QTemporaryDir work;
    const auto exporter = consoleExporter(home, work, templateText);
    if (!library.isEmpty()) {
        QVERIFY(QDir().mkpath(exporter->folder() + "/grantlee/5.3"));
        QFile file(exporter->folder() + "/grantlee/5.3/lib.qs");
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(library), library.size());
    }
    std::optional<NamedPipe> pipe;
    if (ending == "pipe")
        QVERIFY(pipe.emplace(exporter->folder() + "/template.txt").isMade());
    const QString folder = work.filePath("published");
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + "/out.txt";
    QVERIFY(writeEarlierPublish(output));
    const QString project = writeProject(work.path(), exporter, output);
    QVERIFY(!project.isEmpty());

    QProcess process;
    QProcessEnvironment environment = childEnvironment(home);
    if (!bound.isEmpty())
        environment.insert(QString::fromUtf8(bound.split('=').at(0)), QString::fromUtf8(bound.split('=').at(1)));
#ifdef OSTREL_TEST_ADDRESS_SANITIZER
    // A sanitized renderer would take the fault's signal sent from outside for its own fault.
    if (ending == "kill")
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":handle_segv=0");
#endif
    process.setProcessEnvironment(environment);
    // The stack most systems give a program's threads, so that the engine's own is what counts.
    process.setChildProcessModifier([] {
        struct rlimit stack = {};
        if (::getrlimit(RLIMIT_STACK, &stack) == 0) {
            stack.rlim_cur = std::min<rlim_t>(stack.rlim_max, 8 * 1024 * 1024);
            ::setrlimit(RLIMIT_STACK, &stack);
        }
    });
    process.start(QStringLiteral(OSTREL_BINARY), {"--process", project});
    QVERIFY(process.waitForStarted());
    // Whatever happens, the row ends inside its own bound: the program and its renderer are
    // killed past it.
    const auto ended = qScopeGuard([&process] {
        if (process.state() == QProcess::NotRunning)
            return;
        for (const pid_t renderer : RendererProcesses::startedBy(pid_t(process.processId())))
            ::kill(renderer, SIGKILL);
        process.kill();
        process.waitForFinished(10000);
    });
    if (!bound.isEmpty() || ending == "kill") {
        const QList<pid_t> renderers = RendererProcesses::waitForStartedBy(pid_t(process.processId()), 60000);
        QCOMPARE(renderers.size(), 1);
        // The bound is the system's, set before the renderer ran: its limits say so.
        const QByteArray name = bound.startsWith("OSTREL_RENDER_MEMORY_MIB") ? "Max address space" : "Max cpu time";
        if (!bound.isEmpty()) {
            const QByteArray asked = bound.split('=').at(1);
            const QByteArray expected = name == "Max cpu time" ? asked : QByteArray::number(asked.toLongLong() << 20);
            const QPair<QByteArray, QByteArray> limit = RendererProcesses::limitOf(renderers.first(), name);
            QVERIFY2(!limit.first.isEmpty(), "the renderer ended before its limits could be read");
            QCOMPARE(limit.first, expected);
            if (name == "Max address space")
                QCOMPARE(limit.second, expected);
        }
        if (ending == "kill")
            QVERIFY(::kill(renderers.first(), SIGSEGV) == 0);
    }
    QVERIFY2(process.waitForFinished(rowBoundMs), "the program did not end within its bound; it was killed");

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 10);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
             "Processing " + project + "\n   writing: " + output + "\n");
    // The engine's own warnings may come first.
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const QString line = "ERROR: " + QString(error).replace("{output}", output).replace("{folder}", exporter->folder());
    const qsizetype at = err.lastIndexOf("ERROR: ");
    QVERIFY2(at == 0 || (at > 0 && err.at(at - 1) == u'\n'), qPrintable(err.right(400)));
    QCOMPARE(err.mid(at), line + "\n");
    QFile published(output);
    QVERIFY(published.open(QIODevice::ReadOnly));
    QCOMPARE(published.readAll(), QByteArray("published before\n"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"out.txt"}));
    QVERIFY(RendererProcesses::withVariable("HOME=" + QFile::encodeName(home.path())).isEmpty());
    if (pipe)
        QVERIFY(!pipe->readerWaited());
}

void TestCommandLine::processPastFileSizeLimit_data()
{
    QTest::addColumn<bool>("multiFile");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("length"); // bytes the template writes
    // Longer writes than the file's buffer come back short from the system; shorter ones fail
    // only when the buffer is written out at the end.
    QTest::newRow("single-file") << false << 16384 << 40000;
    QTest::newRow("single-file-buffered") << false << 4096 << 9000;
    QTest::newRow("multi-file") << true << 4096 << 9000;
}

void TestCommandLine::processPastFileSizeLimit()
{
    QFETCH(bool, multiFile);
    QFETCH(int, limit);
    QFETCH(int, length);

    QTemporaryDir home;
    QTemporaryDir work;
    ExporterFolder spec;
    spec.name = "limited";
    spec.multiFile = multiFile;
    spec.templateText = (multiFile ? QByteArray("--- small.txt ---\nsmall\n--- out.json ---\n") : QByteArray())
            + QByteArray(length, '7') + "\n";
    const auto exporter = knownExporter(home, work, spec);
    const QString folder = work.filePath("published");
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + "/out.json";
    QVERIFY(writeEarlierPublish(output));
    const QString project = writeBodies(work.filePath("project.okr"), exporter, multiFile ? folder : output, 1);
    QVERIFY(!project.isEmpty());

    const Result result = run(home, {"--process", project}, rlim_t(limit));
    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.err, "ERROR: Failed to write " + output + ": File too large\n");
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"out.json"}));
    QFile kept(output);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("published before\n"));
}

void TestCommandLine::processKilledHalfWayLeavesNothingNextTime_data()
{
    QTest::addColumn<QString>("next");
    // The same 1,500 files published again.
    QTest::newRow("same-project") << "same";
    // A project of two bodies: what the killed publish staged for the others goes as well.
    QTest::newRow("smaller-project") << "smaller";
    // The first publish still runs, and the second cannot read the boot id: that proves nothing
    // about the first, whose files stay.
    QTest::newRow("boot-id-unreadable") << "unreadable-boot";
}

void TestCommandLine::processKilledHalfWayLeavesNothingNextTime()
{
    QFETCH(QString, next);
    if (next == "unreadable-boot"
        && (::geteuid() != 0
            || QProcess::execute("unshare", {"-m", "sh", "-c", "mount --bind /dev/null /proc/sys/kernel/random/boot_id"}) != 0))
        QSKIP("the boot id cannot be hidden here");
    QTemporaryDir home;
    QTemporaryDir work;
    ExporterFolder spec;
    spec.name = "staged";
    spec.multiFile = true;
    // The files are staged one by one once the renderer has answered; each gets a long line.
    spec.templateText = "{% for body in bodies %}\n--- {{ body.name }}.txt ---\nnew {{ body.name }}\n"
                        + QByteArray(400, '#') + "\n{% endfor %}\n";
    const auto exporter = knownExporter(home, work, spec);
    const QString folder = work.filePath("published");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeEarlierPublish(folder + "/b1.txt"));
    QVERIFY(writeEarlierPublish(folder + "/b2.txt"));
    const QString large = writeBodies(work.filePath("large.okr"), exporter, folder, 1500);
    QVERIFY(!large.isEmpty());
    const QString small = writeBodies(work.filePath("small.okr"), exporter, folder, 2);
    QVERIFY(!small.isEmpty());

    const auto everything = [&folder]() {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        names.sort();
        return names;
    };
    const QProcessEnvironment environment = childEnvironment(home);
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(OSTREL_BINARY), {"--process", large});
    QVERIFY(first.waitForStarted());
    const auto stop = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished(5000);
    });
    // Held still once some files are staged, so that the publish is under way for as long as
    // the row needs.
    QElapsedTimer waited;
    waited.start();
    while (everything().filter(".~ostrel-new-").size() < 3 && waited.elapsed() < 120000)
        QTest::qWait(1);
    QVERIFY(::kill(pid_t(first.processId()), SIGSTOP) == 0);
    QVERIFY(everything().filter(".~ostrel-new-").size() >= 3);
    if (next == "unreadable-boot") {
        const QStringList staged = everything().filter(".~ostrel-new-");
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start("unshare", {"-m", "sh", "-c",
                                 "mount --bind /dev/null /proc/sys/kernel/random/boot_id && exec \"$0\" --process \"$1\"",
                                 QStringLiteral(OSTREL_BINARY), small});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        const QStringList after = everything();
        for (const QString &name : staged)
            QVERIFY2(after.contains(name), qPrintable(name));
        QCOMPARE(first.state(), QProcess::Running);
        return;
    }
    first.kill();
    QVERIFY(first.waitForFinished(5000));
    QVERIFY(!everything().filter(".~ostrel-new-").isEmpty());
    for (const char *name : {"/b1.txt", "/b2.txt"}) {
        QFile earlier(folder + name);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("published before\n"));
    }

    // Published again: what the killed publish left goes.
    const Result result = run(home, {"--process", next == "smaller" ? small : large});
    QCOMPARE(result.exitCode, 0);
    QStringList names;
    for (int i = 1; i <= (next == "smaller" ? 2 : 1500); ++i)
        names.append(QString("b%1.txt").arg(i));
    names.sort();
    QCOMPARE(everything(), names);
    QFile published(folder + "/b2.txt");
    QVERIFY(published.open(QIODevice::ReadOnly));
    QVERIFY(published.readAll().startsWith("new b2\n#"));
}

void TestCommandLine::processKeepsFilesThatLookLikeItsOwn()
{
    QTemporaryDir home;
    QTemporaryDir work;
    const auto exporter = Exporter::load(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters/chipmunk-json"));
    QVERIFY(exporter);
    const QString folder = work.filePath("published");
    const QStringList users({"release.publish-2024-05", "notes.publish-99999-1", "draft.json.publish-99998-keep3",
                             "index.json.publish-99997-0", "bodies/1-b1.json.publish-99996-keep1"});
    for (const QString &name : users) {
        QVERIFY(QDir().mkpath(QFileInfo(folder + "/" + name).path()));
        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's " + name.toUtf8());
    }
    const QString project = writeBodies(work.filePath("project.okr"), exporter, folder, 2);
    QVERIFY(!project.isEmpty());

    const Result result = run(home, {"--process", project});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    for (const QString &name : users) {
        QFile file(folder + "/" + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(file.readAll(), "the user's " + name.toUtf8());
    }
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    QStringList expected = users + QStringList({"index.json", "bodies/1-b1.json", "bodies/2-b2.json"});
    expected.sort();
    QCOMPARE(names, expected);
}

// The renderer ends while the answer is being staged: the process ends once what it staged is
// gone, and every earlier file keeps what it held.
void TestCommandLine::failedProcessLeavesNothingStaged()
{
    QTemporaryDir home;
    QTemporaryDir work;
    ExporterFolder spec;
    spec.name = "staged";
    spec.multiFile = true;
    // Every body's file, then a loop that renders nothing for as long as the row needs: the
    // files whose end has reached the program are staged meanwhile.
    spec.templateText = "{% for body in bodies %}\n--- {{ body.name }}.txt ---\nnew {{ body.name }}\n"
                        + QByteArray(400, '#') + "\n{% endfor %}\n"
                        "{% for a in bodies %}{% for b in bodies %}{% for c in bodies %}{% endfor %}{% endfor %}{% endfor %}";
    const auto exporter = knownExporter(home, work, spec);
    const QString folder = work.filePath("published");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeEarlierPublish(folder + "/b1.txt"));
    const QString project = writeBodies(work.filePath("project.okr"), exporter, folder, 2000);
    QVERIFY(!project.isEmpty());
    const auto everything = [&folder]() {
        QStringList names;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names.append(QDir(folder).relativeFilePath(it.next()));
        names.sort();
        return names;
    };

    QProcess process;
    process.setProcessEnvironment(childEnvironment(home));
    process.start(QStringLiteral(OSTREL_BINARY), {"--process", project});
    QVERIFY(process.waitForStarted());
    const auto stop = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished(5000);
    });
    QElapsedTimer waited;
    waited.start();
    while (everything().filter(".~ostrel-new-").size() < 1000 && waited.elapsed() < rowBoundMs
           && process.state() == QProcess::Running)
        QTest::qWait(5);
    QVERIFY2(everything().filter(".~ostrel-new-").size() >= 1000,
             qPrintable(QString("%1 files staged").arg(everything().filter(".~ostrel-new-").size())));
    const QList<pid_t> renderers = RendererProcesses::startedBy(pid_t(process.processId()));
    QCOMPARE(renderers.size(), 1);
    QVERIFY(::kill(renderers.first(), SIGKILL) == 0);
    QVERIFY(process.waitForFinished(rowBoundMs));
    // Right after the end, before anything else could sweep the folder.
    const QStringList left = everything();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 10);
    QCOMPARE(left, QStringList({"b1.txt"}));
    QFile earlier(folder + "/b1.txt");
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("published before\n"));
    QVERIFY2(QString::fromUtf8(process.readAllStandardError()).contains("ERROR: "), "the failure is not told");
}

void TestCommandLine::processIntoAClosedOutput_data()
{
    QTest::addColumn<QString>("reader");
    // A build script that only looks for the first line: its reader goes as soon as it has it.
    QTest::newRow("| grep -q Processing") << "grep -q Processing";
    QTest::newRow("| head -1") << "head -1";
    // The reader gone before the program writes anything, standard error as well, with every log
    // line written.
    QTest::newRow("both outputs closed, tracing") << QString();
}

// A standard output or error whose reader has gone makes the program's lines fail, not the
// program: every file is published and the exit code is 0.
void TestCommandLine::processIntoAClosedOutput()
{
    QFETCH(QString, reader);
    QTemporaryDir home;
    QTemporaryDir work;
    ExporterFolder spec;
    spec.name = "pieces";
    spec.multiFile = true;
    spec.templateText = "{% for b in bodies %}\n--- {{ b.name }}.txt ---\nname {{ b.name }}\n{% endfor %}\n";
    const auto exporter = knownExporter(home, work, spec);
    const QString folder = work.filePath("out");
    const QString project = writeBodies(work.filePath("level.okr"), exporter, folder, 5);
    QVERIFY(!project.isEmpty());

    QProcess program;
    QProcess readerProcess;
    program.setProcessEnvironment(childEnvironment(home));
    QStringList arguments = {"--process", project};
    if (reader.isEmpty()) {
        arguments.prepend("--tracing");
        program.setChildProcessModifier(ChildHome::closeOutputsInChild);
    } else {
        program.setStandardOutputProcess(&readerProcess);
        QStringList words = reader.split(' ');
        readerProcess.start(words.takeFirst(), words);
        QVERIFY(readerProcess.waitForStarted());
    }
    program.start(QStringLiteral(OSTREL_BINARY), arguments);
    QVERIFY2(program.waitForFinished(rowBoundMs), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    if (!reader.isEmpty()) {
        QVERIFY(readerProcess.waitForFinished(rowBoundMs));
        QCOMPARE(readerProcess.exitCode(), 0);
    }
    QMap<QString, QByteArray> expected;
    for (int i = 1; i <= 5; ++i)
        expected.insert(QString("b%1.txt").arg(i), QString("name b%1").arg(i).toUtf8());
    QCOMPARE(PlainFiles::below(folder), expected);
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"

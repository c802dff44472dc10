#include "elementlistmodel.h"
#include "projectfilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

// The desktop's own tools on the built program: after its first start on an X server the desktop
// knows the project type, names the editor as its default and opens a project file in the
// running editor. Every run has its own X server and its own home, data and config folders.
class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void desktopOpensProjects_data();
    void desktopOpensProjects();

private:
    QProcessEnvironment environment() const;
    // Runs a desktop tool to its end and returns its standard output; what it wrote to standard
    // error goes to errors, never among what it found.
    QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr,
                QString *errors = nullptr) const;
    QStringList windowsNamed(const QString &name, qint64 pid) const;
    // The editors running with this test's home: the ones it started, itself or through the desktop.
    QList<qint64> editorsOfThisTest() const;
    QString path(const QString &relative) const { return m_home->filePath(relative); }

    QProcess m_xserver;
    QString m_display;
    QString m_skipReason;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcess m_editor;
};

void TestDesktopIntegration::initTestCase()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_skipReason = QStringLiteral("Xvfb is not installed (scripts/setup.sh installs the package xvfb)");
        QSKIP(qPrintable(m_skipReason));
    }
    for (const char *tool : {"gio", "update-mime-database", "xdotool"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: run scripts/setup.sh").arg(QLatin1String(tool))));
    }
    // The server picks a free display itself and writes its number to standard output.
    m_xserver.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1400x900x24")});
    QVERIFY2(m_xserver.waitForStarted(), qPrintable(m_xserver.errorString()));
    while (!m_xserver.canReadLine())
        QVERIFY2(m_xserver.waitForReadyRead(20000), "Xvfb told no display number");
    m_display = QLatin1Char(':') + QString::fromLatin1(m_xserver.readLine().trimmed());
}

void TestDesktopIntegration::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir().mkpath(path(QStringLiteral(".config/Ostrel"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("runtime"))));
    QVERIFY(QFile::setPermissions(path(QStringLiteral("runtime")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // No update check from a test.
    QFile settings(path(QStringLiteral(".config/Ostrel/Ostrel.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nautoUpdatesEnabled=false\n");
}

void TestDesktopIntegration::cleanup()
{
    if (m_editor.state() != QProcess::NotRunning) {
        m_editor.kill();
        m_editor.waitForFinished(5000);
    }
    // An editor the desktop started for a row that failed goes with it.
    for (qint64 pid : editorsOfThisTest())
        ::kill(pid_t(pid), SIGKILL);
    m_home.reset();
}

void TestDesktopIntegration::cleanupTestCase()
{
    if (m_xserver.state() != QProcess::NotRunning) {
        m_xserver.terminate();
        if (!m_xserver.waitForFinished(5000))
            m_xserver.kill();
        m_xserver.waitForFinished(1000);
    }
}

QProcessEnvironment TestDesktopIntegration::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("XDG_DATA_DIRS"));
    environment.remove(QStringLiteral("XDG_CONFIG_DIRS"));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("TOV_LOG_FILE"), QString());
    return environment;
}

QString TestDesktopIntegration::run(const QString &program, const QStringList &arguments, int *exitCode,
                                    QString *errors) const
{
    // Into files, not pipes: what the tool starts (the desktop starts the editor) keeps its
    // output when the tool has ended, as it does on a desktop.
    static int runs = 0;
    const QString output = path(QStringLiteral("tool-%1.out").arg(++runs));
    const QString warningsFile = path(QStringLiteral("tool-%1.err").arg(runs));
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.setStandardOutputFile(output);
    tool.setStandardErrorFile(warningsFile);
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished(1000);
        qWarning() << program << arguments << "did not finish";
    }
    if (exitCode)
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    const auto readAll = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    if (errors)
        *errors = readAll(warningsFile);
    return readAll(output);
}

QStringList TestDesktopIntegration::windowsNamed(const QString &name, qint64 pid) const
{
    const QString found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"),
                                                          QString::number(pid), QStringLiteral("--name"), name});
    return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<qint64> TestDesktopIntegration::editorsOfThisTest() const
{
    const QString editor = QFileInfo(QStringLiteral(OSTREL_BINARY)).canonicalFilePath();
    const QByteArray home = "HOME=" + QFile::encodeName(m_home->path());
    QList<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != editor)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(home))
            pids.append(pid);
    }
    return pids;
}

void TestDesktopIntegration::desktopOpensProjects_data()
{
    QTest::addColumn<QByteArray>("userList");
    QTest::addColumn<QString>("defaultEntry");
    QTest::newRow("fresh profile") << QByteArray() << QStringLiteral("ostrel.desktop");
    QTest::newRow("user chose another program")
            << QByteArray("[Default Applications]\napplication/x-ostrel-spritesheet=hexviewer.desktop;\n")
            << QStringLiteral("hexviewer.desktop");
}

void TestDesktopIntegration::desktopOpensProjects()
{
    QFETCH(QByteArray, userList);
    QFETCH(QString, defaultEntry);
    if (!userList.isEmpty()) {
        QFile list(path(QStringLiteral(".config/mimeapps.list")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(userList);
        QVERIFY(QDir().mkpath(path(QStringLiteral(".local/share/applications"))));
        QFile viewer(path(QStringLiteral(".local/share/applications/hexviewer.desktop")));
        QVERIFY(viewer.open(QIODevice::WriteOnly));
        viewer.write("[Desktop Entry]\nType=Application\nName=Hex viewer\nExec=true %f\n"
                     "MimeType=application/octet-stream;application/x-ostrel-spritesheet;\n");
    }
    const QString project = path(QStringLiteral("game/level.okr"));
    {
        QVERIFY(QDir().mkpath(path(QStringLiteral("game"))));
        ElementListModel empty;
        QVERIFY(ProjectFileWriter().write(project, &empty));
    }

    // The first start, with no project, as from the desktop's menu.
    m_editor.setProcessEnvironment(environment());
    m_editor.setProcessChannelMode(QProcess::ForwardedChannels);
    m_editor.start(QStringLiteral(OSTREL_BINARY), {QStringLiteral("--gui")});
    QVERIFY2(m_editor.waitForStarted(), qPrintable(m_editor.errorString()));
    const QString socket = path(QStringLiteral("runtime/ostrel-open-requests"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) && QFile::exists(path(QStringLiteral(".local/share/mime/mime.cache")))
                                     && !windowsNamed(QStringLiteral("Ostrel"), m_editor.processId()).isEmpty(),
                             30000);
    QCOMPARE(m_editor.state(), QProcess::Running);

    // The type of a project file, its icon and the program the desktop opens it with.
    const QString info = run(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                                     QStringLiteral("standard::content-type,standard::icon"), project});
    QVERIFY2(info.contains(QStringLiteral("standard::content-type: application/x-ostrel-spritesheet")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("application-x-ostrel-spritesheet")), qPrintable(info));
    QVERIFY(QFile::exists(
            path(QStringLiteral(".local/share/icons/hicolor/256x256/mimetypes/application-x-ostrel-spritesheet.png"))));
    const QString mime = run(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("application/x-ostrel-spritesheet")});
    const QString defaultLine = mime.section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(defaultLine.contains(defaultEntry), qPrintable(mime));
    QVERIFY2(mime.contains(QStringLiteral("ostrel.desktop")), qPrintable(mime));
    if (defaultEntry != QLatin1String("ostrel.desktop")) {
        QFile list(path(QStringLiteral(".config/mimeapps.list")));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll(), userList);
        return;
    }

    // Opened from the desktop, the project shows in the running editor's window.
    int exitCode = -1;
    QString errors;
    const QString opened = run(QStringLiteral("gio"), {QStringLiteral("open"), project}, &exitCode, &errors);
    QVERIFY2(exitCode == 0, qPrintable(opened + errors));
    QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(QStringLiteral("level.okr"), m_editor.processId()).isEmpty(), 30000);
    QCOMPARE(m_editor.state(), QProcess::Running);

    // With no editor running (the killed one left its socket behind) the desktop starts one for
    // the project.
    const qint64 killed = m_editor.processId();
    m_editor.kill();
    QVERIFY(m_editor.waitForFinished(5000));
    const QString reopened = run(QStringLiteral("gio"), {QStringLiteral("open"), project}, &exitCode, &errors);
    QVERIFY2(exitCode == 0, qPrintable(reopened + errors));
    // Only a window of the editor the desktop started counts, not one the killed editor may
    // still have on a busy X server.
    qint64 pid = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                for (qint64 candidate : editorsOfThisTest()) {
                    if (!windowsNamed(QStringLiteral("level.okr"), candidate).isEmpty())
                        pid = candidate;
                }
                return pid > 0;
            }(),
            30000);
    QVERIFY(pid != killed);
    // The editor the desktop started is this test's to end.
    QVERIFY(QProcess::execute(QStringLiteral("kill"), {QString::number(pid)}) == 0);
}

QTEST_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"

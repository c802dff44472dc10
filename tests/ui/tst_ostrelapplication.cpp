#include "applicationresources.h"
#include "childhome.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterfixture.h"
#include "exporterregistry.h"
#include "gapplicationhooks.h"
#include "globalsettings.h"
#include "gmainwindow.h"
#include "mainwindow.h"
#include "ostrelapplication.h"
#include "element.h"
#include "fixturepolygon.h"
#include "projectfilewriter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QScopeGuard>
#include <QSettings>

#include "gopenrequestserver.h"
#include "grecentfileprovider.h"
#include "gaction.h"
#include "modaldialogdriver.h"
#include "namedpipe.h"
#include "processmemory.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include <vector>

namespace {
QString projectPath;

// The text of the next modal box goes to shown, and the box is closed.
void closeNextBoxTakingItsText(QString &shown)
{
    actOnNextModal([&shown](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            shown = box->text();
        modal->close();
    });
}

} // namespace

// The program's graphical road: "ostrel --gui project.okr" opens the project in a document
// window whose title names the file.
class TestOstrelApplication : public QObject
{
    Q_OBJECT

private slots:
    void projectFromCommandLineOpensInTitledWindow();
    void documentWindowMenus();
    void newDocumentIsAnEmptyProject();
    void projectTypeRegisteredWithDesktop();
    void exporterNameFallsBackToLastChosen();
    void rejectedExporterIsShownInABox();
    void handedOverMissingFileIsReported_data();
    void handedOverMissingFileIsReported();
    void truncatedProjectIsRefused();
    void hugeOrEndlessProjectIsRefused_data();
    void hugeOrEndlessProjectIsRefused();
    void start_data();
    void start();
    void editorOutlivesItsOutputsAndQuitsBySignal_data();
    void editorOutlivesItsOutputsAndQuitsBySignal();
};

void TestOstrelApplication::projectFromCommandLineOpensInTitledWindow()
{
    QTRY_COMPARE(GApplication::instance()->windowCount(), 1);
    QVERIFY(!GApplication::instance()->isLaunchPending());
    auto *window = qobject_cast<MainWindow *>(GApplication::instance()->windows().first());
    QVERIFY(window);
    QCOMPARE(window->currentFile(), projectPath);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModified());

    QWindow *titled = nullptr;
    QTRY_VERIFY([&titled]() {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            if (candidate->isVisible() && candidate->title().contains(QStringLiteral("level one.okr")))
                titled = candidate;
        }
        return titled != nullptr;
    }());
    QCOMPARE(titled, window->windowHandle());
}

void TestOstrelApplication::documentWindowMenus()
{
    GMainWindow *window = GApplication::instance()->windows().first();
    QStringList menus;
    for (QAction *action : window->menuBar()->actions())
        menus.append(action->text());
    // The empty entry is the separator between File and Edit.
    QCOMPARE(menus, (QStringList{"&File", "", "&Edit", "&View", "&Window", "&Help"}));
    QCOMPARE(window->size(), window->size().boundedTo(QSize(1300, 750)));
}

void TestOstrelApplication::newDocumentIsAnEmptyProject()
{
    GApplication::instance()->newDocument();
    QCOMPARE(GApplication::instance()->windowCount(), 2);
    auto *window = qobject_cast<MainWindow *>(GApplication::instance()->lastWindow());
    QVERIFY(window);
    QVERIFY(window->currentFile().isEmpty());
    QCOMPARE(window->model()->rowCount(), 0);
    QVERIFY(!window->isInUse());
}

void TestOstrelApplication::projectTypeRegisteredWithDesktop()
{
    // The registration went to the isolated data folder of this test.
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/mime/packages/x-ostrel-spritesheet.xml")));
}

void TestOstrelApplication::exporterNameFallsBackToLastChosen()
{
    GlobalSettings().setValue(QStringLiteral("lastExporter"), QStringLiteral("last-chosen"));
    QApplication::setActiveWindow(nullptr);
    QTRY_VERIFY(!GApplication::instance()->activeMainWindow());
    QCOMPARE(GApplicationHooks::instance().currentExporterName(), QStringLiteral("last-chosen"));

    GMainWindow *window = GApplication::instance()->windows().first();
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(GApplication::instance()->activeMainWindow(), window);
    QCOMPARE(GApplicationHooks::instance().currentExporterName(), window->exporterName());
    QVERIFY(!window->exporterName().isEmpty());
}

// A definition the registry rejects is named in a critical box without parent, and loading goes on.
void TestOstrelApplication::rejectedExporterIsShownInABox()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("exporters"));
    ExporterFixture::writeFolder(folder + QStringLiteral("/broken.v2"), "<exporter><name>box2d");
    ExporterFixture::writeFolder(folder + QStringLiteral("/good"), ExporterFixture::definition("rejection-test-good"));
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget *parent = nullptr;
    bool shown = false;
    actOnNextModal([&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            shown = true;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            parent = box->parentWidget();
        }
        modal->close();
    });
    ExporterRegistry::scanFolder(folder);
    QVERIFY(shown);
    QCOMPARE(title, QStringLiteral("Error"));
    QVERIFY2(text.startsWith(QStringLiteral("Failed to load exporter 'broken':\n")), qPrintable(text));
    QVERIFY(text.size() > QStringLiteral("Failed to load exporter 'broken':\n").size());
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!parent);
    QVERIFY(ExporterRegistry::instance().contains(QStringLiteral("rejection-test-good")));
    delete ExporterRegistry::instance().take(QStringLiteral("rejection-test-good"));
}

void TestOstrelApplication::handedOverMissingFileIsReported_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << false << "the file does not exist";
    // Opened, it would freeze every window of the editor until something writes to it.
    QTest::newRow("named pipe") << true << "it is not a regular file";
}

void TestOstrelApplication::handedOverMissingFileIsReported()
{
    QFETCH(bool, pipe);
    QFETCH(QString, reason);
    const int windows = GApplication::instance()->windowCount();
    const QString missing = QDir(QFileInfo(projectPath).path()).filePath(QStringLiteral("not there.okr"));
    std::unique_ptr<NamedPipe> fifo;
    if (pipe) {
        fifo = std::make_unique<NamedPipe>(missing);
        QVERIFY(fifo->isMade());
    }
    QString shown;
    closeNextBoxTakingItsText(shown);
    QByteArray program("ostrel"), gui("--gui"), document(missing.toLocal8Bit());
    std::atomic<int> result{-1};
    std::thread secondStart([&] {
        char *argv[] = {program.data(), gui.data(), document.data(), nullptr};
        result = handOpenRequestsToRunningInstance(QStringLiteral("Ostrel"), 3, argv);
    });
    QTRY_VERIFY(result != -1);
    secondStart.join();
    // Taken over, and the running editor says what a first start says, with the reason.
    QCOMPARE(result.load(), 1);
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown, QStringLiteral("Failed to open file %1: %2").arg(missing, reason));
    QTRY_COMPARE(GApplication::instance()->windowCount(), windows);
}

// A project whose data ends early must not open as a smaller project without a word: the user
// gets the reader's reason in the box and no window for the file.
void TestOstrelApplication::truncatedProjectIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.okr"));
    {
        ElementListModel project;
        project.setExporter(ExporterRegistry::instance().begin().value());
        auto *body = new Element(&project);
        body->setNameDirect(QStringLiteral("crate"));
        body->setSizeDirect(QSize(64, 32));
        project.appendRow(body);
        auto *polygon = new FixturePolygon(body);
        polygon->setPoints(QPolygonF({{0, 0}, {64, 0}, {64, 32}}));
        body->addFixture(polygon);
        QVERIFY(ProjectFileWriter().write(path, &project));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    // The file ends before the vertex count of the polygon: it read as a polygon without vertices.
    QVERIFY(file.resize(whole.size() - 4 - 3 * 16));
    file.close();

    // Files asked for before the launch only wait in the queue.
    QTRY_VERIFY(!GApplication::instance()->isLaunchPending());
    const int windows = GApplication::instance()->windowCount();
    QString shown;
    closeNextBoxTakingItsText(shown);
    GApplication::instance()->openFile(path);
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown, QStringLiteral("Failed to open file %1: the project file is damaged or cut short.").arg(path));
    QTRY_COMPARE(GApplication::instance()->windowCount(), windows);
    for (GMainWindow *window : GApplication::instance()->windows())
        QVERIFY(window->currentFile() != path);
}

void TestOstrelApplication::hugeOrEndlessProjectIsRefused_data()
{
    QTest::addColumn<QString>("road"); // how the user asks for the file
    QTest::addColumn<bool>("endless");
    for (const char *road : {"open", "recent", "hand-over"}) {
        QTest::newRow(qPrintable(QString("%1 sparse").arg(road))) << road << false;
        QTest::newRow(qPrintable(QString("%1 endless").arg(road))) << road << true;
    }
}

// A 10 GB project (a header, then a hole) blocked the window thread reading it whole and took
// gigabytes; a link to a file without end never returned. On every road that opens a project the
// editor refuses both at once with the reader's reason and keeps its windows as they were.
void TestOstrelApplication::hugeOrEndlessProjectIsRefused()
{
    QFETCH(QString, road);
    QFETCH(bool, endless);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.okr"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray("VRAN\0\0\0\5", 8)), qint64(8));
        QVERIFY(file.resize(qint64(10) * 1024 * 1024 * 1024));
    }
    QString expected = QStringLiteral("Failed to open file %1: it is larger than 256 MiB").arg(path);
    // A recent entry stays a project's path when the file is replaced later.
    if (road == QLatin1String("recent"))
        GRecentFileProvider::instance()->addFile(path);
    if (endless) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(QStringLiteral("/proc/self/pagemap"), path));
        expected = QStringLiteral("Unknown file format in %1").arg(path);
    }
    QTRY_VERIFY(!GApplication::instance()->isLaunchPending());
    const int windows = GApplication::instance()->windowCount();
    QString shown;
    closeNextBoxTakingItsText(shown);
    const qint64 peakBefore = peakMemoryKiB();
    QElapsedTimer clock;
    clock.start();
    std::thread secondStart;
    std::atomic<int> result{-1};
    QByteArray program("ostrel"), gui("--gui"), document(path.toLocal8Bit());
    if (road == QLatin1String("open")) {
        GApplication::instance()->openFile(path);
    } else if (road == QLatin1String("recent")) {
        GAction *newest = GRecentFileProvider::instance()->actions().first();
        QCOMPARE(newest->data().toString(), path);
        newest->trigger();
    } else {
        secondStart = std::thread([&] {
            char *argv[] = {program.data(), gui.data(), document.data(), nullptr};
            result = handOpenRequestsToRunningInstance(QStringLiteral("Ostrel"), 3, argv);
        });
    }
    QTRY_VERIFY(!shown.isEmpty());
    const qint64 elapsed = clock.elapsed();
    if (secondStart.joinable()) {
        secondStart.join();
        QCOMPARE(result.load(), 1);
    }
    QCOMPARE(shown, expected);
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
    QVERIFY2(peakMemoryKiB() - peakBefore < 64 * 1024, qPrintable(QString::number(peakMemoryKiB() - peakBefore)));
    QTRY_COMPARE(GApplication::instance()->windowCount(), windows);
    for (GMainWindow *window : GApplication::instance()->windows())
        QVERIFY(window->currentFile() != path);
}

void TestOstrelApplication::start_data()
{
    QTest::addColumn<bool>("exporters");
    QTest::addColumn<bool>("sameNameInDocuments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("relative name, same name in documents") << true << true << 0 << "opened: game/level.okr from start";
    QTest::newRow("relative name only in start folder") << true << false << 0 << "opened: game/level.okr from start";
    QTest::newRow("exporter error") << false << false << 1 << "box: No exporters found";
}

// "cd game && ostrel --gui level.okr" as a user types it, in a home of its own.
void TestOstrelApplication::start()
{
    QFETCH(bool, exporters);
    QFETCH(bool, sameNameInDocuments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("game")));
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    const auto writeLevel = [](const QString &path, const QString &exportName) {
        ElementListModel project;
        project.setExporter(ExporterRegistry::instance().begin().value());
        project.setExportFileName(QFileInfo(path).dir().filePath(exportName));
        return ProjectFileWriter().write(path, &project);
    };
    QVERIFY(writeLevel(home.filePath(QStringLiteral("game/level.okr")), QStringLiteral("from start")));
    if (sameNameInDocuments)
        QVERIFY(writeLevel(home.filePath(QStringLiteral("Documents/level.okr")), QStringLiteral("from documents")));

    QProcessEnvironment environment = ChildHome::environment(home);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.filePath(QStringLiteral("game")));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--start-scenario"), exporters ? QStringLiteral("exporters") : QStringLiteral("none"),
                   QStringLiteral("level.okr")});
    QVERIFY(program.waitForFinished(20000));
    const QString printed = QString::fromLocal8Bit(program.readAll()).replace(home.path() + QLatin1Char('/'), QString());
    QVERIFY2(printed.contains(output), qPrintable(printed));
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY(!printed.contains(QStringLiteral("Documents")));
}

namespace {

// An argc/argv pair that lives as long as the application built from it.
struct CommandLine
{
    explicit CommandLine(std::vector<QByteArray> words) : storage(std::move(words))
    {
        for (QByteArray &word : storage)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
        count = int(storage.size());
    }
    std::vector<QByteArray> storage;
    std::vector<char *> pointers;
    int count = 0;
};

// The child of start(): the program's own start-up with the given command line; it reports each
// message box it closes and, once launched, each window's file, then quits.
int startScenario(char *programPath, const char *exporters, const char *name)
{
    QCoreApplication::setOrganizationName(QStringLiteral(OSTREL_ORGANIZATION_NAME));
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    if (QByteArray(exporters) == "exporters")
        GlobalSettings().setValue(QStringLiteral("customExporterPath"), QStringLiteral(OSTREL_RESOURCES_DIR "/exporters"));
    CommandLine commandLine({QByteArray(programPath), "--gui", QByteArray(name)});
    OstrelApplication application(commandLine.count, commandLine.pointers.data());
    QTimer watch;
    bool reported = false;
    QObject::connect(&watch, &QTimer::timeout, &application, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                std::printf("box: %s\n", qPrintable(box->text()));
            modal->close();
        } else if (!application.isLaunchPending() && !application.isOpeningFiles() && application.windowCount() > 0
                   && !reported) {
            reported = true;
            for (GMainWindow *window : application.windows()) {
                auto *main = qobject_cast<MainWindow *>(window);
                std::printf("opened: %s %s\n", qPrintable(window->currentFile()),
                            main ? qPrintable(QFileInfo(main->model()->exportFileName()).fileName()) : "");
            }
            application.closeAllWindowsAndQuit();
        }
        std::fflush(stdout);
    });
    watch.start(10);
    return application.exec();
}

} // namespace

void TestOstrelApplication::editorOutlivesItsOutputsAndQuitsBySignal_data()
{
    QTest::addColumn<bool>("outputsClosed");
    QTest::addColumn<int>("signal");
    // A launcher whose log pipe has gone: every log line of the editor meets a reader that is gone.
    QTest::newRow("outputs closed, SIGTERM") << true << int(SIGTERM);
    // A terminal's Ctrl+C, and the terminal closed.
    QTest::newRow("SIGINT") << false << int(SIGINT);
    QTest::newRow("SIGHUP") << false << int(SIGHUP);
}

// The built editor, logging every level, with its standard output and error into pipes whose
// reader has gone: it keeps running, opens what a second start hands it and keeps it in its
// recent files; a quit signal then ends it as Exit does, with the open files remembered.
void TestOstrelApplication::editorOutlivesItsOutputsAndQuitsBySignal()
{
    QFETCH(bool, outputsClosed);
    QFETCH(int, signal);
    QTemporaryDir home;
    const QString settingsFile = home.filePath(QStringLiteral(".config/" OSTREL_ORGANIZATION_NAME "/Ostrel.conf"));
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("autoUpdatesEnabled"), false);
    }
    const QString first = home.filePath(QStringLiteral("first.okr"));
    const QString second = home.filePath(QStringLiteral("second.okr"));
    for (const QString &path : {first, second}) {
        ElementListModel project;
        project.setExporter(ExporterRegistry::instance().begin().value());
        QVERIFY(ProjectFileWriter().write(path, &project));
    }
    QProcessEnvironment environment = ChildHome::environment(home);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=true"));
    environment.remove(QStringLiteral("TOV_LOG_FILE"));

    QProcess editor;
    editor.setProcessEnvironment(environment);
    if (outputsClosed) {
        editor.setChildProcessModifier(ChildHome::closeOutputsInChild);
    } else {
        editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    editor.start(QStringLiteral(OSTREL_BINARY), {QStringLiteral("--gui"), QStringLiteral("--tracing"), first});
    QVERIFY(editor.waitForStarted());
    const auto cleanup = qScopeGuard([&editor] {
        if (editor.state() != QProcess::NotRunning) {
            editor.kill();
            editor.waitForFinished();
        }
    });
    const auto recentFiles = [&settingsFile] {
        return QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("recentFileList")).toStringList();
    };
    QTRY_VERIFY_WITH_TIMEOUT(recentFiles().contains(first) || editor.state() == QProcess::NotRunning, 30000);
    QCOMPARE(editor.state(), QProcess::Running);

    // A second start hands its file to the running editor.
    QProcess secondStart;
    secondStart.setProcessEnvironment(environment);
    secondStart.start(QStringLiteral(OSTREL_BINARY), {QStringLiteral("--gui"), second});
    QVERIFY(secondStart.waitForFinished(30000));
    QCOMPARE(secondStart.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(recentFiles().contains(second) || editor.state() == QProcess::NotRunning, 30000);
    QCOMPARE(editor.state(), QProcess::Running);

    QCOMPARE(::kill(pid_t(editor.processId()), signal), 0);
    QVERIFY2(editor.waitForFinished(30000), "the signal did not end the editor");
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), 0);
    // As Exit leaves them: the windows' files, for the next start.
    QCOMPARE(QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("openFileList")).toStringList(),
             (QStringList{first, second}));
}

int main(int argc, char **argv)
{
    initApplicationResources();
    if (argc > 3 && QByteArray(argv[1]) == "--start-scenario")
        return startScenario(argv[0], argv[2], argv[3]);
    QTemporaryDir dir;
    // The application registers its project type with the desktop; never the user's own one.
    QTemporaryDir desktopData;
    qputenv("XDG_DATA_HOME", QFile::encodeName(desktopData.path()));
    projectPath = dir.filePath(QStringLiteral("level one.okr"));
    QCoreApplication::setOrganizationName(QStringLiteral(OSTREL_ORGANIZATION_NAME));
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    // This test program does not sit beside the built-in exporters.
    GlobalSettings().setValue(QStringLiteral("customExporterPath"),
                              QStringLiteral(OSTREL_RESOURCES_DIR "/exporters"));

    CommandLine commandLine({QByteArray(argv[0]), "--gui", projectPath.toLocal8Bit()});
    OstrelApplication application(commandLine.count, commandLine.pointers.data());
    {
        ExporterRegistry::loadAll();
        ElementListModel project;
        project.setExporter(ExporterRegistry::instance().begin().value());
        if (!ProjectFileWriter().write(projectPath, &project))
            qFatal("cannot write the project");
    }
    TestOstrelApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ostrelapplication.moc"

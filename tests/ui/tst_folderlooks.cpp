#include "childhome.h"
#include "testsupportapplication.h"
#include "testsupportpanels.h"
#include "testsupportscript.h"

#include "elementlist.h"
#include "elementlistmodel.h"
#include "exporterregistry.h"
#include "filelook.h"
#include "gaction.h"
#include "grecentfileprovider.h"
#include "mainwindow.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// What a window may take on its thread while the system does not answer.
constexpr int longestGapMs = 100;

// A project of one body in folder, as the program writes it.
QString writeProject(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    ElementListModel project;
    project.setExporter(ExporterRegistry::instance().begin().value());
    const QString path = folder + QLatin1Char('/') + name;
    return ProjectFileWriter().write(path, &project) ? path : QString();
}

// The child of editorStartsWhileARecentFileHangs: the program's own start with a recent file in a
// folder whose looks do not answer. It says when its window shows, and whether a look at the
// folder was held then; the folder answers again after that, or after 10 s.
int startScenario(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    StallingWrites::stallBelow(QFile::encodeName(QString::fromLocal8Bit(argv[2])), StallingWrites::Calls::Looks);
    std::thread fallback([] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        StallingWrites::release();
    });
    fallback.detach();
    QByteArray program(argv[0]);
    char *arguments[] = {program.data(), nullptr};
    int count = 1;
    OstrelApplication application(count, arguments);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &application, [&] {
        for (GMainWindow *window : application.windows()) {
            if (window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed()) {
                std::printf("shown after %lld ms, %s\n", static_cast<long long>(clock.elapsed()),
                            StallingWrites::waiting() > 0 ? "a look held" : "nothing held");
                std::fflush(stdout);
                watch.stop();
                StallingWrites::release();
                application.closeAllWindowsAndQuit();
                return;
            }
        }
    });
    watch.start(5);
    Q_UNUSED(argc);
    return application.exec();
}

// The window that shows the file, if any.
GMainWindow *showing(const QString &file)
{
    for (GMainWindow *window : GApplication::instance()->windows()) {
        if (window->currentFile() == file)
            return window;
    }
    return nullptr;
}

} // namespace

// Save As, Add sprites, Open recent and a dropped folder on a share that stops answering:
// the window keeps answering, says that the folder does not answer, and goes on once it answers
// again; the editor starts at once whatever its recent files' folders do.
class TestFolderLooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void intoAFolderThatDoesNotAnswer_data();
    void intoAFolderThatDoesNotAnswer();
    void editorStartsWhileARecentFileHangs();

private:
    QTemporaryDir m_dir;
};

void TestFolderLooks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(GApplication::instance()->windowCount() >= 1, 60000);
}

void TestFolderLooks::cleanup()
{
    StallingWrites::release();
}

void TestFolderLooks::intoAFolderThatDoesNotAnswer_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("Save As") << "Save As";
    QTest::newRow("Add sprites") << "Add sprites";
    QTest::newRow("Open recent") << "Open recent";
    QTest::newRow("a folder dropped on the body list") << "Drop";
}

void TestFolderLooks::intoAFolderThatDoesNotAnswer()
{
    QFETCH(QString, road);
    const QString base = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')));
    const QString hung = base + QStringLiteral("/share");
    QVERIFY(QDir().mkpath(hung));
    const QString canonicalHung = QFileInfo(hung).canonicalFilePath();
    const QString project = writeProject(base + QStringLiteral("/local"), QStringLiteral("level.okr"));
    QVERIFY(!project.isEmpty());
    QString target; // what the road asks for in the folder that hangs
    if (road == QLatin1String("Save As")) {
        target = canonicalHung + QStringLiteral("/saved.okr");
    } else if (road == QLatin1String("Add sprites") || road == QLatin1String("Drop")) {
        QTemporaryDir sprites(hung + QStringLiteral("/XXXXXX"));
        sprites.setAutoRemove(false);
        target = QFileInfo(panels::writePng(sprites, QStringLiteral("crate.png"))).canonicalFilePath();
    } else {
        target = writeProject(canonicalHung, QStringLiteral("recent.okr"));
        GRecentFileProvider::instance()->addFile(target);
        QTRY_COMPARE(GRecentFileProvider::instance()->newestFile(), target);
    }

    auto *window = new MainWindow;
    const QPointer<MainWindow> guard(window);
    const auto closeWindow = qScopeGuard([&guard] { delete guard.data(); });
    QVERIFY(window->loadDocument(project));
    window->setCurrentFile(project);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The user works in this window: what the application says goes to it.
    QVERIFY(panels::activeAgain(window));
    window->setSaveFileChooser([target](QWidget *, const QString &, const QString &, const GFileTypeList &) { return target; });
    window->bodyList()->setSpriteChooser([target](QWidget *, const QString &, const QString &, const QString &) {
        return QStringList{target};
    });
    QSignalSpy said(window->statusBar(), &QStatusBar::messageChanged);
    const int windowsBefore = GApplication::instance()->windowCount();

    StallingWrites::stallBelow(QFile::encodeName(canonicalHung), StallingWrites::Calls::Looks);
    Releaser releaser;
    // A window that waits on the folder on its own thread comes back then, and fails on its gap.
    releaser.startIn(3 * FileLook::answerBound);
    Script script;
    const QString silence = FileLook::silenceText(road == QLatin1String("Save As") ? canonicalHung
                                                  : road == QLatin1String("Drop") ? QFileInfo(target).absolutePath()
                                                                                  : target);
    script.then(QStringLiteral("the road starts"), [] { return true; }, [&] {
        script.watchGaps();
        if (road == QLatin1String("Save As")) {
            window->saveAsAction()->trigger();
        } else if (road == QLatin1String("Add sprites")) {
            window->addSpritesAction()->trigger();
        } else if (road == QLatin1String("Drop")) {
            // The folder that holds the sprite, as a file manager drags it.
            if (!panels::dropOnBodyList(*window, {QUrl::fromLocalFile(QFileInfo(target).absolutePath())}, false))
                script.fail(QStringLiteral("the body list refused the folder"));
        } else {
            // File > Open recent: the entry of the file on the share.
            for (GAction *entry : GRecentFileProvider::instance()->actions()) {
                if (entry->isVisible() && entry->data().toString() == target) {
                    entry->trigger();
                    return;
                }
            }
            script.fail(QStringLiteral("Open recent does not list %1").arg(target));
        }
    });
    script.then(QStringLiteral("the window says that the folder does not answer"),
                [&] { return panels::saidBy(said).contains(silence); }, [&] {
                    script.stopWatching();
                    if (releaser.released())
                        script.fail(QStringLiteral("the window spoke only once the folder answered again"));
                    releaser.releaseNow();
                });
    script.then(QStringLiteral("the road goes on once the folder answers"), [&] {
        if (road == QLatin1String("Save As"))
            return !window->isSavingAs() && window->currentFile() == target;
        if (road == QLatin1String("Add sprites"))
            return !window->bodyList()->isAddingSprites() && window->model()->rowCount() == 1;
        if (road == QLatin1String("Drop"))
            return !window->model()->isTakingDrops() && window->model()->rowCount() == 1;
        return !GApplication::instance()->isOpeningFiles() && showing(target);
    });
    QVERIFY2(script.run(30000), qPrintable(script.failure() + QLatin1Char(' ') + panels::saidBy(said).join(QLatin1Char('|'))));
    QVERIFY2(script.longestGap() < longestGapMs,
             qPrintable(QStringLiteral("the window's thread stalled for %1 ms").arg(script.longestGap())));

    // What the user sees next: the project saved there, the sprite in the list, the project open.
    if (road == QLatin1String("Save As")) {
        QVERIFY(!window->isModified());
        const std::unique_ptr<ElementListModel> saved = ProjectFileReader().load(target);
        QCOMPARE(saved->rowCount(), 0);
    } else if (road == QLatin1String("Add sprites") || road == QLatin1String("Drop")) {
        QCOMPARE(window->model()->elementAt(0)->name(), QStringLiteral("crate"));
        QCOMPARE(window->model()->undoStack()->count(), 1);
    } else {
        // In the window the launch left empty, or a new one.
        QVERIFY(GApplication::instance()->windowCount() <= windowsBefore + 1);
        auto *opened = qobject_cast<MainWindow *>(showing(target));
        QVERIFY(opened && opened != window && opened->isVisible());
        QVERIFY(!opened->isModified());
    }
}

// The first start with a recent file on a share that does not answer shows its window while the
// look at that file is still held.
void TestFolderLooks::editorStartsWhileARecentFileHangs()
{
    QTemporaryDir home;
    const QString hung = QFileInfo(home.path()).canonicalFilePath() + QStringLiteral("/share");
    const QString recent = writeProject(hung, QStringLiteral("level.okr"));
    QVERIFY(!recent.isEmpty());
    {
        QSettings settings(home.filePath(QStringLiteral(".config/" OSTREL_ORGANIZATION_NAME "/Ostrel.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("recentFileList"), QStringList{recent});
        settings.setValue(QStringLiteral("customExporterPath"), QStringLiteral(OSTREL_RESOURCES_DIR "/exporters"));
        settings.setValue(QStringLiteral("autoUpdatesEnabled"), false);
    }
    QProcessEnvironment environment = ChildHome::environment(home);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-scenario"), hung});
    QVERIFY2(child.waitForFinished(60000), "the editor did not end");
    const QString printed = QString::fromLocal8Bit(child.readAllStandardOutput());
    qInfo("%s", qPrintable(printed.trimmed()));
    QVERIFY2(printed.contains(QStringLiteral(", a look held")), qPrintable(printed));
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--start-scenario") == 0)
        return startScenario(argc, argv);
    return runWithApplication<TestFolderLooks>(argc, argv);
}

#include "tst_folderlooks.moc"

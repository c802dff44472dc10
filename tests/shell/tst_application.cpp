/*
 * Takes a single TestApplication through launch, opening files, modal dialogs, menus, quitting and
 * errors. The test functions share it and run in the order declared, which matters:
 * queueDuringLaunch() needs the launch still pending, and its call of openQueuedFiles() lets the
 * later tests open files directly. Files open asynchronously, so tests wait on isOpeningFiles(),
 * and cleanup() removes windows between tests. What needs a second process or a fresh application
 * is done by starting this same executable again, with main() picking the scenario when the first
 * argument names one.
 */
#include "applicationresources.h"
#include "crashdumpfolder.h"
#include "error.h"
#include "feedbackdialog.h"
#include "gaction.h"
#include "gapplicationhooks.h"
#include "gtranslationmanager.h"
#include "gfileassociationhandlerlinux.h"
#include "gopenrequestserver.h"
#include "grecentfileprovider.h"
#include "gsettings.h"
#include "modaldialogdriver.h"
#include "testsupportdocument.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFileOpenEvent>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <stdexcept>

// The application object: construction, actions, the open-file queue, opening documents in the
// right window, quitting and the Window menu, and errors escaping event handlers.
namespace {
// Set by main() from QDir::currentPath() before the application is built, so it is spelled the way
// the system reports the folder, not the way the temporary folder was named.
QString startedIn;
}

// The trailing underscore keeps this test object apart from TestApplication, the application under
// test. main() builds both on its stack, so m_app is borrowed, and m_dir goes with its files when
// the tests are over.
class TestApplication_ : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void constructedState();
    void queueDuringLaunch();
    void relativeNameOpensInStartFolder_data();
    void relativeNameOpensInStartFolder();
    void noHandOverDuringCrashReport();
    void servesOpenRequests();
    void answersTheOnlineServices();
    void launchStepsCallTheServices();
    void launchOffersCrashReport();
    void actions();
    void actionsRunTheOperations();
    void sameFileOpensOnce_data();
    void sameFileOpensOnce();
    void emptyActiveWindowIsReused();
    void fileOpenElsewhereClosesEmptyActiveWindow();
    void failedLoads();
    void filesAskedForDuringModalDialogOpenAfterIt();
    void handedOverFileWaitsForModalDialog();
    void quitStopsAtRefusingWindow();
    void quitEndsEventLoopAndRemembersFiles();
    void closingLastWindowQuits();
    void quitWithoutWindowsQuitsAtOnce();
    void windowMenu();
    void errorsEscapingEventHandlers();
    void openFileListWrittenAtExit();
    void commandLineMode();
    void settingsNotWrittenToldOnce();
    void reportCrash_data();
    void reportCrash();

private:
    TextWindow *open(const QString &path);
    static int runEventLoop(const std::function<void()> &start);
    static QProcess *child(const QStringList &arguments);

    QTemporaryDir m_dir;
    TestApplication *m_app = nullptr;
};

namespace {

// Deletes what deleteLater() left behind. Deferred deletions are sent explicitly because
// processEvents() by itself can leave them for the outer event loop, and the checks on QPointer
// and window counts need the objects gone.
void flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Throws from inside event delivery.
class Thrower : public QObject
{
public:
    // 0 throws Error, 1 a std::runtime_error, and other values an int, which derives from no
    // exception type.
    int kind = 0;

protected:
    bool event(QEvent *event) override
    {
        // Other events, among them those Qt sends on its own, go to the base class, so the throw
        // comes just when a test asks.
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (kind == 0)
            throw Error(QStringLiteral("disk <full>"));
        if (kind == 1)
            throw std::runtime_error("bad & worse");
        throw 42;
    }
};

} // namespace

void TestApplication_::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_app = static_cast<TestApplication *>(GApplication::instance());
    QVERIFY(m_app);
    registerTextDocumentType();
}

void TestApplication_::cleanup()
{
    // A dialog left by a failed test goes first, as it would hold back files and block the windows
    // of the next test.
    if (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
    m_app->deleteAllWindows();
    flush();
}

// Opens a file and gives its window, taken to be the last one. The result is null when opening
// does not finish in time or the last window is no TextWindow, so most callers check it before
// use.
TextWindow *TestApplication_::open(const QString &path)
{
    m_app->openFile(path);
    // Which window shows the file is asked off the window's thread first.
    if (!QTest::qWaitFor([this] { return !m_app->isOpeningFiles(); }))
        return nullptr;
    return qobject_cast<TextWindow *>(m_app->lastWindow());
}

// Runs start inside exec(), since a quit asked for before the loop runs would have no effect. The
// result is the exit code: 0 for a normal quit, 99 when nothing ended the loop within three
// seconds, which turns a hang into a failed comparison.
int TestApplication_::runEventLoop(const std::function<void()> &start)
{
    QTimer::singleShot(0, start);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(3000);
    return QCoreApplication::exec();
}

// Starts this executable again and returns at once, so the caller can go on handling events the
// child depends on. The caller owns the process; both output channels come back as one.
QProcess *TestApplication_::child(const QStringList &arguments)
{
    auto *process = new QProcess;
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start();
    return process;
}

void TestApplication_::constructedState()
{
    QCOMPARE(QCoreApplication::applicationName(), QString("OstrelShellTest"));
    QCOMPARE(QCoreApplication::organizationName(), QString("OstrelTests"));
    QCOMPARE(QCoreApplication::applicationVersion(), QString("2.1.0"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("OstrelShellTest"));
    QCOMPARE(m_app->productId(), QString("vk"));
    // The application itself decides when the last window ends the program, as
    // closingLastWindowQuits() shows; Qt's own rule is off.
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    QVERIFY(!QApplication::isEffectEnabled(Qt::UI_AnimateTooltip));
    QVERIFY(!QGuiApplication::windowIcon().isNull());
    QVERIFY(m_app->windowMenu());
    QCOMPARE(m_app->windowMenu()->title(), QString("&Window"));
    QVERIFY(!m_app->windowMenu()->parent());
    QVERIFY(m_app->isFirstStart());
    // The folder the program started in stays what relative names mean, wherever the current
    // folder went since.
    QCOMPARE(m_app->startFolder(), startedIn);
    QCOMPARE(m_app->absoluteStartPath("level.txd"), startedIn + "/level.txd");
    QCOMPARE(m_app->absoluteStartPath("/elsewhere/level.txd"), QString("/elsewhere/level.txd"));
}

// While the launch is pending, openFile() adds to a queue and opens no window. The queue grows to
// first and the C: path, is replaced by second alone when the file open event comes, grows to
// second and first, and then opens in that order.
void TestApplication_::queueDuringLaunch()
{
    QVERIFY(m_app->isLaunchPending());
    const QString first = writeTextDocument(m_dir.filePath("queue/first.txd"), "1");
    const QString second = writeTextDocument(m_dir.filePath("queue/second.txd"), "2");
    // openFile() has to turn the backslashes back into slashes, whereas queueOpenFile() below
    // keeps its text untouched.
    QString backslashed = first;
    backslashed.replace('/', '\\');
    m_app->openFile(backslashed);
    QTRY_VERIFY(!m_app->isOpeningFiles());
    QCOMPARE(m_app->openFileQueue(), QStringList{first});
    QCOMPARE(m_app->windowCount(), 0);
    m_app->queueOpenFile(QStringLiteral("C:\\as\\given.txd"));
    QCOMPARE(m_app->openFileQueue(), (QStringList{first, "C:\\as\\given.txd"}));

    // The desktop's request replaces what was queued.
    QFileOpenEvent event(second);
    QCoreApplication::sendEvent(m_app, &event);
    QCOMPARE(m_app->openFileQueue(), QStringList{second});
    m_app->openFile(first);
    QTRY_VERIFY(!m_app->isOpeningFiles());
    QCOMPARE(m_app->openFileQueue(), (QStringList{second, first}));

    m_app->openQueuedFiles();
    QTRY_VERIFY(!m_app->isOpeningFiles());
    QVERIFY(!m_app->isLaunchPending());
    QCOMPARE(m_app->windowCount(), 2);
    QCOMPARE(m_app->windows().at(0)->currentFile(), second);
    QCOMPARE(m_app->windows().at(1)->currentFile(), first);
}

void TestApplication_::relativeNameOpensInStartFolder_data()
{
    QTest::addColumn<bool>("sameNameInDocuments");
    QTest::newRow("same name in documents") << true;
    QTest::newRow("only in the start folder") << false;
}

// A relative name is resolved against the start folder, even when the documents folder has a file
// of that name. The differing contents tell which one was loaded, and the recent list, the window
// menu and saving must all use the absolute path.
void TestApplication_::relativeNameOpensInStartFolder()
{
    QFETCH(bool, sameNameInDocuments);
    const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    QVERIFY(!documents.isEmpty());
    // Takes away what the previous row wrote, so that the second row really has the name in one
    // folder.
    QFile::remove(documents + "/relative.txd");
    if (sameNameInDocuments)
        writeTextDocument(documents + "/relative.txd", "in documents");
    const QString wanted = writeTextDocument(startedIn + "/relative.txd", "in start folder");

    // What "--gui relative.txd" asks for.
    TextWindow *window = open("relative.txd");
    QVERIFY(window);
    QCOMPARE(window->text(), QString("in start folder"));
    QCOMPARE(window->currentFile(), wanted);
    QCOMPARE(GRecentFileProvider::instance()->newestFile(), wanted);
    m_app->updateWindowMenu();
    QCOMPARE(m_app->windowMenuActions().last()->text(), wanted);
    // Saving goes back to the same file.
    window->modify("saved");
    window->save();
    QFile saved(wanted);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("saved"));
    QFile::remove(wanted);
}

// The child gets its own runtime folder, because this process is serving requests under the same
// application name. Inside its crash report it tries a hand-over itself and prints the result.
// Exit code 1 is the end of a crash report start; crashHandOverScenario() returns 2 if the
// constructor comes back.
void TestApplication_::noHandOverDuringCrashReport()
{
    // The crash report of a restarted program is up while the user starts the program with a file.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString file = writeTextDocument(m_dir.filePath("crash/while reporting.txd"), "r");
    QProcess reporter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    reporter.setProcessEnvironment(environment);
    reporter.setProcessChannelMode(QProcess::MergedChannels);
    reporter.start(QCoreApplication::applicationFilePath(), {"--crash-hand-over-scenario", file, "--report-crash"});
    QVERIFY(reporter.waitForFinished(20000));
    const QByteArray output = reporter.readAll();
    QCOMPARE(reporter.exitCode(), 1);
    // Not handed to the reporter, which would end without opening it: that start opens it itself.
    QVERIFY2(output.contains("handed over: 0"), output.constData());
}

void TestApplication_::servesOpenRequests()
{
    QCOMPARE(GApplicationAddons::instance(), static_cast<GApplicationAddons *>(m_app));
    QVERIFY(m_app->urlProvider());
    auto *handler = dynamic_cast<GFileAssociationHandlerLinux *>(m_app->fileAssociationHandler());
    QVERIFY(handler);
    QVERIFY(handler->requestServer()->isServing());

    // A second start hands its file over and ends; this program opens it.
    const QString file = writeTextDocument(m_dir.filePath("requests/handed over.txd"), "h");
    const int before = m_app->windowCount();
    std::unique_ptr<QProcess> second(child({"--hand-over-scenario", file}));
    // Waiting through QTRY_COMPARE keeps this program's events running, so it can answer the child
    // that hands the file over.
    QTRY_COMPARE(second->state(), QProcess::NotRunning);
    // Zero means the hand-over succeeded. The window may appear later than the child ends, so its
    // count is waited for too.
    QCOMPARE(second->exitCode(), 0);
    QTRY_COMPARE(m_app->windowCount(), before + 1);
    QCOMPARE(m_app->lastWindow()->currentFile(), file);
}

void TestApplication_::answersTheOnlineServices()
{
    const GApplicationHooks &hooks = GApplicationHooks::instance();
    QCOMPARE(hooks.currentLanguageCode(), GTranslationManager::instance()->language());
    QCOMPARE(hooks.currentProductId(), QString("vk"));
    QCOMPARE(hooks.currentUrlProvider(), m_app->urlProvider());
    QCOMPARE(hooks.currentResourcesDir(), resourcesDir());
    QVERIFY(hooks.isTrackingAvailable());

    TextWindow *window = open(writeTextDocument(m_dir.filePath("hooks/a.txd"), "a"));
    QVERIFY(window);
    // The exporter is asked of the active window, and activation arrives as an event, hence the
    // wait.
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(m_app->activeMainWindow(), window);
    QCOMPARE(hooks.currentExporterName(), QString("generic-json"));

    QVERIFY(!m_app->crashReported());
    hooks.markCrashReportOffered();
    QVERIFY(m_app->crashReported());
    // launchOffersCrashReport() starts by expecting this flag unset.
    m_app->setCrashReported(false);
}

void TestApplication_::launchStepsCallTheServices()
{
    QStringList calls;
    // The services are global, and these functions refer to the local list, so the last line puts
    // back a default Services.
    GApplication::Services &services = GApplication::services();
    services.trackStart = [&] { calls.append("trackStart"); };
    services.reportCrashes = [&] { calls.append("reportCrashes"); };
    services.checkForUpdatesSilently = [&] { calls.append("checkSilently"); };
    services.startStatisticsNetwork = [&] { calls.append("startNetwork"); };

    QVERIFY(GSettings().isFirstStart());
    m_app->delayedLaunchAsync();
    // delayedLaunchAsync() just schedules its steps: none of these services has been called when
    // it returns.
    QVERIFY(calls.isEmpty());
    QTRY_COMPARE(calls, (QStringList{"trackStart", "reportCrashes"}));
    // The stored mark is cleared for the next start, while the application keeps the answer it had
    // at the beginning of this one.
    QVERIFY(!GSettings().isFirstStart());
    QCOMPARE(GSettings().firstStartDate(), QDate::currentDate());
    QVERIFY(m_app->isFirstStart());

    calls.clear();
    m_app->launchAsyncNetworkTasks();
    QCOMPARE(calls, (QStringList{"checkSilently", "startNetwork"}));
    calls.clear();
    GSettings().setAutoUpdatesEnabled(false);
    m_app->launchAsyncNetworkTasks();
    QCOMPARE(calls, QStringList{"startNetwork"});
    GSettings().setAutoUpdatesEnabled(true);
    services = GApplication::Services();
}

// The services have no reportCrashes function at this point, so launchAsync() goes through
// FeedbackDialog, whose runner answers in place of a user. The offer needs a dump written after
// the last check and before the look: the check is put 60 seconds back and the dump is written
// now. The second launch must leave runs at 1.
void TestApplication_::launchOffersCrashReport()
{
    const QString folder = crashDumpFolder();
    QVERIFY(makePrivateCrashDumpFolder(folder));
    GSettings().setCrashLoggerLastCheck(QDateTime::currentDateTime().addSecs(-60));
    QFile dump(folder + "/launch.dmp");
    QVERIFY(dump.open(QIODevice::WriteOnly));
    dump.write("MDMP launch");
    dump.close();
    QTest::qWait(5); // the look starts later than the dump was written

    int runs = 0;
    bool crashMode = false;
    FeedbackDialog::setDialogRunner([&](FeedbackDialog &dialog) {
        ++runs;
        crashMode = dialog.isCrashMode();
        return int(QDialog::Rejected);
    });
    QVERIFY(!m_app->crashReported());
    m_app->launchAsync();
    QCOMPARE(runs, 1);
    QVERIFY(crashMode);
    QVERIFY(m_app->crashReported());

    // Seen once: the next launch offers nothing.
    m_app->launchAsync();
    QCOMPARE(runs, 1);
    // The runner refers to local counters and must not outlast them.
    FeedbackDialog::setDialogRunner({});
    QFile::remove(dump.fileName());
    m_app->setCrashReported(false);
}

void TestApplication_::actions()
{
    const QList<QAction *> application = m_app->applicationActions();
    QCOMPARE(application.size(), 3);
    QCOMPARE(application.at(0)->text(), QString("&About OstrelShellTest"));
    QCOMPARE(application.at(0)->menuRole(), QAction::AboutRole);
    QCOMPARE(application.at(1)->text(), QString("Preferences..."));
    QCOMPARE(application.at(1)->menuRole(), QAction::PreferencesRole);
    QCOMPARE(application.at(2)->text(), QString("E&xit"));
    QCOMPARE(application.at(2)->menuRole(), QAction::QuitRole);
    // The platform's keys for Exit, and Ctrl+Q beside them: some platform themes map none.
    QCOMPARE(application.at(2)->shortcuts(),
             QKeySequence::keyBindings(QKeySequence::Quit) + QList<QKeySequence>{QKeySequence("Ctrl+Q")});

    const QList<QAction *> file = m_app->fileMenuActions();
    QCOMPARE(file, (QList<QAction *>{m_app->newProjectAction(), m_app->openProjectAction()}));
    QCOMPARE(m_app->toolBarActions(), file);
    QCOMPARE(file.at(0)->text(), QString("&New project"));
    QCOMPARE(file.at(0)->shortcuts(), QKeySequence::keyBindings(QKeySequence::New));
    QCOMPARE(file.at(1)->statusTip(), QString("Open an existing project"));

    QStringList help;
    for (QAction *action : m_app->helpMenuActions()) {
        help.append(action->text());
        QCOMPARE(action->menuRole(), QAction::NoRole);
        QCOMPARE(action->parent(), m_app);
        QVERIFY(qobject_cast<GAction *>(action));
    }
    QCOMPARE(help, (QStringList{"Documentation...", "Tutorials...", "License Agreements...",
                                "Acknowledgements...", "Send feedback ...", "Check for updates ..."}));
    QCOMPARE(m_app->feedbackAction()->iconText(), QString("Feedback"));
    QCOMPARE(m_app->feedbackAction()->objectName(), QString("feedback"));
    QCOMPARE(m_app->helpMenuActions().at(0)->objectName(), QString("documentation"));
    QCOMPARE(m_app->tutorialsAction(), m_app->helpMenuActions().at(1));
}

void TestApplication_::actionsRunTheOperations()
{
    m_app->applicationActions().at(1)->trigger();
    QCOMPARE(m_app->preferencesShown, 1);
    m_app->feedbackAction()->trigger();
    QCOMPARE(m_app->feedbackShown, 1);
    m_app->helpMenuActions().last()->trigger();
    QCOMPARE(m_app->updateChecks, 1);

    QList<GApplication::HelpLink> links;
    GApplication::services().helpLink = [&links](GApplication::HelpLink link) {
        links.append(link);
        return QUrl();
    };
    for (int i = 0; i < 4; ++i)
        m_app->helpMenuActions().at(i)->trigger();
    QCOMPARE(links, (QList<GApplication::HelpLink>{
                        GApplication::HelpLink::Documentation, GApplication::HelpLink::Tutorials,
                        GApplication::HelpLink::LicenseAgreement, GApplication::HelpLink::Acknowledgements}));
    GApplication::services().helpLink = {};

    bool aboutShown = false;
    // Set up before the trigger, because the About dialog runs its own event loop and trigger()
    // returns after it is closed.
    actOnNextModal([&aboutShown](QWidget *modal) {
        aboutShown = modal->windowTitle() == QLatin1String("About OstrelShellTest") && !modal->parent();
        qobject_cast<QDialog *>(modal)->accept();
    });
    m_app->applicationActions().at(0)->trigger();
    QVERIFY(aboutShown);

    // A marker that is no folder, to tell a chooser that was not called from one given an empty
    // start.
    QString chosenStart = QStringLiteral("unset");
    m_app->setOpenFileChooser([&chosenStart](QWidget *, const QString &caption, const QString &start) {
        // QCOMPARE returns without a value on failure, which a lambda returning QString does not
        // allow, so it is wrapped in one returning nothing.
        [&]() { QCOMPARE(caption, QString("Open file")); }();
        chosenStart = start;
        return QString();
    });
    m_app->openProjectAction()->trigger();
    // The chooser opens once the folder it starts in has answered, off the window's thread.
    QTRY_VERIFY(chosenStart != "unset");
    QCOMPARE(m_app->windowCount(), 0);

    const QString path = writeTextDocument(m_dir.filePath("chosen/a.txd"), "a");
    bool chosen = false;
    m_app->setOpenFileChooser([path, &chosen](QWidget *, const QString &, const QString &) {
        chosen = true;
        return path;
    });
    m_app->openProjectAction()->trigger();
    // Both parts are needed: before the chooser has run, isOpeningFiles() may still be false.
    QTRY_VERIFY(chosen && !m_app->isOpeningFiles());
    QCOMPARE(m_app->windowCount(), 1);
    QCOMPARE(m_app->windows().first()->currentFile(), path);

    m_app->newProjectAction()->trigger();
    QCOMPARE(m_app->windowCount(), 2);
    QVERIFY(m_app->lastWindow()->currentFile().isEmpty());
}

void TestApplication_::sameFileOpensOnce_data()
{
    QTest::addColumn<QString>("secondSpelling");
    QTest::newRow("same text") << QString("same/a.txd");
    // The step into same and back cancels out and the single dot stands for the folder itself, so
    // this is same/a.txd in another spelling.
    QTest::newRow("dot folders") << QString("same/../same/./a.txd");
}

void TestApplication_::sameFileOpensOnce()
{
    QFETCH(QString, secondSpelling);
    const QString path = writeTextDocument(m_dir.filePath("same/a.txd"), "a");
    TextWindow *window = open(path);
    QVERIFY(window);
    m_app->openFile(m_dir.filePath(secondSpelling));
    QTRY_VERIFY(!m_app->isOpeningFiles());
    QCOMPARE(m_app->windowCount(), 1);
    QCOMPARE(window->loads, 1);
}

// A window without a file takes the next file if it is the active one. After a.txd went into it
// the window is in use, so b.txd gets a second window.
void TestApplication_::emptyActiveWindowIsReused()
{
    m_app->newDocument();
    GMainWindow *empty = m_app->lastWindow();
    QApplication::setActiveWindow(empty);
    QTRY_COMPARE(m_app->activeMainWindow(), empty);
    const QString path = writeTextDocument(m_dir.filePath("reuse/a.txd"), "a");
    m_app->openFile(path);
    QTRY_VERIFY(!m_app->isOpeningFiles());
    QCOMPARE(m_app->windowCount(), 1);
    QCOMPARE(empty->currentFile(), path);

    // A window in use is not taken over.
    const QString other = writeTextDocument(m_dir.filePath("reuse/b.txd"), "b");
    m_app->openFile(other);
    QTRY_VERIFY(!m_app->isOpeningFiles());
    QCOMPARE(m_app->windowCount(), 2);
}

// When the file already has a window, the empty active one has no use left and is closed. QPointer
// tells the two apart: the empty one must turn null, the one showing the file must not.
void TestApplication_::fileOpenElsewhereClosesEmptyActiveWindow()
{
    const QString path = writeTextDocument(m_dir.filePath("elsewhere/a.txd"), "a");
    QPointer<GMainWindow> showing = open(path);
    m_app->newDocument();
    QPointer<GMainWindow> empty = m_app->lastWindow();
    QApplication::setActiveWindow(empty);
    QTRY_COMPARE(m_app->activeMainWindow(), empty.data());
    m_app->openFile(path);
    QTRY_VERIFY(!m_app->isOpeningFiles());
    flush();
    QVERIFY(empty.isNull());
    QVERIFY(showing);
    QCOMPARE(m_app->windowCount(), 1);
}

// The text broken makes a load fail. A window made for the file is dropped again, leaving none,
// while a reused empty window stays open and without a file. Its load count of 1 shows that the
// failed attempt was made in it, not in a new window.
void TestApplication_::failedLoads()
{
    const QString broken = writeTextDocument(m_dir.filePath("failed/broken.txd"), "broken");
    m_app->openFile(broken);
    QTRY_VERIFY(!m_app->isOpeningFiles());
    flush();
    QCOMPARE(m_app->windowCount(), 0);

    m_app->newDocument();
    auto *reused = qobject_cast<TextWindow *>(m_app->lastWindow());
    QApplication::setActiveWindow(reused);
    QTRY_COMPARE(m_app->activeMainWindow(), reused);
    m_app->openFile(broken);
    QTRY_VERIFY(!m_app->isOpeningFiles());
    flush();
    QCOMPARE(m_app->windowCount(), 1);
    QCOMPARE(reused->loads, 1);
    QVERIFY(reused->currentFile().isEmpty());
    QVERIFY(reused->isVisible());
}

void TestApplication_::filesAskedForDuringModalDialogOpenAfterIt()
{
    const QString path = writeTextDocument(m_dir.filePath("modal/a.txd"), "a");
    QDialog dialog;
    // Modal through show() rather than exec(), so the test goes on while the dialog is up.
    dialog.setModal(true);
    dialog.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
    m_app->openFile(path);
    QTRY_VERIFY(!m_app->isOpeningFiles());
    QCOMPARE(m_app->windowCount(), 0);
    QCOMPARE(m_app->filesWaitingForModal(), QStringList{path});
    QTest::qWait(150);
    QCOMPARE(m_app->windowCount(), 0);
    dialog.close();
    QTRY_COMPARE(m_app->windowCount(), 1);
    QCOMPARE(m_app->windows().first()->currentFile(), path);
    QVERIFY(m_app->filesWaitingForModal().isEmpty());
}

void TestApplication_::handedOverFileWaitsForModalDialog()
{
    const QString path = writeTextDocument(m_dir.filePath("modal/handed over.txd"), "h");
    const int before = m_app->windowCount();
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
    std::unique_ptr<QProcess> second(child({"--hand-over-scenario", path}));
    // The second start is told to wait and says so; the dialog stays, nothing opens behind it.
    QByteArray said;
    // The child's output can come in pieces, so each retry adds what has arrived to what was read
    // before.
    QTRY_VERIFY((said += second->readAll()).contains("waiting"));
    QVERIFY2(said.contains(path.toUtf8()), said.constData());
    QCOMPARE(m_app->windowCount(), before);
    QCOMPARE(QApplication::activeModalWidget(), &dialog);
    QCOMPARE(second->state(), QProcess::Running);

    // Closing the dialog is what lets the file open: no watch has to come round first.
    dialog.close();
    QTRY_COMPARE(m_app->windowCount(), before + 1);
    QCOMPARE(m_app->lastWindow()->currentFile(), path);
    QTRY_COMPARE(second->state(), QProcess::NotRunning);
    QCOMPARE(second->exitCode(), 0);
}

void TestApplication_::quitStopsAtRefusingWindow()
{
    QList<QPointer<TextWindow>> windows;
    for (const char *name : {"first", "second", "third"}) {
        TextWindow *window = open(writeTextDocument(m_dir.filePath(QStringLiteral("refuse/%1.txd").arg(name)), name));
        // Changed text makes a window ask before it closes.
        window->modify("changed");
        windows.append(window);
    }
    int prompts = 0;
    // The second handler is installed from within the first, after its answer, so it is in place
    // before the next window asks. Discard lets the first window go; Cancel on the second stops
    // the quit, so two prompts come for three windows and two windows remain.
    actOnNextModal([&](QWidget *modal) {
        ++prompts;
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Discard)->click();
        actOnNextModal([&](QWidget *second) {
            ++prompts;
            qobject_cast<QMessageBox *>(second)->button(QMessageBox::Cancel)->click();
        });
    });
    QVERIFY(!m_app->closeAllWindowsAndQuit());
    QVERIFY(!m_app->isQuitting());
    flush();
    QCOMPARE(prompts, 2);
    QVERIFY(windows.at(0).isNull());
    QVERIFY(windows.at(1));
    QVERIFY(windows.at(2));
    QCOMPARE(m_app->windowCount(), 2);
}

void TestApplication_::quitEndsEventLoopAndRemembersFiles()
{
    const QString a = writeTextDocument(m_dir.filePath("exit/a.txd"), "a");
    const QString b = writeTextDocument(m_dir.filePath("exit/b.txd"), "b");
    open(a);
    m_app->newDocument();
    open(b);
    bool result = false;
    QCOMPARE(runEventLoop([&] { result = m_app->closeAllWindowsAndQuit(); }), 0);
    QVERIFY(result);
    QVERIFY(m_app->isQuitting());
    QCOMPARE(m_app->windowCount(), 0);
    QCOMPARE(m_app->openFilesAtExit(), (QStringList{a, b}));
}

// The file is remembered although its window closes before the program quits.
void TestApplication_::closingLastWindowQuits()
{
    const QString a = writeTextDocument(m_dir.filePath("last/a.txd"), "a");
    GMainWindow *window = open(a);
    QCOMPARE(runEventLoop([window] { window->closeAction()->trigger(); }), 0);
    QCOMPARE(m_app->windowCount(), 0);
    QCOMPARE(m_app->openFilesAtExit(), QStringList{a});
}

void TestApplication_::quitWithoutWindowsQuitsAtOnce()
{
    bool result = false;
    QCOMPARE(runEventLoop([&] { result = m_app->closeAllWindowsAndQuit(); }), 0);
    QVERIFY(result);
}

void TestApplication_::windowMenu()
{
    const QString a = writeTextDocument(m_dir.filePath("menu/a&b.txd"), "a");
    GMainWindow *titled = open(a);
    m_app->newDocument();
    GMainWindow *untitled = m_app->lastWindow();
    QApplication::setActiveWindow(untitled);
    QTRY_COMPARE(m_app->activeMainWindow(), untitled);
    // The entries are refreshed on aboutToShow(); emitting it spares the test from opening a
    // popup.
    emit m_app->windowMenu()->aboutToShow();

    const QList<QAction *> entries = m_app->windowMenu()->actions();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries, m_app->windowMenuActions());
    // Menus read a single ampersand as a mnemonic mark, so a&b has to be entered as a&&b to be
    // shown as the file is named.
    QCOMPARE(entries.at(0)->text(), QString(a).replace("&", "&&"));
    QVERIFY(!entries.at(0)->isChecked());
    QCOMPARE(entries.at(1)->text(), QString("untitled document"));
    QVERIFY(entries.at(1)->isCheckable());
    QVERIFY(entries.at(1)->isChecked());

    entries.at(0)->trigger();
    QTRY_COMPARE(m_app->activeMainWindow(), titled);
    emit m_app->windowMenu()->aboutToShow();
    QVERIFY(m_app->windowMenu()->actions().at(0)->isChecked());
    QVERIFY(!m_app->windowMenu()->actions().at(1)->isChecked());

    // A deleted window leaves the menu at once, without another aboutToShow().
    delete untitled;
    QCOMPARE(m_app->windowMenu()->actions().size(), 1);
}

void TestApplication_::errorsEscapingEventHandlers()
{
    QSignalSpy errors(m_app, &GApplication::criticalError);
    Thrower thrower;
    QString shown;
    // Must be called before each event that brings up a box, since the box is shown while
    // sendEvent() is still running. Accepting it lets the delivery return.
    const auto answer = [&shown] {
        actOnNextModal([&shown](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            shown = box->windowTitle();
            box->accept();
        });
    };

    answer();
    QEvent first(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&thrower, &first));
    QCOMPARE(errors.count(), 1);
    // The message is HTML, so the angle brackets in the error text must arrive escaped.
    const QString message = errors.at(0).at(0).toString();
    QVERIFY(message.startsWith("Caught unhandled error:<br/>disk &lt;full&gt;<br/>Please report to "));
    QVERIFY(message.contains("mailto:" + GApplication::contactAddress()));
    QCOMPARE(shown, QString("Critical Exception"));

    answer();
    thrower.kind = 1;
    QEvent second(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&thrower, &second));
    QCOMPARE(errors.count(), 2);
    QVERIFY(errors.at(1).at(0).toString().startsWith("Caught unhandled exception:<br/>bad &amp; worse<br/>"));

    // An int carries no text to report: it is caught, but neither the signal nor a box follows, so
    // no answer is prepared.
    thrower.kind = 2;
    QEvent third(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&thrower, &third));
    QCOMPARE(errors.count(), 2);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestApplication_::openFileListWrittenAtExit()
{
    // The list is written by the application's destructor, and the one in this process lives until
    // the tests are over; a child can finish.
    std::unique_ptr<QProcess> process(child({"--exit-scenario", m_dir.filePath("scenario")}));
    QVERIFY(process->waitForFinished(20000));
    QCOMPARE(process->exitCode(), 0);
    GSettings settings;
    settings.sync();
    QCOMPARE(settings.openFileList(),
             (QStringList{m_dir.filePath("scenario/a.txd"), m_dir.filePath("scenario/b.txd")}));
}

void TestApplication_::commandLineMode()
{
    std::unique_ptr<QProcess> process(child({"--command-line-scenario"}));
    QVERIFY(process->waitForFinished(20000));
    QVERIFY2(process->exitCode() == 0, process->readAll().constData());
}

void TestApplication_::reportCrash_data()
{
    QTest::addColumn<bool>("programPosition");
    QTest::newRow("argument") << false;
    QTest::newRow("program-name position") << true;
}

void TestApplication_::reportCrash()
{
    QFETCH(bool, programPosition);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (programPosition) {
        // bash takes the path after the command string as $0, and exec -a gives the program
        // --report-crash as argv[0], with no further argument. The other branch passes it as
        // argv[1].
        process.start("bash", {"-c", "exec -a --report-crash \"$0\"",
                               QCoreApplication::applicationFilePath()});
    } else {
        process.start(QCoreApplication::applicationFilePath(), {"--report-crash"});
    }
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAll().contains("crash report shown"));
}


// A settings write that fails is told to the user from the event loop, with its reason, once in
// a session; later ones are only logged.
void TestApplication_::settingsNotWrittenToldOnce()
{
    // A plain file where the settings need a folder: a write below it fails with Not a directory
    // whatever rights the user has.
    const QString notAFolder = m_dir.filePath("settings-not-a-folder");
    {
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString settingsFile = notAFolder + "/Ostrel.conf";
    QStringList told;
    // Every box is read and closed as it shows, so that a second one fails the row instead of
    // waiting for a click.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, &closer, [&told] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            told.append(box ? box->windowTitle() + ": " + box->text() : QString("not a message box"));
            modal->close();
        }
    });
    closer.start();
    GSettingsBase::setSettingsFile(settingsFile);
    for (int i = 0; i < 3; ++i) {
        GSettings settings;
        settings.setValue("uiLanguage", QString::number(i));
        settings.sync();
        QCOMPARE(settings.failureText(), "Failed to write " + settingsFile + ": Not a directory");
    }
    GSettingsBase::setSettingsFile(QString());
    // The box is not expected during sync() itself; it comes once events are handled again.
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 20000);
    QCOMPARE(told.first(), "Settings not saved: Failed to write " + settingsFile + ": Not a directory");
    // The later failures show nothing.
    QTest::qWait(700);
    QCOMPARE(told, QStringList{told.first()});
}

namespace {

// Runs in a child process restarted for a crash report: while the report is up, a second start
// tries to hand its file over.
int crashHandOverScenario(int argc, char **argv, const char *file)
{
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTests"));
    // Called from the constructor of TestApplication below, as --report-crash is among the
    // arguments.
    GApplication::services().reportCrashes = [file] {
        QByteArray program("ostrel"), gui("--gui"), document(file);
        char *secondArgv[] = {program.data(), gui.data(), document.data(), nullptr};
        // -1 means no answer yet; afterwards it is 0 or 1 from the bool. It is written by one
        // thread and polled by another, hence atomic.
        std::atomic<int> result{-1};
        // Runs in its own thread so that this one can handle events meanwhile, as a process
        // showing a report would.
        std::thread secondStart([&] {
            result = handOpenRequestsToRunningInstance(QStringLiteral("OstrelShellTest"), 3, secondArgv);
        });
        // The report's dialog runs an event loop of its own.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (result != -1)
                loop.quit();
        });
        poll.start(10);
        loop.exec();
        // Joined before the locals it uses go away; destroying a thread still joinable would end
        // the process.
        secondStart.join();
        std::printf("handed over: %d\n", result.load());
        std::fflush(stdout);
    };
    TestApplication application(argc, argv);
    // Reached when the constructor returns instead of exiting after the report; the test expects
    // 1.
    return 2;
}

// Runs in a child process: the destructor of the application writes "openFileList".
int exitScenario(int argc, char **argv, const QString &folder)
{
    TestApplication application(argc, argv);
    registerTextDocumentType();
    // Ends the launch; without this the files below would stay in the queue.
    application.openQueuedFiles();
    application.openFile(writeTextDocument(folder + "/a.txd", "a"));
    application.newDocument();
    application.openFile(writeTextDocument(folder + "/b.txd", "b"));
    // Once the files are open: the system is asked about them off the window's thread first.
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, &application, [&application, &quit] {
        if (application.isOpeningFiles())
            return;
        // Stopped first, because closing windows may handle events and the timer could then fire
        // into it again.
        quit.stop();
        application.closeAllWindowsAndQuit();
    });
    quit.start(0);
    // A hang ends with exit code 3, which the test sees as a failure.
    QTimer::singleShot(5000, &application, [] { QCoreApplication::exit(3); });
    // The destructor, and with it the write, runs after exec() has returned.
    return application.exec();
}

// The third constructor argument selects command-line mode: no window menu and no file or toolbar
// actions, though the application and help actions are still made. The return value tells which of
// the two checks failed.
int commandLineScenario(int argc, char **argv)
{
    TestApplication application(argc, argv, true);
    if (application.windowMenu() || !application.fileMenuActions().isEmpty()
        || !application.toolBarActions().isEmpty())
        return 1;
    if (application.applicationActions().size() != 3 || application.helpMenuActions().size() != 6)
        return 2;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    initApplicationResources();
    // The scenarios branch off before the settings are touched below, so a child started for one
    // does not remove the first-start mark here.
    if (argc > 2 && QByteArray(argv[1]) == "--exit-scenario")
        return exitScenario(argc, argv, QString::fromLocal8Bit(argv[2]));
    // A second start needs no application object: it hands its files over and ends, with 0 for
    // success.
    if (argc > 2 && QByteArray(argv[1]) == "--hand-over-scenario")
        return handOpenRequestsToRunningInstance(QStringLiteral("OstrelShellTest"), argc, argv) ? 0 : 1;
    if (argc > 2 && QByteArray(argv[1]) == "--crash-hand-over-scenario")
        return crashHandOverScenario(argc, argv, argv[2]);
    if (argc > 1 && QByteArray(argv[1]) == "--command-line-scenario")
        return commandLineScenario(argc, argv);
    // Every run starts as the first start of the program.
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("OstrelShellTest"));
    GSettings().remove(QStringLiteral("firstStart"));
    // Started elsewhere than the documents folder, which holds files of the same names. A crash
    // report start ends in exit(), which would leave a folder of its own behind.
    const bool reportsCrash = std::any_of(argv, argv + argc, [](const char *argument) {
        // The search starts at argv[0], as the option may stand in the place of the program name.
        return QByteArray(argument) == "--report-crash";
    });
    // An optional, so a crash report start creates no folder at all; declared at this level, the
    // folder lasts until main() ends.
    std::optional<QTemporaryDir> start;
    if (!reportsCrash)
        QDir::setCurrent(start.emplace().path());
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    startedIn = QDir::currentPath();
    // Has to be in place before the constructor, which calls it when the start is for a crash
    // report. It is emptied afterwards, so that launchOffersCrashReport() gets the feedback dialog
    // instead.
    GApplication::services().reportCrashes = [] { std::puts("crash report shown"); std::fflush(stdout); };
    TestApplication application(argc, argv);
    GApplication::services().reportCrashes = {};
    TestApplication_ test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"

/*
 * Runs the program as one Qt application: start-up, opening documents into windows, catching stray
 * exceptions and quitting. openFile() queues a name during launch, holds it behind a modal dialog,
 * or starts a look at the file off this thread; openAnsweredFiles() then passes it to
 * openLookedAtFile(), which picks a window. opensFilesNow() tells whether second starts may be
 * served, and announceIfReady() signals when that is so again. Quitting closes the windows in turn
 * and ends the event loop once none is left. The constructor hands out callbacks that capture this
 * object; the destructor takes them back.
 */
#include "gapplication.h"

#include "about.h"
#include "documentpaths.h"
#include "error.h"
#include "filelook.h"
#include "feedbackdialog.h"
#include "gaction.h"
#include "gapplicationactions.h"
#include "gapplicationhooks.h"
#include "gdocumenttyperegistry.h"
#include "gfileassociationhandler.h"
#include "gfiledialog.h"
#include "glogstream.h"
#include "gmainwindow.h"
#include "gopenfilequeue.h"
#include "grecentfileprovider.h"
#include "gsettings.h"
#include "gtranslationmanager.h"
#include "gwindowlist.h"
#include "quitsignals.h"
#include "tovwindows11style.h"
#include "widgethelpers.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QOperatingSystemVersion>
#include <QStandardPaths>

#include <cstdlib>
#include <exception>

#ifndef OSTREL_CONTACT_EMAIL
#define OSTREL_CONTACT_EMAIL "support@ostrel.example"
#endif

namespace {

bool runsOnWindows11OrLater()
{
    // The type is tested first, since a version number means Windows 11 only on Windows.
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    return current.type() == QOperatingSystemVersion::Windows
        && current >= QOperatingSystemVersion::Windows11;
}

void call(const std::function<void()> &hook)
{
    if (hook)
        hook();
}

// A hook set in services() replaces the built-in dialog. Both the --report-crash start and the
// normal launch come through here.
void reportCrashes()
{
    const auto &hook = GApplication::services().reportCrashes;
    if (hook)
        hook();
    else
        FeedbackDialog::reportCrashes();
}

} // namespace

GApplication::Services &GApplication::services()
{
    static Services theServices;
    return theServices;
}

GApplication::GApplication(int &argc, char **argv, const char *applicationName,
                           const char *organizationName, const QString &productId,
                           bool commandLineMode)
    : QApplication(argc, argv)
    , GApplicationAddons(true, QString::fromUtf8(applicationName), productId)
    , m_openFiles(std::make_unique<GOpenFileQueue>())
    , m_startFolder(QDir::currentPath())
    , m_commandLineMode(commandLineMode)
    , m_windows(std::make_unique<GWindowList>())
{
    setApplicationName(QString::fromUtf8(applicationName));
    setApplicationVersion(QStringLiteral("2.1.0"));
    setApplicationDisplayName(QString::fromUtf8(applicationName));
    setOrganizationName(QString::fromUtf8(organizationName));
    setEffectEnabled(Qt::UI_AnimateTooltip, false);
    // Installed before the constructor's first tr() call, so the Window menu's title can already
    // be translated.
    GTranslationManager::instance()->install(this);
    installNativeEventFilter(this);
    setWindowIcon(QIcon(QStringLiteral(":/full@2x.png")));
    if (runsOnWindows11OrLater())
        setStyle(new TovWindows11Style());
    connect(this, &GApplication::criticalError, this, &GApplication::displayCriticalError);
    // A settings write may fail on any thread, deep inside whatever changed a setting: the
    // user hears of it from the event loop, once per session.
    GSettingsBase::setWriteFailureListener([this](const QString &text) {
        QMetaObject::invokeMethod(this, [this, text] { displaySettingsNotWritten(text); }, Qt::QueuedConnection);
    });
    installOnlineHooks();
    GFileAssociationHandler *handler = fileAssociationHandler();
    // The gate is asked whether a request may be served now; the receivers below get the file to
    // open, or word that a request is being held.
    handler->setRequestGate([this] { return opensFilesNow(); });
    handler->setRequestReceiver([this](const QString &path) { openFile(path); },
                                [this] { showHeldRequest(); });
    // Emitted at the end of the launch and whenever a readiness watch ends, so waiting second
    // starts and files held behind a dialog are released in one place.
    connect(this, &GApplication::readyToOpenFiles, this, [this] {
        fileAssociationHandler()->takeWaitingRequests();
        openFilesAfterModal();
    });
    // Types registered from now on reach the desktop through this application's handler.
    GDocumentTypeRegistry::instance()->setDesktopRegistration([this](const GDocumentType &type) {
        fileAssociationHandler()->registerDocumentType(type.typeId, type.description, type.extension,
                                                       type.iconFile, 0, true,
                                                       GFileAssociationHandler::Open);
    });

    if (arguments().contains(QStringLiteral("--report-crash"))) {
        // The report never opens files: a start meanwhile must become an editor of its own.
        handler->stopServing();
        reportCrashes();
        // Leaves from inside the constructor: no actions or windows are made, and as the
        // destructor of a half-built object never runs, the saved list of open files is not
        // overwritten.
        std::exit(1);
    }
    // Comes after the report branch, so a process started only to report a crash never runs this
    // hook.
    call(services().installCrashHandler);
    // m_startFolder took the original folder in the initializer list; after this change it is the
    // only record of where relative start names belong.
    changeToDocumentsFolder();
    // The window list decides when the loop ends, through removeWindow() and
    // closeAllWindowsAndQuit(); Qt's own rule would end it whenever the last window closed.
    setQuitOnLastWindowClosed(false);
    createActions();

    if (!m_commandLineMode) {
        // A quit asked by a signal (a terminal's Ctrl+C, the session's end) is the user's Exit.
        m_quitSignals = std::make_unique<QuitSignals>();
        connect(m_quitSignals.get(), &QuitSignals::arrived, this, &GApplication::quitWhenNoModal);
        GRecentFileProvider *recent = GRecentFileProvider::instance();
        connect(recent, &GRecentFileProvider::loadFile, this, &GApplication::openFile);
        connect(recent, &GRecentFileProvider::fileListRefreshed, this, &GApplication::recentFileListRefreshed);
        m_windows->createMenu(tr("&Window"));
        connect(m_windows->menu(), &QMenu::aboutToShow, this, &GApplication::updateWindowMenu);
    }
    // Read here because launchAsync() consumes the setting; trackFirstStart() can then be called
    // before or after the launch.
    m_firstStart = GSettings().isFirstStart();

    m_chooseOpenFile = [](QWidget *parent, const QString &caption, const QString &start) {
        return GFileDialog::getOpenFileName(parent, caption, start,
                                            GDocumentTypeRegistry::instance()->openFilters(),
                                            false, true);
    };
}

GApplication::~GApplication()
{
    // The listener captures this object, as do the gate, the receivers, the registration and the
    // hooks below; each is replaced while the members they use still exist.
    GSettingsBase::setWriteFailureListener({});
    removeNativeEventFilter(this);
    // Requests still held are never opened now; their second starts open the files themselves.
    fileAssociationHandler()->setRequestGate([] { return false; });
    fileAssociationHandler()->setRequestReceiver({}, {});
    GDocumentTypeRegistry::instance()->setDesktopRegistration({});
    GApplicationHooks::reset();
    QStringList files = m_windows->openFilesAtExit();
    // Entries without a file name have nothing to open again at the next start.
    files.removeAll(QString());
    GSettings().setOpenFileList(files);
}

void GApplication::installOnlineHooks()
{
    // These functions let other code ask the application without depending on this class. Several
    // capture this object, so they hold only until the destructor calls reset().
    GApplicationHooks &hooks = GApplicationHooks::instance();
    hooks.languageCode = [] { return GTranslationManager::instance()->language(); };
    hooks.activeExporterName = [this] { return activeExporterName(); };
    hooks.localizedFileName = [](const QString &fileName) {
        return GTranslationManager::instance()->localizedFileName(fileName);
    };
    hooks.resourcesDir = [] { return ::resourcesDir(); };
    hooks.productId = [this] { return productId(); };
    hooks.trackingAvailable = [this] { return trackingOffered(); };
    hooks.applicationIcon = [this] { return applicationIcon(); };
    hooks.urlProvider = [this] { return urlProvider(); };
    hooks.closeAllWindowsAndQuit = [this] { return closeAllWindowsAndQuit(); };
    hooks.crashReportOffered = [this] { setCrashReported(true); };
}

QString GApplication::activeExporterName() const
{
    const GMainWindow *window = activeMainWindow();
    return window ? window->exporterName() : QString();
}

GApplication *GApplication::instance()
{
    // Null when there is no application object yet, or when it is of another class.
    return qobject_cast<GApplication *>(QCoreApplication::instance());
}

QString GApplication::absoluteStartPath(const QString &fileName) const
{
    // An absolute name keeps its place and is only cleaned. With the start folder /work/maps,
    // ../a.dat becomes /work/a.dat.
    return QDir::cleanPath(QDir(m_startFolder).absoluteFilePath(fileName));
}

bool GApplication::opensFilesNow() const
{
    // All three must hold: the launch is over, no quit is under way and no modal dialog runs. Code
    // that ends one of these states has to see that announceIfReady() runs, or held requests stay
    // unanswered.
    return !m_openFiles->isLaunchPending() && !m_quitting && !QApplication::activeModalWidget();
}

void GApplication::changeToDocumentsFolder()
{
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        QDir::setCurrent(documents.first());
}

void GApplication::createActions()
{
    m_actions = std::make_unique<GApplicationActions>(this);
}

// Takes a pointer to a member of GApplicationActions, so one null check serves the accessors;
// before createActions() they return null.
QAction *GApplication::action(GAction *GApplicationActions::*which) const
{
    return m_actions ? m_actions.get()->*which : nullptr;
}

QList<QAction *> GApplication::applicationActions() const
{
    return {action(&GApplicationActions::about), action(&GApplicationActions::preferences),
            action(&GApplicationActions::exit)};
}

QList<QAction *> GApplication::fileMenuActions() const
{
    // Command-line mode offers no project commands, and toolBarActions() follows suit.
    if (m_commandLineMode)
        return {};
    return {action(&GApplicationActions::newProject), action(&GApplicationActions::openProject)};
}

QList<QAction *> GApplication::helpMenuActions() const
{
    return {action(&GApplicationActions::documentation), action(&GApplicationActions::tutorials),
            action(&GApplicationActions::license), action(&GApplicationActions::acknowledgements),
            action(&GApplicationActions::feedback), action(&GApplicationActions::update)};
}

QList<QAction *> GApplication::toolBarActions() const
{
    return fileMenuActions();
}

QAction *GApplication::tutorialsAction() const { return action(&GApplicationActions::tutorials); }
QAction *GApplication::feedbackAction() const { return action(&GApplicationActions::feedback); }
QAction *GApplication::newProjectAction() const { return action(&GApplicationActions::newProject); }
QAction *GApplication::openProjectAction() const { return action(&GApplicationActions::openProject); }
QAction *GApplication::exitAction() const { return action(&GApplicationActions::exit); }

void GApplication::trackFirstStart()
{
    // Uses the value kept by the constructor, as the stored setting may be consumed by now.
    if (m_firstStart)
        call(services().trackFirstStart);
}

// Launch and opening documents

void GApplication::delayedLaunchAsync()
{
    // A zero timer fires only once the event loop runs, so the caller can finish its start-up
    // first.
    QTimer::singleShot(0, this, [this]() { launchAsync(); });
}

void GApplication::launchAsync()
{
    GSettings().consumeFirstStart();
    call(services().trackStart);
    reportCrashes();
}

void GApplication::launchAsyncNetworkTasks()
{
    if (GSettings().autoUpdatesEnabled())
        call(services().checkForUpdatesSilently);
    call(services().startStatisticsNetwork);
}

bool GApplication::isLaunchPending() const
{
    return m_openFiles->isLaunchPending();
}

QStringList GApplication::openFileQueue() const
{
    return m_openFiles->queued();
}

QStringList GApplication::filesWaitingForModal() const
{
    return m_openFiles->heldForModal();
}

void GApplication::queueOpenFile(const QString &filename)
{
    m_openFiles->queue(filename);
}

void GApplication::openQueuedFiles()
{
    // Must come first: while a launch is pending, openFile() would only put the names back on the
    // queue.
    m_openFiles->endLaunch();
    const QStringList queued = m_openFiles->queued();
    // openFile() does not load here; it starts a look or holds the name, so the signal below goes
    // out before these files are open.
    for (const QString &file : queued)
        openFile(file);
    // Second starts that waited for the launch are answered now.
    emit readyToOpenFiles();
}

void GApplication::openFile(const QString &filename)
{
    // Paths from Windows-made lists and desktops may come with backslashes.
    QString file = QDir::fromNativeSeparators(filename);
    // fromNativeSeparators() converts backslashes only on Windows, so this covers the other
    // platforms: maps\a.dat becomes maps/a.dat.
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (m_openFiles->isLaunchPending()) {
        // Queued as typed, without the start folder; openQueuedFiles() sends it through here
        // again, and it is made absolute then.
        m_openFiles->queue(file);
        return;
    }
    // A file asked for while a dialog runs (a second start, the desktop) opens after it.
    if (QApplication::activeModalWidget()) {
        m_openFiles->holdForModal(file);
        return;
    }

    // A relative name is one the user typed where the program started; windows, the Window
    // menu and the recent list keep absolute names.
    if (!file.isEmpty())
        file = absoluteStartPath(file);

    // Which window shows the file already, the system tells off this thread: a volume that
    // does not answer (a share that is gone) holds no window. The file opens once it answers,
    // in the order asked, except that one which does not answer holds up none behind it.
    auto open = std::make_shared<PendingOpen>();
    // Shared by the pending list and the callbacks. The look's thread fills realNames, and this
    // thread reads them only after answered is set, so the two never use the table at the same
    // time.
    open->file = file;
    // The names of the open windows are collected here because widgets belong to this thread; the
    // look gets a plain list of strings.
    QStringList asked{file};
    for (GMainWindow *window : m_windows->windows()) {
        if (!window->currentFile().isEmpty())
            asked.append(window->currentFile());
    }
    // Listed before the look starts, so the place in the list follows the order of the requests
    // and not that of the answers.
    m_pendingOpens.push_back(open);
    FileLook::await(
            this,
            [asked, open](FileLook::Looker &looker) {
                for (const QString &name : asked) {
                    // The real name is sought only for an existing file. A link /a/x.dat to
                    // /b/y.dat is stored as /b/y.dat; a missing or empty name falls back to its
                    // cleaned text, so every name asked about has an entry.
                    const QString real = name.isEmpty() || !looker.isFile(name) ? QString() : looker.canonical(name);
                    open->realNames.insert(name, real.isEmpty() ? DocumentPaths::cleaned(name) : real);
                }
            },
            [this, open] {
                open->answered = true;
                openAnsweredFiles();
            },
            [this, open](const QString &path) {
                // Lets openAnsweredFiles() step over this file, which may free answered ones
                // behind it. The entry stays listed and opens if the answer still comes.
                open->silent = true;
                openAnsweredFiles();
                if (GMainWindow *window = activeMainWindow() ? activeMainWindow() : lastWindow())
                    window->tellSilence(path);
            });
}

// Opens the answered files from the front of the list. Take A silent, B still within its time and
// C answered: A is passed over, the loop stops at B, and C waits until B answers or turns silent
// too.
void GApplication::openAnsweredFiles()
{
    // Loading a file may run a dialog's loop, in which more answers come.
    if (m_openingAnswered)
        return;
    // A call made while a file loads returns at once; its answer is already marked in the list,
    // and this loop finds it on its next pass.
    m_openingAnswered = true;
    for (auto next = m_pendingOpens.begin(); next != m_pendingOpens.end();) {
        const std::shared_ptr<PendingOpen> open = *next;
        if (!open->answered) {
            if (!open->silent)
                break;
            ++next;
            continue;
        }
        // Taken off the list before loading, so a nested event loop does not meet it there; the
        // local pointer keeps its data alive.
        m_pendingOpens.erase(next);
        openLookedAtFile(open->file, open->realNames);
        // Loading can add or change entries, so the old position is not reused. Starting again at
        // the front also picks up an earlier file that has answered meanwhile.
        next = m_pendingOpens.begin();
    }
    m_openingAnswered = false;
    newDocumentIfWaited();
}

void GApplication::newDocumentOnceOpened()
{
    // Remembered as a wish, because the files may still be on their way; openAnsweredFiles()
    // checks it again after each round.
    m_newDocumentWhenOpened = true;
    newDocumentIfWaited();
}

void GApplication::newDocumentIfWaited()
{
    if (!m_newDocumentWhenOpened)
        return;
    // A file that does not answer leaves the user a window that says so.
    for (const std::shared_ptr<PendingOpen> &open : m_pendingOpens) {
        // This file may still bring a window within its time, so the wish stays for a later call.
        if (!open->silent)
            return;
    }
    m_newDocumentWhenOpened = false;
    // If any file has opened, its window is enough and the wish is dropped without a blank
    // document.
    if (windowCount() == 0)
        newDocument();
}

// Runs on the application's thread with the names the look has found. A window that already shows
// the file comes first, then an idle window that can take it, then a new one of the fitting type.
void GApplication::openLookedAtFile(const QString &file, const QHash<QString, QString> &realNames)
{
    // A dialog may have come up while the system was asked.
    if (QApplication::activeModalWidget()) {
        m_openFiles->holdForModal(file);
        return;
    }
    const auto realName = [&realNames](const QString &name) {
        // A window may have opened or changed its file since the look began; its name is then not
        // in the table and is compared in cleaned form, without asking the system on this thread.
        return realNames.value(name, DocumentPaths::cleaned(name));
    };
    GMainWindow *active = activeMainWindow();
    const bool reuseActive = active && !active->isInUse() && active->canOpenFile(file);

    for (GMainWindow *window : m_windows->windows()) {
        // Equal names match at once; otherwise the real names decide, so a link and its target
        // count as one file. Empty names are kept out of the second test.
        if (window->currentFile() == file
            || (!file.isEmpty() && !window->currentFile().isEmpty() && realName(window->currentFile()) == realName(file))) {
            window->showRaiseActivateWindow();
            if (reuseActive)
                active->closeWindow();
            return;
        }
    }

    // The active idle window is preferred, so the file appears where the user is looking; the
    // others are tried in list order.
    GMainWindow *target = reuseActive ? active : nullptr;
    if (!target) {
        for (GMainWindow *window : m_windows->windows()) {
            if (!window->isInUse() && window->canOpenFile(file)) {
                target = window;
                break;
            }
        }
    }
    bool isNew = false;
    if (!target) {
        target = createWindowForFile(file);
        if (!target)
            return;
        // Remembered for a failed load: a window made just for this file is closed again, while
        // one that was there before stays.
        isNew = true;
    }

    target->raise();
    emit fileOpenRequest();
    // Loading may run a dialog's loop in which the window is deleted; the pointer turns null then,
    // and the window is not touched again.
    QPointer<GMainWindow> guard(target);
    if (target->loadDocument(file)) {
        if (!guard)
            return;
        // Set only after a successful load, so a failed one does not put the new name on the
        // window.
        target->setCurrentFile(file);
        target->restoreWindowSettings(QString());
        target->show();
        target->raise();
    } else if (guard) {
        if (isNew)
            target->closeWindow();
        else
            target->restoreWindowSettings(QString());
    }
}

void GApplication::showHeldRequest()
{
    // Begun before the search for a window: even if none is found, the request is answered once
    // files can be opened again.
    m_openFiles->watchReadiness();
    // The user double-clicked a project and sees nothing open: what stands in the way comes up.
    QWidget *front = QApplication::activeModalWidget();
    if (!front)
        front = activeMainWindow() ? activeMainWindow() : lastWindow();
    if (!front)
        return;
    front->raise();
    QApplication::alert(front);
}

// Called freely, on the hide or unblocking of a window and after a refused quit; it does nothing
// unless a watch is on and opensFilesNow() agrees.
void GApplication::announceIfReady()
{
    if (!m_openFiles->isReadinessWatched() || !opensFilesNow())
        return;
    // Ended before the signal, so a receiver that finds itself blocked again can begin a new watch
    // without losing it here.
    m_openFiles->endReadinessWatch();
    emit readyToOpenFiles();
}

void GApplication::openFilesAfterModal()
{
    if (QApplication::activeModalWidget())
        return;
    // Taken out as a whole first: if a dialog comes up during the loop, openFile() holds the
    // remaining names anew for the next time.
    const QStringList waiting = m_openFiles->takeHeldForModal();
    for (const QString &file : waiting)
        openFile(file);
}

GMainWindow *GApplication::createWindowForFile(const QString &fileName) const
{
    // A file of no registered type gets the default type's window. The result is null when there
    // is no default either, and callers must check it.
    GDocumentTypeRegistry *registry = GDocumentTypeRegistry::instance();
    const GDocumentType *type = registry->typeForFile(fileName);
    if (!type)
        type = registry->defaultType();
    return type ? type->createWindow() : nullptr;
}

void GApplication::newDocument()
{
    if (GMainWindow *window = createWindowForFile(QString()))
        window->show();
}

void GApplication::openDocument()
{
    const QString newest = GRecentFileProvider::instance()->newestFile();
    // An empty name must stay empty, as QFileInfo would make a path of the current folder from it;
    // chooserStart() then opens without asking about a folder.
    const QString start = newest.isEmpty() ? QString() : QFileInfo(newest).absoluteFilePath();
    // The window may close while the folder is being asked about, so it is held weakly; without it
    // the message goes to the last window, if there is one.
    const QPointer<GMainWindow> asking = activeMainWindow();
    // The chooser asks about the folder it starts in on this thread: that folder answers first.
    FileLook::chooserStart(
            this, start,
            [this, asking](const QString &from) {
                const QString chosen = m_chooseOpenFile(asking, tr("Open file"), from);
                if (!chosen.isEmpty())
                    openFile(chosen);
            },
            [this, asking](const QString &path) {
                if (GMainWindow *window = asking ? asking.data() : lastWindow())
                    window->tellSilence(path);
            });
}

void GApplication::showAllWindows()
{
    // During launch the queued files have yet to open, and a blank document made now would stand
    // beside them.
    if (m_openFiles->isLaunchPending())
        return;
    bool any = false;
    const QWidgetList widgets = topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *window = qobject_cast<GMainWindow *>(widget)) {
            window->showRaiseActivateWindow();
            any = true;
        }
    }
    if (!any)
        newDocument();
}

bool GApplication::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        // This call ends the loop itself or is refused by a window. Either way the event is marked
        // as ignored and does not reach QApplication::event().
        closeAllWindowsAndQuit();
        event->ignore();
        return true;
    case QEvent::ApplicationPaletteChange:
        emit paletteChanged();
        break;
    case QEvent::FileOpen:
        m_openFiles->clearQueue();
        openFile(static_cast<QFileOpenEvent *>(event)->file());
        return true;
    case QEvent::ApplicationActivate:
        emit activate();
        break;
    default:
        break;
    }
    return QApplication::event(event);
}

QString GApplication::contactAddress()
{
    return QStringLiteral(OSTREL_CONTACT_EMAIL);
}

QString GApplication::unhandledMessage(const QString &heading, const QString &errorText)
{
    // The error text goes in before the address part is joined on, so a %1 inside an error message
    // is not mistaken for the address's place.
    const QString address = contactAddress().toHtmlEscaped();
    // The box shows rich text: the error's own text is shown as it is, never as markup.
    return heading.arg(errorText.toHtmlEscaped()) + tr("Please report to ")
        + QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(address);
}

QString GApplication::unhandledErrorMessage(const QString &errorText)
{
    return unhandledMessage(tr("Caught unhandled error:<br/>%1<br/>"), errorText);
}

// Each event of the application's thread passes here. The receiver is examined before delivery, as
// its handler may delete it, and the readiness check waits for the event loop because a closing
// dialog has not handled its Hide yet.
bool GApplication::notify(QObject *receiver, QEvent *event)
{
    // A modal dialog ends as it hides; the other windows learn it as they are unblocked.
    if ((event->type() == QEvent::Hide || event->type() == QEvent::WindowUnblocked) && receiver->isWidgetType()
        && m_openFiles->isReadinessWatched() && static_cast<QWidget *>(receiver)->isWindow())
        QTimer::singleShot(0, this, &GApplication::announceIfReady);
    // Qt's event loop is not made to carry exceptions, so they stop here and the program goes on.
    // Those with a text are shown in a box; one of unknown type is only logged. The event then
    // counts as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error &error) {
        emit criticalError(unhandledErrorMessage(error.text()));
    } catch (const std::exception &exception) {
        emit criticalError(unhandledMessage(tr("Caught unhandled exception:<br/>%1<br/>"),
                                            QString::fromUtf8(exception.what())));
    } catch (...) {
        G_CRIT("GApplication") << tr("Caught unhandled exception of unknown type. Please report to ")
                                      + contactAddress();
    }
    return false;
}

void GApplication::displaySettingsNotWritten(const QString &failure)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Settings not saved"), failure, QMessageBox::Ok,
                                activeWindow());
    // The failure text is not escaped, so it is shown as plain text.
    box->setTextFormat(Qt::PlainText);
    execOwned(box);
}

void GApplication::displayCriticalError(const QString &error)
{
    QMessageBox box(QMessageBox::Critical, tr("Critical Exception"), error, QMessageBox::Ok);
    // Needed for the address link that unhandledMessage() builds. Whoever emits criticalError must
    // therefore escape foreign text first.
    box.setTextFormat(Qt::RichText);
    box.exec();
}

bool GApplication::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    return fileAssociationHandler()->nativeEventFilter(eventType, message, result);
}

// Quitting, window list and Window menu

void GApplication::addWindow(GMainWindow *window)
{
    m_windows->add(window);
    updateWindowMenu();
}

void GApplication::removeWindow(GMainWindow *window)
{
    // remove() reports whether this was the window a quit was waiting for; the menu is rebuilt
    // before the loop is told to end.
    const bool endsEventLoop = m_windows->remove(window);
    // The menu must not keep entries that lead to a deleted window.
    updateWindowMenu();
    if (endsEventLoop)
        endEventLoop();
}

void GApplication::endEventLoop()
{
    // exit() also ends the event loops of dialogs still to come, so it is kept for a failed start.
    if (m_exitCode != 0)
        exit(m_exitCode);
    else
        quit();
}

int GApplication::windowCount() const
{
    return m_windows->windows().size();
}

QList<GMainWindow *> GApplication::windows() const
{
    return m_windows->windows();
}

QStringList GApplication::openFilesAtExit() const
{
    return m_windows->openFilesAtExit();
}

void GApplication::rememberOpenFiles()
{
    m_windows->rememberOpenFiles();
}

bool GApplication::closeAllWindowsAndQuit()
{
    // Set before any window closes, so opensFilesNow() turns false and a second start cannot hand
    // over a file in the middle of quitting.
    m_quitting = true;
    // Must precede the closing, which takes windows off the list that the destructor's saved file
    // names come from.
    rememberOpenFiles();
    // A copy, because closing a window may remove it from the list during the loop.
    const QList<GMainWindow *> windows = m_windows->windows();
    for (GMainWindow *window : windows) {
        // One refusal, such as a cancelled save question, stops the quit; windows closed before it
        // stay closed.
        if (!window->closeWindow()) {
            quitRefused();
            return false;
        }
    }
    // Windows may leave the list only after this returns, and removeWindow() then ends the loop.
    // If the list is empty already, no removal will follow, so the loop is ended here.
    m_windows->quitWhenLastWindowCloses();
    if (m_windows->isEmpty())
        endEventLoop();
    return true;
}

void GApplication::quitWhenNoModal()
{
    // A dialog's own loop answers first, as the Exit key waits for it; a second signal ends the
    // program at once meanwhile.
    if (QApplication::activeModalWidget()) {
        // Asks again every 100 ms until the dialog is gone.
        QTimer::singleShot(100, this, &GApplication::quitWhenNoModal);
        return;
    }
    // A quit may have begun by another way while this one waited; it is not started twice.
    if (!m_quitting)
        closeAllWindowsAndQuit();
}

void GApplication::quitRefused()
{
    if (!m_quitting)
        return;
    // Files may be opened again, so requests held during the attempt are due. The watch and the
    // zero timer release them once the current call has returned, unless a dialog still runs.
    m_quitting = false;
    m_openFiles->watchReadiness();
    QTimer::singleShot(0, this, &GApplication::announceIfReady);
}

GMainWindow *GApplication::activeMainWindow() const
{
    // Null also while a dialog or another program's window is active; callers fall back on
    // lastWindow() or do without.
    return qobject_cast<GMainWindow *>(QApplication::activeWindow());
}

GMainWindow *GApplication::lastWindow() const
{
    return m_windows->isEmpty() ? nullptr : m_windows->windows().last();
}

void GApplication::deleteAllWindows()
{
    m_windows->deleteAll();
}

QMenu *GApplication::windowMenu() const
{
    return m_windows->menu();
}

QList<QAction *> GApplication::windowMenuActions() const
{
    return m_windows->menuActions();
}

void GApplication::updateWindowMenu()
{
    m_windows->rebuildMenu(activeMainWindow(), this);
}

void GApplication::emitSyncSettings()
{
    emit syncSettings();
}

void GApplication::recentFileListRefreshed()
{
}

void GApplication::createApplicationLevelMenuBar()
{
}

// Help

void GApplication::showAbout()
{
    runAboutDialog();
}

void GApplication::openHelpLink(HelpLink link)
{
    const auto &helpLink = services().helpLink;
    // Without a link service, or with an invalid address from it, the help command quietly does
    // nothing.
    if (!helpLink)
        return;
    const QUrl url = helpLink(link);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void GApplication::showDocumentation() { openHelpLink(HelpLink::Documentation); }
void GApplication::showTutorials() { openHelpLink(HelpLink::Tutorials); }
void GApplication::showLicenseAgreements() { openHelpLink(HelpLink::LicenseAgreement); }
void GApplication::showAcknowledgements() { openHelpLink(HelpLink::Acknowledgements); }

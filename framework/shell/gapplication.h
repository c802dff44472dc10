#ifndef GAPPLICATION_H
#define GAPPLICATION_H

#include "gapplicationaddons.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <list>
#include <memory>

class GAction;
class GMainWindow;
class GOpenFileQueue;
class GWindowList;
class QAction;
class QMenu;
class QuitSignals;
struct GApplicationActions;

// The framework's application object: sets up the process-wide Qt state in a fixed order, owns
// the application-wide actions and the Window menu, keeps the list of document windows and the
// queue of files to open, runs the deferred launch steps and shows errors that escape event
// handlers. An application derives its own class, constructs it on main's stack and runs exec().
class GApplication : public QApplication, public GApplicationAddons, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    enum class HelpLink { Documentation, Tutorials, LicenseAgreement, Acknowledgements };

    // The calls into the application add-ons (crash handler, file association, link catalogue)
    // and the online services (update check, usage statistics, crash report and feedback
    // dialogs) go through these process-wide hooks; an empty hook does nothing. They are set
    // before the application object is constructed, because the constructor already uses some.
    struct Services
    {
        std::function<void()> installCrashHandler;
        // Looks for crash dumps of an earlier run and shows the crash report when there are any;
        // the feedback dialog's own crash report when empty.
        std::function<void()> reportCrashes;
        std::function<void()> trackStart;
        std::function<void()> trackFirstStart;
        std::function<void()> trackQuit;
        std::function<void()> startStatisticsNetwork;
        std::function<void()> checkForUpdatesSilently;
        std::function<void()> checkForUpdates;
        std::function<void()> showFeedbackDialog;
        std::function<QUrl(HelpLink)> helpLink;
    };
    static Services &services();

    // Runs the file dialog of the Open command; empty on cancel. Tests replace it.
    using OpenFileChooser = std::function<QString(QWidget *parent, const QString &caption,
                                                  const QString &start)>;

    GApplication(int &argc, char **argv, const char *applicationName,
                 const char *organizationName, const QString &productId, bool commandLineMode);
    ~GApplication() override;

    static GApplication *instance();

    bool isCommandLineMode() const { return m_commandLineMode; }
    // The current folder when the program started, before the constructor changed it: names
    // the user typed on the command line are relative to it.
    QString startFolder() const { return m_startFolder; }
    QString absoluteStartPath(const QString &fileName) const;
    // The code exec() returns once the event loop ends; a start that failed sets it non-zero.
    void setExitCode(int code) { m_exitCode = code; }
    int exitCode() const { return m_exitCode; }
    // Whether a file asked for now is opened now (not queued for the launch, not waiting for a
    // dialog, not given up because the program quits).
    bool opensFilesNow() const;
    bool isLaunchPending() const;
    // Files asked for wait for the system to tell which window shows them.
    bool isOpeningFiles() const { return !m_pendingOpens.empty(); }
    // newDocument, when no window is open once the files asked for have opened or one of them
    // does not answer.
    void newDocumentOnceOpened();
    QStringList openFileQueue() const;
    // Files asked for while a modal dialog ran; opened once no modal dialog is up.
    QStringList filesWaitingForModal() const;
    QStringList openFilesAtExit() const;

    int windowCount() const;
    QList<GMainWindow *> windows() const;
    bool isQuitting() const { return m_quitting; }
    // A window whose approved close waited for its own work refused once it asked again: a
    // quit under way ends here, as a refusal during closeAllWindowsAndQuit does.
    void quitRefused();
    GMainWindow *activeMainWindow() const;
    QMenu *windowMenu() const;
    QList<QAction *> windowMenuActions() const;

    // The exporter of the project in front, as the online services name it; the application's
    // own class knows better than the active window alone.
    virtual QString activeExporterName() const;

    bool isFirstStart() const { return m_firstStart; }
    void trackFirstStart();

    virtual QList<QAction *> applicationActions() const;
    virtual QList<QAction *> fileMenuActions() const;
    virtual QList<QAction *> helpMenuActions() const;
    virtual QList<QAction *> toolBarActions() const;
    QAction *tutorialsAction() const;
    QAction *feedbackAction() const;
    QAction *newProjectAction() const;
    QAction *openProjectAction() const;
    // "E&xit" (Ctrl+Q): a dialog that takes the keyboard from the windows adds it, so that
    // quitting reaches the application from there too.
    QAction *exitAction() const;

    // Called only by GMainWindow's constructor and destructor.
    void addWindow(GMainWindow *window);
    void removeWindow(GMainWindow *window);

    void openQueuedFiles();
    GMainWindow *createWindowForFile(const QString &fileName) const;
    void showAllWindows();
    GMainWindow *lastWindow() const;
    void rememberOpenFiles();
    void deleteAllWindows();
    void changeToDocumentsFolder();

    void setOpenFileChooser(const OpenFileChooser &chooser) { m_chooseOpenFile = chooser; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool notify(QObject *receiver, QEvent *event) override;

    // The text of the critical box for an error that escaped an event handler.
    static QString unhandledErrorMessage(const QString &errorText);
    static QString contactAddress();

signals:
    void activate();
    void fileOpenRequest();
    void syncSettings();
    void paletteChanged();
    void criticalError(const QString &error);
    // Files asked for while they could not be opened (the launch, a modal dialog, a refused
    // quit) can be opened now.
    void readyToOpenFiles();

public slots:
    void openFile(const QString &filename);
    void queueOpenFile(const QString &filename);
    bool closeAllWindowsAndQuit();
    virtual void newDocument();
    virtual void openDocument();
    virtual void showFeedbackDialog() = 0;
    void emitSyncSettings();
    void delayedLaunchAsync();
    virtual void launchAsync();
    virtual void launchAsyncNetworkTasks();
    void recentFileListRefreshed();
    void updateWindowMenu();
    virtual void showPreferences() = 0;
    virtual void updateCheck() = 0;
    virtual void showAbout();
    virtual void showDocumentation();
    virtual void showTutorials();
    virtual void showLicenseAgreements();
    virtual void showAcknowledgements();
    void createApplicationLevelMenuBar();
    void displayCriticalError(const QString &error);
    // The first settings write of the session that failed, with its reason.
    void displaySettingsNotWritten(const QString &failure);

protected:
    bool event(QEvent *event) override;

private:
    void createActions();
    void installOnlineHooks();
    void openHelpLink(HelpLink link);
    void openFilesAfterModal();
    void showHeldRequest();
    void announceIfReady();
    void endEventLoop();
    // closeAllWindowsAndQuit, once no modal dialog runs.
    void quitWhenNoModal();
    // openFile once the system has told the real names of the file and of the windows' files.
    void openLookedAtFile(const QString &file, const QHash<QString, QString> &realNames);
    void openAnsweredFiles();
    void newDocumentIfWaited();
    // The critical box's text for an error that escaped an event handler.
    static QString unhandledMessage(const QString &heading, const QString &errorText);
    // One of the application actions; null before they are made.
    QAction *action(GAction *GApplicationActions::*which) const;

    std::unique_ptr<GOpenFileQueue> m_openFiles;
    QString m_startFolder;
    int m_exitCode = 0;
    bool m_commandLineMode;
    std::unique_ptr<GApplicationActions> m_actions;
    std::unique_ptr<GWindowList> m_windows;
    bool m_firstStart = true;
    bool m_quitting = false;
    OpenFileChooser m_chooseOpenFile;
    std::unique_ptr<QuitSignals> m_quitSignals;
    // Files asked for, in order, until they are opened.
    struct PendingOpen
    {
        QString file;
        QHash<QString, QString> realNames; // of the file and the windows' files, by their names
        bool answered = false;
        bool silent = false; // did not answer within the look's bound
    };
    std::list<std::shared_ptr<PendingOpen>> m_pendingOpens;
    bool m_openingAnswered = false;
    bool m_newDocumentWhenOpened = false;
};

#endif

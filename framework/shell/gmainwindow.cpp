/*
 * Runs the life of a document window: its title, menus, stored layout, saving and closing. Saving
 * under a new name is asynchronous: it goes from the chooser through a wait for the folder to the
 * write, and ends in saveAsEnded. Closing builds on that: closeEvent asks about unsaved changes
 * and, while a Save As is pending, puts the close off until saveAsEnded repeats it or gives it up.
 * An approval to close is tied to the change count at which it was given, so later edits cancel
 * it.
 */
#include "gmainwindow.h"

#include "error.h"
#include "filelook.h"
#include "gaction.h"
#include "gapplication.h"
#include "gdocumenttyperegistry.h"
#include "grecentfileprovider.h"
#include "gsettings.h"
#include "svgicon.h"
#include "widgethelpers.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// Layouts already stored are found under this name; with another one they would no longer be
// restored.
const QString windowSettingsGroup = QStringLiteral("windowSettings");

} // namespace

GMainWindow::GMainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags())
{
    // An accepted close destroys the window, so code that runs an event loop in between must check
    // that the window still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    // Suppresses QMainWindow's built-in menu for hiding tool bars and docks.
    setContextMenuPolicy(Qt::NoContextMenu);

    const QIcon saveIcon = svgIcon(QStringLiteral(":tov_icons/toolbar/save.svg"));
    m_saveAction = new GAction(saveIcon, tr("&Save project"), this);
    m_saveAction->setShortcuts(QKeySequence::Save);
    m_saveAction->setStatusTip(tr("Save the project to disk"));
    connect(m_saveAction, &QAction::triggered, this, [this]() { save(); });

    m_saveAsAction = new GAction(saveIcon, tr("Save &As..."), this);
    // Not every platform theme knows a Save As key; Ctrl+Shift+S is the one users expect.
    m_saveAsAction->setShortcuts(GAction::keysWith(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    m_saveAsAction->setStatusTip(tr("Save the project under a new name"));
    connect(m_saveAsAction, &QAction::triggered, this, [this]() { saveAs(); });

    m_closeAction = new GAction(tr("Close"), this);
    m_closeAction->setShortcuts(GAction::keysWith(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)));
    m_closeAction->setStatusTip(tr("Close project"));
    connect(m_closeAction, &QAction::triggered, this, [this]() { closeWindow(); });

    // chooseSaveName calls the dialog through this function and treats an empty result as
    // cancelled.
    m_chooseSaveFile = [](QWidget *parent, const QString &caption, const QString &start,
                          const GFileTypeList &types) {
        return GFileDialog::getSaveFileName(parent, caption, start, types, false, true);
    };

    // Qt shows the "[*]" as an asterisk while the window is marked modified and hides it
    // otherwise; a title without it could not show the mark.
    setWindowTitle(documentName() + QStringLiteral("[*]"));

    if (GApplication *application = GApplication::instance())
        application->addWindow(this);
}

GMainWindow::~GMainWindow()
{
    // The derived part of the window is already destroyed here, so overridden methods can no
    // longer be reached through the pointer being removed.
    if (GApplication *application = GApplication::instance())
        application->removeWindow(this);
    delete m_saveAction;
    delete m_saveAsAction;
    delete m_closeAction;
}

// Only an untitled window without changes counts as free.
bool GMainWindow::isInUse() const
{
    return !m_currentFile.isEmpty() || isModified();
}

bool GMainWindow::canOpenFile(const QString &fileName) const
{
    const GDocumentType *type = GDocumentTypeRegistry::instance()->typeForFile(fileName);
    // The class must match exactly: a window derived from the registered class does not qualify.
    return type && type->windowClassName() == QString::fromLatin1(metaObject()->className());
}

QString GMainWindow::exporterName() const
{
    return QString();
}

QString GMainWindow::documentName() const
{
    return m_currentFile.isEmpty() ? QCoreApplication::translate("GApplication", "untitled document")
                                   : QFileInfo(m_currentFile).fileName();
}

void GMainWindow::updateModifiedMarker()
{
    setWindowModified(isModified());
}

void GMainWindow::setCurrentFile(const QString &fileName)
{
    m_currentFile = fileName;
    // The title is set from the event loop and reads the member at that time, so after two calls
    // in a row both updates show the last name. With the window as context, the update is dropped
    // if the window is destroyed first.
    QTimer::singleShot(0, this, [this]() {
        setWindowFilePath(m_currentFile);
        setWindowTitle(documentName() + QStringLiteral("[*]"));
    });
    // Names without a registered extension stay out of the recent files here.
    if (GDocumentTypeRegistry::instance()->typeForFile(fileName))
        GRecentFileProvider::instance()->addFile(fileName);
}

void GMainWindow::createRecentFileMenu(QMenu *fileMenu)
{
    QMenu *recent = fileMenu->addMenu(tr("Open recent"));
    GRecentFileProvider::instance()->addActionsTo(recent);
}

void GMainWindow::addApplicationActions(QMenu *fileMenu, QMenu *helpMenu)
{
    GApplication *application = GApplication::instance();
    if (!application)
        return;
    fileMenu->addSeparator();
    // Marks where later actions go so that Quit stays last. Given Settings, Quit, Language, the
    // menu ends up as Settings, Language, separator, Quit.
    QAction *quitSeparator = nullptr;
    const QList<QAction *> actions = application->applicationActions();
    for (QAction *action : actions) {
        if (action->menuRole() == QAction::AboutRole) {
            const QList<QAction *> existing = helpMenu->actions();
            if (existing.isEmpty())
                helpMenu->addAction(action);
            else
                helpMenu->insertAction(existing.first(), action);
        } else if (action->menuRole() == QAction::QuitRole) {
            QAction *separator = fileMenu->addSeparator();
            if (!quitSeparator)
                quitSeparator = separator;
            fileMenu->addAction(action);
        } else if (quitSeparator) {
            fileMenu->insertAction(quitSeparator, action);
        } else {
            fileMenu->addAction(action);
        }
    }
}

void GMainWindow::resizeAndCenter(int width, int height)
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Leaves 20 pixels free in each direction: asked for 1200 x 700 on an available 1024 x 768,
    // the window gets 1004 x 700.
    const QSize size(qMin(width, available.width() - 20), qMin(height, available.height() - 20));
    QRect frame(QPoint(), size);
    frame.moveCenter(available.center());
    setGeometry(frame);
}

void GMainWindow::setCentralContent(QWidget *widget, int mode)
{
    if (mode != 1) {
        setCentralWidget(widget);
        return;
    }
    auto *frame = new QFrame(this);
    // A dynamic property, which a style sheet can select to draw the line above the content.
    frame->setProperty("border-top", true);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(widget);
    setCentralWidget(frame);
}

void GMainWindow::showRaiseActivateWindow()
{
    // Calling show() on a minimized window leaves it minimized, while showNormal() on a maximized
    // one would shrink it; hence the two cases.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

QMenu *GMainWindow::editMenu()
{
    // Created on first use, so a window that never asks has no empty Edit menu; the moment of the
    // first call decides its place in the menu bar.
    if (!m_editMenu) {
        m_editMenu = menuBar()->addMenu(tr("&Edit"));
        connect(m_editMenu, &QMenu::aboutToShow, this, &GMainWindow::editMenuAboutToShow);
    }
    return m_editMenu;
}

void GMainWindow::editMenuAboutToShow()
{
}

// Called before closeEvent knows whether the close must wait, so it can run again when the close
// is repeated.
void GMainWindow::aboutToClose()
{
}

// Runs before the document is written or its modified state and change count are read, so that a
// value still being typed can count. One close can call it several times, through closeEvent,
// maybeSave, save and saveAs, so repeating it must do no harm.
void GMainWindow::commitPendingEdits()
{
}

// A write can fail by returning false or by throwing an Error. Both end in the same warning, with
// the error's own text if it has one, and the caller just sees false.
bool GMainWindow::writeAndReport(const QString &fileName)
{
    QString reason;
    bool written = false;
    try {
        written = writeDocument(fileName);
    } catch (const Error &error) {
        reason = error.text();
    }
    if (written)
        return true;
    if (reason.isEmpty())
        reason = tr("The project could not be saved to %1.").arg(QDir::toNativeSeparators(fileName));
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Save failed"), reason, QMessageBox::Ok, this);
    // The reason can contain a path, which must appear literally and not be read as markup.
    box->setTextFormat(Qt::PlainText);
    execOwned(box);
    return false;
}

// Returning does not mean the document is saved: without a file name, or after a failed write, a
// Save As may still be pending. Callers check isModified() and m_saveAsUnderWay.
void GMainWindow::save()
{
    commitPendingEdits();
    if (m_currentFile.isEmpty()) {
        saveAs();
        return;
    }
    saveWindowSettings(QString());
    if (!writeAndReport(m_currentFile))
        saveAs();
}

void GMainWindow::saveAs()
{
    commitPendingEdits();
    // The chooser is up, or the system is being asked about its folder.
    if (m_saveAsUnderWay)
        return;
    // Stays set through every retry until saveAsEnded clears it. A path that ended without that
    // call would block Save As for good.
    m_saveAsUnderWay = true;
    QString start = m_currentFile;
    // An untitled document starts in the folder of the most recent file, or with an empty start
    // when there is none.
    if (start.isEmpty()) {
        const QString newest = GRecentFileProvider::instance()->newestFile();
        if (!newest.isEmpty())
            start = QFileInfo(newest).absolutePath();
    }
    chooseSaveName(start);
}

void GMainWindow::tellSilence(const QString &path)
{
    statusBar()->showMessage(FileLook::silenceText(path), 10000);
}

void GMainWindow::chooseSaveName(const QString &start)
{
    FileLook::chooserStart(
            this, start,
            [this](const QString &from) {
                const GFileTypeList types = GDocumentTypeRegistry::instance()->saveFiltersFor(this);
                // The window can be destroyed while the chooser is open; after that no member may
                // be touched.
                const QPointer<GMainWindow> guard(this);
                const QString chosen = m_chooseSaveFile(this, tr("Save project"), from, types);
                if (!guard)
                    return;
                if (chosen.isEmpty())
                    saveAsEnded(false);
                else
                    writeWhenAnswered(chosen);
            },
            [this](const QString &path) { tellSilence(path); }, [this] { saveAsEnded(false); });
}

void GMainWindow::writeWhenAnswered(const QString &chosen)
{
    // The window waits for the folder, not its thread: it says what does not answer and saves
    // once the system answers.
    FileLook::await(
            this, [chosen](FileLook::Looker &looker) { looker.isDir(QFileInfo(chosen).absolutePath()); },
            [this, chosen] {
                // The window takes the new name only once the document is really there.
                if (writeAndReport(chosen)) {
                    // Must come before saveWindowSettings, which derives its key from the current
                    // file and would otherwise store the layout under the old name.
                    setCurrentFile(chosen);
                    // Also lists a name whose extension is not registered, which setCurrentFile
                    // leaves out.
                    GRecentFileProvider::instance()->addFile(chosen);
                    saveWindowSettings(QString());
                    saveAsEnded(true);
                    return;
                }
                // After a failed write the user chooses again, starting from the refused name; the
                // Save As is still under way.
                chooseSaveName(chosen);
            },
            [this](const QString &path) { tellSilence(path); });
}

void GMainWindow::saveAsEnded(bool saved)
{
    m_saveAsUnderWay = false;
    // Without a waiting close there is nothing more to do. Clearing the flag in the same step
    // keeps the close() below from being triggered twice.
    if (!std::exchange(m_closeWaitsForSave, false))
        return;
    // Edits made while the folder was awaited leave the document modified even after a successful
    // save, and then the window stays open.
    if (saved && !isModified()) {
        close();
        return;
    }
    // The close waited for a save that did not come: the window stays, and a quit with it.
    m_closeApproved = false;
    if (std::exchange(m_closeWaited, false)) {
        if (GApplication *application = GApplication::instance())
            application->quitRefused();
    }
}

// True means the close may go on: nothing was modified, the changes were saved or discarded, or a
// Save As is still pending.
bool GMainWindow::maybeSave()
{
    commitPendingEdits();
    if (!isModified())
        return true;
    // Quitting asks window after window: the user sees which project the question is about.
    showRaiseActivateWindow();
    auto *box = new QMessageBox(this);
    // The name is the file's, not markup the box may lay out (and load images for).
    box->setTextFormat(Qt::PlainText);
    box->setText(tr("The project \"%1\" has been modified.").arg(documentName()));
    box->setInformativeText(tr("Do you want to save your changes?"));
    box->setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Save);
    box->setEscapeButton(QMessageBox::Cancel);
    // Rejected, as when the window goes while the box is up, answers as Cancel.
    switch (execOwned(box)) {
    case QMessageBox::Save:
        save();
        // A Save As under way answers later: the close waits for it (closeEvent).
        return !isModified() || m_saveAsUnderWay;
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

// Asks before closing, so that closeEvent finds the approval and does not ask again. True means
// the user agreed, not that the window is gone: closeEvent can still put the close off.
bool GMainWindow::closeWindow()
{
    m_closeApproved = maybeSave();
    // Taken after maybeSave, because committing edits or saving may itself move the count.
    m_approvedAt = changeCount();
    if (!m_closeApproved)
        return false;
    close();
    return true;
}

void GMainWindow::closeEvent(QCloseEvent *event)
{
    // An answer holds for the document it was given for: what the user did since is asked about.
    commitPendingEdits();
    // An approval given at change count 7 is void once the count is 8, and the user is asked
    // again.
    if (m_closeApproved && changeCount() != m_approvedAt)
        m_closeApproved = false;
    if (!m_closeApproved && !maybeSave()) {
        event->ignore();
        // Only a close that was put off earlier reports its refusal to the application; a first
        // refusal shows as close() returning false.
        if (m_closeWaited) {
            m_closeWaited = false;
            if (GApplication *application = GApplication::instance())
                application->quitRefused();
        }
        return;
    }
    // The window is still visible at this point; once hidden, saveWindowSettings would store
    // nothing.
    saveWindowSettings(QString());
    aboutToClose();
    if (m_saveAsUnderWay) {
        // Closes once the document is saved; a cancelled Save As keeps the window.
        m_closeWaitsForSave = true;
        m_closeApproved = true;
        m_approvedAt = changeCount();
        // Remembered so that a refusal after the wait still reaches the application through
        // quitRefused.
        m_closeWaited = true;
        event->ignore();
        return;
    }
    if (closeWaits()) {
        // The answer holds for the close that follows the wait, as long as nothing changes.
        m_closeApproved = true;
        m_approvedAt = changeCount();
        m_closeWaited = true;
        event->ignore();
        return;
    }
    event->accept();
}

// Keeps only ASCII letters and digits, so that no slash in a path splits the key into subgroups:
// "/home/u/Plan 2.abc" becomes "homeuPlan2abc". An untitled document gives an empty key.
QString GMainWindow::settingsKeyFor(const QString &fileName)
{
    QString key;
    for (const QChar c : fileName) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            key.append(c);
    }
    return key;
}

QString GMainWindow::settingsKey(const QString &key) const
{
    return key.isEmpty() ? settingsKeyFor(m_currentFile) : key;
}

void GMainWindow::saveWindowSettings(const QString &key)
{
    if (!isVisible())
        return;
    GSettings settings;
    settings.beginGroup(windowSettingsGroup);
    settings.beginGroup(settingsKey(key));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    // The version number must equal the one passed to restoreState, which otherwise rejects the
    // stored state.
    settings.setValue(QStringLiteral("windowState"), saveState(0));
    const QList<QSplitter *> splitters = findChildren<QSplitter *>();
    for (QSplitter *splitter : splitters) {
        // The object name is the key, so unnamed splitters are skipped. It shares the group with
        // "geometry" and "windowState", which a splitter must not use as its name.
        if (!splitter->objectName().isEmpty())
            settings.setValue(splitter->objectName(), splitter->saveState());
    }
    saveExtraWindowSettings(settings);
    settings.endGroup();
    settings.endGroup();
}

// Call it once tool bars, docks and splitters exist, since their states are matched by object
// name. On a first run the missing values read as empty arrays, which Qt refuses, leaving the
// layout as it is.
void GMainWindow::restoreWindowSettings(const QString &key)
{
    GSettings settings;
    settings.beginGroup(windowSettingsGroup);
    settings.beginGroup(settingsKey(key));
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    restoreState(settings.value(QStringLiteral("windowState")).toByteArray(), 0);
    // Comes before the search for splitters, so that any it adds are found and restored too.
    restoreExtraWindowSettings(settings);
    const QList<QSplitter *> splitters = findChildren<QSplitter *>();
    for (QSplitter *splitter : splitters) {
        const QString name = splitter->objectName();
        if (!name.isEmpty() && settings.contains(name))
            splitter->restoreState(settings.value(name).toByteArray());
    }
    settings.endGroup();
    settings.endGroup();
}

/*
 * Drives document windows through the application singleton and checks what the user would see and
 * what ends up on disk. A typical test writes a small file, opens it, and lets the event loop run
 * until its window is there. Modal dialogs are answered by callbacks armed beforehand, and a
 * chooser function takes the place of the file dialog. Saving under a new name finishes only after
 * the call has returned, so those tests poll isSavingAs() before they look at results. The windows
 * and the recent file list outlive a single test, and cleanup() empties both.
 */
#include "applicationresources.h"
#include "fifoprobe.h"
#include "gaction.h"
#include "grecentfileprovider.h"
#include "gsettings.h"
#include "modaldialogdriver.h"
#include "testsupportdocument.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The document window over a tiny document type: new, open, modify, save, save as and close
// with the modified prompt, per-document window settings and the menus it builds.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void newDocumentIsUntitled();
    void openedFileNamesTheWindow();
    void closePrompt_data();
    void closePrompt();
    void closeWithoutChangesAsksNothing();
    void promptShowsTheNameAsText_data();
    void promptShowsTheNameAsText();
    void promptAsksOnlyOnce();
    void saveInPromptOfUntitledDocumentCancelled();
    void saveAsFailureKeepsFileAndChanges();
    void failedSaveLeadsIntoSaveAs();
    void saveAsSucceedsAndRecordsFile();
    void settingsKey_data();
    void settingsKey();
    void windowSettingsRoundTrip();
    void hiddenWindowWritesNoSettings();
    void unknownTypeStaysOutOfRecentFiles();
    void applicationActionsInMenus();
    void aboutIntoEmptyHelpMenu();
    void usualKeysBesideThePlatformKeys();
    void quitPromptsNameEachProjectOnItsWindow();
    void recentFileMenu();
    void resizeAndCenter();
    void centralContentFrame();

private:
    TextWindow *openWindow(const QString &path);
    // A folder the test cannot write into, also when it runs as root.
    QString unwritableFolder();
    static void answerPrompt(QMessageBox::StandardButton button, int *shown = nullptr);

    // Shared by all tests and kept between them, so tests write under folder or file names of
    // their own. The rows of closePrompt() rewrite the same file each time.
    QTemporaryDir m_dir;
};

namespace {

// Carries out pending deleteLater() calls, which processEvents() alone does not do outside a
// running event loop. Tests call it before asking whether a QPointer to a closed window has become
// null.
void flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

void TestMainWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    registerTextDocumentType();
    GApplication::instance()->openQueuedFiles();
}

// Runs after every test and every data row, also after a failed one. Tests rely on the result:
// newDocumentIsUntitled() counts exactly one window, and unknownTypeStaysOutOfRecentFiles()
// expects an empty list.
void TestMainWindow::cleanup()
{
    GApplication::instance()->deleteAllWindows();
    flush();
    GRecentFileProvider::instance()->clear();
}

// Gives the window created last without comparing its path with the requested one. The result is
// null if opening takes longer than the wait allows or if the last window is not a TextWindow, so
// callers check it before use.
TextWindow *TestMainWindow::openWindow(const QString &path)
{
    GApplication::instance()->openFile(path);
    // Which window shows the file is asked off the window's thread first.
    if (!QTest::qWaitFor([] { return !GApplication::instance()->isOpeningFiles(); }))
        return nullptr;
    GMainWindow *last = GApplication::instance()->lastWindow();
    return qobject_cast<TextWindow *>(last);
}

// Has to be called before the step that brings up the prompt, because the modal box holds that
// step until it is answered. The callback runs later, so the counter behind shown must still exist
// then.
void TestMainWindow::answerPrompt(QMessageBox::StandardButton button, int *shown)
{
    actOnNextModal([button, shown](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        if (shown)
            ++*shown;
        // The prompt names its project and sits on that project's window.
        auto *window = qobject_cast<GMainWindow *>(box->parentWidget());
        QVERIFY(window);
        QCOMPARE(box->text(), QString("The project \"%1\" has been modified.").arg(window->documentName()));
        QCOMPARE(box->informativeText(), QString("Do you want to save your changes?"));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Save));
        QVERIFY(box->button(QMessageBox::Discard));
        QVERIFY(box->button(QMessageBox::Cancel));
        // NoButton stands for closing the box without choosing, for which there is no button to
        // click.
        if (button == QMessageBox::NoButton)
            box->reject();
        else
            box->button(button)->click();
    });
}

QString TestMainWindow::unwritableFolder()
{
    const QString folder = m_dir.filePath(QStringLiteral("readonly"));
    QDir().mkpath(folder);
    // Read and execute rights still let the folder be entered and listed, but no file can be
    // created in it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(folder + QStringLiteral("/probe"));
    // Trying to create a file is the real test, since the permission bits do not bind root.
    if (!probe.open(QIODevice::WriteOnly))
        return folder;
    // Root writes anywhere on an ordinary file system; /proc takes no new files from anyone.
    probe.remove();
    return QStringLiteral("/proc");
}

void TestMainWindow::newDocumentIsUntitled()
{
    GApplication::instance()->newDocument();
    QCOMPARE(GApplication::instance()->windowCount(), 1);
    auto *window = qobject_cast<TextWindow *>(GApplication::instance()->lastWindow());
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->currentFile().isEmpty());
    QVERIFY(!window->isInUse());
    flush();
    // Still empty after the event loop has run, unlike for an opened file, whose path arrives at
    // that point.
    QVERIFY(window->windowFilePath().isEmpty());
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(window->contextMenuPolicy(), Qt::NoContextMenu);
}

void TestMainWindow::openedFileNamesTheWindow()
{
    const QString path = writeTextDocument(m_dir.filePath("open/level one.txd"), "hello");
    TextWindow *window = openWindow(path);
    QVERIFY(window);
    QCOMPARE(window->text(), QString("hello"));
    QCOMPARE(window->currentFile(), path);
    QVERIFY(window->isVisible());
    // The path reaches the window later than the file does: it is empty here and arrives while the
    // next line runs the event loop. Processing events before this check would break it.
    QVERIFY(window->windowFilePath().isEmpty());
    QTRY_COMPARE(window->windowFilePath(), path);
    QVERIFY(window->windowTitle().contains("level one.txd"));
    QCOMPARE(GRecentFileProvider::instance()->newestFile(), path);
    QVERIFY(!window->isModified());
    QVERIFY(window->isInUse());
}

void TestMainWindow::closePrompt_data()
{
    QTest::addColumn<int>("answer");
    // The first flag is what closeWindow() returns and whether the window goes away, the second
    // whether the file on disk gets the new text. Only saving changes the file, and both ways of
    // backing out keep the window.
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("writes");
    QTest::newRow("save") << int(QMessageBox::Save) << true << true;
    QTest::newRow("discard") << int(QMessageBox::Discard) << true << false;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
    QTest::newRow("box closed") << int(QMessageBox::NoButton) << false << false;
}

void TestMainWindow::closePrompt()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, writes);
    const QString path = writeTextDocument(m_dir.filePath("prompt/a.txd"), "old");
    // A QPointer becomes null when the window is deleted, so the window can still be asked about
    // after closing. A plain pointer would dangle.
    QPointer<TextWindow> window = openWindow(path);
    QVERIFY(window);
    window->modify("new");
    answerPrompt(QMessageBox::StandardButton(answer));
    QCOMPARE(window->closeWindow(), closes);
    // A closed window is deleted through the event loop, so it is still there until this has run.
    flush();
    QCOMPARE(window.isNull(), closes);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), writes ? QString("new") : QString("old"));
    // The window may be used only in the rows that keep it open, where the unsaved change must
    // have survived.
    if (!closes)
        QVERIFY(window->isModified());
}

void TestMainWindow::closeWithoutChangesAsksNothing()
{
    const QString path = writeTextDocument(m_dir.filePath("clean/a.txd"), "text");
    QPointer<TextWindow> window = openWindow(path);
    int prompts = 0;
    // Should a prompt appear after all, rejecting it keeps the close from blocking and the counter
    // records it. The driver waits 100 ms for a dialog, and the 150 ms wait at the end outlasts
    // that.
    actOnNextModal([&prompts](QWidget *modal) {
        ++prompts;
        qobject_cast<QDialog *>(modal)->reject();
    }, 100);
    QVERIFY(window->closeWindow());
    flush();
    QVERIFY(window.isNull());
    // The driver gives up unused before the next test.
    QTest::qWait(150);
    QCOMPARE(prompts, 0);
}

void TestMainWindow::promptShowsTheNameAsText_data()
{
    QTest::addColumn<QString>("name"); // %1 is the named pipe's folder, its slashes encoded
    QTest::newRow("image") << "<img src=probe.png>.txd";
    QTest::newRow("image as file address") << "<img src=file:%1%2Fprobe.png>.txd";
    QTest::newRow("background") << "<p style=\"background-image:url(probe.png)\">x.txd";
}

void TestMainWindow::promptShowsTheNameAsText()
{
    // A project's file name is the sender's text, not markup: the prompt shows it and reads no
    // file it names.
    QFETCH(QString, name);
    FifoProbe probe;
    QVERIFY(probe.isValid());
    const QString folder = QFileInfo(probe.path()).absolutePath();
    // A file name cannot contain a slash, so the folder goes in encoded: for /tmp/x the second
    // row's address becomes file:%2Ftmp%2Fx%2Fprobe.png. The other rows have no %1 and stay as
    // they are.
    const QString fileName = QString(name).replace("%1", QString(folder).replace("/", "%2F"));
    const QString path = writeTextDocument(m_dir.filePath("markup/" + fileName), "old");
    const QString current = QDir::currentPath();
    // Two of the rows name probe.png without a folder, so the pipe's folder has to be the working
    // directory for such a name to lead there.
    QVERIFY(QDir::setCurrent(folder));
    QPointer<TextWindow> window = openWindow(path);
    QVERIFY(window);
    window->modify("new");
    QString shown;
    actOnNextModal([&shown](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        // Painting the box forces its text to be laid out, which is when rich text would load an
        // image.
        box->grab();
        shown = box->text();
        box->button(QMessageBox::Cancel)->click();
    });
    // The result is kept and the working directory put back before anything is checked, because a
    // failing QVERIFY leaves the method at once.
    const bool closed = window->closeWindow();
    QDir::setCurrent(current);
    QVERIFY(!closed);
    QCOMPARE(shown, QString("The project \"%1\" has been modified.").arg(fileName));
    QCOMPARE(probe.opens(), 0);
}

void TestMainWindow::promptAsksOnlyOnce()
{
    const QString path = writeTextDocument(m_dir.filePath("once/a.txd"), "text");
    QPointer<TextWindow> window = openWindow(path);
    window->modify("changed");
    int prompts = 0;
    answerPrompt(QMessageBox::Discard, &prompts);
    QVERIFY(window->closeWindow());
    flush();
    QVERIFY(window.isNull());
    QCOMPARE(prompts, 1);
    // Gives the event loop more time, so that an answer arriving late would still change the
    // count.
    QTest::qWait(50);
    QCOMPARE(prompts, 1);
}

void TestMainWindow::saveInPromptOfUntitledDocumentCancelled()
{
    GApplication::instance()->newDocument();
    QPointer<TextWindow> window = qobject_cast<TextWindow *>(GApplication::instance()->lastWindow());
    window->modify("draft");
    int dialogs = 0;
    window->setSaveFileChooser([&dialogs](QWidget *, const QString &caption, const QString &,
                                          const GFileTypeList &types) {
        ++dialogs;
        // The checks sit in an inner function because a failing QCOMPARE executes a plain return,
        // which does not fit a function that returns a QString.
        [&]() {
            QCOMPARE(caption, QString("Save project"));
            QCOMPARE(types.extensions, QStringList{".txd"});
        }();
        // An empty name means that the user cancelled the file dialog.
        return QString();
    });
    answerPrompt(QMessageBox::Save);
    // The close waits for Save As, which asks about its folder off the window's thread first.
    window->closeWindow();
    // Tests the pointer first, since the window could be deleted while the event loop runs.
    QTRY_VERIFY(window && !window->isSavingAs());
    // Carries out a deletion if one is pending, so the next check proves that cancelling Save As
    // also cancelled the close.
    flush();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(dialogs, 1);
    QVERIFY(window->isModified());
}

void TestMainWindow::saveAsFailureKeepsFileAndChanges()
{
    const QString path = writeTextDocument(m_dir.filePath("saveas/a.txd"), "old");
    TextWindow *window = openWindow(path);
    window->modify("new");
    const QString failing = unwritableFolder() + QStringLiteral("/copy.txd");
    QStringList starts;
    window->setSaveFileChooser([&](QWidget *, const QString &, const QString &start, const GFileTypeList &) {
        starts.append(start);
        // The first call picks the name that cannot be written. The second, made after the
        // warning, cancels, which ends the round of warning and dialog.
        return starts.size() == 1 ? failing : QString();
    });
    int warnings = 0;
    actOnNextModal([&warnings, failing](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        ++warnings;
        QCOMPARE(box->windowTitle(), QString("Save failed"));
        QVERIFY(box->text().contains(failing));
        box->accept();
    });
    window->saveAs();
    // saveAs() returns before the dialog, the warning and the second dialog are through. The
    // callbacks refer to local variables, so the test must not go on before this.
    QTRY_VERIFY(!window->isSavingAs());
    QCOMPARE(warnings, 1);
    // The dialog came back at the failed name, and cancelling it changed nothing.
    QCOMPARE(starts, (QStringList{path, failing}));
    QCOMPARE(window->currentFile(), path);
    QVERIFY(window->isModified());
    // The failed attempt must not count as a write. After a successful one, as in
    // failedSaveLeadsIntoSaveAs(), the list holds the new file.
    QVERIFY(window->written.isEmpty());
    QVERIFY(!QFile::exists(failing));
    QCOMPARE(GRecentFileProvider::instance()->newestFile(), path);
    QTRY_COMPARE(window->windowFilePath(), path);
}

void TestMainWindow::failedSaveLeadsIntoSaveAs()
{
    const QString path = writeTextDocument(m_dir.filePath("vanishing/a.txd"), "old");
    TextWindow *window = openWindow(path);
    window->modify("new");
    // The folder goes away, and a file takes its place: the document cannot be written back.
    QVERIFY(QDir(m_dir.filePath("vanishing")).removeRecursively());
    // With an ordinary file named "vanishing", the path vanishing/a.txd cannot be created by any
    // user, root included, so no permissions are needed to make the save fail.
    writeTextDocument(m_dir.filePath("vanishing"), "in the way");
    const QString rescue = m_dir.filePath("rescue.txd");
    int dialogs = 0;
    window->setSaveFileChooser([&](QWidget *, const QString &, const QString &start, const GFileTypeList &) {
        ++dialogs;
        [&]() { QCOMPARE(start, path); }();
        return rescue;
    });
    // Accepts the dialog that the failed save brings up, without looking at it.
    // saveAsFailureKeepsFileAndChanges() checks the wording of such a warning.
    actOnNextModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->accept(); });
    window->save();
    QTRY_VERIFY(!window->isSavingAs());
    QCOMPARE(dialogs, 1);
    // Exactly one write is recorded, to the newly chosen file, and the window now belongs to that
    // file.
    QCOMPARE(window->written, QStringList{rescue});
    QCOMPARE(window->currentFile(), rescue);
    QVERIFY(!window->isModified());
}

void TestMainWindow::saveAsSucceedsAndRecordsFile()
{
    GApplication::instance()->newDocument();
    auto *window = qobject_cast<TextWindow *>(GApplication::instance()->lastWindow());
    window->modify("fresh");
    const QString target = m_dir.filePath("saved/fresh.txd");
    QDir().mkpath(QFileInfo(target).absolutePath());
    window->setSaveFileChooser([&](QWidget *, const QString &, const QString &, const GFileTypeList &) {
        return target;
    });
    // An untitled document has no file to write to, so a plain save asks for a name as Save As
    // does.
    window->save();
    QTRY_VERIFY(!window->isSavingAs());
    QCOMPARE(window->currentFile(), target);
    QVERIFY(!window->isModified());
    // The recent file list holds the path with links resolved. canonicalFilePath() gives an empty
    // string for a file that does not exist, so the file must have been written by now.
    QCOMPARE(GRecentFileProvider::instance()->newestFile(), QFileInfo(target).canonicalFilePath());
    QVERIFY(window->extraSaved > 0);
}

void TestMainWindow::settingsKey_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");
    // The colon, slashes, space and dot are dropped while letters, digits and their case stay.
    // Without slashes the key is a single settings group, since QSettings treats a slash as a
    // separator between groups.
    QTest::newRow("windows path") << QString("E:/Work/Level 1.okr") << QString("EWorkLevel1okr");
    QTest::newRow("untitled") << QString() << QString();
    // Letters outside ASCII are dropped, not replaced: "jörg" becomes "jrg", and "ä" leaves
    // nothing.
    QTest::newRow("umlauts removed") << QString("/home/jörg/ä.okr") << QString("homejrgokr");
}

void TestMainWindow::settingsKey()
{
    QFETCH(QString, file);
    QFETCH(QString, key);
    QCOMPARE(GMainWindow::settingsKeyFor(file), key);
}

void TestMainWindow::windowSettingsRoundTrip()
{
    const QString path = writeTextDocument(m_dir.filePath("settings/a.txd"), "x");
    TextWindow *window = openWindow(path);
    auto *splitter = new QSplitter(window);
    // The splitter's state is stored under its object name, which is the key read back below.
    splitter->setObjectName("mainWindowSplitter");
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    window->setCentralWidget(splitter);
    window->resize(640, 480);
    // Lets the new size and central widget take effect, so that the splitter has its real width
    // before it is divided.
    QTest::qWait(1);
    splitter->setSizes({100, 500});
    // The splitter scales the requested 100 and 500 to the width it really has, so the sizes it
    // reports are kept for the comparison at the end.
    const QList<int> saved = splitter->sizes();
    // No key is passed, so the settings go under the one derived from the window's file, which is
    // where the lines below look.
    window->saveWindowSettings(QString());

    GSettings settings;
    settings.beginGroup("windowSettings");
    settings.beginGroup(GMainWindow::settingsKeyFor(path));
    QVERIFY(!settings.value("geometry").toByteArray().isEmpty());
    QVERIFY(!settings.value("windowState").toByteArray().isEmpty());
    QVERIFY(!settings.value("mainWindowSplitter").toByteArray().isEmpty());
    QCOMPARE(settings.value("extra").toString(), QString("x"));

    // Turned round before restoring, so that the final comparison cannot pass by the sizes simply
    // having stayed the same.
    splitter->setSizes({500, 100});
    // Compared as a difference, because the count may already be above zero from opening the
    // window.
    const int restoredBefore = window->extraRestored;
    window->restoreWindowSettings(QString());
    QCOMPARE(window->extraRestored, restoredBefore + 1);
    QCOMPARE(splitter->sizes(), saved);
}

void TestMainWindow::hiddenWindowWritesNoSettings()
{
    TextWindow window;
    // The window was never shown. Even with an explicit key, neither its geometry nor the document
    // type's extra settings may be written.
    window.saveWindowSettings(QStringLiteral("hiddenKey"));
    GSettings settings;
    settings.beginGroup("windowSettings");
    settings.beginGroup("hiddenKey");
    QVERIFY(!settings.contains("geometry"));
    QCOMPARE(window.extraSaved, 0);
}

void TestMainWindow::unknownTypeStaysOutOfRecentFiles()
{
    TextWindow window;
    const QString other = writeTextDocument(m_dir.filePath("other/notes.txt"), "x");
    // The window takes any file as its own, but the recent file list, emptied after the previous
    // test, must not gain one whose type is not registered.
    window.setCurrentFile(other);
    QCOMPARE(window.currentFile(), other);
    QVERIFY(GRecentFileProvider::instance()->newestFile().isEmpty());
}

void TestMainWindow::applicationActionsInMenus()
{
    TextWindow window;
    QMenu *file = window.menuBar()->addMenu("&File");
    QMenu *help = window.menuBar()->addMenu("&Help");
    file->addAction(window.saveAction());
    help->addActions(GApplication::instance()->helpMenuActions());
    // Adds a separator, the preferences, another separator and the quit entry after the save
    // action, which makes five. In the help menu, About goes in front of the entries already
    // there, so those have to be added first.
    window.addApplicationActions(file, help);

    const QList<QAction *> fileActions = file->actions();
    QCOMPARE(fileActions.size(), 5);
    QCOMPARE(fileActions.at(0), window.saveAction());
    QVERIFY(fileActions.at(1)->isSeparator());
    // Entries are recognised by their menu role, which does not depend on their text.
    QCOMPARE(fileActions.at(2)->menuRole(), QAction::PreferencesRole);
    QVERIFY(fileActions.at(3)->isSeparator());
    QCOMPARE(fileActions.at(4)->menuRole(), QAction::QuitRole);
    QCOMPARE(help->actions().first()->menuRole(), QAction::AboutRole);
    QCOMPARE(help->actions().size(), 7);

    QCOMPARE(window.saveAction()->text(), QString("&Save project"));
    QCOMPARE(window.saveAction()->shortcuts(), QKeySequence::keyBindings(QKeySequence::Save));
    QCOMPARE(window.saveAsAction()->text(), QString("Save &As..."));
    QCOMPARE(window.closeAction()->text(), QString("Close"));
    QCOMPARE(window.closeAction()->statusTip(), QString("Close project"));
}

void TestMainWindow::usualKeysBesideThePlatformKeys()
{
    const QString path = writeTextDocument(m_dir.filePath("keys/a.txd"), "a");
    QPointer<TextWindow> window = openWindow(path);
    QVERIFY(window);
    QMenu *file = window->menuBar()->addMenu("&File");
    QMenu *help = window->menuBar()->addMenu("&Help");
    file->addAction(window->closeAction());
    file->addAction(window->saveAsAction());
    window->addApplicationActions(file, help);
    QAction *exit = file->actions().last();
    QCOMPARE(exit->menuRole(), QAction::QuitRole);
    // Themes that map the standard keys elsewhere (Close to Ctrl+F4) keep them; the usual key
    // works beside them.
    const QList<QKeySequence> closeKeys = window->closeAction()->shortcuts();
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Close))
        QVERIFY(closeKeys.contains(key));
    QVERIFY(closeKeys.contains(QKeySequence("Ctrl+W")));
    const QList<QKeySequence> exitKeys = exit->shortcuts();
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Quit))
        QVERIFY(exitKeys.contains(key));
    QVERIFY(exitKeys.contains(QKeySequence("Ctrl+Q")));
    // Where the platform's own keys already include Ctrl+Q, adding the usual key must not list it
    // twice. The same holds for Ctrl+Shift+S below.
    QCOMPARE(exitKeys.count(QKeySequence("Ctrl+Q")), 1);
    const QList<QKeySequence> saveAsKeys = window->saveAsAction()->shortcuts();
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::SaveAs))
        QVERIFY(saveAsKeys.contains(key));
    QCOMPARE(saveAsKeys.count(QKeySequence("Ctrl+Shift+S")), 1);

    // Shortcuts work only in the active window, so the key presses below would have no effect
    // without this and the wait for it.
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // A menu bar added to a shown window shows from the event loop; its menus' keys work then.
    QTRY_VERIFY(window->menuBar()->isVisible());
    // Ctrl+Shift+S asks for a name even though the document has one.
    QStringList asked;
    window->setSaveFileChooser([&asked](QWidget *, const QString &, const QString &start, const GFileTypeList &) {
        asked.append(start);
        return QString();
    });
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(!window->isSavingAs());
    QCOMPARE(asked, QStringList{path});
    // The cancelled Save As left the document unmodified, so closing by key brings up no prompt
    // that would need an answer.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    flush();
    QVERIFY(window.isNull());
    QCOMPARE(GApplication::instance()->windowCount(), 0);
}

void TestMainWindow::quitPromptsNameEachProjectOnItsWindow()
{
    QPointer<TextWindow> first = openWindow(writeTextDocument(m_dir.filePath("quit/first.txd"), "1"));
    QPointer<TextWindow> second = openWindow(writeTextDocument(m_dir.filePath("quit/second.txd"), "2"));
    QVERIFY(first && second);
    first->modify("changed 1");
    second->modify("changed 2");
    // The second window is in front; the first question is about the first project, whose
    // window comes to the front for it.
    QApplication::setActiveWindow(second);
    QStringList asked;
    QList<QWidget *> inFront;
    // A named std::function, because the callback has to pass itself on to the driver and a lambda
    // held in an auto variable cannot refer to itself.
    std::function<void(QWidget *)> answer = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        asked.append(box->text());
        inFront.append(box->parentWidget());
        if (asked.size() == 1) {
            box->button(QMessageBox::Discard)->click();
            // The driver acts on one dialog only, so the callback is armed again for the second
            // window's prompt.
            actOnNextModal(answer);
        } else {
            box->button(QMessageBox::Cancel)->click();
        }
    };
    actOnNextModal(answer);
    // Blocks until both prompts are answered, which keeps the local variables used by the callback
    // alive. Cancelling the second prompt makes it return false.
    QVERIFY(!GApplication::instance()->closeAllWindowsAndQuit());
    QCOMPARE(asked, (QStringList{"The project \"first.txd\" has been modified.",
                                 "The project \"second.txd\" has been modified."}));
    // Has to come before flush(): once the first window is deleted, first.data() is null and no
    // longer matches the recorded address.
    QCOMPARE(inFront, (QList<QWidget *>{first.data(), second.data()}));
    flush();
    QVERIFY(first.isNull());
    QVERIFY(second);
    QVERIFY(second->isModified());
    // Cancelling ends the attempt to quit altogether, though the first window, already answered
    // with Discard, stays closed.
    QVERIFY(!GApplication::instance()->isQuitting());
}

void TestMainWindow::aboutIntoEmptyHelpMenu()
{
    TextWindow window;
    QMenu file;
    QMenu help;
    window.addApplicationActions(&file, &help);
    // With nothing in the menu to set it apart from, About comes alone, without a separator.
    QCOMPARE(help.actions().size(), 1);
    QCOMPARE(help.actions().first()->menuRole(), QAction::AboutRole);
}

void TestMainWindow::recentFileMenu()
{
    TextWindow window;
    QMenu file;
    window.createRecentFileMenu(&file);
    QCOMPARE(file.actions().size(), 1);
    QMenu *recent = file.actions().first()->menu();
    QVERIFY(recent);
    QCOMPARE(recent->title(), QString("Open recent"));
    // The submenu has its five entries even while the recent file list is empty, as cleanup()
    // leaves it.
    QCOMPARE(recent->actions().size(), 5);
}

void TestMainWindow::resizeAndCenter()
{
    TextWindow window;
    const QRect available = window.screen()->availableGeometry();
    window.resizeAndCenter(1300, 750);
    // The size is held 20 pixels below the available width and height. With 1280 by 720 available,
    // 1300 by 750 becomes 1260 by 700; with 1920 by 1080 it stays as requested.
    const QSize expected(qMin(1300, available.width() - 20), qMin(750, available.height() - 20));
    QCOMPARE(window.geometry().size(), expected);
    QCOMPARE(window.geometry().center(), available.center());
    // A size that fits is taken as it is, also when it is smaller than the present one.
    window.resizeAndCenter(300, 200);
    QCOMPARE(window.geometry().size(), QSize(300, 200));
}

void TestMainWindow::centralContentFrame()
{
    TextWindow window;
    auto *content = new QWidget;
    // With 1 the content is wrapped in a frame that carries the border property and adds no
    // margins. With 0, further down, the content itself becomes the central widget.
    window.setCentralContent(content, 1);
    QWidget *frame = window.centralWidget();
    QVERIFY(frame != content);
    QCOMPARE(content->parentWidget(), frame);
    QCOMPARE(frame->property("border-top").toBool(), true);
    QCOMPARE(frame->layout()->contentsMargins(), QMargins());
    auto *plain = new QWidget;
    // Replacing the central widget hands the old one over for deletion, so frame and content must
    // not be used after this.
    window.setCentralContent(plain, 0);
    QCOMPARE(window.centralWidget(), plain);
}

int main(int argc, char **argv)
{
    initApplicationResources();
    // QTEST_MAIN would create a plain QApplication, whereas these tests work through
    // GApplication::instance(). The test object is created after the application and so destroyed
    // before it.
    TestApplication application(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"

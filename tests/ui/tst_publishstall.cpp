#include "../publish/testsupportpublish.h"
#include "testsupportscript.h"
#include "focusedkeys.h"
#include "modaldialogdriver.h"
#include "plainfiles.h"
#include "testsupportapplication.h"
#include "testsupportpanels.h"

#include "filework.h"
#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "filelook.h"
#include "gaction.h"
#include "globalsettings.h"
#include "mainwindow.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"
#include "publisher.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace publish;

namespace {

constexpr int stallMs = 1500;
constexpr int longestGapMs = 200;

const QString stillWritten = QStringLiteral("The files are still being written ...");

// The modal box that asks about unsaved changes, while it shows.
QMessageBox *saveQuestion()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->text().contains(QLatin1String("has been modified")) ? box : nullptr;
}

// The names of the bodies of the project file, as the program reads it.
QStringList bodyNamesIn(const QString &project)
{
    QStringList names;
    try {
        const std::unique_ptr<ElementListModel> read = ProjectFileReader().load(project);
        for (int row = 0; row < read->rowCount(); ++row)
            names << read->elementAt(row)->name();
    } catch (const Error &error) {
        names << QStringLiteral("unreadable: ") + error.text();
    }
    return names;
}

} // namespace

// The publish's folder on a volume that stops answering for a while (an interposer holds the
// writes or the flushes and renames below it): Cancel, Escape, the dialog's close button, the
// window's close and Ctrl+Q all return at once, the window keeps painting, the files are whole
// once the volume answers again, and the window says what they hold.
class TestPublishStall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cancelWhileTheVolumeStalls_data();
    void cancelWhileTheVolumeStalls();
    void closeWhileTheVolumeStalls_data();
    void closeWhileTheVolumeStalls();
    void editWhileTheCloseWaits_data();
    void editWhileTheCloseWaits();
    void publishIntoAFolderThatDoesNotAnswer_data();
    void publishIntoAFolderThatDoesNotAnswer();
    // Last: it ends the application.
    void quitKeyWhileTheVolumeStalls();

private:
    struct Fixture
    {
        QString folder;  // the stalled one, canonical
        QString output;  // the export file name
        QMap<QString, QByteArray> earlier;
        QMap<QString, QByteArray> published;
        QString project;
    };
    bool makeFixture(bool multiFile, Fixture &fixture);
    QPointer<MainWindow> openWindow(const Fixture &fixture);

    QTemporaryDir m_dir;
    std::unique_ptr<Exporter> m_single;
    std::unique_ptr<Exporter> m_multi;
};

void TestPublishStall::initTestCase()
{
    // The application's launch has opened its first window and loaded the exporters.
    QTRY_VERIFY_WITH_TIMEOUT(GApplication::instance()->windowCount() >= 1, 60000);
    ExporterFolder single;
    single.name = QStringLiteral("stall-single");
    single.templateText = "{% for b in bodies %}\nname {{ b.name }} of {{ bodies|length }}\n{% endfor %}\n";
    ExporterFolder multi;
    multi.name = QStringLiteral("stall-multi");
    multi.multiFile = true;
    // 24 files: the commit flushes them in one batch.
    multi.templateText = "{% for b in bodies %}\n--- part{{ forloop.counter }}.txt ---\nname {{ b.name }}\nof {{ bodies|length }} bodies\n{% endfor %}\n";
    ExporterRegistry::scanFolder(m_dir.path());
    writeExporterFolder(m_dir.path(), single);
    writeExporterFolder(m_dir.path(), multi);
    ExporterRegistry::scanFolder(m_dir.path());
    QVERIFY(ExporterRegistry::findByName(single.name));
    QVERIFY(ExporterRegistry::findByName(multi.name));
}

void TestPublishStall::cleanup()
{
    StallingWrites::release();
    // Nothing a row let go of runs into the next.
    QTRY_VERIFY_WITH_TIMEOUT(FileWork::running() == 0, 60000);
}

bool TestPublishStall::makeFixture(bool multiFile, Fixture &fixture)
{
    static int made = 0;
    const QString base = m_dir.filePath(QStringLiteral("row%1").arg(++made));
    if (!QDir().mkpath(base + QStringLiteral("/out")) || !QDir().mkpath(base + QStringLiteral("/reference")))
        return false;
    fixture.folder = QFileInfo(base + QStringLiteral("/out")).canonicalFilePath();
    ElementListModel document;
    document.setExporter(ExporterRegistry::findByName(multiFile ? QStringLiteral("stall-multi") : QStringLiteral("stall-single")));
    for (int b = 0; b < 24; ++b)
        addBody(document, QStringLiteral("body %1").arg(b), QSize(10, 10), QPointF(5, 5));
    const QString name = multiFile ? QString() : QStringLiteral("/level.txt");
    fixture.output = fixture.folder + name;
    try {
        publishProject(base + QStringLiteral("/reference") + name, document);
    } catch (const Error &error) {
        qWarning("%s", qPrintable(error.text()));
        return false;
    }
    fixture.published = PlainFiles::below(base + QStringLiteral("/reference"));
    // The earlier files all differ from the new ones.
    if (!PlainFiles::writeEach(fixture.folder, fixture.published.keys(), "earlier\n"))
        return false;
    fixture.earlier = PlainFiles::below(fixture.folder);
    document.setExportFileName(fixture.output);
    fixture.project = base + QStringLiteral("/level.okr");
    if (fixture.published.size() != (multiFile ? 24 : 1))
        qWarning("published %s", qPrintable(fixture.published.keys().join(QLatin1Char(' '))));
    return ProjectFileWriter().write(fixture.project, &document) && fixture.published.size() == (multiFile ? 24 : 1);
}

QPointer<MainWindow> TestPublishStall::openWindow(const Fixture &fixture)
{
    auto *window = new MainWindow;
    if (!window->loadDocument(fixture.project)) {
        delete window;
        return nullptr;
    }
    window->setCurrentFile(fixture.project);
    window->show();
    window->activateWindow();
    return window;
}

void TestPublishStall::cancelWhileTheVolumeStalls_data()
{
    QTest::addColumn<bool>("multiFile");
    QTest::addColumn<int>("stallAt");
    QTest::addColumn<QString>("how");
    // While the answer is staged, the reading thread is held in a write into the folder.
    QTest::newRow("staging one file, Cancel") << false << int(StallingWrites::Calls::Writes) << "Cancel";
    QTest::newRow("staging 24 files, Escape") << true << int(StallingWrites::Calls::Writes) << "Escape";
    QTest::newRow("staging 24 files, close button") << true << int(StallingWrites::Calls::Writes) << "close";
    // In the commit the write's thread is held in a flush or a rename.
    QTest::newRow("commit of one file, Cancel") << false << int(StallingWrites::Calls::Flushes) << "Cancel";
    QTest::newRow("commit of 24 files, Cancel") << true << int(StallingWrites::Calls::Flushes) << "Cancel";
    QTest::newRow("commit of 24 files, Escape") << true << int(StallingWrites::Calls::Flushes) << "Escape";
}

void TestPublishStall::cancelWhileTheVolumeStalls()
{
    QFETCH(bool, multiFile);
    QFETCH(int, stallAt);
    QFETCH(QString, how);
    const bool commit = StallingWrites::Calls(stallAt) == StallingWrites::Calls::Flushes;

    Fixture fixture;
    QVERIFY(makeFixture(multiFile, fixture));
    const QPointer<MainWindow> window = openWindow(fixture);
    QVERIFY(window);
    const auto closeWindow = qScopeGuard([&window] { delete window.data(); });
    QVERIFY(QTest::qWaitForWindowExposed(window));

    StallingWrites::stallBelow(QFile::encodeName(fixture.folder), StallingWrites::Calls(stallAt));
    Releaser releaser;
    Script script;
    QPointer<QDialog> progress;
    QSignalSpy said(window->statusBar(), &QStatusBar::messageChanged);
    QString labelAtCancel;
    script.then(QStringLiteral("the publish starts"), [] { return true; }, [&] { window->publishAction()->trigger(); });
    script.then(QStringLiteral("a call into the folder is held and the progress shows"), [&] {
        progress = panels::visibleProgress(window);
        return StallingWrites::waiting() > 0 && progress;
    });
    if (how == QLatin1String("Escape")) {
        script.then(QStringLiteral("the progress has the keyboard"), [&] {
            if (progress && !progress->isActiveWindow())
                progress->activateWindow();
            return progress && FocusedKeys::hasKeyboard(progress);
        });
    }
    script.then(QStringLiteral("the publish is ended"), [] { return true; }, [&] {
        labelAtCancel = progress->findChild<QLabel *>()->text();
        script.watchGaps();
        releaser.startIn(stallMs);
        if (how == QLatin1String("Cancel"))
            QTest::mouseClick(progress->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        else if (how == QLatin1String("Escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            progress->close();
        // At once, whatever the volume does.
        if (progress && progress->isVisible())
            script.fail(QStringLiteral("the progress dialog is still up after the %1").arg(how));
    });
    // Once the commit has begun, Publish and Publish As say what the window still does, however
    // long ago the Cancel said it (a menu's status tips have replaced it meanwhile).
    QStringList saidOnPublish;
    if (commit) {
        script.then(QStringLiteral("Publish and Publish As are pressed while the files are written"), [] { return true; }, [&] {
            for (GAction *action : {window->publishAction(), window->publishAsAction()}) {
                window->statusBar()->clearMessage();
                action->trigger();
                saidOnPublish << window->statusBar()->currentMessage();
            }
            if (releaser.released())
                script.fail(QStringLiteral("the volume answered before Publish was pressed"));
        });
    }
    script.then(QStringLiteral("the volume answers again and every thread of the publish has ended"), [&] {
        return StallingWrites::waiting() == 0 && !window->isWritingFiles() && !window->isPublishing() && FileWork::running() == 0;
    }, [&] { script.stopWatching(); });
    QVERIFY2(script.run(60000), qPrintable(script.failure()));

    QVERIFY2(script.longestGap() < longestGapMs,
             qPrintable(QStringLiteral("the window's thread stalled for %1 ms").arg(script.longestGap())));
    QVERIFY(StallingWrites::stalled() > 0);
    // Nothing the write made is left beside the files, and every file is whole.
    if (commit) {
        QCOMPARE(labelAtCancel, QStringLiteral("Writing the files ..."));
        // The commit had begun: it went to its end, and the window said so all along.
        QCOMPARE(PlainFiles::below(fixture.folder), fixture.published);
        QCOMPARE(panels::saidBy(said), QStringList({stillWritten, stillWritten, stillWritten,
                                                    QStringLiteral("Data written to \"%1\"").arg(fixture.output)}));
        QCOMPARE(saidOnPublish, QStringList({stillWritten, stillWritten}));
    } else {
        QCOMPARE(PlainFiles::below(fixture.folder), fixture.earlier);
        QCOMPARE(panels::saidBy(said), QStringList({QStringLiteral("Publish cancelled: no file was changed")}));
    }
}

void TestPublishStall::closeWhileTheVolumeStalls_data()
{
    QTest::addColumn<bool>("multiFile");
    QTest::addColumn<int>("error"); // what the volume answers the held flush with; 0: success
    QTest::newRow("24 files written") << true << 0;
    // One file: its own flush fails (a failed flush of the whole volume is found again file
    // by file, where the volume answers).
    QTest::newRow("one file, the flush fails") << false << int(EIO);
}

// The window's close during the commit: the window stays and paints, says that it waits for the
// files, and goes once they are written; a write that failed meanwhile is told first.
void TestPublishStall::closeWhileTheVolumeStalls()
{
    QFETCH(bool, multiFile);
    QFETCH(int, error);
    QStringList reported;
    MainWindow::setErrorReporter([&reported](QWidget *, const QString &title, const QString &) { reported << title; });
    const auto boxes = qScopeGuard([] { MainWindow::setErrorReporter({}); });
    Fixture fixture;
    QVERIFY(makeFixture(multiFile, fixture));
    const QPointer<MainWindow> window = openWindow(fixture);
    QVERIFY(window);
    const auto closeWindow = qScopeGuard([&window] { delete window.data(); });
    QVERIFY(QTest::qWaitForWindowExposed(window));

    StallingWrites::stallBelow(QFile::encodeName(fixture.folder), StallingWrites::Calls::Flushes);
    Releaser releaser;
    Script script;
    QString statusAfterClose;
    bool visibleAfterClose = false;
    bool closedWhileStalled = false;
    script.then(QStringLiteral("the publish starts"), [] { return true; }, [&] { window->publishAction()->trigger(); });
    script.then(QStringLiteral("the commit is held and the progress shows"), [&] {
        return StallingWrites::waiting() > 0 && panels::visibleProgress(window);
    });
    script.then(QStringLiteral("the window is closed"), [] { return true; }, [&] {
        releaser.startIn(stallMs, error);
        window->close();
        closedWhileStalled = !releaser.released();
        visibleAfterClose = window && window->isVisible();
        statusAfterClose = window ? window->statusBar()->currentMessage() : QString();
        // The close's own work (the window's settings) is done; from here the window waits.
        script.watchGaps();
    });
    script.then(QStringLiteral("the window paints while it waits"), [] { return true; }, [&] {
        if (window)
            window->repaint();
    });
    script.then(QStringLiteral("the volume answers again"), [&] { return releaser.released(); },
                [&] { script.stopWatching(); });
    script.then(QStringLiteral("the window goes once the files are written"), [&] {
        return !window && FileWork::running() == 0;
    });
    QVERIFY2(script.run(60000), qPrintable(script.failure()));

    QVERIFY2(closedWhileStalled, "the close returned only once the volume answered again");
    QVERIFY(visibleAfterClose);
    QCOMPARE(statusAfterClose, QStringLiteral("Waiting for the files to be written ..."));
    QVERIFY2(script.longestGap() < longestGapMs,
             qPrintable(QStringLiteral("the window's thread stalled for %1 ms").arg(script.longestGap())));
    if (error == 0) {
        QVERIFY(reported.isEmpty());
        QCOMPARE(PlainFiles::below(fixture.folder), fixture.published);
    } else {
        QCOMPARE(reported, QStringList({QStringLiteral("Publish failed")}));
        QCOMPARE(PlainFiles::below(fixture.folder), fixture.earlier);
    }
}

void TestPublishStall::editWhileTheCloseWaits_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");
    QTest::newRow("close, then Save") << "close" << "Save";
    QTest::newRow("close, then Discard") << "close" << "Discard";
    QTest::newRow("close, then Cancel") << "close" << "Cancel";
    QTest::newRow("Exit, then Cancel") << "Exit" << "Cancel";
}

// A close or a quit waits for the files; the user renames a body meanwhile. Once the files are
// written the window asks about the change, as any close does, and keeps what the user answers.
void TestPublishStall::editWhileTheCloseWaits()
{
    QFETCH(QString, how);
    QFETCH(QString, answer);
    Fixture fixture;
    QVERIFY(makeFixture(true, fixture));
    const QPointer<MainWindow> window = openWindow(fixture);
    QVERIFY(window);
    const auto closeWindow = qScopeGuard([&window] { delete window.data(); });
    QVERIFY(QTest::qWaitForWindowExposed(window));

    StallingWrites::stallBelow(QFile::encodeName(fixture.folder), StallingWrites::Calls::Flushes);
    Releaser releaser;
    Script script;
    bool waited = false;
    bool modifiedWhileWaiting = false;
    script.then(QStringLiteral("the publish starts"), [] { return true; }, [&] { window->publishAction()->trigger(); });
    script.then(QStringLiteral("the commit is held and the progress shows"), [&] {
        return StallingWrites::waiting() > 0 && panels::visibleProgress(window);
    });
    script.then(QStringLiteral("the window is closed"), [] { return true; }, [&] {
        if (how == QLatin1String("Exit"))
            GApplication::instance()->exitAction()->trigger();
        else
            window->closeAction()->trigger();
        waited = window && window->isVisible()
                 && window->statusBar()->currentMessage() == QStringLiteral("Waiting for the files to be written ...");
    });
    script.then(QStringLiteral("the window has the keyboard again"), [&] {
        if (window && !window->isActiveWindow())
            window->activateWindow();
        return window && window->isActiveWindow();
    });
    script.then(QStringLiteral("a body is renamed while the window waits"), [] { return true; }, [&] {
        QListView *list = panels::chooseBody(*window, QStringLiteral("body 3"));
        if (!list)
            return script.fail(QStringLiteral("no body \"body 3\""));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        if (!editor || !list->isAncestorOf(editor))
            return script.fail(QStringLiteral("F2 opened no editor on the row"));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("renamed"));
        QTest::keyClick(editor, Qt::Key_Return);
    });
    // The list commits the name from the event loop.
    script.then(QStringLiteral("the project takes the name"), [&] {
        return window && window->model()->elementAt(3)->name() == QStringLiteral("renamed");
    }, [&] {
        modifiedWhileWaiting = window->isWindowModified() && window->isModified();
        releaser.startIn(0);
    });
    script.then(QStringLiteral("the save question comes once the files are written"), [] { return saveQuestion() != nullptr; }, [&] {
        const QMessageBox::StandardButton button = answer == QLatin1String("Save")      ? QMessageBox::Save
                                                   : answer == QLatin1String("Discard") ? QMessageBox::Discard
                                                                                        : QMessageBox::Cancel;
        QTest::mouseClick(saveQuestion()->button(button), Qt::LeftButton);
    });
    if (answer == QLatin1String("Cancel")) {
        script.then(QStringLiteral("the box goes and the window stays"), [&] { return !saveQuestion(); });
    } else {
        script.then(QStringLiteral("the window goes"), [&] { return !window; });
    }
    QVERIFY2(script.run(60000), qPrintable(script.failure()));

    QVERIFY2(waited, "the close did not wait for the files, saying so");
    QVERIFY(modifiedWhileWaiting);
    QCOMPARE(PlainFiles::below(fixture.folder), fixture.published);
    const QStringList saved = bodyNamesIn(fixture.project);
    if (answer == QLatin1String("Save")) {
        QVERIFY2(saved.contains(QStringLiteral("renamed")) && !saved.contains(QStringLiteral("body 3")),
                 qPrintable(saved.join(QLatin1Char(','))));
        return;
    }
    QVERIFY2(saved.contains(QStringLiteral("body 3")) && !saved.contains(QStringLiteral("renamed")),
             qPrintable(saved.join(QLatin1Char(','))));
    if (answer == QLatin1String("Discard"))
        return;
    // Cancel keeps the window with the edit, and a quit under way is over.
    QVERIFY(window && window->isVisible());
    QVERIFY(window->isModified());
    QCOMPARE(window->model()->elementAt(3)->name(), QStringLiteral("renamed"));
    QVERIFY(!GApplication::instance()->isQuitting());
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    // Another close asks again.
    bool asked = false;
    actOnNextModal([&asked](QWidget *modal) {
        asked = modal == saveQuestion();
        if (asked)
            saveQuestion()->button(QMessageBox::Cancel)->click();
    });
    QVERIFY(!window->closeWindow());
    QVERIFY(asked);
    window->model()->setModified(false);
    // The rows after this one have a window besides their own, as the launch left one.
    if (GApplication::instance()->windowCount() == 1)
        (new MainWindow)->show();
}

void TestPublishStall::publishIntoAFolderThatDoesNotAnswer_data()
{
    QTest::addColumn<bool>("multiFile");
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+P into a folder that hangs") << true << "Publish";
    QTest::newRow("Publish As into a folder that hangs") << true << "Publish As";
    QTest::newRow("Publish As of one file in a folder that hangs") << false << "Publish As";
    QTest::newRow("Ctrl+P after a cancel while the folder hangs") << true << "Publish after a cancel";
}

// Whether the export folder is there, and where the chooser starts, are asked off the window's
// thread: a folder that does not answer is named, and the chooser starts where the system
// answers (the project's own folder), so that the user can choose another.
void TestPublishStall::publishIntoAFolderThatDoesNotAnswer()
{
    QFETCH(bool, multiFile);
    QFETCH(QString, how);
    Fixture fixture;
    QVERIFY(makeFixture(multiFile, fixture));
    const QPointer<MainWindow> window = openWindow(fixture);
    QVERIFY(window);
    const auto closeWindow = qScopeGuard([&window] { delete window.data(); });
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QStringList starts;
    window->setPublishFolderChooser([&starts](QWidget *, const QString &, const QString &start) {
        starts << start;
        return QString();
    });
    window->setPublishFileChooser([&starts](QWidget *, const QString &, const QString &start, const QString &, const QString &) {
        starts << start;
        return QString();
    });

    const bool cancelFirst = how == QLatin1String("Publish after a cancel");
    // The whole volume stops: every look at the folder, and the staged writes into it; for the
    // publish that is cancelled, once it writes.
    StallingWrites::stallBelow(QFile::encodeName(fixture.folder),
                               cancelFirst ? StallingWrites::Calls::Writes
                                           : StallingWrites::Calls::Looks | StallingWrites::Calls::Writes);
    Releaser releaser;
    // Long after the window has given up on the folder; a window that waits on it comes back then.
    releaser.startIn(3 * FileLook::answerBound);
    Script script;
    QSignalSpy said(window->statusBar(), &QStatusBar::messageChanged);
    const QString silence = QStringLiteral("\"%1\" does not answer.").arg(multiFile ? fixture.folder : fixture.output);
    if (cancelFirst) {
        script.then(QStringLiteral("the publish starts"), [] { return true; }, [&] { window->publishAction()->trigger(); });
        script.then(QStringLiteral("a staged write is held and the progress shows"), [&] {
            return StallingWrites::waiting() > 0 && panels::visibleProgress(window);
        }, [&] {
            QTest::mouseClick(panels::visibleProgress(window)->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        script.then(QStringLiteral("the publish is cancelled"), [&] { return !window->isPublishing(); }, [&] {
            StallingWrites::stallBelow(QFile::encodeName(fixture.folder),
                                       StallingWrites::Calls::Looks | StallingWrites::Calls::Writes);
        });
    }
    script.then(QStringLiteral("the user publishes"), [] { return true; }, [&] {
        script.watchGaps();
        if (how == QLatin1String("Publish As"))
            window->publishAsAction()->trigger();
        else
            window->publishAction()->trigger();
    });
    script.then(QStringLiteral("the chooser opens"), [&] { return !starts.isEmpty(); }, [&] { script.stopWatching(); });
    QVERIFY2(script.run(60000), qPrintable(script.failure()));
    const bool answeredMeanwhile = releaser.released();

    QVERIFY2(script.longestGap() < longestGapMs,
             qPrintable(QStringLiteral("the window's thread stalled for %1 ms").arg(script.longestGap())));
    QVERIFY2(!answeredMeanwhile, "the chooser opened only once the volume answered again");
    QVERIFY2(panels::saidBy(said).contains(silence), qPrintable(panels::saidBy(said).join(QLatin1Char('|'))));
    QCOMPARE(starts.size(), 1);
    const QString projectFolder = QFileInfo(fixture.project).absolutePath();
    QCOMPARE(starts.first(), multiFile ? projectFolder : projectFolder + QStringLiteral("/level.txt"));
    QVERIFY(!window->isPublishing());
}

// Ctrl+Q while the progress dialog has the keyboard reaches the application: the publish ends
// as closing the window does, and the application quits once the files are written.
void TestPublishStall::quitKeyWhileTheVolumeStalls()
{
    Fixture fixture;
    QVERIFY(makeFixture(false, fixture));
    const QPointer<MainWindow> window = openWindow(fixture);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    StallingWrites::stallBelow(QFile::encodeName(fixture.folder), StallingWrites::Calls::Flushes);
    Releaser releaser;
    Script script;
    script.endsOnItsOwn = true;
    QPointer<QDialog> progress;
    bool quitSent = false;
    script.then(QStringLiteral("the publish starts"), [] { return true; }, [&] { window->publishAction()->trigger(); });
    script.then(QStringLiteral("the commit is held and the progress has the keyboard"), [&] {
        progress = panels::visibleProgress(window);
        if (progress && !progress->isActiveWindow())
            progress->activateWindow();
        return StallingWrites::waiting() > 0 && progress && FocusedKeys::hasKeyboard(progress);
    }, [&] {
        releaser.startIn(stallMs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        quitSent = !releaser.released();
        // The quit's own work (every window's settings) is done; from here the window waits.
        script.watchGaps();
    });
    script.then(QStringLiteral("the volume answers again"), [&] { return releaser.released(); },
                [&] { script.stopWatching(); });
    const bool quit = script.run(60000);
    QVERIFY2(quitSent, "the key returned only once the volume answered again");
    QVERIFY2(quit, qPrintable(QStringLiteral("the application did not quit: ") + script.failure()));
    QVERIFY(!window);
    QCOMPARE(GApplication::instance()->windowCount(), 0);
    QVERIFY2(script.longestGap() < longestGapMs,
             qPrintable(QStringLiteral("the window's thread stalled for %1 ms").arg(script.longestGap())));
    QCOMPARE(PlainFiles::below(fixture.folder), fixture.published);
}

int main(int argc, char **argv)
{
    return runWithApplication<TestPublishStall>(argc, argv);
}

#include "tst_publishstall.moc"

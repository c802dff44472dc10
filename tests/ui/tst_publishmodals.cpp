/*
 * Runs real main windows through a publish whose renderer is swapped for a shell script, which
 * holds back the real renderer's answer until a file named release appears in the test's temporary
 * directory. Tests thus choose when a publish ends: they start it by key or by action, wait for
 * the progress dialog, then create the release file. Where modal dialogs are expected, a polling
 * helper records each title, sends the key and collects faults that the test checks afterwards.
 * The other tests read the progress dialog's texts and pixels, one window beside another, and the
 * wording of a renderer error with the unheld renderer.
 */
#include "../publish/testsupportpublish.h"
#include "testsupportpanels.h"

#include "element.h"
#include "elementlist.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "fixturepolygon.h"
#include "gaction.h"
#include "gtranslationmanager.h"
#include "mainwindow.h"
#include "panelstylesheets.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"
#include "publishjob.h"
#include "renderprocess.h"
#include "theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QLabel>
#include <QScopeGuard>
#include <QUndoStack>
#include <QWindow>

#include <memory>

using namespace publish;
using panels::visibleProgress;

namespace {

// False if the file cannot be opened or is written short. Empty text counts as success, since 0
// bytes written equals size 0; the release file is made this way. The file is closed on return,
// when the QFile goes out of scope.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A renderer the test holds: the real one runs at once and its answer is kept until the release
// file exists, so the publish ends when the test says.
QString writeHeldRenderer(const QTemporaryDir &dir, const QString &real)
{
    // The real renderer gets no arguments but inherits the script's standard input. Its exit
    // status is stored straight away, because the loop and cat would overwrite $?, and is handed
    // on at the end, so a failing render still fails after the hold. The two-argument arg() fills
    // both places in one pass, so a percent sign in a path is not replaced again.
    const QString script = dir.filePath(QStringLiteral("held-render"));
    const QString text = QStringLiteral("#!/bin/sh\n"
                                        "\"%1\" > \"%2/answer\"\n"
                                        "status=$?\n"
                                        "while [ ! -e \"%2/release\" ]; do sleep 0.01; done\n"
                                        "cat \"%2/answer\"\n"
                                        "exit $status\n")
                             .arg(real, dir.path());
    // An empty string tells the caller that no script was written.
    if (!writeText(script, text.toUtf8()))
        return QString();
    // A newly created file has no execute permission, and without it the script could not be
    // started as a program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// Answers every modal dialog of a publish as a person does: once it has been up long enough for
// the progress dialog's delay to run out behind it, a key pressed into the dialog's own window,
// which the window system does not deliver while another modal dialog blocks it.
class ModalAnswerer : public QObject
{
public:
    // Construct it just before the publish starts: holdUntil is in milliseconds on m_clock, which
    // starts here. The timer keeps firing inside the event loop of a dialog's exec(), so look()
    // still runs while the test function is stuck in a key click.
    ModalAnswerer(const QWidget *window, Qt::Key key, qint64 holdUntil)
        : m_window(window)
        , m_key(key)
        , m_holdUntil(holdUntil)
    {
        m_clock.start();
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::look);
        m_timer.start();
    }

    // Called with each answered dialog's title, once the key is sent.
    std::function<void(const QString &title)> answered;
    // The first box is answered as soon as it shows.
    bool answerFirstAtOnce = false;

    qint64 elapsed() const { return m_clock.elapsed(); }
    // In the order answered. A title is added before its key is sent, so the answered callback
    // already finds its own dialog in the list.
    QStringList titles;
    // Filled instead of failing on the spot, as look() runs inside nested event loops; the test
    // reads it once everything has closed.
    QStringList faults;

private:
    // One step of the poll. It follows a single modal dialog at a time through three states: newly
    // seen, held until its time has come, and key sent but not yet closed.
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        QDialog *progress = visibleProgress(m_window);
        // The progress dialog must not be up together with another visible modal window, since one
        // would block input to the other. That is a fault whichever of them is active.
        if (progress) {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top != progress && top->isVisible() && top->isModal()) {
                    faults.append(QStringLiteral("the progress dialog shows over \"%1\"").arg(top->windowTitle()));
                    unblock();
                    return;
                }
            }
        }
        // With no box up, or just the progress dialog, there is nothing to answer. Clearing
        // m_current makes the next box count as new, even if it is the same object shown again.
        if (!modal || modal == progress) {
            m_current = nullptr;
            return;
        }
        // A new dialog restarts both the time it has been up and the record of its key.
        if (modal != m_current) {
            m_current = modal;
            m_appeared = m_clock.elapsed();
            m_sent = -1;
        }
        // One key per dialog. If it is still up more than 10 s later, that is recorded and the
        // lock is broken, so that the test fails with a message instead of hanging.
        if (m_sent >= 0) {
            if (m_clock.elapsed() - m_sent > 10000) {
                faults.append(QStringLiteral("\"%1\" took no key").arg(modal->windowTitle()));
                unblock();
            }
            return;
        }
        // Both conditions must hold before the key goes out. With holdUntil 1300, a box that
        // appears at 200 ms is answered from 1300 ms on, and one that appears at 1250 ms from 1350
        // ms on. Only the first box can skip this, and just when answerFirstAtOnce is set.
        const bool atOnce = answerFirstAtOnce && titles.isEmpty();
        if (!atOnce && (m_clock.elapsed() < m_holdUntil || m_clock.elapsed() - m_appeared < 100))
            return;
        // Even an answer at once leaves the box 20 ms on screen first.
        if (atOnce && m_clock.elapsed() - m_appeared < 20)
            return;
        QWindow *target = modal->windowHandle();
        if (!target) {
            faults.append(QStringLiteral("\"%1\" has no window").arg(modal->windowTitle()));
            unblock();
            return;
        }
        // Set before the key is sent, so that the ticks until the dialog closes do not send a
        // second one.
        m_sent = m_clock.elapsed();
        const QString title = modal->windowTitle();
        titles.append(title);
        // The dialog may be gone by the time the queued turn runs. Then no key is sent, but
        // answered is still called.
        const QPointer<QWindow> guard(target);
        const Qt::Key key = m_key;
        // A key can open the next modal dialog: it is sent from a turn of its own.
        QTimer::singleShot(0, this, [this, guard, key, title] {
            // If the key opens another dialog with exec(), this call returns only when that dialog
            // closes. Sent directly from look(), it would keep the timer's handler active, and Qt
            // does not fire a timer again while its handler is running, so the new dialog would go
            // unanswered.
            if (guard)
                QTest::keyClick(guard.data(), key);
            if (answered)
                answered(title);
        });
    }

    // Ends a lock so that the test can go on and report it.
    void unblock()
    {
        // Hiding a dialog ends its exec(), which lets the blocked key click return. The second
        // loop rejects dialogs of the window that are still visible after that.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
                dialog->hide();
        }
        for (QDialog *dialog : m_window->findChildren<QDialog *>()) {
            if (dialog->isVisible())
                dialog->reject();
        }
    }

    // Not owned. Each tick reads it, so the window must outlive the answerer or no events may be
    // processed once it is deleted.
    const QWidget *m_window;
    Qt::Key m_key;
    qint64 m_holdUntil;
    QElapsedTimer m_clock;
    QTimer m_timer;
    // A QPointer, so a destroyed dialog clears it and a later one at the same address is not taken
    // for the old one.
    QPointer<QWidget> m_current;
    qint64 m_appeared = 0;
    // Time on m_clock at which the key for m_current was sent, or -1 while it has not been.
    qint64 m_sent = -1;
};

} // namespace

// Every modal dialog a publish can meet (its "Publish failed" and "Published with warnings"
// boxes, Publish As's file dialog, the close prompt), run with its real exec(), around the time
// the progress dialog is due: each takes its key, no publish dialog is left, and the window then
// takes typing into the project.
class TestPublishModals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyModalOfAPublishTakesItsKey_data();
    void everyModalOfAPublishTakesItsKey();
    void progressSaysWhatThePublishDoes_data();
    void progressSaysWhatThePublishDoes();
    void rendererSpeaksTheWindowsLanguage();
    void busyBarMovesWhileTheEngineRenders_data();
    void busyBarMovesWhileTheEngineRenders();
    void secondWindowShowsItsOwnProgress();

private:
    // A project of three bodies that publishes to level.json in dir.
    QString writeThreeBodies(const QTemporaryDir &dir, const QString &output);

    QTemporaryDir m_settingsDir;
    // A member, so that the folder of the broken exporter stays in place for all tests that
    // publish with it.
    QTemporaryDir m_exporterDir;
    QString m_realRenderer;
};

void TestPublishModals::initTestCase()
{
    // Comes first, so that on Linux configuration looked up through Qt goes to the temporary
    // directory and not to the home of whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsDir.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_publishmodals"));
    panels::loadBuiltInExporters();
    setupStyle(qApp);
    ExporterFolder broken;
    broken.name = QStringLiteral("broken-txt");
    // The for block has no end tag, so publishing with this exporter fails. That gives the
    // "Publish failed" box without touching the renderer.
    broken.templateText = "{% for body in bodies %}never closed\n";
    writeExporterFolder(m_exporterDir.path(), broken);
    ExporterRegistry::scanFolder(m_exporterDir.path());
    QVERIFY(ExporterRegistry::findByName(QStringLiteral("broken-txt")));
    // Read before any test installs a held script, because that script needs the path of the real
    // program to run.
    m_realRenderer = RenderProcess::program();
    QVERIFY(QFile::exists(m_realRenderer));
    // Each publish here ends when its held renderer is let go: the built-in exporters' writers,
    // which need no renderer, would end it before.
    PublishJob::setBuiltInWritersForTests(false);
}

void TestPublishModals::cleanup()
{
    // Runs after each data row, failed ones included. The script a test installed lay in its own
    // temporary directory, which is already removed here.
    RenderProcess::setProgramForTests(QString());
}

void TestPublishModals::everyModalOfAPublishTakesItsKey_data()
{
    QTest::addColumn<QString>("modal");
    QTest::addColumn<int>("endsAt"); // ms after Ctrl+P
    QTest::addColumn<int>("key");
    // 4 modals x 5 end times x 2 keys make 40 rows, with tags such as "publish-as, 400 ms,
    // Escape". The key travels as an int and is cast back to Qt::Key in the test.
    for (const char *modal : {"publish-failed", "published-with-warnings", "publish-as", "close-prompt"}) {
        for (int endsAt : {0, 350, 400, 450, 1000}) {
            for (const auto &[name, key] : {std::pair{"Return", Qt::Key_Return}, std::pair{"Escape", Qt::Key_Escape}})
                QTest::addRow("%s, %d ms, %s", modal, endsAt, name) << modal << endsAt << int(key);
        }
    }
}

void TestPublishModals::everyModalOfAPublishTakesItsKey()
{
    QFETCH(QString, modal);
    QFETCH(int, endsAt);
    QFETCH(int, key);

    QTemporaryDir dir;
    // Just this case publishes successfully, with box2d-json. The other three use the broken
    // template, so their publish ends in a failure.
    const bool warns = modal == QLatin1String("published-with-warnings");
    const QString output = dir.filePath(warns ? QStringLiteral("level.json") : QStringLiteral("level.txt"));
    // The output exists beforehand, so the publish replaces a file; the confirmer set on the
    // window below says yes without a dialog that would add to the titles.
    QVERIFY(writeText(output, "published before\n"));
    QString project;
    {
        // The project is written by a model of its own, gone before the window loads the file. The
        // spike in its polygon is 0.05 px high at the base and 40 px long: 40 x 0.05 / 2 = 1 px².
        ElementListModel document;
        document.setExporter(ExporterRegistry::findByName(warns ? QStringLiteral("box2d-json") : QStringLiteral("broken-txt")));
        document.addSpriteFromFile(panels::writePng(dir, QStringLiteral("crate.png"), 64, 48));
        // A square with a spike finer than the engine's weld distance: its pieces leave 1 px² out.
        addPolygon(document.elementAt(0),
                   QPolygonF(QList<QPointF>{{0, 0}, {20, 0}, {20, 10}, {60, 10.025}, {20, 10.05}, {20, 20}, {0, 20}}));
        document.setExportFileName(output);
        project = dir.filePath(QStringLiteral("level.okr"));
        QVERIFY(ProjectFileWriter().write(project, &document));
    }
    const QString held = writeHeldRenderer(dir, m_realRenderer);
    QVERIFY(!held.isEmpty());
    RenderProcess::setProgramForTests(held);

    auto window = std::make_unique<MainWindow>();
    // The unique_ptr owns the window. Without this, closing it with Ctrl+W could delete it a
    // second time.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setReplaceConfirmer([](QWidget *, const QString &) { return true; });
    QVERIFY(window->loadDocument(project));
    window->setCurrentFile(project);
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // An unsaved edit, which gives the close prompt a reason to appear. It is undo step 1, so the
    // anchor typed later must be step 2.
    window->model()->elementAt(0)->setName(QStringLiteral("hero"));
    QCOMPARE(window->model()->undoStack()->count(), 1);
    QWindow *windowHandle = window->windowHandle();
    QVERIFY(windowHandle);

    const QString release = dir.filePath(QStringLiteral("release"));
    // With the file already there the script's loop ends at its first check, so the publish is not
    // held at all.
    if (endsAt == 0)
        QVERIFY(writeText(release, ""));
    // Well past the progress dialog's delay and past the publish's end.
    ModalAnswerer answerer(window.get(), Qt::Key(key), 1300);
    if (modal == QLatin1String("publish-as")) {
        // The failed publish's box goes at once, and the next Ctrl+P opens Publish As, whose
        // dialog then stays up past the delay of the publish before.
        answerer.answerFirstAtOnce = true;
        // The size check limits this to the first box. Without it, any later "Publish failed" box
        // would press Ctrl+P again. The second publish is not held, as the release file is still
        // there.
        answerer.answered = [&answerer, windowHandle](const QString &title) {
            if (answerer.titles.size() == 1 && title == QLatin1String("Publish failed"))
                QTest::keyClick(windowHandle, Qt::Key_P, Qt::ControlModifier);
        };
    }
    // Started just before the key, so endsAt counts from Ctrl+P. It fires even if a dialog's event
    // loop is running by then.
    if (endsAt > 0)
        QTimer::singleShot(endsAt, [release] { writeText(release, ""); });
    QTest::keyClick(windowHandle, Qt::Key_P, Qt::ControlModifier);
    // With endsAt 0 the publish may be over before the key click returns, so only held rows must
    // still be publishing.
    QVERIFY(window->isPublishing() || endsAt == 0);
    // Asks to close while the publish is under way. The click may not return until the prompt is
    // answered, which the answerer does from its timer.
    if (modal == QLatin1String("close-prompt"))
        QTest::keyClick(windowHandle, Qt::Key_W, Qt::ControlModifier);

    // The time limit matters as much as the other two: between two dialogs there can be a moment
    // with no modal and no publish. 1800 ms lies well past the hold of 1300 ms, so a late dialog
    // is also seen and answered.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isPublishing() && !QApplication::activeModalWidget()
                                 && answerer.elapsed() > 1800,
                             60000);
    QVERIFY2(answerer.faults.isEmpty(), qPrintable(answerer.faults.join(QStringLiteral("; "))));
    QVERIFY(!visibleProgress(window.get()));
    // A row in which no dialog came up would otherwise pass without testing anything. The exact
    // list is compared just for the two cases below, as the others may meet more than one box.
    QVERIFY(!answerer.titles.isEmpty());
    if (modal == QLatin1String("publish-failed"))
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Publish failed")});
    if (warns)
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Published with warnings")});

    if (modal == QLatin1String("close-prompt") && key == Qt::Key_Return) {
        // Save, the prompt's default: the window is gone and its project holds the edit.
        QVERIFY(!window->isVisible());
        // The project is then read back from disk with no window left. No events are processed
        // after this point, since the answerer still points at the window.
        window.reset();
        std::unique_ptr<ElementListModel> reopened = ProjectFileReader().load(project);
        QCOMPARE(reopened->elementAt(0)->name(), QStringLiteral("hero"));
        return;
    }
    // Reached by every other row, including the close prompt answered with Escape, which must
    // leave the window open.
    QVERIFY(window->isVisible());
    // The user comes back to the window, as with a click on it.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // Typing into the anchor's field reaches the project as one undo step, and Ctrl+S saves it.
    auto *anchorX = window->sideBar()->imageDetails()->findChild<QAbstractSpinBox *>(QStringLiteral("anchorAbsX"));
    QVERIFY(anchorX);
    // Selects the only body, so that the side bar's anchor field applies to it.
    auto *list = window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
    list->setCurrentIndex(list->model()->index(0, 0));
    QCoreApplication::processEvents();
    anchorX->setFocus();
    // The keys below go to the window, which passes them to its focus widget, so the field must
    // have the focus first.
    QTRY_COMPARE(QApplication::focusWidget(), anchorX);
    // Selects the field's old text, so that the digits replace it and give 20, which Return
    // commits.
    QTest::keyClick(windowHandle, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(windowHandle, Qt::Key_2);
    QTest::keyClick(windowHandle, Qt::Key_0);
    QTest::keyClick(windowHandle, Qt::Key_Return);
    QUndoStack *stack = window->model()->undoStack();
    // The rename plus one anchor move. If each digit were committed by itself there would be 3
    // steps, and a publish that left a step of its own would show here too.
    QTRY_COMPARE(stack->count(), 2);
    QCOMPARE(stack->text(1), QStringLiteral("move anchorpoint"));
    QCOMPARE(window->model()->elementAt(0)->anchorPointAbs().x(), 20.0);
    QTest::keyClick(windowHandle, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!window->isWindowModified());
    // Read from disk, which shows that both edits were saved and not merely held by the window.
    std::unique_ptr<ElementListModel> reopened = ProjectFileReader().load(project);
    QCOMPARE(reopened->elementAt(0)->anchorPointAbs().x(), 20.0);
    QCOMPARE(reopened->elementAt(0)->name(), QStringLiteral("hero"));
}

// An empty language means no translator, so the source texts appear. The %1 stays in the row and
// is filled in by the test with the exporter's template name.
void TestPublishModals::progressSaysWhatThePublishDoes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("rendering");
    QTest::newRow("en") << "" << "Publishing level.okr" << "Rendering the template %1...";
    QTest::newRow("de") << "de" << "level.okr wird veröffentlicht" << "Vorlage %1 wird ausgegeben...";
}

// While the renderer works, the progress dialog names the project and the template, and its bar
// is busy; it goes when the files are written.
void TestPublishModals::progressSaysWhatThePublishDoes()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, rendering);
    QTranslator translator;
    // Installed before the window is created, so texts set while it is built are translated too.
    if (!language.isEmpty()) {
        QVERIFY(translator.load(QStringLiteral(":/translations/%1.qm").arg(language)));
        QCoreApplication::installTranslator(&translator);
    }
    // Runs even when a failed check returns early, so the language does not leak into the next
    // row. It is declared after the translator and so runs while that still exists.
    const auto uninstall = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.json"));
    const QString project = writeThreeBodies(dir, output);
    QVERIFY(!project.isEmpty());
    RenderProcess::setProgramForTests(writeHeldRenderer(dir, m_realRenderer));
    auto window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(window->loadDocument(project));
    window->setCurrentFile(project);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QString templateName = window->model()->exporter()->templateName();

    window->publishAction()->trigger();
    // The dialog comes up after a delay. The held renderer keeps the publish from ending before it
    // does.
    QTRY_VERIFY_WITH_TIMEOUT(visibleProgress(window.get()), 30000);
    QDialog *progress = visibleProgress(window.get());
    QCOMPARE(progress->windowTitle(), title);
    auto *label = progress->findChild<QLabel *>();
    auto *bar = progress->findChild<QProgressBar *>();
    QVERIFY(label && bar);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), rendering.arg(templateName), 30000);
    // Minimum and maximum both 0 is how a QProgressBar shows a busy state without a percentage.
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(window->isPublishing());

    QVERIFY(writeText(dir.filePath(QStringLiteral("release")), ""));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isPublishing(), 30000);
    QVERIFY(!visibleProgress(window.get()));
    QVERIFY(QFile::exists(output));
}

// In a German window the renderer's refusal of an include is German throughout: the
// application's texts and the framework's reason.
void TestPublishModals::rendererSpeaksTheWindowsLanguage()
{
    // No held script here: cleanup() has cleared it and the publish runs to its end unaided. The
    // language is set through the application's own manager, not a bare translator as in the other
    // tests.
    GTranslationManager *translations = GTranslationManager::instance();
    translations->install(qApp);
    translations->setLanguage(QStringLiteral("de"));
    const auto english = qScopeGuard([translations] { translations->setLanguage(QStringLiteral("en")); });
    QStringList reported;
    // Stands in for the error box and adds two strings per error. It is static and refers to the
    // local list, so the guard below must clear it before that list is gone.
    MainWindow::setErrorReporter([&reported](QWidget *, const QString &title, const QString &text) {
        reported << title << text;
    });
    const auto boxes = qScopeGuard([] { MainWindow::setErrorReporter({}); });

    QTemporaryDir dir;
    ExporterFolder including;
    including.name = QStringLiteral("including-txt");
    including.templateText = "{% include \"sub\" %}";
    // The include names a directory, not a file, which is what provokes the renderer's refusal.
    QVERIFY(QDir().mkpath(writeExporterFolder(dir.path(), including) + QStringLiteral("/sub")));
    ExporterRegistry::scanFolder(dir.path());
    const QString output = dir.filePath(QStringLiteral("level.txt"));
    const QString project = dir.filePath(QStringLiteral("level.okr"));
    {
        ElementListModel document;
        document.setExporter(ExporterRegistry::findByName(QStringLiteral("including-txt")));
        document.addSpriteFromFile(panels::writePng(dir, QStringLiteral("crate.png"), 32, 32));
        document.setExportFileName(output);
        QVERIFY(ProjectFileWriter().write(project, &document));
    }
    auto window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(window->loadDocument(project));
    window->publishAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isPublishing(), 30000);
    // One title and one text: exactly one error was reported.
    QCOMPARE(reported.size(), 2);
    QCOMPARE(reported.at(0), QStringLiteral("Veröffentlichen fehlgeschlagen"));
    const QString sub = QDir(dir.filePath(QStringLiteral("including-txt"))).filePath(QStringLiteral("sub"));
    QCOMPARE(reported.at(1), QStringLiteral("%1 konnte nicht geschrieben werden: %2 kann nicht gelesen werden: es ist keine reguläre Datei")
                                 .arg(output, sub));
}

QString TestPublishModals::writeThreeBodies(const QTemporaryDir &dir, const QString &output)
{
    const QString project = dir.filePath(QStringLiteral("level.okr"));
    ElementListModel document;
    document.setExporter(ExporterRegistry::findByName(QStringLiteral("box2d-json")));
    // Each image is 32 px square and gets a 24 px square outline, from 4 to 28. The sprite just
    // added is the last row, hence rowCount() - 1.
    for (const char *name : {"crate", "barrel", "plank"}) {
        document.addSpriteFromFile(panels::writePng(dir, QString::fromLatin1(name) + QStringLiteral(".png"), 32, 32));
        addPolygon(document.elementAt(document.rowCount() - 1), QPolygonF({{4, 4}, {28, 4}, {28, 28}, {4, 28}}));
    }
    document.setExportFileName(output);
    // Empty if the project could not be written, which the callers check.
    return ProjectFileWriter().write(project, &document) ? project : QString();
}

void TestPublishModals::busyBarMovesWhileTheEngineRenders_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("rendering");
    for (const bool dark : {false, true}) {
        QTest::addRow("en %s", dark ? "dark" : "light") << "" << dark << "Rendering the template %1...";
        QTest::addRow("de %s", dark ? "dark" : "light") << "de" << dark << "Vorlage %1 wird ausgegeben...";
    }
}

// Over a render of 5 s the busy bar's pixels change at least once a second, in both languages
// and palettes; OSTREL_GRAB_DIR, when set, receives a few of the grabs for a person to look at.
void TestPublishModals::busyBarMovesWhileTheEngineRenders()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(QString, rendering);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(QStringLiteral(":/translations/%1.qm").arg(language)));
        QCoreApplication::installTranslator(&translator);
    }
    const auto uninstall = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
    // Saved before any change. The guard below puts it back for light rows as well, where that
    // changes nothing, and runs after the window is destroyed because it is declared earlier.
    const QPalette lightPalette = QApplication::palette();
    if (dark) {
        QApplication::setPalette(darkPalette());
        reapplyStyleSheets();
        QVERIFY(themeIsDark());
    }
    const auto light = qScopeGuard([&lightPalette] {
        QApplication::setPalette(lightPalette);
        reapplyStyleSheets();
    });

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.json"));
    const QString project = writeThreeBodies(dir, output);
    QVERIFY(!project.isEmpty());
    RenderProcess::setProgramForTests(writeHeldRenderer(dir, m_realRenderer));
    auto window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(window->loadDocument(project));
    window->setCurrentFile(project);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The only release in this test. It is written on every way out from here, so the script does
    // not wait on after a failed check, and before the window and the directory are destroyed.
    const auto released = qScopeGuard([&dir] { writeText(dir.filePath(QStringLiteral("release")), ""); });

    window->publishAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(visibleProgress(window.get()), 30000);
    QDialog *progress = visibleProgress(window.get());
    auto *label = progress->findChild<QLabel *>();
    auto *bar = progress->findChild<QProgressBar *>();
    QVERIFY(label && bar);
    // Measuring starts only once the label names the rendering step, so the 5 s fall within the
    // held render.
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), rendering.arg(window->model()->exporter()->templateName()), 30000);
    QCOMPARE(bar->maximum(), 0);

    const QString grabDir = qEnvironmentVariable("OSTREL_GRAB_DIR");
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QElapsedTimer clock;
    clock.start();
    // The baseline for the comparison. longestStill is the longest time between two changes: with
    // changes seen at 200 and 900 ms it is 700.
    QImage last = bar->grab().toImage();
    qint64 lastChange = 0;
    qint64 longestStill = 0;
    qint64 lastLook = 0;
    // Goes into the failure message only. A large value there tells that the test itself seldom
    // got to look, rather than that the bar stood still.
    qint64 longestLookGap = 0;
    int changes = 0;
    int saved = 0;
    while (clock.elapsed() < 5000) {
        QTest::qWait(50);
        // A publish that ended early would make the measurement meaningless, so each look checks
        // it.
        QVERIFY(window->isPublishing());
        const QImage now = bar->grab().toImage();
        const qint64 at = clock.elapsed();
        longestLookGap = std::max(longestLookGap, at - lastLook);
        lastLook = at;
        if (now != last) {
            ++changes;
            longestStill = std::max(longestStill, at - lastChange);
            lastChange = at;
            last = now;
            // Saves the dialog at changes 1, 6 and 11, with the row's tag and a running number in
            // the name, such as publish-progress-de-dark-0.png.
            if (!grabDir.isEmpty() && saved < 3 && changes % 5 == 1)
                QVERIFY(progress->grab().save(QStringLiteral("%1/publish-progress-%2-%3.png").arg(grabDir, tag).arg(saved++)));
        }
    }
    // Counts the stretch after the last change too. A bar that stopped at 2000 ms would otherwise
    // pass; here it gives about 3000, and one that never moved about 5000.
    longestStill = std::max(longestStill, clock.elapsed() - lastChange);
    QVERIFY2(longestStill <= 1000, qPrintable(QStringLiteral("the busy bar stood still for %1 ms (%2 changes in %3 ms; looked at least every %4 ms)")
                                                  .arg(longestStill).arg(changes).arg(clock.elapsed()).arg(longestLookGap)));
}

// While one window's progress dialog is up, a second window's publish shows its own.
void TestPublishModals::secondWindowShowsItsOwnProgress()
{
    QTemporaryDir dir;
    const QString project = writeThreeBodies(dir, dir.filePath(QStringLiteral("level.json")));
    QVERIFY(!project.isEmpty());
    RenderProcess::setProgramForTests(writeHeldRenderer(dir, m_realRenderer));
    // Lets the scripts end if a check fails before the release further down. Both windows use the
    // same script and directory, so one release file frees both publishes.
    const auto released = qScopeGuard([&dir] { writeText(dir.filePath(QStringLiteral("release")), ""); });
    std::unique_ptr<MainWindow> windows[2];
    for (auto &window : windows) {
        window = std::make_unique<MainWindow>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(window->loadDocument(project));
        window->setCurrentFile(project);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    windows[0]->publishAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(visibleProgress(windows[0].get()), 30000);
    // Started only after the first window's dialog is up. Triggering the action needs no key or
    // click to reach this window.
    windows[1]->publishAction()->trigger();
    QVERIFY(windows[1]->isPublishing());
    QTRY_VERIFY_WITH_TIMEOUT(visibleProgress(windows[1].get()), 30000);
    QVERIFY(visibleProgress(windows[0].get()));
    // Two separate dialogs: one shared between the windows would satisfy the checks above.
    QVERIFY(visibleProgress(windows[1].get()) != visibleProgress(windows[0].get()));

    QVERIFY(writeText(dir.filePath(QStringLiteral("release")), ""));
    QTRY_VERIFY_WITH_TIMEOUT(!windows[0]->isPublishing() && !windows[1]->isPublishing(), 30000);
    QVERIFY(!visibleProgress(windows[0].get()) && !visibleProgress(windows[1].get()));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPublishModals)
#include "tst_publishmodals.moc"

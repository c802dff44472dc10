#include "../document/testsupportpublish.h"
#include "stallingwrites.h"
#include "focusedkeys.h"
#include "plainfiles.h"
#include "testsupportapplication.h"
#include "testsupportpanels.h"

#include "filework.h"
#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "gaction.h"
#include "globalsettings.h"
#include "mainwindow.h"
#include "projectfilewriter.h"
#include "publisher.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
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

// The steps of a row, run in the application's real event loop (QCoreApplication::exec): each
// step waits until its condition holds, then acts. A step that does not come within the bound
// ends the loop with its name. A 5 ms timer measures the longest time the window's thread took
// to come back to it once watching has begun.
class Script : public QObject
{
public:
    void then(const QString &what, std::function<bool()> ready, std::function<void()> act = {})
    {
        m_steps.push_back({what, std::move(ready), std::move(act)});
    }
    void watchGaps() { m_watching = true; m_lastTick.start(); }
    void stopWatching() { m_watching = false; }
    qint64 longestGap() const { return m_longestGap; }

    // True once every step has run; otherwise failure() says which did not come. The loop may
    // also end otherwise (the application quits): then the steps left are named.
    bool run(int boundMs)
    {
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [this] { tick(); });
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, this, [this] {
            m_failure = QStringLiteral("\"%1\" did not come").arg(m_next < m_steps.size() ? m_steps[m_next].what : QStringLiteral("the end"));
            QCoreApplication::exit(1);
        });
        poll.start();
        bound.start(boundMs);
        QCoreApplication::exec();
        if (m_failure.isEmpty() && m_next < m_steps.size())
            m_failure = QStringLiteral("the event loop ended before \"%1\"").arg(m_steps[m_next].what);
        return m_failure.isEmpty();
    }
    const QString &failure() const { return m_failure; }
    // Ends the loop with a failure from inside a step.
    void fail(const QString &why)
    {
        if (m_failure.isEmpty())
            m_failure = why;
        QCoreApplication::exit(1);
    }
    // The last step leaves the loop running: the application ends it.
    bool endsOnItsOwn = false;

private:
    struct Step
    {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    void tick()
    {
        if (m_watching) {
            m_longestGap = std::max(m_longestGap, m_lastTick.restart());
        }
        if (!m_failure.isEmpty())
            return;
        while (m_next < m_steps.size() && m_steps[m_next].ready()) {
            const size_t current = m_next++;
            if (m_steps[current].act)
                m_steps[current].act();
            if (!m_failure.isEmpty())
                return;
        }
        if (m_next == m_steps.size() && !endsOnItsOwn && !m_done) {
            m_done = true;
            QCoreApplication::exit(0);
        }
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_done = false;
    QString m_failure;
    bool m_watching = false;
    QElapsedTimer m_lastTick;
    qint64 m_longestGap = 0;
};

// Opens the stalled volume again after a while, from a thread of its own, so that a window that
// waits for the volume on its own thread still comes back (and the row fails on its gap).
class Releaser
{
public:
    void startIn(int ms, int error = 0)
    {
        m_thread = std::thread([this, ms, error] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            StallingWrites::release(error);
            m_released = true;
        });
    }
    bool released() const { return m_released; }
    ~Releaser()
    {
        if (m_thread.joinable())
            m_thread.join();
        StallingWrites::release();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_released{false};
};

constexpr int stallMs = 1500;
constexpr int longestGapMs = 200;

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
    for (const QString &file : fixture.published.keys()) {
        QFile earlier(fixture.folder + QLatin1Char('/') + file);
        if (!earlier.open(QIODevice::WriteOnly) || earlier.write("earlier\n") != 8)
            return false;
    }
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
        // The commit had begun: it went to its end, and the window says so.
        QCOMPARE(PlainFiles::below(fixture.folder), fixture.published);
        QCOMPARE(panels::saidBy(said), QStringList({QStringLiteral("Data written to \"%1\"").arg(fixture.output)}));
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

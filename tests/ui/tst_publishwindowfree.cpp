#include "../publish/testsupportpublish.h"
#include "testsupportscript.h"
#include "plainfiles.h"
#include "testsupportapplication.h"
#include "testsupportpanels.h"

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "filelook.h"
#include "filework.h"
#include "fixturepolygon.h"
#include "mainwindow.h"
#include "projectfilewriter.h"
#include "publisher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace publish;

namespace {

// The window's thread comes back to its events within this, whatever the publish waits for.
constexpr int longestGapMs = 100;

// The shipped exporters' folders, as the program reads them.
QString shippedFolder(const QString &name)
{
    return QStringLiteral(OSTREL_RESOURCES_DIR "/exporters/") + name;
}

// A user's copy of a shipped exporter under another name, its template unchanged.
bool copyShipped(const QString &shipped, const QString &folder, const QString &name)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const QString &file : QDir(shippedFolder(shipped)).entryList(QDir::Files)) {
        QFile from(shippedFolder(shipped) + QLatin1Char('/') + file);
        QFile to(folder + QLatin1Char('/') + file);
        if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly))
            return false;
        QByteArray bytes = from.readAll();
        if (file == QLatin1String("exporter.xml"))
            bytes.replace("<name>" + shipped.toUtf8() + "</name>", "<name>" + name.toUtf8() + "</name>");
        if (to.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// A star of the given tips around middle.
QPolygonF star(int corners, const QPointF &middle, double outer, double inner)
{
    QPolygonF points;
    for (int i = 0; i < 2 * corners; ++i) {
        const double angle = M_PI * i / corners;
        const double radius = i % 2 == 0 ? outer : inner;
        points << middle + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return points;
}

} // namespace

// A publish from the window leaves the window's thread free: the exporter's folder is looked at
// off it, however long the volume takes to answer, and a publish of thousands of files is read
// and written off it too.
class TestPublishWindowFree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void exporterFolderThatDoesNotAnswer_data();
    void exporterFolderThatDoesNotAnswer();
    void publishOfTwoThousandFiles();

private:
    // A project of bodies for the exporter, saved, with the files it publishes by the console's
    // road beside it; the files its export names hold "earlier" before the row.
    struct Project
    {
        QString path;
        QString output;
        QString folder; // the output's folder, canonical
        QMap<QString, QByteArray> published;
    };
    bool makeProject(const QString &exporterName, int bodies, Project &project);
    QPointer<MainWindow> openWindow(const Project &project);

    QTemporaryDir m_dir;
};

void TestPublishWindowFree::initTestCase()
{
    QTRY_VERIFY_WITH_TIMEOUT(GApplication::instance()->windowCount() >= 1, 60000);
    QVERIFY(copyShipped(QStringLiteral("box2d-json"), m_dir.filePath(QStringLiteral("exporters/copy")),
                        QStringLiteral("my-box2d")));
    ExporterFolder mine;
    mine.name = QStringLiteral("my-own");
    mine.templateText = "{% for b in bodies %}\nname {{ b.name }} of {{ bodies|length }}\n{% endfor %}\n";
    writeExporterFolder(m_dir.filePath(QStringLiteral("exporters")), mine);
    ExporterRegistry::scanFolder(m_dir.filePath(QStringLiteral("exporters")));
    QVERIFY(ExporterRegistry::findByName(QStringLiteral("my-box2d")));
    QVERIFY(ExporterRegistry::findByName(QStringLiteral("my-own")));
}

void TestPublishWindowFree::cleanup()
{
    StallingWrites::release();
    QTRY_VERIFY_WITH_TIMEOUT(FileWork::running() == 0, 60000);
}

bool TestPublishWindowFree::makeProject(const QString &exporterName, int bodies, Project &project)
{
    static int made = 0;
    const QString base = m_dir.filePath(QStringLiteral("row%1").arg(++made));
    if (!QDir().mkpath(base + QStringLiteral("/out")) || !QDir().mkpath(base + QStringLiteral("/reference")))
        return false;
    project.folder = QFileInfo(base + QStringLiteral("/out")).canonicalFilePath();
    ElementListModel document;
    Exporter *exporter = ExporterRegistry::findByName(exporterName);
    document.setExporter(exporter);
    for (int b = 0; b < bodies; ++b) {
        // Five stars of 50 corners, as a game's bodies with traced outlines have.
        Element *body = addBody(document, QStringLiteral("body %1").arg(b), QSize(128, 128), QPointF(64, 64));
        for (int s = 0; s < 5; ++s)
            addPolygon(body, star(25, QPointF(24 + 20 * s, 24 + 16 * s), 18 + b % 5, 9));
    }
    const QString name = exporter->multiFileMode() ? QString() : QStringLiteral("/level") + exporter->fileSuffix();
    project.output = project.folder + name;
    try {
        publishProject(base + QStringLiteral("/reference") + name, document);
    } catch (const Error &error) {
        qWarning("%s", qPrintable(error.text()));
        return false;
    }
    project.published = PlainFiles::below(base + QStringLiteral("/reference"));
    for (const QString &file : project.published.keys()) {
        QFile earlier(project.folder + QLatin1Char('/') + file);
        if (!QDir().mkpath(QFileInfo(earlier).absolutePath()) || !earlier.open(QIODevice::WriteOnly)
            || earlier.write("earlier\n") != 8)
            return false;
    }
    document.setExportFileName(project.output);
    project.path = base + QStringLiteral("/level.okr");
    return ProjectFileWriter().write(project.path, &document);
}

QPointer<MainWindow> TestPublishWindowFree::openWindow(const Project &project)
{
    auto *window = new MainWindow;
    if (!window->loadDocument(project.path)) {
        delete window;
        return nullptr;
    }
    window->setCurrentFile(project.path);
    window->show();
    window->activateWindow();
    return window;
}

void TestPublishWindowFree::exporterFolderThatDoesNotAnswer_data()
{
    QTest::addColumn<QString>("exporter");
    QTest::newRow("a user's copy of a built-in exporter") << "my-box2d";
    QTest::newRow("a user's own template") << "my-own";
}

// Ctrl+P with the exporter's folder on a volume that stops answering: the window goes on
// painting, says the folder does not answer as it says it of an export folder, and writes
// nothing; once the volume answers, Ctrl+P publishes.
void TestPublishWindowFree::exporterFolderThatDoesNotAnswer()
{
    QFETCH(QString, exporter);
    Project project;
    QVERIFY(makeProject(exporter, 24, project));
    const QMap<QString, QByteArray> earlier = PlainFiles::below(project.folder);
    QCOMPARE(earlier.size(), project.published.size());
    const QPointer<MainWindow> window = openWindow(project);
    QVERIFY(window);
    const auto closeWindow = qScopeGuard([&window] { delete window.data(); });
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(panels::activeAgain(window));

    const QString exporterFolder = QFileInfo(ExporterRegistry::findByName(exporter)->folder()).canonicalFilePath();
    StallingWrites::stallBelow(QFile::encodeName(exporterFolder), StallingWrites::Calls::Looks);
    Releaser releaser;
    // Long after the publish has given up on the folder; a window that waits on it comes back then.
    releaser.startIn(3 * FileLook::answerBound);
    QSignalSpy said(window->statusBar(), &QStatusBar::messageChanged);
    const QString silence = QStringLiteral("\"%1\" does not answer.").arg(QDir::toNativeSeparators(exporterFolder));
    Script script;
    script.then(QStringLiteral("the user presses Ctrl+P"), [] { return true; }, [&] {
        script.watchGaps();
        QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    });
    script.then(QStringLiteral("the window says the folder does not answer"), [&] {
        return panels::saidBy(said).contains(silence) && !window->isPublishing();
    }, [&] { script.stopWatching(); });
    QVERIFY2(script.run(60000), qPrintable(script.failure() + QLatin1Char(' ') + panels::saidBy(said).join(QLatin1Char('|'))));
    QVERIFY2(!releaser.released(), "the window heard only once the volume answered again");
    qInfo("the window's longest gap: %lld ms", script.longestGap());
    QVERIFY2(script.longestGap() < longestGapMs,
             qPrintable(QStringLiteral("the window's thread stalled for %1 ms").arg(script.longestGap())));
    QVERIFY2(StallingWrites::stalled() > 0, "the publish did not look at the exporter's folder");
    QCOMPARE(PlainFiles::below(project.folder), earlier);

    StallingWrites::release();
    QVERIFY(panels::activeAgain(window));
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(panels::publishEnds(*window));
    QCOMPARE(PlainFiles::below(project.folder), project.published);
}

// Ctrl+P of a publish of 2,001 files (2,000 bodies and their index): the window reads nothing of
// the document while the publish runs, and writes what the console writes.
void TestPublishWindowFree::publishOfTwoThousandFiles()
{
    Project project;
    QVERIFY(makeProject(QStringLiteral("chipmunk-json"), 2000, project));
    QCOMPARE(project.published.size(), 2001);
    const QPointer<MainWindow> window = openWindow(project);
    QVERIFY(window);
    const auto closeWindow = qScopeGuard([&window] { delete window.data(); });
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(panels::activeAgain(window));

    Script script;
    bool started = false;
    script.then(QStringLiteral("the user presses Ctrl+P"), [] { return true; }, [&] {
        script.watchGaps();
        QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
        started = window->isPublishing() || window->isLookingAtFiles();
    });
    script.then(QStringLiteral("the publish ends"), [&] {
        return !window->isPublishing() && !window->isLookingAtFiles();
    }, [&] { script.stopWatching(); });
    QVERIFY2(script.run(panels::publishWaitMs), qPrintable(script.failure()));
    QVERIFY(started);
    qInfo("the window's longest gap: %lld ms", script.longestGap());
    QVERIFY2(script.longestGap() < longestGapMs,
             qPrintable(QStringLiteral("the window's thread stalled for %1 ms").arg(script.longestGap())));
    QCOMPARE(PlainFiles::below(project.folder), project.published);
}

int main(int argc, char **argv)
{
    return runWithApplication<TestPublishWindowFree>(argc, argv);
}

#include "tst_publishwindowfree.moc"

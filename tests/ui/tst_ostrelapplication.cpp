#include "applicationresources.h"
#include "elementlistmodel.h"
#include "exporterregistry.h"
#include "gapplicationhooks.h"
#include "globalsettings.h"
#include "gmainwindow.h"
#include "mainwindow.h"
#include "ostrelapplication.h"
#include "projectfilewriter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <vector>

namespace {
QString projectPath;
}

// The program's graphical road: "ostrel --gui project.okr" opens the project in a document
// window whose title names the file.
class TestOstrelApplication : public QObject
{
    Q_OBJECT

private slots:
    void projectFromCommandLineOpensInTitledWindow();
    void documentWindowMenus();
    void newDocumentIsAnEmptyProject();
    void projectTypeRegisteredWithDesktop();
    void exporterNameFallsBackToLastChosen();
};

void TestOstrelApplication::projectFromCommandLineOpensInTitledWindow()
{
    QTRY_COMPARE(GApplication::instance()->windowCount(), 1);
    QVERIFY(!GApplication::instance()->isLaunchPending());
    auto *window = qobject_cast<MainWindow *>(GApplication::instance()->windows().first());
    QVERIFY(window);
    QCOMPARE(window->currentFile(), projectPath);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModified());

    QWindow *titled = nullptr;
    QTRY_VERIFY([&titled]() {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            if (candidate->isVisible() && candidate->title().contains(QStringLiteral("level one.okr")))
                titled = candidate;
        }
        return titled != nullptr;
    }());
    QCOMPARE(titled, window->windowHandle());
}

void TestOstrelApplication::documentWindowMenus()
{
    GMainWindow *window = GApplication::instance()->windows().first();
    QStringList menus;
    for (QAction *action : window->menuBar()->actions())
        menus.append(action->text());
    // The empty entry is the separator between File and Edit.
    QCOMPARE(menus, (QStringList{"&File", "", "&Edit", "&View", "&Window", "&Help"}));
    QCOMPARE(window->size(), window->size().boundedTo(QSize(1300, 750)));
}

void TestOstrelApplication::newDocumentIsAnEmptyProject()
{
    GApplication::instance()->newDocument();
    QCOMPARE(GApplication::instance()->windowCount(), 2);
    auto *window = qobject_cast<MainWindow *>(GApplication::instance()->lastWindow());
    QVERIFY(window);
    QVERIFY(window->currentFile().isEmpty());
    QCOMPARE(window->model()->rowCount(), 0);
    QVERIFY(!window->isInUse());
}

void TestOstrelApplication::projectTypeRegisteredWithDesktop()
{
    // The registration went to the isolated data folder of this test.
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/mime/packages/x-ostrel-spritesheet.xml")));
}

void TestOstrelApplication::exporterNameFallsBackToLastChosen()
{
    GlobalSettings().setValue(QStringLiteral("lastExporter"), QStringLiteral("last-chosen"));
    QApplication::setActiveWindow(nullptr);
    QTRY_VERIFY(!GApplication::instance()->activeMainWindow());
    QCOMPARE(GApplicationHooks::instance().currentExporterName(), QStringLiteral("last-chosen"));

    GMainWindow *window = GApplication::instance()->windows().first();
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(GApplication::instance()->activeMainWindow(), window);
    QCOMPARE(GApplicationHooks::instance().currentExporterName(), window->exporterName());
    QVERIFY(!window->exporterName().isEmpty());
}

int main(int argc, char **argv)
{
    initApplicationResources();
    QTemporaryDir dir;
    // The application registers its project type with the desktop; never the user's own one.
    QTemporaryDir desktopData;
    qputenv("XDG_DATA_HOME", QFile::encodeName(desktopData.path()));
    projectPath = dir.filePath(QStringLiteral("level one.okr"));
    QCoreApplication::setOrganizationName(QStringLiteral(OSTREL_ORGANIZATION_NAME));
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    // This test program does not sit beside the built-in exporters.
    GlobalSettings().setValue(QStringLiteral("customExporterPath"),
                              QStringLiteral(OSTREL_RESOURCES_DIR "/exporters"));

    std::vector<QByteArray> storage{QByteArray(argv[0]), "--gui", projectPath.toLocal8Bit()};
    std::vector<char *> arguments;
    for (QByteArray &argument : storage)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    int count = int(storage.size());
    OstrelApplication application(count, arguments.data());
    {
        ExporterRegistry::loadAll();
        ElementListModel project;
        project.setExporter(ExporterRegistry::instance().begin().value());
        if (!ProjectFileWriter().write(projectPath, &project))
            qFatal("cannot write the project");
    }
    TestOstrelApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ostrelapplication.moc"

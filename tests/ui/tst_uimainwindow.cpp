#include "../document/testsupportpublish.h"
#include "testsupportpanels.h"

#include "commandline.h"
#include "element.h"
#include "elementlist.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "exportsettings.h"
#include "fixturecircle.h"
#include "fixtureeditorscene.h"
#include "fixturepolygon.h"
#include "gaction.h"
#include "genericparameterwidgets.h"
#include "genericsettingsfield.h"
#include "globalsettings.h"
#include "imagedetails.h"
#include "mainwindow.h"
#include "metrics.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"
#include "shapeeditor.h"
#include "sidebar.h"
#include "gsvgiconengine.h"
#include "panelstylesheets.h"
#include "theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace publish;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Two bodies on real images: "crate" with a polygon and a circle, "barrel" with a circle.
QString writeProject(const QTemporaryDir &dir, const QString &exporterName, const QString &exportFileName = QString())
{
    ElementListModel project;
    project.setExporter(ExporterRegistry::findByName(exporterName));
    project.addSpriteFromFile(panels::writePng(dir, QStringLiteral("crate.png"), 64, 48));
    project.addSpriteFromFile(panels::writePng(dir, QStringLiteral("barrel.png"), 32, 32));
    Element *crate = project.elementAt(0);
    addPolygon(crate, QPolygonF({{4, 4}, {60, 4}, {60, 44}, {4, 44}}));
    addCircle(crate, QPointF(32, 24), 10);
    addCircle(project.elementAt(1), QPointF(16, 16), 15);
    if (!exportFileName.isEmpty())
        project.setExportFileName(exportFileName);
    const QString path = dir.filePath(QStringLiteral("level.okr"));
    if (!ProjectFileWriter().write(path, &project))
        return QString();
    return path;
}

struct Reported
{
    QString title;
    QString text;
};

} // namespace

// The document window: its panels follow the loaded project, it loads and saves through the
// project file, and it publishes with the checks and dialogs of "&Publish" and "Publish As".
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newWindowHasEmptyProjectAndUnboundPanels();
    void panelsShowLoadedProject();
    void editedValueSurvivesSaveAndReopen();
    void failedLoadKeepsTheWindowsProject();
    void exporterChoiceRebuildsPanelsAndIsRemembered();
    void publishWritesWhatProcessWrites();
    void publishAsksForUnusableNames_data();
    void publishAsksForUnusableNames();
    void publishAsStartsAtRememberedName();
    void publishAsWithSameNameLeavesProjectUntouched();
    void multiFileExporterAsksForFolder();
    void failedPublishReportsAndKeepsOldFile();
    void publishShortcutsWorkFromAnyPanel();
    void titleMarksUnsavedChanges();
    void captureLightAndDark();

private:
    std::unique_ptr<MainWindow> openWindow(const QString &project);
    int publishEvents() const { return m_publishEvents; }

    QTemporaryDir m_settingsDir;
    QTemporaryDir m_exporterDir;
    QList<Reported> m_reported;
    int m_publishEvents = 0;
    int m_fileChooserCalls = 0;
    int m_folderChooserCalls = 0;
    QString m_chooserStart;
    QString m_chosen;
};

void TestMainWindow::initTestCase()
{
    // Settings go to a folder of this test, never the user's own store.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsDir.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_uimainwindow"));
    panels::loadBuiltInExporters();
    // The look the application object gives every window.
    setupStyle(qApp);
    GSvgIconEngine::setAccentColor("#1b601d");

    ExporterFolder multi;
    multi.name = QStringLiteral("multi-txt");
    multi.multiFile = true;
    multi.templateText = "{% for body in bodies %}\n--- {{ body.name }}.txt ---\nsprite {{ body.name }}\n{% endfor %}\n";
    writeExporterFolder(m_exporterDir.path(), multi);
    ExporterFolder broken;
    broken.name = QStringLiteral("broken-txt");
    broken.templateText = "{% for body in bodies %}never closed\n";
    writeExporterFolder(m_exporterDir.path(), broken);
    ExporterRegistry::scanFolder(m_exporterDir.path());
    QVERIFY(ExporterRegistry::findByName(QStringLiteral("multi-txt")));
    QVERIFY(ExporterRegistry::findByName(QStringLiteral("broken-txt")));

    Metrics::createInstance(QStringLiteral("12345678"), QStringLiteral("http://127.0.0.1:9/%1"));
    Metrics::instance()->setEnabled(true);
    Metrics::setSubmitCallback([this](const QString &event, const QJsonObject &) {
        if (event == QLatin1String("vk publish"))
            ++m_publishEvents;
    });
    MainWindow::setErrorReporter([this](QWidget *, const QString &title, const QString &text) {
        m_reported.append({title, text});
    });
}

void TestMainWindow::init()
{
    GlobalSettings().removeAllExcept({});
    m_reported.clear();
    m_publishEvents = 0;
    m_fileChooserCalls = 0;
    m_folderChooserCalls = 0;
    m_chooserStart.clear();
    m_chosen.clear();
}

void TestMainWindow::cleanup()
{
    QApplication::setPalette(QApplication::style()->standardPalette());
    reapplyStyleSheets();
}

std::unique_ptr<MainWindow> TestMainWindow::openWindow(const QString &project)
{
    auto window = std::make_unique<MainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setPublishFileChooser([this](QWidget *, const QString &, const QString &start, const QString &,
                                         const QString &) {
        ++m_fileChooserCalls;
        m_chooserStart = start;
        return m_chosen;
    });
    window->setPublishFolderChooser([this](QWidget *, const QString &, const QString &start) {
        ++m_folderChooserCalls;
        m_chooserStart = start;
        return m_chosen;
    });
    if (!project.isEmpty() && !window->loadDocument(project))
        return nullptr;
    return window;
}

void TestMainWindow::newWindowHasEmptyProjectAndUnboundPanels()
{
    auto window = openWindow(QString());
    QCOMPARE(window->model()->rowCount(), 0);
    QVERIFY(!window->isModified());
    QVERIFY(window->currentExporter());
    QVERIFY(!window->currentElement());
    QVERIFY(!window->shapeEditor()->element());
    QVERIFY(!window->sideBar()->bodyParameters()->genericDataProvider());
    QVERIFY(!window->sideBar()->fixtureParameters()->genericDataProvider());
    QCOMPARE(window->sideBar()->globalParameters()->genericDataProvider(), window->model());

    const QList<QAction *> edit = window->editMenu()->actions();
    QCOMPARE(edit.size(), 3);
    QCOMPARE(edit.at(0), window->addSpritesAction());
    QCOMPARE(edit.at(1)->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(edit.at(2)->shortcut(), QKeySequence(QKeySequence::Redo));
    QCOMPARE(edit.at(1)->parent(), window->model());
}

void TestMainWindow::panelsShowLoadedProject()
{
    QTemporaryDir dir;
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json")));
    QVERIFY(window);
    QVERIFY(!window->isModified());
    QCOMPARE(window->currentExporter()->name(), QStringLiteral("box2d-json"));

    // The old project's undo pair left the Edit menu with it; the new project's follows "Add sprites".
    const QList<QAction *> edit = window->editMenu()->actions();
    QCOMPARE(edit.size(), 3);
    QCOMPARE(edit.at(1)->parent(), window->model());
    QCOMPARE(edit.at(2)->parent(), window->model());

    auto *list = window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
    QCOMPARE(list->model()->rowCount(), 2);
    // The body list selects its first row in natural order, and every panel follows it.
    Element *first = window->currentElement();
    QVERIFY(first);
    QCOMPARE(first->name(), QStringLiteral("barrel"));
    QCOMPARE(window->shapeEditor()->element(), first);
    QCOMPARE(window->shapeEditor()->scene()->shapes().size(), 1);
    QCOMPARE(window->sideBar()->bodyParameters()->genericDataProvider(), first);

    const QModelIndex crateRow = list->model()->index(1, 0);
    list->setCurrentIndex(crateRow);
    QCOMPARE(window->currentElement()->name(), QStringLiteral("crate"));
    QCOMPARE(window->shapeEditor()->scene()->shapes().size(), 2);
    QCOMPARE(window->sideBar()->bodyParameters()->genericDataProvider(), window->currentElement());

    // Picking a fixture in the editor binds the fixture panel to it.
    FixtureEditorScene *scene = window->shapeEditor()->scene();
    Fixture *circle = window->currentElement()->fixtures().at(1);
    emit scene->currentFixtureChanged(circle);
    QCOMPARE(window->currentFixture(), circle);
    QCOMPARE(window->sideBar()->fixtureParameters()->genericDataProvider(), circle);
    QVERIFY(!window->sideBar()->fixtureParameters()->parameterWidgets().isEmpty());
}

void TestMainWindow::editedValueSurvivesSaveAndReopen()
{
    QTemporaryDir dir;
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json")));
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    GenericDoubleSpinBox *ptm = nullptr;
    for (GenericParameterHelper *helper : window->sideBar()->globalParameters()->parameterWidgets()) {
        if (helper->parameter()->name == QLatin1String("ptmRatio"))
            ptm = dynamic_cast<GenericDoubleSpinBox *>(helper);
    }
    QVERIFY(ptm);
    ptm->setFocus();
    ptm->selectAll();
    QTest::keyClicks(ptm, QStringLiteral("64"));
    QTest::keyClick(ptm, Qt::Key_Enter);
    QTRY_VERIFY(window->isModified());
    QCOMPARE(window->model()->value(QStringLiteral("ptmRatio")).toDouble(), 64.0);

    const QString saved = dir.filePath(QStringLiteral("saved.okr"));
    QVERIFY(window->writeDocument(saved));
    QVERIFY(!window->isModified());
    window.reset();

    auto reopened = openWindow(saved);
    QVERIFY(reopened);
    QCOMPARE(reopened->model()->value(QStringLiteral("ptmRatio")).toDouble(), 64.0);
    QCOMPARE(reopened->model()->rowCount(), 2);
    QStringList names;
    for (int row = 0; row < reopened->model()->rowCount(); ++row)
        names << reopened->model()->elementAt(row)->name() + QString::number(reopened->model()->elementAt(row)->fixtures().size());
    names.sort();
    QCOMPARE(names, (QStringList{"barrel1", "crate2"}));
}

void TestMainWindow::failedLoadKeepsTheWindowsProject()
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.okr"));
    QVERIFY(writeText(broken, "not a project at all"));
    auto window = openWindow(QString());
    ElementListModel *before = window->model();
    QVERIFY(!window->loadDocument(broken));
    QCOMPARE(window->model(), before);
    QCOMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported.first().title, QStringLiteral("Error"));
    QVERIFY(!m_reported.first().text.isEmpty());
    QCOMPARE(window->editMenu()->actions().size(), 3);
}

void TestMainWindow::exporterChoiceRebuildsPanelsAndIsRemembered()
{
    QTemporaryDir dir;
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json")));
    QVERIFY(window);
    auto *combo = window->sideBar()->exportSettings()->findChild<QComboBox *>(QStringLiteral("exporterComboBox"));
    QVERIFY(combo);
    const int index = combo->findText(ExporterRegistry::findByName(QStringLiteral("generic-xml"))->displayName());
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
    emit combo->activated(index);

    QCOMPARE(window->currentExporter()->name(), QStringLiteral("generic-xml"));
    QCOMPARE(window->model()->exporterName(), QStringLiteral("generic-xml"));
    QCOMPARE(GlobalSettings().value(QStringLiteral("lastExporter")).toString(), QStringLiteral("generic-xml"));
    const QList<GenericParameterHelper *> globals = window->sideBar()->globalParameters()->parameterWidgets();
    QVERIFY(!globals.isEmpty());
    for (GenericParameterHelper *helper : globals)
        QVERIFY(window->currentExporter()->globalParameters().contains(helper->parameter()));
    QCOMPARE(window->sideBar()->bodyParameters()->genericDataProvider(), window->currentElement());
}

void TestMainWindow::publishWritesWhatProcessWrites()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.json"));
    const QString project = writeProject(dir, QStringLiteral("box2d-json"), output);
    auto window = openWindow(project);
    QVERIFY(window);

    window->publishAction()->trigger();
    QVERIFY(m_reported.isEmpty());
    QCOMPARE(m_fileChooserCalls, 0);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Data written to \"%1\"").arg(output));
    const QByteArray fromWindow = readAll(output);
    QVERIFY(fromWindow.contains("\"crate\""));
    QTRY_COMPARE(publishEvents(), 1);

    QVERIFY(QFile::remove(output));
    QCOMPARE(processProjectFile(project), 0);
    QCOMPARE(readAll(output), fromWindow);
}

void TestMainWindow::publishAsksForUnusableNames_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("events");

    QTest::newRow("new project") << "" << "level1" << 1 << "level1.json" << 2;
    QTest::newRow("suffix is case-sensitive") << "" << "level1.JSON" << 1 << "level1.JSON.json" << 2;
    QTest::newRow("stored name with the wrong case") << "old.JSON" << "level2.json" << 1 << "level2.json" << 2;
    QTest::newRow("usable stored name") << "kept.json" << "" << 0 << "kept.json" << 1;
    QTest::newRow("cancelled") << "" << "" << 1 << "" << 1;
}

void TestMainWindow::publishAsksForUnusableNames()
{
    QFETCH(QString, stored);
    QFETCH(QString, chosen);
    QFETCH(int, asked);
    QFETCH(QString, written);
    QFETCH(int, events);

    QTemporaryDir dir;
    const auto inDir = [&dir](const QString &name) { return name.isEmpty() ? name : dir.filePath(name); };
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json"), inDir(stored)));
    QVERIFY(window);
    m_chosen = inDir(chosen);

    window->publish();
    QCOMPARE(m_fileChooserCalls, asked);
    QCOMPARE(m_folderChooserCalls, 0);
    QVERIFY(m_reported.isEmpty());
    QTRY_COMPARE(publishEvents(), events);
    if (written.isEmpty()) {
        // A project saved without an export file name reads it back as the project's folder.
        QCOMPARE(window->model()->exportFileName(), dir.path());
        QVERIFY(!window->isModified());
        QVERIFY(GlobalSettings().value(QStringLiteral("lastExportFileName")).isNull());
        QVERIFY(QDir(dir.path()).entryList({"*.json", "*.JSON"}).isEmpty());
        return;
    }
    QCOMPARE(window->model()->exportFileName(), inDir(written));
    QVERIFY(QFile::exists(inDir(written)));
    QCOMPARE(window->isModified(), asked > 0);
    if (asked)
        QCOMPARE(GlobalSettings().value(QStringLiteral("lastExportFileName")).toString(), inDir(written));
}

void TestMainWindow::publishAsStartsAtRememberedName()
{
    auto window = openWindow(QString());
    QVERIFY(window->model()->exportFileName().isEmpty());
    GlobalSettings().setValue(QStringLiteral("lastExportName"), QStringLiteral("/older/key.json"));
    window->publishAs();
    QCOMPARE(m_chooserStart, QStringLiteral("/older/key.json"));
    GlobalSettings().setValue(QStringLiteral("lastExportFileName"), QStringLiteral("/newer/key.json"));
    window->publishAs();
    QCOMPARE(m_chooserStart, QStringLiteral("/newer/key.json"));
    QCOMPARE(m_fileChooserCalls, 2);
}

void TestMainWindow::publishAsWithSameNameLeavesProjectUntouched()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("same.json"));
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json"), output));
    QVERIFY(window);
    m_chosen = output;
    window->publishAsAction()->trigger();
    QCOMPARE(m_fileChooserCalls, 1);
    QCOMPARE(m_chooserStart, output);
    QVERIFY(!window->isModified());
    QCOMPARE(window->model()->undoStack()->count(), 0);
    QVERIFY(QFile::exists(output));

    m_chosen = dir.filePath(QStringLiteral("other.json"));
    window->publishAs();
    QVERIFY(window->isModified());
    QCOMPARE(window->model()->undoStack()->count(), 1);
}

void TestMainWindow::multiFileExporterAsksForFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    auto window = openWindow(writeProject(dir, QStringLiteral("multi-txt"), dir.filePath(QStringLiteral("level.txt"))));
    QVERIFY(window);
    QVERIFY(window->currentExporter()->multiFileMode());

    // A stored name that is no folder makes "&Publish" ask for one.
    QVERIFY(QDir().mkpath(folder));
    m_chosen = folder;
    window->publish();
    QCOMPARE(m_folderChooserCalls, 1);
    QCOMPARE(m_fileChooserCalls, 0);
    QCOMPARE(window->model()->exportFileName(), folder);
    QCOMPARE(readAll(folder + QStringLiteral("/crate.txt")), QByteArray("sprite crate"));

    // An existing folder is used as it is.
    window->publish();
    QCOMPARE(m_folderChooserCalls, 1);

    // A folder that vanished is asked for again.
    QVERIFY(QDir(folder).removeRecursively());
    m_chosen.clear();
    window->publish();
    QCOMPARE(m_folderChooserCalls, 2);
}

void TestMainWindow::failedPublishReportsAndKeepsOldFile()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.txt"));
    QVERIFY(writeText(output, "published before\n"));
    auto window = openWindow(writeProject(dir, QStringLiteral("broken-txt"), output));
    QVERIFY(window);

    window->publish();
    QCOMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported.first().title, QStringLiteral("Publish failed"));
    QVERIFY(m_reported.first().text.contains(output));
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    QCOMPARE(readAll(output), QByteArray("published before\n"));
    QCOMPARE(window->model()->exportFileName(), output);

    // A target that cannot be written is reported the same way.
    QVERIFY(writeText(dir.filePath(QStringLiteral("blocker")), "a file, not a folder"));
    window->model()->setExportFileName(dir.filePath(QStringLiteral("blocker/level.txt")));
    window->publish();
    QCOMPARE(m_reported.size(), 2);
    QCOMPARE(m_reported.last().title, QStringLiteral("Publish failed"));
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
}

void TestMainWindow::publishShortcutsWorkFromAnyPanel()
{
    QTemporaryDir dir;
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json")));
    QVERIFY(window);
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    auto *filter = window->bodyList()->findChild<QLineEdit *>(QStringLiteral("filterLineEdit"));
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(m_fileChooserCalls, 1);

    auto *combo = window->sideBar()->exportSettings()->findChild<QComboBox *>(QStringLiteral("exporterComboBox"));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_fileChooserCalls, 2);
}

void TestMainWindow::titleMarksUnsavedChanges()
{
    auto untitled = openWindow(QString());
    untitled->show();
    QVERIFY(QTest::qWaitForWindowExposed(untitled.get()));
    QCOMPARE(untitled->windowTitle(), QStringLiteral("untitled document[*]"));
    QVERIFY(untitled->windowHandle()->title().startsWith(QStringLiteral("untitled document")));

    QTemporaryDir dir;
    const QString path = writeProject(dir, QStringLiteral("box2d-json"));
    auto window = openWindow(path);
    QVERIFY(window);
    window->setCurrentFile(path);
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_COMPARE(window->windowTitle(), QStringLiteral("level.okr[*]"));
    QVERIFY(!window->isWindowModified());

    window->cloneSpriteAction()->trigger();
    QCOMPARE(window->model()->rowCount(), 3);
    QVERIFY(window->isWindowModified());
    QVERIFY(window->windowHandle()->title().contains(QStringLiteral("level.okr*")));

    // Undo leaves the project modified; Ctrl+Shift+Z redoes under every platform theme.
    window->model()->undoStack()->undo();
    QCOMPARE(window->model()->rowCount(), 2);
    QVERIFY(window->isWindowModified());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window->model()->rowCount(), 3);

    window->save();
    QVERIFY(!window->isWindowModified());
    QVERIFY(!window->windowHandle()->title().contains(QLatin1Char('*')));
    auto reopened = openWindow(path);
    QVERIFY(reopened);
    QCOMPARE(reopened->model()->rowCount(), 3);
    QVERIFY(!reopened->isWindowModified());
}

// Writes the window in both palettes to OSTREL_GRAB_DIR when set, for a person to look at.
void TestMainWindow::captureLightAndDark()
{
    QTemporaryDir dir;
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json")));
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *list = window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
    list->setCurrentIndex(list->model()->index(1, 0));
    emit window->shapeEditor()->scene()->currentFixtureChanged(window->currentElement()->fixtures().first());

    const QString grabDir = qEnvironmentVariable("OSTREL_GRAB_DIR");
    QVERIFY(!themeIsDark());
    if (!grabDir.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(window->grab().save(grabDir + QStringLiteral("/mainwindow-light.png")));
    }
    QApplication::setPalette(darkPalette());
    reapplyStyleSheets();
    QVERIFY(themeIsDark());
    if (!grabDir.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(window->grab().save(grabDir + QStringLiteral("/mainwindow-dark.png")));
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_uimainwindow.moc"

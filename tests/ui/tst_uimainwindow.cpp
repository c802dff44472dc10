/*
 * Drives the document window as a user does and compares what it shows, saves and publishes with
 * the files on disk. Many tests write a small project with writeProject, open it through
 * openWindow, act with keys, clicks or actions, and then read the model, the published file or the
 * reopened project. openWindow puts lambdas in place of the publish dialogs and the replace
 * question; they answer from members that init resets before each row. A publish goes on after the
 * call that starts it, so tests wait with panels::publishEnds before they look at its result.
 * initTestCase has to run first, since it registers the exporters whose templates succeed, fail,
 * loop or take very long.
 */
#include "../publish/testsupportpublish.h"
#include "testsupportpanels.h"
#include "forkedchild.h"
#include "modaldialogdriver.h"
#include "rendererprocesses.h"
#include "scopedenvironment.h"
#include "scriptedtags.h"

#include "commandline.h"
#include "filework.h"
#include "editorgraphicsview.h"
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
#include "gbiteditor.h"
#include "gcombobox.h"
#include "gspinboxuint.h"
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

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QProgressBar>
#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QToolButton>
#include <QApplication>
#include <QUndoStack>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolTip>
#include <QHelpEvent>
#include <QTest>
#include <QWindow>
#include <QUndoStack>
#include <QUrl>

#include <limits>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace publish;

namespace {

// A file that cannot be opened gives an empty array, so comparing it with expected content fails
// without a separate check that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly empties an existing file first, so afterwards the file holds just this text. The
// result is false when the file cannot be opened or takes fewer bytes than given.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Two bodies on real images: "crate" with a polygon and a circle, "barrel" with a circle.
QString writeProject(const QTemporaryDir &dir, const QString &exporterName, const QString &exportFileName = QString())
{
    // In the model the crate is row 0 and the barrel row 1, while the body list sorts by name and
    // shows the barrel first. Tests depend on both orders, so adding a body or renaming one here
    // moves the rows they pick.
    ElementListModel project;
    project.setExporter(ExporterRegistry::findByName(exporterName));
    project.addSpriteFromFile(panels::writePng(dir, QStringLiteral("crate.png"), 64, 48));
    project.addSpriteFromFile(panels::writePng(dir, QStringLiteral("barrel.png"), 32, 32));
    Element *crate = project.elementAt(0);
    // The corner (60, 44) is point 2 of the polygon, and the circle around (32, 24) with radius 10
    // has its rim handle at (42, 24). The typing tests click exactly these places, so the numbers
    // have to change together.
    addPolygon(crate, QPolygonF({{4, 4}, {60, 4}, {60, 44}, {4, 44}}));
    addCircle(crate, QPointF(32, 24), 10);
    addCircle(project.elementAt(1), QPointF(16, 16), 15);
    if (!exportFileName.isEmpty())
        project.setExportFileName(exportFileName);
    // The name is fixed, so a second call for the same folder replaces the project file of the
    // first one.
    const QString path = dir.filePath(QStringLiteral("level.okr"));
    if (!ProjectFileWriter().write(path, &project))
        return QString();
    return path;
}

// Walks the rows in the model's own order and returns the first match, or null when no body has
// the name. Several callers use the result directly, so the body has to exist in their project.
Element *bodyNamed(ElementListModel *model, const QString &name)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->elementAt(row)->name() == name)
            return model->elementAt(row);
    }
    return nullptr;
}

// What the typing tests edit on the crate of writeProject: "x" the corner (60, 44), "r" the
// circle's radius, "anchor" the anchor's x.
double crateValue(ElementListModel *model, const QString &field)
{
    // A crate that is missing or has lost a fixture gives -1, which no typed value in the tests
    // equals (they are 50, 15 and 20).
    Element *crate = bodyNamed(model, QStringLiteral("crate"));
    if (!crate || crate->fixtures().size() < 2)
        return -1;
    // The casts are unchecked and rely on the order in writeProject: the polygon is fixture 0 and
    // the circle fixture 1.
    if (field == QLatin1String("x"))
        return static_cast<FixturePolygon *>(crate->fixtures().at(0))->points().at(2).x();
    if (field == QLatin1String("r"))
        return static_cast<FixtureCircle *>(crate->fixtures().at(1))->radius();
    return crate->anchorPointAbs().x();
}

// The same value in a published box2d-json file, whose points are relative to the anchor.
double publishedCrateValue(const QByteArray &data, const QString &field)
{
    // Data that is no JSON parses to a null document, whose list of bodies is empty, so a missing
    // or damaged file ends in the -1 at the bottom.
    const QJsonArray bodies = QJsonDocument::fromJson(data).object().value(QStringLiteral("bodies")).toArray();
    for (const QJsonValue &value : bodies) {
        const QJsonObject body = value.toObject();
        if (body.value(QStringLiteral("name")).toString() != QLatin1String("crate"))
            continue;
        const QJsonObject anchor = body.value(QStringLiteral("anchorPoint")).toObject();
        const double ax = anchor.value(QStringLiteral("x")).toDouble();
        const double ay = anchor.value(QStringLiteral("y")).toDouble();
        const QJsonArray fixtures = body.value(QStringLiteral("fixtures")).toArray();
        if (field == QLatin1String("anchor"))
            return ax;
        // A radius is a length and needs no anchor added, unlike the points below.
        if (field == QLatin1String("r"))
            return fixtures.at(1).toObject().value(QStringLiteral("radius")).toDouble();
        // The polygon is published as convex pieces, each a list of points relative to the anchor,
        // so the anchor is added back to get image coordinates. The corner may turn up in more
        // than one piece; the first hit is enough.
        for (const QJsonValue &piece : fixtures.at(0).toObject().value(QStringLiteral("polygons")).toArray()) {
            for (const QJsonValue &pointValue : piece.toArray()) {
                const QJsonObject point = pointValue.toObject();
                const double x = point.value(QStringLiteral("x")).toDouble() + ax;
                // The moved corner is recognised by its y of 44, which the edit leaves alone. The
                // other corner at that height has x 4, so x > 10 leaves it out: after typing 50
                // the points there are 4 and 50, and 50 is returned.
                if (point.value(QStringLiteral("y")).toDouble() + ay == 44 && x > 10)
                    return x;
            }
        }
    }
    return -1;
}

// One call of the error reporter, with the title and text as the window handed them over.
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
    // Qt Test calls init and cleanup around each data row, not once for each test function, so the
    // counters below start from zero in each row.
    void init();
    void cleanup();

    void newWindowHasEmptyProjectAndUnboundPanels();
    void panelsShowLoadedProject();
    void editedValueSurvivesSaveAndReopen();
    void vertexEditsSurviveSaveAndReopen();
    void failedLoadKeepsTheWindowsProject();
    void exporterChoiceRebuildsPanelsAndIsRemembered();
    void publishWritesWhatProcessWrites();
    void undoneRemovalPublishesAsTheSavedFile_data();
    void undoneRemovalPublishesAsTheSavedFile();
    void publishAsksForUnusableNames_data();
    void publishAsksForUnusableNames();
    void publishAsStartsAtRememberedName();
    void publishAsWithSameNameLeavesProjectUntouched();
    void multiFileExporterAsksForFolder();
    void failedPublishReportsAndKeepsOldFile();
    void publishThatFailsKeepsTheEdit_data();
    void publishThatFailsKeepsTheEdit();
    void cancelledPublishChangesNothing_data();
    void cancelledPublishChangesNothing();
    void whatArrivesWhilePublishing_data();
    void whatArrivesWhilePublishing();
    void publishTellsWhatThePiecesLeaveOut();
    void publishAsStartsInTheProjectsOwnPlace_data();
    void publishAsStartsInTheProjectsOwnPlace();
    void publishAsAsksBeforeReplacing();
    void publishStopsOnBodyThatCannotBePublished_data();
    void publishStopsOnBodyThatCannotBePublished();
    void droppedFilesThatAreNoImagesAreReported();
    void saveFailedGivesTheReason();
    void publishShortcutsWorkFromAnyPanel();
    void titleMarksUnsavedChanges();
    void typedValueReachesTheFile_data();
    void typedValueReachesTheFile();
    void typedNonNumberChangesNothing_data();
    void typedNonNumberChangesNothing();
    void undoAfterSaveAsksBeforeClosing();
    void nonFiniteCoordinateRefusesTheProject_data();
    void nonFiniteCoordinateRefusesTheProject();
    void exporterChangeOffersItsOwnSuffix_data();
    void exporterChangeOffersItsOwnSuffix();
    void bitNamesShownAreThePublishedNames_data();
    void bitNamesShownAreThePublishedNames();
    void globalBoxFollowsUndoAndRedo();
    void unsignedValueKeepsItsWholeRange();
    void captureLightAndDark();
    void sideBarTextsAreNotCut_data();
    void sideBarTextsAreNotCut();

private:
    // The caller owns the window. Null means that the project could not be loaded or, for the two
    // that show it, that the window did not come up, so callers check the result before they use
    // it.
    std::unique_ptr<MainWindow> openWindow(const QString &project);
    std::unique_ptr<MainWindow> showWithFixtureSelected(const QString &project);
    std::unique_ptr<MainWindow> showActive(const QString &project);
    // The project of writeProject for the exporter, publishing to level.txt beside it, which
    // holds "published before"; shown and active, with the crate renamed "hero" (one undo step).
    std::unique_ptr<MainWindow> showEdited(const QTemporaryDir &dir, const QString &exporter);
    // Ctrl+S saves the edit of showEdited, and the project opens with it.
    void saveKeepsTheEdit(std::unique_ptr<MainWindow> &window);
    // Returns null when the body cannot be chosen, the click finds no handle or the field does not
    // get the keyboard.
    QWidget *typeWithoutConfirming(MainWindow *window, const QString &field, const QString &text);
    // The number of "vk publish" events since init. An event is already counted while the renderer
    // still works, so this tells that a publish was begun, not that it succeeded.
    int publishEvents() const { return m_publishEvents; }

    // Both folders stay for the whole run: the first is where XDG_CONFIG_HOME points, the second
    // holds the template folders that the registry was told to scan.
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_exporterDir;
    // What the error reporter received since init, in order of arrival. Tests of a quiet publish
    // check that it is empty.
    QList<Reported> m_reported;
    int m_publishEvents = 0;
    int m_fileChooserCalls = 0;
    int m_folderChooserCalls = 0;
    // m_chooserStart is the place where the last file or folder dialog was asked to begin, and
    // m_chosen is the answer both give. An empty answer stands for a cancelled dialog.
    QString m_chooserStart;
    QString m_chosen;
    // The paths for which the window asked whether to replace a file, and the answer it gets each
    // time.
    QStringList m_replaceAsked;
    bool m_replaceAnswer = true;
};

// Prepares what the whole run shares: the settings folder, the style, the exporters, the metrics
// and the error reporter. The order matters: the settings folder is set before a window exists,
// and the exporter folders are written before scanFolder looks for them.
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

    // The "--- name.txt ---" line starts a new output file and the line after it is the content,
    // so a body named crate gives crate.txt with "sprite crate".
    ExporterFolder multi;
    multi.name = QStringLiteral("multi-txt");
    multi.multiFile = true;
    multi.templateText = "{% for body in bodies %}\n--- {{ body.name }}.txt ---\nsprite {{ body.name }}\n{% endfor %}\n";
    writeExporterFolder(m_exporterDir.path(), multi);
    // The for tag has no endfor, so a publish with this exporter has to fail, which
    // failedPublishReportsAndKeepsOldFile builds on.
    ExporterFolder broken;
    broken.name = QStringLiteral("broken-txt");
    broken.templateText = "{% for body in bodies %}never closed\n";
    writeExporterFolder(m_exporterDir.path(), broken);
    // Templates the engine cannot take in one process: a cycle in an included file, tags nested
    // past what the engine's parser holds, a filter that asks for more memory than there is.
    ExporterFolder cycle;
    // The template writes the body's name and a colon, then includes inc.txt once for each
    // fixture. The crate has two fixtures and the barrel one, so the included cycle runs three
    // times in all.
    cycle.name = QStringLiteral("cycle-txt");
    cycle.templateText = "{% for body in bodies %}{{ body.name }}:{% for fixture in body.fixtures %}"
                         "{% include \"inc.txt\" %}\n{% endfor %}{% endfor %}";
    QVERIFY(writeText(writeExporterFolder(m_exporterDir.path(), cycle) + QStringLiteral("/inc.txt"),
                      "{% cycle \"X\" \"Y\" %}"));
    ExporterFolder deep;
    deep.name = QStringLiteral("deep-txt");
    // 9000 nested levels lie well past the 1000 that the expected error message names.
    deep.templateText = QByteArray("{% if bodies %}").repeated(9000) + "x" + QByteArray("{% endif %}").repeated(9000);
    writeExporterFolder(m_exporterDir.path(), deep);
    ExporterFolder hungry;
    hungry.name = QStringLiteral("hungry-txt");
    // Padding one character to a billion takes about a gigabyte at the least, far above the 256
    // MiB that the row allows the renderer.
    hungry.templateText = "A{{ \"x\"|ljust:\"1000000000\" }}B";
    writeExporterFolder(m_exporterDir.path(), hungry);
    // An error inside a scripted tag that has run before.
    ExporterFolder scripted;
    scripted.name = QStringLiteral("scripted-txt");
    // Three box tags are parsed before the fourth meets the unknown tag, so the scripted library
    // has already been at work when the error arises.
    scripted.templateText = "{% load mytags %}" + QByteArray("{% box %}a{% done %}").repeated(3)
                            + "{% box %}{% frobnicate %}{% done %}";
    QVERIFY(writeScriptedTagLibrary(writeExporterFolder(m_exporterDir.path(), scripted)));
    // Templates the engine cannot finish: tags opened past what its stack holds, scripted
    // libraries that never end, that allocate without end or that throw, comments its parser
    // takes minutes over.
    ExporterFolder unclosed;
    unclosed.name = QStringLiteral("unclosed-txt");
    // 100000 tags are opened and none is closed. Here the expected end is a stack that runs out,
    // not the message about nesting that the 9000 closed levels give.
    unclosed.templateText = QByteArray("{% if bodies %}").repeated(100000);
    writeExporterFolder(m_exporterDir.path(), unclosed);
    // The code stands at the top level of each library, so it runs when the library is loaded; the
    // template does nothing but load it and write an x. In the allocating one s doubles each
    // round, so 28 rounds would give 268,435,456 characters, and reading a character keeps an
    // engine that joins strings lazily from leaving it unbuilt.
    const QList<QPair<QString, QByteArray>> libraries = {
        {QStringLiteral("looping-txt"), "while (true) {}\n"},
        {QStringLiteral("allocating-txt"), "var s = 'x'; var keep = []; while (true) { s = s + s; keep.push(s.charAt(0)); }\n"},
        {QStringLiteral("throwing-txt"), "throw new Error(\"boom\");\n"}};
    for (const auto &[name, library] : libraries) {
        ExporterFolder spec;
        spec.name = name;
        spec.templateText = "{% load lib %}x";
        // {% load lib %} finds lib.qs in the grantlee/5.3 folder below the exporter's own folder,
        // so the file has to lie exactly there.
        const QString folder = writeExporterFolder(m_exporterDir.path(), spec) + QStringLiteral("/grantlee/5.3");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeText(folder + QStringLiteral("/lib.qs"), library));
    }
    // Scripted tags whose render function throws: an Error, and a plain value after rendering its body.
    ExporterFolder renderThrows;
    renderThrows.name = QStringLiteral("render-throws-txt");
    // For each body the boom tag throws an Error and the wrap tag throws the text "oops" after
    // rendering its x. With two bodies the output is a, then "oops" twice, then b: "aoopsoopsb".
    renderThrows.templateText = "{% load throwing %}a{% for body in bodies %}{% boom %}{% wrap %}x{% endwrap %}{% endfor %}b";
    {
        const QString folder = writeExporterFolder(m_exporterDir.path(), renderThrows) + QStringLiteral("/grantlee/5.3");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeText(folder + QStringLiteral("/throwing.qs"),
                          "var BoomNode = function() {\n"
                          "  this.render = function(context) { throw new Error(\"boom in render\"); };\n"
                          "};\n"
                          "function BoomFactory(tagContent, parser) { return new Node(\"BoomNode\"); }\n"
                          "Library.addFactory(\"BoomFactory\", \"boom\");\n"
                          "var WrapNode = function(list) {\n"
                          "  this.list = list;\n"
                          "  this.render = function(context) { context.render(this.list); throw \"oops\"; };\n"
                          "};\n"
                          "function WrapFactory(tagContent, parser) {\n"
                          "  var node = new Node(\"WrapNode\");\n"
                          "  var list = parser.parse(node, \"endwrap\");\n"
                          "  parser.removeNextToken();\n"
                          "  node.setNodeList(\"list\", list);\n"
                          "  return node;\n"
                          "}\n"
                          "Library.addFactory(\"WrapFactory\", \"wrap\");\n"));
    }
    ExporterFolder slow;
    slow.name = QStringLiteral("slow-txt");
    // One comment is 7 bytes long, so 4 MiB divided by 7 gives 599,186 of them. Tests that need a
    // publish still at work when they act on it use this template.
    slow.templateText = QByteArray("{# c #}").repeated(4 * 1024 * 1024 / 7);
    writeExporterFolder(m_exporterDir.path(), slow);
    // The registry learns of the folders by this one scan, so a new exporter has to be written
    // above this line.
    ExporterRegistry::scanFolder(m_exporterDir.path());
    QVERIFY(ExporterRegistry::findByName(QStringLiteral("multi-txt")));
    QVERIFY(ExporterRegistry::findByName(QStringLiteral("broken-txt")));

    Metrics::createInstance(QStringLiteral("12345678"), QStringLiteral("http://127.0.0.1:9/%1"));
    Metrics::instance()->setEnabled(true);
    // The callback sees the events by name, and just the publish ones are counted; other events of
    // the window leave the number alone.
    Metrics::setSubmitCallback([this](const QString &event, const QJsonObject &) {
        if (event == QLatin1String("vk publish"))
            ++m_publishEvents;
    });
    // Installed once for the run, so reported messages land in m_reported and no box waits for an
    // answer. A failed Save As does not come this way: saveFailedGivesTheReason meets it as a
    // message box.
    MainWindow::setErrorReporter([this](QWidget *, const QString &title, const QString &text) {
        m_reported.append({title, text});
    });
}

// Settings outlive a window, so they are cleared along with the counters: a lastExportFileName
// left by one row would decide where the dialog starts in the next. Replacing a file is confirmed
// unless a test sets the answer to false.
void TestMainWindow::init()
{
    GlobalSettings().removeAllExcept({});
    m_reported.clear();
    m_publishEvents = 0;
    m_fileChooserCalls = 0;
    m_folderChooserCalls = 0;
    m_chooserStart.clear();
    m_chosen.clear();
    m_replaceAsked.clear();
    m_replaceAnswer = true;
}

// Palette and style sheets belong to the application, not to a window. Qt Test calls this after a
// failed row too, so a row that stops while dark does not hand its colours to the next one.
void TestMainWindow::cleanup()
{
    QApplication::setPalette(QApplication::style()->standardPalette());
    reapplyStyleSheets();
}

// An empty path gives a new, untitled project. A project that does not load gives null, and the
// reason is then in m_reported.
std::unique_ptr<MainWindow> TestMainWindow::openWindow(const QString &project)
{
    auto window = std::make_unique<MainWindow>();
    // The unique_ptr owns the window. Were the window deleted on close, the pointer would be left
    // dangling, and tests that close a window still read its model afterwards.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The file and the folder chooser share the start and the answer but count separately, so a
    // test can tell which of the two was opened.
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
    // With the answer false the window goes back to the file dialog, so a test that declines also
    // needs a chooser that gives up at some point.
    window->setReplaceConfirmer([this](QWidget *, const QString &path) {
        m_replaceAsked.append(path);
        return m_replaceAnswer;
    });
    if (!project.isEmpty()) {
        // As the application opens a file: load, then the window takes the file's name.
        if (!window->loadDocument(project))
            return nullptr;
        window->setCurrentFile(project);
    }
    return window;
}

// The project's window on screen with its second body and that body's first fixture selected, so
// that every box of the side bar shows; null when it cannot be shown.
std::unique_ptr<MainWindow> TestMainWindow::showWithFixtureSelected(const QString &project)
{
    auto window = openWindow(project);
    if (!window)
        return nullptr;
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    // In the projects of writeProject row 1 of the sorted list is the crate, and its first fixture
    // is the polygon.
    auto *list = window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
    list->setCurrentIndex(list->model()->index(1, 0));
    // The signal is sent by hand in place of a click into the scene; the window follows it in the
    // same way and binds the fixture panel.
    emit window->shapeEditor()->scene()->currentFixtureChanged(window->currentElement()->fixtures().first());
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
    // The global parameters belong to the project itself, so their panel is bound to the model
    // even when no body exists, while the body and fixture panels have nothing to show.
    QCOMPARE(window->sideBar()->globalParameters()->genericDataProvider(), window->model());

    // "Add sprites" comes first, then undo and redo. The pair are children of the model, which
    // ties them to the project they act on.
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

    // The list has a model of its own with the same two bodies in name order, so its row numbers
    // are not those of window->model().
    auto *list = window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
    QCOMPARE(list->model()->rowCount(), 2);
    // The body list selects its first row in natural order, and every panel follows it.
    Element *first = window->currentElement();
    QVERIFY(first);
    QCOMPARE(first->name(), QStringLiteral("barrel"));
    QCOMPARE(window->shapeEditor()->element(), first);
    // The barrel has its circle alone, so one shape shows; the crate chosen below brings two.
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
    // A fixture panel that is bound but built no widgets would still pass the provider check,
    // hence the test for parameter widgets after it.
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
    // The panel's helpers are of several widget kinds, so the parameter is found by name and then
    // cast. A box of another kind gives null and stops the test at the check below.
    for (GenericParameterHelper *helper : window->sideBar()->globalParameters()->parameterWidgets()) {
        if (helper->parameter()->name == QLatin1String("ptmRatio"))
            ptm = dynamic_cast<GenericDoubleSpinBox *>(helper);
    }
    QVERIFY(ptm);
    ptm->setFocus();
    // Selecting the old text first makes the typed digits replace it; otherwise they would be
    // inserted into the number already there.
    ptm->selectAll();
    QTest::keyClicks(ptm, QStringLiteral("64"));
    QTest::keyClick(ptm, Qt::Key_Enter);
    QTRY_VERIFY(window->isModified());
    QCOMPARE(window->model()->value(QStringLiteral("ptmRatio")).toDouble(), 64.0);

    const QString saved = dir.filePath(QStringLiteral("saved.okr"));
    // Writing to another path than the one opened also counts as saved, so the modified mark has
    // to be gone afterwards.
    QVERIFY(window->writeDocument(saved));
    QVERIFY(!window->isModified());
    // The window goes before the file is opened again, so the values checked below come from the
    // file and not from a model still in memory.
    window.reset();

    auto reopened = openWindow(saved);
    QVERIFY(reopened);
    QCOMPARE(reopened->model()->value(QStringLiteral("ptmRatio")).toDouble(), 64.0);
    QCOMPARE(reopened->model()->rowCount(), 2);
    QStringList names;
    // Name and fixture count are joined into one string: the barrel with its circle gives
    // "barrel1", the crate with polygon and circle "crate2". Sorting makes the check independent
    // of the row order.
    for (int row = 0; row < reopened->model()->rowCount(); ++row)
        names << reopened->model()->elementAt(row)->name() + QString::number(reopened->model()->elementAt(row)->fixtures().size());
    names.sort();
    QCOMPARE(names, (QStringList{"barrel1", "crate2"}));
}

// A vertex clicked in the view, a typed x and three arrow presses: every step reaches the
// project through the window's own redisplay chain, and the saved file holds the result.
void TestMainWindow::vertexEditsSurviveSaveAndReopen()
{
    QTemporaryDir dir;
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json")));
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(panels::chooseBody(*window, QStringLiteral("crate")));
    QTRY_VERIFY(window->currentElement() && window->currentElement()->name() == QLatin1String("crate"));
    ShapeEditor *editor = window->shapeEditor();
    FixtureEditorScene *scene = editor->scene();
    QVERIFY(scene);
    // The pointer stays in use through all the edits below, so they have to change this fixture in
    // place and not put a new one in its stead.
    auto *polygon = dynamic_cast<FixturePolygon *>(window->currentElement()->fixtures().first());
    QVERIFY(polygon);
    // The polygon has to be the current fixture first, so that the click that follows lands on one
    // of its vertex handles.
    scene->selectFirstFixture();
    QGraphicsView *view = editor->view();
    // The corner is given in image coordinates and mapped through the view, so the click meets the
    // handle at whatever zoom the view has.
    const QPoint corner = view->mapFromScene(QPointF(60, 44));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, corner);
    QVERIFY(editor->currentHandle());

    auto *x = editor->findChild<QLineEdit *>(QStringLiteral("vertexXLineEdit"));
    x->setFocus();
    QTRY_VERIFY_FOCUS(x);
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("50"));
    QTRY_KEY_CLICK(x, Qt::Key_Return, Qt::NoModifier);
    QTRY_COMPARE(polygon->points().at(2), QPointF(50, 44));
    view->setFocus();
    // Each press moves the vertex one pixel to the right: 50 becomes 51, 52 and 53. Waiting after
    // each press shows that the selected handle survives the redisplay and takes the next key.
    for (int press = 0; press < 3; ++press) {
        QTRY_KEY_CLICK(view, Qt::Key_Right, Qt::NoModifier);
        QTRY_COMPARE(polygon->points().at(2), QPointF(51 + press, 44));
    }
    QCOMPARE(polygon->points().at(2), QPointF(53, 44));
    QCOMPARE(x->text(), QStringLiteral("53"));
    QUndoStack *stack = window->model()->undoStack();
    // One step for the typed 50 and one for each of the three arrow presses make four; the presses
    // are not merged into one.
    QCOMPARE(stack->count(), 4);
    for (int i = 0; i < stack->count(); ++i)
        QCOMPARE(stack->text(i), QStringLiteral("move vertex"));
    QVERIFY(window->isModified());

    const QString saved = dir.filePath(QStringLiteral("saved.okr"));
    QVERIFY(window->writeDocument(saved));
    window.reset();
    auto reopened = openWindow(saved);
    QVERIFY(reopened);
    for (int row = 0; row < reopened->model()->rowCount(); ++row) {
        Element *body = reopened->model()->elementAt(row);
        if (body->name() == QLatin1String("crate"))
            QCOMPARE(dynamic_cast<FixturePolygon *>(body->fixtures().first())->points().at(2), QPointF(53, 44));
    }
}

void TestMainWindow::failedLoadKeepsTheWindowsProject()
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.okr"));
    QVERIFY(writeText(broken, "not a project at all"));
    auto window = openWindow(QString());
    // Keeping the address is enough: had the failed load put another model in place, or an empty
    // one, the pointer would differ.
    ElementListModel *before = window->model();
    QVERIFY(!window->loadDocument(broken));
    QCOMPARE(window->model(), before);
    QCOMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported.first().title, QStringLiteral("Error"));
    QVERIFY(!m_reported.first().text.isEmpty());
    // "Add sprites" plus one undo and one redo; a load that had begun to swap the projects would
    // leave more or fewer.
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
    // QComboBox emits activated for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to start what the window does on a choice.
    combo->setCurrentIndex(index);
    emit combo->activated(index);

    QCOMPARE(window->currentExporter()->name(), QStringLiteral("generic-xml"));
    QCOMPARE(window->model()->exporterName(), QStringLiteral("generic-xml"));
    QCOMPARE(GlobalSettings().value(QStringLiteral("lastExporter")).toString(), QStringLiteral("generic-xml"));
    const QList<GenericParameterHelper *> globals = window->sideBar()->globalParameters()->parameterWidgets();
    QVERIFY(!globals.isEmpty());
    // A widget left over from box2d-json would carry a parameter that is not in the new exporter's
    // list, so this proves that the panel was rebuilt and not just added to.
    for (GenericParameterHelper *helper : globals)
        QVERIFY(window->currentExporter()->globalParameters().contains(helper->parameter()));
    QCOMPARE(window->sideBar()->bodyParameters()->genericDataProvider(), window->currentElement());
}

// Publishes the same project twice, first from the window and then through processProjectFile, and
// expects the same bytes from both.
void TestMainWindow::publishWritesWhatProcessWrites()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.json"));
    const QString project = writeProject(dir, QStringLiteral("box2d-json"), output);
    auto window = openWindow(project);
    QVERIFY(window);

    // The spy is in place before the publish starts, so that it catches each message, including
    // one that is soon replaced by another.
    QSignalSpy said(window->statusBar(), &QStatusBar::messageChanged);
    window->publishAction()->trigger();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QVERIFY(m_reported.isEmpty());
    QCOMPARE(m_fileChooserCalls, 0);
    QCOMPARE(panels::saidBy(said), QStringList({QStringLiteral("Data written to \"%1\"").arg(output)}));
    const QByteArray fromWindow = readAll(output);
    QVERIFY(fromWindow.contains("\"crate\""));
    QTRY_COMPARE(publishEvents(), 1);

    // The window's file is removed first; otherwise a command line that wrote nothing would pass
    // on the file already there.
    QVERIFY(QFile::remove(output));
    QCOMPARE(processProjectFile(project), 0);
    QCOMPARE(readAll(output), fromWindow);
}

// Every file below a folder with its bytes, by path relative to it.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    // The map sorts by path, so two folders compare equal whatever order the disk lists their
    // files in, and keys() can be compared with a fixed list.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

void TestMainWindow::undoneRemovalPublishesAsTheSavedFile_data()
{
    QTest::addColumn<QStringList>("removed"); // in turn, each selected and removed as the user does
    QTest::newRow("middle") << QStringList{"ring"};
    QTest::newRow("first") << QStringList{"hero"};
    QTest::newRow("last") << QStringList{"blob"};
    // Removed star first, then stick. Undo goes backwards, so stick comes back first and star
    // last, and star is the body expected to be current at the end.
    QTest::newRow("two in turn") << QStringList{"star", "stick"};
}

// Removing bodies and undoing every removal gives back the saved project: the same rows in the
// same order, so "Publish" writes the files that --process of the saved file writes.
void TestMainWindow::undoneRemovalPublishesAsTheSavedFile()
{
    QFETCH(QStringList, removed);
    // The order is not alphabetical, so rows restored in the sorted order of the body list would
    // be noticed.
    const QStringList order{"hero", "star", "ring", "stick", "blob"};
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(output));
    QString path;
    {
        ElementListModel project;
        project.setExporter(ExporterRegistry::findByName(QStringLiteral("chipmunk-json")));
        for (const QString &name : order) {
            QVERIFY(project.addSpriteFromFile(panels::writePng(dir, name + QStringLiteral(".png"), 32, 32)));
            addCircle(project.elementAt(project.rowCount() - 1), QPointF(16, 16), 10);
        }
        project.setExportFileName(output);
        path = dir.filePath(QStringLiteral("level.okr"));
        QVERIFY(ProjectFileWriter().write(path, &project));
    }
    // Reads the names in the model's row order, which decides the numbers in the published file
    // names; the list on screen is sorted and would hide a wrong row.
    const auto rows = [](ElementListModel *model) {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->elementAt(row)->name();
        return names;
    };

    auto window = showActive(path);
    QVERIFY(window);
    QTRY_COMPARE(window->windowTitle(), QStringLiteral("level.okr[*]"));
    auto *list = window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
    for (const QString &name : removed) {
        // Searches the list as the user sees it, for the exact name and one hit, since a body's
        // place there differs from its row in the model.
        const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                                           Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        list->setCurrentIndex(found.first());
        window->removeSpriteAction()->trigger();
        QVERIFY(!rows(window->model()).contains(name));
    }
    QVERIFY(window->isWindowModified());
    // One Ctrl+Z for each removal, sent to the window itself as a keyboard user would do it.
    for (int i = 0; i < removed.size(); ++i)
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);

    ElementListModel *model = window->model();
    QCOMPARE(rows(model), order);
    // Undone steps stay on the stack so that they can be redone: the count is still the number of
    // removals, while index 0 says that none of them is in force.
    QCOMPARE(model->undoStack()->count(), removed.size());
    QCOMPARE(model->undoStack()->index(), 0);
    QCOMPARE(model->undoStack()->text(0), QStringLiteral("delete body"));
    // Index 0 is also the state that was loaded, so the window counts as unchanged and its real
    // title carries no star.
    QVERIFY(!window->isWindowModified());
    QVERIFY(!window->windowHandle()->title().contains(QLatin1Char('*')));
    // The body brought back last is the one the user works on again.
    QTRY_COMPARE(list->currentIndex().data().toString(), removed.first());
    QCOMPARE(window->currentElement(), bodyNamed(model, removed.first()));

    window->publishAction()->trigger();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QVERIFY(m_reported.isEmpty());
    const QMap<QString, QByteArray> fromWindow = filesBelow(output);
    // The file names contain the row number counted from 1, so "3-ring" proves that ring is back
    // in third place and not added at the end.
    QCOMPARE(fromWindow.keys(), (QStringList{"bodies/1-hero.json", "bodies/2-star.json", "bodies/3-ring.json",
                                             "bodies/4-stick.json", "bodies/5-blob.json", "index.json"}));
    // The folder is emptied so that files written by the window cannot stand in for ones the
    // command line failed to write.
    QVERIFY(QDir(output).removeRecursively());
    QVERIFY(QDir().mkpath(output));
    QCOMPARE(processProjectFile(path), 0);
    QCOMPARE(filesBelow(output), fromWindow);

    // Saved and opened again, the project has its rows in the same order.
    window->save();
    QVERIFY(!window->isWindowModified());
    auto reopened = openWindow(path);
    QVERIFY(reopened);
    QCOMPARE(rows(reopened->model()), order);
    QVERIFY(!reopened->isWindowModified());
}

void TestMainWindow::publishAsksForUnusableNames_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("events");

    // The last column counts publish events: one for the publish itself and a second when the
    // dialog was answered with a name. A cancelled dialog stays at one, and so does a stored name
    // that can be used.
    QTest::newRow("new project") << "" << "level1" << 1 << "level1.json" << 2;
    // "level1.JSON" does not end in ".json" when case counts, so the suffix is added and the file
    // becomes level1.JSON.json.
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
    // An empty name has to stay empty, meaning none; filePath would turn it into the path of the
    // folder.
    const auto inDir = [&dir](const QString &name) { return name.isEmpty() ? name : dir.filePath(name); };
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json"), inDir(stored)));
    QVERIFY(window);
    m_chosen = inDir(chosen);

    // publish() uses the stored name when it is usable and opens the file dialog otherwise, so the
    // number of dialogs tells which way it went.
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_fileChooserCalls, asked);
    QCOMPARE(m_folderChooserCalls, 0);
    QVERIFY(m_reported.isEmpty());
    QTRY_COMPARE(publishEvents(), events);
    if (written.isEmpty()) {
        // A project saved without an export file name reads it back as none.
        QCOMPARE(window->model()->exportFileName(), QString());
        QVERIFY(!window->isModified());
        // A cancelled dialog leaves no trace: the project is unchanged, no name is remembered for
        // the next dialog, and the folder holds no output in either spelling of the suffix.
        QVERIFY(GlobalSettings().value(QStringLiteral("lastExportFileName")).isNull());
        QVERIFY(QDir(dir.path()).entryList({"*.json", "*.JSON"}).isEmpty());
        return;
    }
    QCOMPARE(window->model()->exportFileName(), inDir(written));
    QVERIFY(QFile::exists(inDir(written)));
    // Storing a newly chosen name changes the project, so it needs saving; publishing to the name
    // it already had leaves it as it was.
    QCOMPARE(window->isModified(), asked > 0);
    if (asked)
        QCOMPARE(GlobalSettings().value(QStringLiteral("lastExportFileName")).toString(), inDir(written));
}

void TestMainWindow::publishAsStartsAtRememberedName()
{
    auto window = openWindow(QString());
    QVERIFY(window->model()->exportFileName().isEmpty());
    // Two settings can supply the start. lastExportName is used as long as lastExportFileName does
    // not exist; once both are there, the latter wins. m_chosen is empty, so both dialogs are
    // cancelled and nothing is written to these paths.
    GlobalSettings().setValue(QStringLiteral("lastExportName"), QStringLiteral("/older/key.json"));
    window->publishAs();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_chooserStart, QStringLiteral("/older/key.json"));
    GlobalSettings().setValue(QStringLiteral("lastExportFileName"), QStringLiteral("/newer/key.json"));
    window->publishAs();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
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
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    // Publish As opens the dialog even though the stored name is usable, and starts it at that
    // name.
    QCOMPARE(m_fileChooserCalls, 1);
    QCOMPARE(m_chooserStart, output);
    // Choosing the name already stored is no change, so it makes no undo step and no unsaved mark,
    // yet the file is still written.
    QVERIFY(!window->isModified());
    QCOMPARE(window->model()->undoStack()->count(), 0);
    QVERIFY(QFile::exists(output));

    m_chosen = dir.filePath(QStringLiteral("other.json"));
    window->publishAs();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QVERIFY(window->isModified());
    // A different name is one undo step, so the user can take back the choice of name.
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
    // The folder exists already, since the dialog's answer is taken as the place to publish into.
    m_chosen = folder;
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_folderChooserCalls, 1);
    QCOMPARE(m_fileChooserCalls, 0);
    // The folder chooser is never handed a file name.
    QCOMPARE(m_chooserStart, dir.path());
    QCOMPARE(window->model()->exportFileName(), folder);
    // The folder exporter's output is named after the body, and the stored export name is now the
    // folder, not a file in it.
    QCOMPARE(readAll(folder + QStringLiteral("/crate.txt")), QByteArray("sprite crate"));

    // An existing folder is used as it is.
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    // Still one call in all: the folder stored by the first publish was used without asking.
    QCOMPARE(m_folderChooserCalls, 1);

    // A folder that vanished is asked for again.
    QVERIFY(QDir(folder).removeRecursively());
    // An empty answer cancels this dialog. The count going from 1 to 2 shows that the question was
    // put, and nothing recreates the folder unasked.
    m_chosen.clear();
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_folderChooserCalls, 2);
}

void TestMainWindow::publishThatFailsKeepsTheEdit_data()
{
    QTest::addColumn<QString>("exporter");
    QTest::addColumn<QByteArray>("bound");     // for the renderer, from the environment
    QTest::addColumn<bool>("killed");          // the test kills the renderer as a crash would
    QTest::addColumn<QByteArray>("published"); // empty: the publish fails
    QTest::addColumn<QString>("message");      // of the failure, with {output} for the published file

    // Two kinds of failure read differently. An error that the engine reports says "Failed to
    // write" with the output's path, while a renderer that had to end early gives this text and
    // the limit or signal that ended it.
    const QString stopped = QStringLiteral("The template engine stopped while rendering template.txt: ");
    // showEdited renames the crate to "hero", which has two fixtures: "hero:" and then X on two
    // lines, "barrel:" and then one X. It is X each time and not Y, so the cycle starts anew with
    // each include.
    QTest::newRow("cycle-in-include") << "cycle-txt" << QByteArray() << false << QByteArray("hero:X\nX\nbarrel:X\n") << "";
    QTest::newRow("tags-9000-deep")
        << "deep-txt" << QByteArray() << false << QByteArray()
        << "Failed to write {output}: the template template.txt nests its tags more than 1000 levels deep";
    QTest::newRow("scripted-tag-error")
        << "scripted-txt" << QByteArray() << false << QByteArray()
        << "Failed to write {output}: Invalid block tag on line 0: 'frobnicate', expected 'done', line 0, template.txt";
    // The bound is written NAME=value, and its number comes back in the message: 256 MiB here, one
    // second of processor time in the looping row.
    QTest::newRow("out-of-memory") << "hungry-txt" << QByteArray("OSTREL_RENDER_MEMORY_MIB=256") << false << QByteArray()
                                   << stopped + "it ran out of memory (256 MiB)";
    QTest::newRow("unclosed-100000") << "unclosed-txt" << QByteArray() << false << QByteArray()
                                     << stopped + "it ran out of stack space (32 MiB)";
    QTest::newRow("library-loops") << "looping-txt" << QByteArray("OSTREL_RENDER_CPU_SECONDS=1") << false << QByteArray()
                                   << stopped + "it used up its processor time (1 s)";
    QTest::newRow("library-allocates") << "allocating-txt" << QByteArray("OSTREL_RENDER_MEMORY_MIB=256") << false
                                       << QByteArray() << stopped + "it ran out of memory (256 MiB)";
    QTest::newRow("library-throws") << "throwing-txt" << QByteArray() << false << QByteArray()
                                    << "Failed to write {output}: Error: boom, line 0, template.txt";
    // A tag's render that throws an Error renders nothing; one that throws another value renders
    // that value, in place of what it rendered before.
    QTest::newRow("tag-render-throws") << "render-throws-txt" << QByteArray() << false << QByteArray("aoopsoopsb") << "";
    // The very long template keeps the renderer at work until the test sends it SIGSEGV, which is
    // signal 11 in the message.
    QTest::newRow("renderer-crashes") << "slow-txt" << QByteArray() << true << QByteArray()
                                      << stopped + "it crashed (signal 11)";
}

// Whatever a template asks of the engine, Ctrl+P ends in the published file or in "Publish
// failed" with the reason, the edit is still there, and Ctrl+S saves it.
void TestMainWindow::publishThatFailsKeepsTheEdit()
{
    QFETCH(QString, exporter);
    QFETCH(QByteArray, bound);
    QFETCH(bool, killed);
    QFETCH(QByteArray, published);
    QFETCH(QString, message);
    // The rows that limit memory depend on a cap on address space, so they are skipped where the
    // build cannot have one; the other rows still run.
    if (bound.contains("MEMORY") && !ForkedChild::addressSpaceCanBeLimited)
        QSKIP("a sanitized renderer cannot run with its address space limited");

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.txt"));
    auto window = showEdited(dir, exporter);
    QVERIFY(window);
    QVERIFY(window->isWindowModified());

    // A sanitized renderer would take the fault's signal sent from outside for its own fault. The
    // renderer starts once the publish has looked at its exporter, off the window's thread, and
    // takes the environment then.
    std::optional<ScopedEnvironment> sanitizer;
#ifdef OSTREL_TEST_ADDRESS_SANITIZER
    if (killed)
        sanitizer.emplace("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":handle_segv=0");
#endif
    {
        std::optional<ScopedEnvironment> limit;
        // Splitting at the equals sign gives the variable's name and its value, so a value in the
        // table must not contain another equals sign.
        if (!bound.isEmpty())
            limit.emplace(bound.split('=').at(0), bound.split('=').at(1));
        QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(window->isPublishing());
    }
    if (killed) {
        // Exactly one renderer has to be running before it is killed; a signal sent too early
        // would have no process to hit.
        const QList<pid_t> renderers = RendererProcesses::waitForStartedBy(::getpid(), 60000);
        QCOMPARE(renderers.size(), 1);
        // The renderer has taken over its environment by now, so the test's own can be put back.
        sanitizer.reset();
        QVERIFY(::kill(renderers.first(), SIGSEGV) == 0);
    }
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    // An empty published column marks a row that has to fail: one message, and the file from
    // before still in place byte for byte.
    if (published.isEmpty()) {
        QCOMPARE(m_reported.size(), 1);
        QCOMPARE(m_reported.first().title, QStringLiteral("Publish failed"));
        QCOMPARE(m_reported.first().text, QString(message).replace(QStringLiteral("{output}"), output));
        QCOMPARE(readAll(output), QByteArray("published before\n"));
    } else {
        QVERIFY(m_reported.isEmpty());
        QCOMPARE(readAll(output), published);
    }
    // Holds for success and failure alike: once the publish has ended, this process has no
    // renderer left behind.
    QVERIFY(RendererProcesses::startedBy(::getpid()).isEmpty());
    QVERIFY(window->isWindowModified());
    // The one step is the rename made by showEdited, so neither outcome of the publish added a
    // step or took the edit away.
    QCOMPARE(window->model()->undoStack()->count(), 1);
    QCOMPARE(window->model()->elementAt(0)->name(), QStringLiteral("hero"));

    // The editor goes on.
    saveKeepsTheEdit(window);
}

void TestMainWindow::cancelledPublishChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel-button") << "Cancel";
    QTest::newRow("escape") << "Escape";
}

// A publish the engine takes minutes over shows its progress; Cancel or Escape end the renderer
// at once, nothing is written, the status bar says so and nothing more is said, and the edit
// stays to be saved.
void TestMainWindow::cancelledPublishChangesNothing()
{
    QFETCH(QString, how);

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.txt"));
    auto window = showEdited(dir, QStringLiteral("slow-txt"));
    QVERIFY(window);
    // Kept to show at the end that progress and cancel left the title alone.
    const QString title = window->windowTitle();
    QSignalSpy said(window->statusBar(), &QStatusBar::messageChanged);

    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(window->isPublishing());
    // The renderer is held until the cancel, so the publish cannot end first on any machine.
    QVERIFY2(RendererProcesses::holdStartedBy(::getpid(), 60000), "no renderer to hold");
    // The progress is recognised as a visible dialog with a progress bar in it, so another dialog
    // that belongs to the window is not mistaken for it.
    const auto progressWindow = [&window]() -> QDialog * {
        for (QDialog *dialog : window->findChildren<QDialog *>()) {
            if (dialog->isVisible() && dialog->findChild<QProgressBar *>())
                return dialog;
        }
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(progressWindow(), 60000);
    QDialog *const progress = progressWindow();
    // The progress is modal, so while it is up the person can answer it but cannot edit the
    // project behind it.
    QCOMPARE(QApplication::activeModalWidget(), progress);
    // The person answers the progress they see in front of the window.
    QVERIFY(QTest::qWaitForWindowExposed(progress, 60000));
    QVERIFY(QTest::qWaitForWindowActive(progress, 60000));
    QCOMPARE(RendererProcesses::startedBy(::getpid()).size(), 1);
    if (how == QLatin1String("Escape")) {
        // The key goes to whichever widget has the keyboard, as a real key press does, so this
        // also needs the progress to have taken the focus.
        QTRY_KEY_CLICK_FOCUSED(Qt::Key_Escape, Qt::NoModifier);
    } else {
        auto *buttons = progress->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }
    // The renderer is still held at this point and cannot finish by itself, so its end within a
    // second has to come from the cancel.
    QTRY_VERIFY_WITH_TIMEOUT(RendererProcesses::startedBy(::getpid()).isEmpty(), 1000);
    QVERIFY(!window->isPublishing());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The window has the keyboard back, where the progress took it.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), window.get(), FocusedKeys::focusWaitMs);
    // A late message would come through the event loop, so the loop runs for a moment before the
    // test claims that nothing was reported.
    QTest::qWait(50);
    QVERIFY(m_reported.isEmpty());
    // Nothing was written, which the status bar says; what was staged goes on its own.
    QCOMPARE(panels::saidBy(said), QStringList({QStringLiteral("Publish cancelled: no file was changed")}));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isWritingFiles(), 20000);
    QCOMPARE(readAll(output), QByteArray("published before\n"));
    // The pattern *.txt* together with Hidden also finds files staged beside level.txt under a
    // longer or a hidden name; just the old file may remain.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.txt*")}, QDir::Files | QDir::Hidden), QStringList({"level.txt"}));
    QVERIFY(window->isWindowModified());
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(window->model()->undoStack()->count(), 1);
    saveKeepsTheEdit(window);
}

void TestMainWindow::whatArrivesWhilePublishing_data()
{
    QTest::addColumn<QString>("arrives");
    QTest::newRow("second-ctrl-p") << "Ctrl+P";
    QTest::newRow("publish-as") << "Ctrl+Shift+P";
    QTest::newRow("window-closed") << "close";
    QTest::newRow("other-project-opened") << "open";
}

// While the renderer works, a second publish is not started, and a window that closes or takes
// another project ends the publish: nothing is written, nothing is said, no renderer is left.
void TestMainWindow::whatArrivesWhilePublishing()
{
    QFETCH(QString, arrives);

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.txt"));
    auto window = showEdited(dir, QStringLiteral("slow-txt"));
    QVERIFY(window);

    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(window->isPublishing());
    // Held, so that what arrives arrives while the publish runs.
    QVERIFY2(RendererProcesses::holdStartedBy(::getpid(), 60000), "no renderer to hold");
    // Waits for the first publish to be counted, so that a second event below could come from
    // nothing but the second request.
    QTRY_COMPARE(publishEvents(), 1);
    if (arrives == QLatin1String("Ctrl+P")) {
        window->publishAction()->trigger();
        // Gives a second publish time to show itself; without the wait the count would be compared
        // before one could have been counted.
        QTest::qWait(100);
        QCOMPARE(publishEvents(), 1);
    } else if (arrives == QLatin1String("Ctrl+Shift+P")) {
        window->publishAsAction()->trigger();
        // Publish As is turned down before its dialog opens, so the user is not asked for a name
        // that would not be used.
        QCOMPARE(m_fileChooserCalls, 0);
    } else if (arrives == QLatin1String("close")) {
        int prompts = 0;
        // Set up before close(), because the prompt about the unsaved edit is modal and close()
        // would otherwise wait for an answer that does not come. Discard lets the window go.
        actOnNextModal([&prompts](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                ++prompts;
                box->button(QMessageBox::Discard)->click();
            }
        });
        // The window goes once the reading it let go has removed what it staged.
        window->close();
        QCOMPARE(prompts, 1);
        QVERIFY(!window->isPublishing());
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
        // Asked for again after the window has gone: finishing the close later must not ask the
        // user a second time.
        QCOMPARE(prompts, 1);
    } else {
        // writeProject writes level.okr anew in the same folder, this time for box2d-json and
        // without an export name, so level.txt is no target of the new project.
        QVERIFY(window->loadDocument(writeProject(dir, QStringLiteral("box2d-json"))));
        QVERIFY(!window->isPublishing());
    }
    // The two Ctrl rows leave the first publish running, so isPublishing is true there; closing
    // and opening have ended it.
    QVERIFY(window->isPublishing() == (arrives.startsWith(QLatin1String("Ctrl"))));
    // A cancelled renderer is killed at once and reaped by the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(RendererProcesses::startedBy(::getpid()).size(), window->isPublishing() ? 1 : 0, 1000);
    // A window that goes ends its publish as well.
    window.reset();
    QVERIFY(RendererProcesses::startedBy(::getpid()).isEmpty());
    // Work on files runs apart from the window and may outlive it, so the folder is looked at
    // after the last of it has finished.
    QTRY_VERIFY_WITH_TIMEOUT(FileWork::running() == 0, 20000);
    QTest::qWait(50);
    QVERIFY(m_reported.isEmpty());
    QCOMPARE(readAll(output), QByteArray("published before\n"));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.txt*")}, QDir::Files | QDir::Hidden), QStringList({"level.txt"}));
}

// A shape finer than the engine holds is published all the same; the window says which fixture
// misses what, once the file is written.
void TestMainWindow::publishTellsWhatThePiecesLeaveOut()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.json"));
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json"), output));
    QVERIFY(window);
    // A square with a spike of 1 px² whose base is narrower than the engine's weld distance.
    addPolygon(bodyNamed(window->model(), QStringLiteral("barrel")),
               QPolygonF(QList<QPointF>{{0, 0}, {20, 0}, {20, 10}, {60, 10.025}, {20, 10.05}, {20, 20}, {0, 20}}));

    // The messages are caught to show that warnings do not replace the usual notice: the status
    // bar still says where the data went.
    QSignalSpy said(window->statusBar(), &QStatusBar::messageChanged);
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported.first().title, QStringLiteral("Published with warnings"));
    // The spike's base is 0.05 and its length 40, so its area is 0.05 * 40 / 2 = 1 px². The square
    // has 400, and 1 of 401 is 0.249 %. It is fixture 2 because the barrel already has its circle
    // and the count starts at 1.
    QCOMPARE(m_reported.first().text,
             QStringLiteral("body \"barrel\", fixture 2: the convex pieces leave out 1 px² (0.249 % of the outline), "
                            "parts finer than the physics engine can hold"));
    QCOMPARE(panels::saidBy(said), QStringList({QStringLiteral("Data written to \"%1\"").arg(output)}));
    const QJsonDocument published = QJsonDocument::fromJson(readAll(output));
    QVERIFY(published.isObject());
    // Publishing and its warning change nothing in the project; the spike was added without an
    // undo step, so the stack is still empty.
    QCOMPARE(window->model()->undoStack()->count(), 0);

    // A shape the pieces cover publishes without a word.
    m_reported.clear();
    // Writing the project again drops the spike, so the same publish has nothing left to warn
    // about.
    auto plain = openWindow(writeProject(dir, QStringLiteral("box2d-json"), output));
    QVERIFY(plain);
    plain->publish();
    QVERIFY2(panels::publishEnds(*plain), "the publish did not end");
    QVERIFY(m_reported.isEmpty());
}

void TestMainWindow::failedPublishReportsAndKeepsOldFile()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.txt"));
    QVERIFY(writeText(output, "published before\n"));
    auto window = openWindow(writeProject(dir, QStringLiteral("broken-txt"), output));
    QVERIFY(window);

    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported.first().title, QStringLiteral("Publish failed"));
    QVERIFY(m_reported.first().text.contains(output));
    // An empty status bar means that the window did not claim "Data written" for a publish that
    // failed.
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    QCOMPARE(readAll(output), QByteArray("published before\n"));
    QCOMPARE(window->model()->exportFileName(), output);
    QCOMPARE(m_fileChooserCalls, 0);

    // After a failure the next "&Publish" asks for the name, starting at the failing one,
    // instead of failing again at the same place.
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_fileChooserCalls, 1);
    QCOMPARE(m_chooserStart, output);
    // The dialog is cancelled here, since m_chosen is empty, and a cancelled publish adds no
    // second message.
    QCOMPARE(m_reported.size(), 1);

    // A target that cannot be written is reported the same way.
    QVERIFY(writeText(dir.filePath(QStringLiteral("blocker")), "a file, not a folder"));
    // The name itself is fine and ends in .txt, but "blocker" is a plain file, so nothing can be
    // created below it. The failure therefore comes from writing, not from the template alone.
    m_chosen = dir.filePath(QStringLiteral("blocker/level.txt"));
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_fileChooserCalls, 2);
    QCOMPARE(m_reported.size(), 2);
    QCOMPARE(m_reported.last().title, QStringLiteral("Publish failed"));
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    QCOMPARE(readAll(output), QByteArray("published before\n"));
    // The name that failed is stored nowhere: the project, its history, its title and the
    // remembered name are as before; the next "&Publish" asks again, starting at it.
    QCOMPARE(window->model()->exportFileName(), output);
    QCOMPARE(window->model()->undoStack()->count(), 0);
    QVERIFY(!window->isWindowModified());
    QVERIFY(GlobalSettings().value(QStringLiteral("lastExportFileName")).isNull());
    m_chosen.clear();
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_fileChooserCalls, 3);
    // The failed name is kept for the next dialog although the project does not store it, so the
    // user can correct it and need not type it again.
    QCOMPARE(m_chooserStart, dir.filePath(QStringLiteral("blocker/level.txt")));
}

void TestMainWindow::publishAsStartsInTheProjectsOwnPlace_data()
{
    QTest::addColumn<QString>("exporter");
    QTest::addColumn<QString>("stored"); // in the project's folder; empty: none
    QTest::addColumn<QString>("start");  // in the project's folder; "." the folder itself

    // With no stored name the start is made from the project's own file: level.okr and the
    // exporter's suffix give level.json.
    QTest::newRow("single file, saved without a name") << "box2d-json" << "" << "level.json";
    QTest::newRow("single file, stored name") << "box2d-json" << "kept.json" << "kept.json";
    QTest::newRow("several files, saved without a name") << "multi-txt" << "" << ".";
    // game.json is a file name, which a folder dialog cannot start at, so the project's folder is
    // taken instead.
    QTest::newRow("several files, stored file name") << "multi-txt" << "game.json" << ".";
    QTest::newRow("several files, stored folder") << "multi-txt" << "out" << "out";
}

// The dialog of a saved project never starts at the name another project chose last.
void TestMainWindow::publishAsStartsInTheProjectsOwnPlace()
{
    QFETCH(QString, exporter);
    QFETCH(QString, stored);
    QFETCH(QString, start);

    QTemporaryDir other;
    const QString othersFile = other.filePath(QStringLiteral("game.json"));
    QVERIFY(writeText(othersFile, "another project's data\n"));
    // For an untitled project this setting would be the start, as publishAsStartsAtRememberedName
    // shows; a project with a file of its own has to pass it over.
    GlobalSettings().setValue(QStringLiteral("lastExportFileName"), othersFile);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    auto window = openWindow(writeProject(dir, exporter, stored.isEmpty() ? QString() : dir.filePath(stored)));
    QVERIFY(window);
    window->publishAs();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    // The sum covers both kinds of exporter: one dialog opened, whether it asked for a file or for
    // a folder.
    QCOMPARE(m_fileChooserCalls + m_folderChooserCalls, 1);
    QCOMPARE(m_chooserStart, start == "." ? dir.path() : dir.filePath(start));
    QCOMPARE(readAll(othersFile), QByteArray("another project's data\n"));
}

void TestMainWindow::publishAsAsksBeforeReplacing()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("level.json"));
    QVERIFY(writeText(existing, "keep me\n"));
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json")));
    QVERIFY(window);
    // The answers are used up in turn: first "level", then an empty name that cancels the dialog
    // which comes back after the refusal. Once the list is empty the chooser cancels too, so the
    // test cannot ask without end.
    QStringList answers = {dir.filePath(QStringLiteral("level")), QString()};
    QStringList starts;
    window->setPublishFileChooser([&](QWidget *, const QString &, const QString &start, const QString &,
                                      const QString &) {
        starts.append(start);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });

    // The suffix makes the typed name an existing file: declined, the dialog comes back there.
    m_replaceAnswer = false;
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_replaceAsked, QStringList{existing});
    // The first dialog starts at level.json because the project is level.okr, the second because
    // that is the name just declined.
    QCOMPARE(starts, (QStringList{existing, existing}));
    QCOMPARE(readAll(existing), QByteArray("keep me\n"));
    QVERIFY(!window->isModified());
    QCOMPARE(window->model()->undoStack()->count(), 0);

    // Confirmed, the file is replaced and the name stored.
    answers = {existing};
    m_replaceAnswer = true;
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    // One question from the declined round and one from this round make two; a publish to a new
    // file leaves the number there.
    QCOMPARE(m_replaceAsked.size(), 2);
    QVERIFY(readAll(existing).contains("\"crate\""));
    QCOMPARE(window->model()->exportFileName(), existing);

    // A new name is not asked about.
    answers = {dir.filePath(QStringLiteral("fresh.json"))};
    window->publishAs();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_replaceAsked.size(), 2);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("fresh.json"))));
}

void TestMainWindow::publishStopsOnBodyThatCannotBePublished_data()
{
    QTest::addColumn<QString>("image"); // "text" or "pipe"

    QTest::newRow("image is text") << "text";
#ifdef Q_OS_UNIX
    QTest::newRow("image is a named pipe") << "pipe";
#endif
}

// Opening does not hang on the image, and "&Publish" refuses to write -1 for the body's size.
// (A coordinate that is no number is refused when the project is opened.)
void TestMainWindow::publishStopsOnBodyThatCannotBePublished()
{
    QFETCH(QString, image);

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("level.json"));
    QVERIFY(writeText(output, "published before\n"));
    const QString imagePath = dir.filePath(QStringLiteral("crate.png"));
    if (image == "text")
        QVERIFY(writeText(imagePath, "no image\n"));
#ifdef Q_OS_UNIX
    if (image == "pipe")
        QVERIFY(::mkfifo(QFile::encodeName(imagePath).constData(), 0600) == 0);
#endif
    {
        // The body is put together by hand with the image's path set directly, since the image
        // cannot be read and the body is to be there all the same.
        ElementListModel project;
        project.setExporter(ExporterRegistry::findByName(QStringLiteral("box2d-json")));
        project.setExportFileName(output);
        auto *body = new Element(&project);
        body->setNameDirect(QStringLiteral("crate"));
        body->addImageFileDirect(imagePath);
        body->setCurrentImageNameDirect(imagePath);
        project.appendRow(body);
        addPolygon(body, QPolygonF({{4, 4}, {60, 4}, {60, 44}, {4, 44}}));
        addPolygon(body, QPolygonF({{4, 4}, {60, 4}, {60, 44}}));
        QVERIFY(ProjectFileWriter().write(dir.filePath(QStringLiteral("level.okr")), &project));
    }

    // A pipe counts as a missing image: the window asks about it instead of waiting on it.
    auto askedAboutMissing = std::make_shared<bool>(false);
    if (image == "pipe") {
        // The flag is shared between the test and the callback, so it stays valid for whichever of
        // them lives longer.
        actOnNextModal([askedAboutMissing](QWidget *modal) {
            *askedAboutMissing = true;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
    }
    auto window = openWindow(dir.filePath(QStringLiteral("level.okr")));
    QVERIFY(window);
    // Just the pipe brings up the question. The text file does exist, so it passes as present and
    // fails later, when it is read as an image.
    QCOMPARE(*askedAboutMissing, image == "pipe");
    QVERIFY(!window->model()->elementAt(0)->isImageLoaded());

    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    // The stored output name is usable, so no dialog opens and the publish fails on the body
    // alone, which the message has to name.
    QCOMPARE(m_fileChooserCalls, 0);
    QCOMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported.first().title, QStringLiteral("Publish failed"));
    QVERIFY2(m_reported.first().text.contains(QStringLiteral("\"crate\"")), qPrintable(m_reported.first().text));
    QCOMPARE(readAll(output), QByteArray("published before\n"));
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
}

// Files dropped on the sprite list that are no images are named in one notice; the readable
// one becomes a body that is saved with the project.
void TestMainWindow::droppedFilesThatAreNoImagesAreReported()
{
    QTemporaryDir dir;
    auto window = openWindow(QString());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QString good = panels::writePng(dir, QStringLiteral("good.png"), 8, 6);
    const QString text = dir.filePath(QStringLiteral("text.png"));
    QVERIFY(writeText(text, "not an image\n"));
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    QVERIFY(writeText(empty, ""));
    // The good image stands between bad ones, so handling that stops at the first bad file would
    // lose it.
    QList<QUrl> urls = {QUrl::fromLocalFile(text), QUrl::fromLocalFile(good), QUrl::fromLocalFile(empty)};
    QStringList bad = {text, empty};
#ifdef Q_OS_UNIX
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    // Nothing writes to this pipe, so a drop that tried to read it like a plain file would not
    // return.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    urls.append(QUrl::fromLocalFile(pipe));
    bad.append(pipe);
#endif

    QVERIFY(panels::dropOnBodyList(*window, urls));

    QCOMPARE(window->model()->rowCount(), 1);
    QCOMPARE(window->model()->elementAt(0)->name(), QStringLiteral("good"));
    // The whole drop is one undo step, although four files came with it where pipes are available
    // and just one became a body.
    QCOMPARE(window->model()->undoStack()->count(), 1);
    QCOMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported.first().title, QStringLiteral("Sprites not added"));
    // Each bad path is followed by a colon and a space, where its reason begins, so the one notice
    // accounts for the files one by one.
    for (const QString &path : bad)
        QVERIFY2(m_reported.first().text.contains(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
                 qPrintable(m_reported.first().text));
    QVERIFY(!m_reported.first().text.contains(QDir::toNativeSeparators(good)));

    const QString saved = dir.filePath(QStringLiteral("dropped.okr"));
    QVERIFY(window->writeDocument(saved));
    auto reopened = openWindow(saved);
    QVERIFY(reopened);
    QCOMPARE(reopened->model()->rowCount(), 1);
    // The size comes from the picture, 8 by 6 pixels, so the reopened project found the image
    // again.
    QCOMPARE(reopened->model()->elementAt(0)->size(), QSize(8, 6));
}

void TestMainWindow::saveFailedGivesTheReason()
{
    QTemporaryDir dir;
    const QString project = writeProject(dir, QStringLiteral("box2d-json"));
    auto window = openWindow(project);
    QVERIFY(window);
    QVERIFY(writeText(dir.filePath(QStringLiteral("blocker")), "a file, not a folder"));
    const QString failing = dir.filePath(QStringLiteral("blocker/level.okr"));
    // The first answer is the path that fails. Later ones are empty, which cancels, so a window
    // that asks again after the failure does not go round for ever.
    QStringList chosen = {failing};
    window->setSaveFileChooser([&chosen](QWidget *, const QString &, const QString &, const GFileTypeList &) {
        return chosen.isEmpty() ? QString() : chosen.takeFirst();
    });
    QString shown;
    // Reads the text if this is the "Save failed" box, and accepts whatever dialog came up, so
    // that the test goes on even when the title is not the one expected.
    actOnNextModal([&shown](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box && box->windowTitle() == QStringLiteral("Save failed"))
            shown = box->text();
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->accept();
    });
    window->saveAs();
    QTRY_VERIFY(!window->isSavingAs());
    const QString prefix = QStringLiteral("Failed to write %1: ").arg(QDir::toNativeSeparators(failing));
    QVERIFY2(shown.startsWith(prefix), qPrintable(shown));
    // The wording of the reason depends on the system, so the test asks just that something
    // follows the prefix.
    QVERIFY2(shown.size() > prefix.size(), qPrintable(shown));
    // A failed Save As must not make the window take the new name, or the next Ctrl+S would go to
    // a file that was not written.
    QCOMPARE(window->currentFile(), project);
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
    // The project has no export name, so Ctrl+P has to open the file dialog. The dialog is
    // cancelled, and its count is the proof that the shortcut got through the text field.
    QTest::keyClick(filter, Qt::Key_P, Qt::ControlModifier);
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_fileChooserCalls, 1);

    auto *combo = window->sideBar()->exportSettings()->findChild<QComboBox *>(QStringLiteral("exporterComboBox"));
    combo->setFocus();
    // Ctrl+Shift+P is sent to the combo box, which handles keys of its own; the count of 2 shows
    // that the shortcut still reached the window.
    QTest::keyClick(combo, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QCOMPARE(m_fileChooserCalls, 2);
}

void TestMainWindow::titleMarksUnsavedChanges()
{
    auto untitled = openWindow(QString());
    untitled->show();
    QVERIFY(QTest::qWaitForWindowExposed(untitled.get()));
    // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it as it stands,
    // while the title of the window handle shows a star or nothing in its place, so the tests read
    // both.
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

    // Cloning serves as an edit that is easy to see: the row count goes from 2 to 3 and back again
    // with undo.
    window->cloneSpriteAction()->trigger();
    QCOMPARE(window->model()->rowCount(), 3);
    QVERIFY(window->isWindowModified());
    QVERIFY(window->windowHandle()->title().contains(QStringLiteral("level.okr*")));

    // Undo back to the saved state clears the marker; Ctrl+Shift+Z redoes under every platform
    // theme and brings it back.
    window->model()->undoStack()->undo();
    QCOMPARE(window->model()->rowCount(), 2);
    QVERIFY(!window->isWindowModified());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window->model()->rowCount(), 3);
    QVERIFY(window->isWindowModified());

    // Saving with the clone in place moves the clean state to three rows, which the reopened
    // project then has to show.
    window->save();
    QVERIFY(!window->isWindowModified());
    QVERIFY(!window->windowHandle()->title().contains(QLatin1Char('*')));
    auto reopened = openWindow(path);
    QVERIFY(reopened);
    QCOMPARE(reopened->model()->rowCount(), 3);
    QVERIFY(!reopened->isWindowModified());
}

std::unique_ptr<MainWindow> TestMainWindow::showEdited(const QTemporaryDir &dir, const QString &exporter)
{
    // The old content is written before the window opens, so a test can tell a publish that left
    // the file alone from one that replaced it.
    if (!writeText(dir.filePath(QStringLiteral("level.txt")), "published before\n"))
        return nullptr;
    auto window = showActive(writeProject(dir, exporter, dir.filePath(QStringLiteral("level.txt"))));
    if (!window)
        return nullptr;
    // The project file still has "crate" at this point and just the open model has "hero", which
    // is how saveKeepsTheEdit can tell whether the edit was saved.
    bodyNamed(window->model(), QStringLiteral("crate"))->setName(QStringLiteral("hero"));
    return window;
}

// Takes the pointer by reference because it destroys the window before it opens the file again, so
// the caller's pointer is null afterwards. A check that fails in here ends this function and not
// the test, so callers put it last.
void TestMainWindow::saveKeepsTheEdit(std::unique_ptr<MainWindow> &window)
{
    const QString project = window->currentFile();
    QVERIFY(panels::activeAgain(window.get()));
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!window->isWindowModified());
    window.reset();
    auto reopened = openWindow(project);
    QVERIFY(reopened);
    QVERIFY(bodyNamed(reopened->model(), QStringLiteral("hero")));
}

std::unique_ptr<MainWindow> TestMainWindow::showActive(const QString &project)
{
    return panels::shownActive(openWindow(project));
}

// Types into a field as the user does, without Return and without leaving it: "x" into the x
// field of the crate's corner (60, 44), "r" into the radius field of its circle, "anchor" into
// the anchor's x in the Image box. Returns the field, which keeps the focus.
QWidget *TestMainWindow::typeWithoutConfirming(MainWindow *window, const QString &field, const QString &text)
{
    if (!panels::chooseBody(*window, QStringLiteral("crate")))
        return nullptr;
    // Lets updates left in the event queue by the change of body run before the scene and its
    // handles are used.
    QCoreApplication::processEvents();
    ShapeEditor *editor = window->shapeEditor();
    QWidget *target = nullptr;
    if (field == QLatin1String("anchor")) {
        target = window->sideBar()->imageDetails()->findChild<QAbstractSpinBox *>(QStringLiteral("anchorAbsX"));
    } else {
        FixtureEditorScene *scene = editor->scene();
        // The circle lies inside the polygon: it is made current as a click on the list of
        // shapes would, then its rim handle is clicked.
        if (field == QLatin1String("r"))
            scene->setCurrentShape(scene->shapes().at(1));
        QGraphicsView *view = editor->view();
        // The circle's centre (32, 24) plus its radius of 10 to the right gives (42, 24) for the
        // rim handle.
        const QPointF handle = field == QLatin1String("r") ? QPointF(42, 24) : QPointF(60, 44);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->mapFromScene(handle));
        if (!editor->currentHandle())
            return nullptr;
        // The same field shows a vertex's x or a circle's radius, depending on which handle is
        // current, so "x" and "r" end in one widget.
        target = editor->findChild<QLineEdit *>(QStringLiteral("vertexXLineEdit"));
    }
    target->setFocus();
    // The keys that follow have to go into the field that has the keyboard, and a window system
    // may hand over the focus a little later, so it is waited for.
    if (!FocusedKeys::waitForFocus(target))
        return nullptr;
    // The two widget kinds have no common base class with selectAll, so each is cast to its own
    // type. With the old text selected, typing replaces it.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(target))
        spin->selectAll();
    else
        static_cast<QLineEdit *>(target)->selectAll();
    QTest::keyClicks(target, text);
    return target;
}

void TestMainWindow::typedValueReachesTheFile_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("action");
    const struct {
        const char *field;
        double value;
        const char *step;
    } fields[] = {{"x", 50, "move vertex"}, {"r", 15, "resize circle"}, {"anchor", 20, "move anchorpoint"}};
    // Three fields and four ways to leave them make 12 rows. The step column is the undo text that
    // the change has to carry.
    for (const auto &f : fields) {
        for (const char *action : {"Ctrl+S", "Publish", "Close", "switch body"})
            QTest::addRow("%s, %s", f.field, action) << f.field << f.value << f.step << action;
    }
}

// A value typed into a field and not yet confirmed is what the view shows; saving, publishing,
// closing or going to another body first makes it one undo step, so the file holds it too.
void TestMainWindow::typedValueReachesTheFile()
{
    QFETCH(QString, field);
    QFETCH(double, value);
    QFETCH(QString, step);
    QFETCH(QString, action);

    QTemporaryDir dir;
    const QString published = dir.filePath(QStringLiteral("level.json"));
    const QString path = writeProject(dir, QStringLiteral("box2d-json"), published);
    auto window = showActive(path);
    QVERIFY(window);
    QWidget *typedInto = typeWithoutConfirming(window.get(), field, QString::number(value));
    QVERIFY(typedInto);
    QCOMPARE(QApplication::focusWidget(), typedInto);
    QUndoStack *stack = window->model()->undoStack();
    // The typed text has not become an edit yet. If this were 1 already, the test could not tell
    // whether saving or leaving the field confirms it.
    QCOMPARE(stack->count(), 0);

    int prompts = 0;
    if (action == QLatin1String("Ctrl+S")) {
        QTest::keyClick(typedInto, Qt::Key_S, Qt::ControlModifier);
    } else if (action == QLatin1String("Publish")) {
        QTest::keyClick(typedInto, Qt::Key_P, Qt::ControlModifier);
        QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    } else if (action == QLatin1String("Close")) {
        // Set up before Ctrl+W, since the prompt is modal and holds the close until it is
        // answered. That it appears at all shows that the typed value was taken as a change before
        // the window asked.
        actOnNextModal([&prompts](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            ++prompts;
            box->button(QMessageBox::Save)->click();
        });
        QTest::keyClick(typedInto, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(prompts, 1);
        // Closed means hidden here, not deleted, so the undo stack and the model can still be read
        // below.
        QVERIFY(!window->isVisible());
    } else {
        auto *list = window->bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
        const QModelIndex barrel = list->model()->index(0, 0);
        QCOMPARE(barrel.data().toString(), QStringLiteral("barrel"));
        // The click takes the keyboard away from the field and moves to another body at the same
        // time, so the value has to be stored on the crate before the barrel becomes current.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(barrel).center());
        // The list stays on the body the user chose.
        QTRY_COMPARE(window->currentElement()->name(), QStringLiteral("barrel"));
        QTRY_COMPARE(window->shapeEditor()->element(), window->currentElement());
        QVERIFY(window->isWindowModified());
        // Changing the body confirms the value but does not save it, so this row saves afterwards
        // and can share the checks on the file.
        QTRY_KEY_CLICK_FOCUSED(Qt::Key_S, Qt::ControlModifier);
    }
    QCoreApplication::processEvents();

    // Exactly one step with the right text: the value was neither lost nor stored twice, once by
    // the action and once by the loss of focus.
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), step);
    QCOMPARE(crateValue(window->model(), field), value);
    if (action == QLatin1String("Publish")) {
        QVERIFY(m_reported.isEmpty());
        // The published points are relative to the anchor, so the helper turns them back before
        // they are compared with what was typed.
        QCOMPARE(publishedCrateValue(readAll(published), field), value);
        // Published, not saved.
        QVERIFY(window->isWindowModified());
        return;
    }
    QVERIFY(!window->isWindowModified());
    auto reopened = openWindow(path);
    QVERIFY(reopened);
    QCOMPARE(crateValue(reopened->model(), field), value);
}

void TestMainWindow::typedNonNumberChangesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");
    // The largest double is about 1.8e308, so "1e400" looks like a number but has no finite value.
    for (const char *text : {"nan", "inf", "1e400"}) {
        QTest::addRow("x, %s", text) << "x" << text << 60.0;
        QTest::addRow("r, %s", text) << "r" << text << 10.0;
    }
    // The anchor's spin box refuses the letters themselves ("1e400" types as 1400, shown so).
    for (const char *text : {"nan", "inf"})
        QTest::addRow("anchor, %s", text) << "anchor" << text << -1.0;
}

// A text that is no finite number changes nothing, also where a part of it was one ("1e40" on
// the way to "1e400"): after Ctrl+S the project, its file and the view hold the old value.
void TestMainWindow::typedNonNumberChangesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(double, stored);

    QTemporaryDir dir;
    const QString path = writeProject(dir, QStringLiteral("box2d-json"));
    auto window = showActive(path);
    QVERIFY(window);
    // A stored value of -1 in the table means that the value is read from the project before
    // typing; the anchor rows use this instead of writing a number down.
    if (stored < 0)
        stored = crateValue(window->model(), field);
    QWidget *typedInto = typeWithoutConfirming(window.get(), field, text);
    QVERIFY(typedInto);
    // Ctrl+S is what would confirm a valid value, as typedValueReachesTheFile shows, so it is the
    // moment at which a bad one could slip in.
    QTest::keyClick(typedInto, Qt::Key_S, Qt::ControlModifier);
    QCoreApplication::processEvents();

    QCOMPARE(window->model()->undoStack()->count(), 0);
    QVERIFY(!window->isWindowModified());
    QCOMPARE(crateValue(window->model(), field), stored);
    ShapeEditor *editor = window->shapeEditor();
    if (field == QLatin1String("x")) {
        // The vertex handle has gone back to its corner, and the field shows the stored number
        // again in place of the rejected text.
        QCOMPARE(editor->currentHandle()->pos(), QPointF(60, 44));
        QCOMPARE(static_cast<QLineEdit *>(typedInto)->text(), QStringLiteral("60"));
    } else if (field == QLatin1String("r")) {
        // The rim handle's position counts from the circle's centre: (42, 24) less (32, 24) is
        // (10, 0), the old radius.
        QCOMPARE(editor->currentHandle()->pos(), QPointF(10, 0));
        QCOMPARE(static_cast<QLineEdit *>(typedInto)->text(), QStringLiteral("10"));
    }
    auto reopened = openWindow(path);
    QVERIFY(reopened);
    QCOMPARE(crateValue(reopened->model(), field), stored);
}

// Add polygon, save, undo: the title shows the unsaved change again and closing asks; the file
// saved from the prompt no longer holds the polygon. Redo back to the saved state is clean.
void TestMainWindow::undoAfterSaveAsksBeforeClosing()
{
    QTemporaryDir dir;
    const QString path = writeProject(dir, QStringLiteral("box2d-json"));
    auto window = showActive(path);
    QVERIFY(window);
    Element *shown = window->currentElement();
    QVERIFY(shown);
    // The count is taken before the edit, so the test does not depend on which body the window
    // selects at the start.
    const int fixtures = int(shown->fixtures().size());
    QTest::mouseClick(window->shapeEditor()->findChild<QToolButton *>(QStringLiteral("addPolygonButton")),
                      Qt::LeftButton);
    QCOMPARE(shown->fixtures().size(), fixtures + 1);
    QVERIFY(window->isWindowModified());

    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!window->isWindowModified());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(shown->fixtures().size(), fixtures);
    // After the save, the state with the polygon is the clean one, so undoing past it is an
    // unsaved change although the undo stack is back at its start.
    QVERIFY(window->isWindowModified());
    QTRY_VERIFY(window->windowHandle()->title().contains(QLatin1Char('*')));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    QCOMPARE(shown->fixtures().size(), fixtures + 1);
    // Redo reaches the saved state again, and the mark goes without another save.
    QVERIFY(!window->isWindowModified());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QVERIFY(window->isWindowModified());

    QString asked;
    // Set up before Ctrl+W, because the question is modal. The text is kept for the check below,
    // and Save writes the state without the polygon.
    actOnNextModal([&asked](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        asked = box->text();
        box->button(QMessageBox::Save)->click();
    });
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(asked, QStringLiteral("The project \"level.okr\" has been modified."));
    QVERIFY(!window->isVisible());
    auto reopened = openWindow(path);
    QVERIFY(reopened);
    // The closed window still exists, so its element can be asked for the name; the fixtures are
    // counted in the reopened project.
    QCOMPARE(bodyNamed(reopened->model(), shown->name())->fixtures().size(), fixtures);
}

void TestMainWindow::nonFiniteCoordinateRefusesTheProject_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    // Fixtures are counted from 1 in the message, and the damaged one is added second, so the
    // reason has to say "fixture 2".
    const QString fixture = QStringLiteral("body \"crate\", fixture 2: a coordinate is not a finite number.");
    QTest::newRow("vertex nan") << "vertex nan" << fixture;
    QTest::newRow("vertex infinite") << "vertex infinite" << fixture;
    QTest::newRow("circle centre nan") << "centre nan" << fixture;
    QTest::newRow("radius infinite") << "radius infinite" << fixture;
    QTest::newRow("anchor nan") << "anchor nan" << "body \"crate\": the anchor point is not a finite number.";
}

// A damaged project (or a script's output) with a coordinate that is no finite number cannot be
// drawn: it is refused, naming where the number is, in the window and on the command line.
void TestMainWindow::nonFiniteCoordinateRefusesTheProject()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString path = dir.filePath(QStringLiteral("damaged.okr"));
    {
        ElementListModel project;
        project.setExporter(ExporterRegistry::findByName(QStringLiteral("box2d-json")));
        project.setExportFileName(dir.filePath(QStringLiteral("level.json")));
        project.addSpriteFromFile(panels::writePng(dir, QStringLiteral("crate.png"), 64, 48));
        Element *crate = project.elementAt(0);
        // A sound triangle comes first, so a message that named the first fixture regardless of
        // the damage would be found out.
        addPolygon(crate, QPolygonF({{4, 4}, {60, 4}, {60, 44}}));
        if (damage == "vertex nan")
            addPolygon(crate, QPolygonF({{4, 4}, {nan, 4}, {60, 44}}));
        else if (damage == "vertex infinite")
            addPolygon(crate, QPolygonF({{4, 4}, {60, inf}, {60, 44}}));
        else if (damage == "centre nan")
            addCircle(crate, QPointF(nan, 20), 5);
        else if (damage == "radius infinite")
            addCircle(crate, QPointF(20, 20), inf);
        else
            crate->setAnchorPointAbs(QPointF(nan, 3));
        // The writer takes the damaged values and succeeds; it is the reading side, in the window
        // and on the command line, that has to refuse them.
        QVERIFY(ProjectFileWriter().write(path, &project));
    }

    auto window = openWindow(path);
    // A null window means that loadDocument returned false, and the reason it reported is in
    // m_reported.
    QVERIFY(!window);
    QCOMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported.first().title, QStringLiteral("Error"));
    QCOMPARE(m_reported.first().text, QStringLiteral("Failed to open file %1: %2").arg(path, reason));
    // processProjectFile returns 10 for the refused project, where a successful run returns 0, and
    // leaves no output behind.
    QCOMPARE(processProjectFile(path), 10);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("level.json"))));
}

void TestMainWindow::exporterChangeOffersItsOwnSuffix_data()
{
    QTest::addColumn<QString>("typed"); // what the user leaves in the dialog; empty: the offer
    QTest::addColumn<QString>("written");
    // The stored level.json is offered as level.xml, and leaving the dialog as it is writes that
    // file; "mylevel" gets the suffix and becomes mylevel.xml.
    QTest::newRow("offered name accepted") << "" << "level.xml";
    QTest::newRow("typed without suffix") << "mylevel" << "mylevel.xml";
}

// After the project's exporter changed, "&Publish" offers the stored name with the new
// exporter's suffix, and accepting the offer writes that file, not "level.json.xml".
void TestMainWindow::exporterChangeOffersItsOwnSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);

    QTemporaryDir dir;
    auto window = openWindow(writeProject(dir, QStringLiteral("box2d-json"), dir.filePath(QStringLiteral("level.json"))));
    QVERIFY(window);
    auto *combo = window->sideBar()->exportSettings()->findChild<QComboBox *>(QStringLiteral("exporterComboBox"));
    const int index = combo->findText(ExporterRegistry::findByName(QStringLiteral("generic-xml"))->displayName());
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
    // setCurrentIndex alone does not count as a choice by the user, so activated is emitted by
    // hand to make the window change the exporter.
    emit combo->activated(index);
    QCOMPARE(window->currentExporter()->fileSuffix(), QStringLiteral(".xml"));

    QStringList offered;
    window->setPublishFileChooser([&](QWidget *, const QString &, const QString &start, const QString &,
                                      const QString &) {
        // Keeps each start name and then answers with it unchanged when the row has nothing typed,
        // as a user does who just presses Save.
        offered.append(start);
        return typed.isEmpty() ? start : dir.filePath(typed);
    });
    window->publishAction()->trigger();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    // One offer, and it carries the new suffix: the stored name no longer fits the exporter, so
    // the window asks once and does not write to level.json.
    QCOMPARE(offered, QStringList{dir.filePath(QStringLiteral("level.xml"))});
    QVERIFY(m_reported.isEmpty());
    QVERIFY(readAll(dir.filePath(written)).contains("crate"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("level.json.xml"))));
    QCOMPARE(window->model()->exportFileName(), dir.filePath(written));
}

void TestMainWindow::bitNamesShownAreThePublishedNames_data()
{
    QTest::addColumn<QString>("exporter");
    QTest::addColumn<QString>("file"); // the published file that lists the names
    QTest::addColumn<QString>("key");
    QTest::newRow("box2d") << "box2d-json" << "level.json" << "collisionBits";
    // This exporter publishes into a folder, so the names are read from the index file in it
    // rather than from a file with one body.
    QTest::newRow("chipmunk") << "chipmunk-json" << "out/index.json" << "layers";
}

// The fixture box's bit names are what the published file lists: none while no bit is named
// (the numbers are only hints), then the typed name at its bit, and none again after undo.
void TestMainWindow::bitNamesShownAreThePublishedNames()
{
    QFETCH(QString, exporter);
    QFETCH(QString, file);
    QFETCH(QString, key);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // The "out/" in front of the file tells which kind of export name the project needs: the
    // folder itself, or the file.
    const bool folder = file.startsWith(QLatin1String("out/"));
    const QString target = dir.filePath(folder ? QStringLiteral("out") : file);
    auto window = showWithFixtureSelected(writeProject(dir, exporter, target));
    QVERIFY(window);
    auto *bits = window->sideBar()->fixtureParameters()->findChild<GBitEditor *>();
    QVERIFY(bits);
    auto *grid = qobject_cast<QGridLayout *>(bits->layout());
    // The bit at position n has its name field in grid row n + 1, column 0; the cast gives null if
    // another widget sits there.
    const auto nameField = [grid](int bit) { return qobject_cast<QLineEdit *>(grid->itemAtPosition(bit + 1, 0)->widget()); };
    // Collects the names bit by bit and drops the empty ones at the end. Gaps before a name stay,
    // so "player" at bit 2 gives two empty names and then "player".
    const auto shown = [&] {
        QStringList names;
        for (int bit = 0; bit < bits->bitCount(); ++bit)
            names.append(nameField(bit)->text());
        while (!names.isEmpty() && names.last().isEmpty())
            names.removeLast();
        return names;
    };
    // Publishes and reads the list back from the file. A publish that does not end just logs a
    // warning, and the comparison at the caller then decides.
    const auto published = [&] {
        window->publish();
        if (!panels::publishEnds(*window))
            qWarning("the publish did not end within %d ms", panels::publishWaitMs);
        QStringList names;
        const QJsonArray list = QJsonDocument::fromJson(readAll(dir.filePath(file))).object().value(key).toArray();
        for (const QJsonValue &name : list)
            names.append(name.toString());
        return names;
    };

    QCOMPARE(shown(), QStringList());
    // The hint for an unnamed bit is a placeholder and not text, so it must not turn up in the
    // published names.
    QCOMPARE(nameField(3)->placeholderText(), QStringLiteral("bit_3"));
    QCOMPARE(published(), QStringList());

    nameField(2)->setFocus();
    QTest::keyClicks(nameField(2), QStringLiteral("player"));
    QCOMPARE(shown(), (QStringList{QString(), QString(), QStringLiteral("player")}));
    QCOMPARE(published(), shown());
    QVERIFY(m_reported.isEmpty());

    QUndoStack *stack = window->model()->undoStack();
    // One undo step for each letter typed, and "player" has six.
    QCOMPARE(stack->count(), 6);
    while (stack->canUndo())
        stack->undo();
    QCOMPARE(shown(), QStringList());
    // Publishing again after the undo shows that the file follows the project and does not keep
    // the earlier name.
    QCOMPARE(published(), QStringList());
}

// A value typed into the Global box and confirmed, then undone and redone with the keyboard while
// the field keeps the focus: the field shows what the project holds at every step, and saving
// and publishing write that value.
void TestMainWindow::globalBoxFollowsUndoAndRedo()
{
    QTemporaryDir dir;
    const QString published = dir.filePath(QStringLiteral("level.json"));
    const QString path = writeProject(dir, QStringLiteral("box2d-json"), published);
    auto window = showActive(path);
    QVERIFY(window);
    auto *field = panels::parameterField<QDoubleSpinBox>(window->sideBar()->globalParameters(), QStringLiteral("Pixels per meter"));
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("32.00"));

    // The click goes to the line edit inside the spin box, which is where a mouse would land; the
    // focus is then checked on the spin box itself.
    QTest::mouseClick(field->findChild<QLineEdit *>(), Qt::LeftButton);
    QTRY_VERIFY_FOCUS(field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("60"));
    QTRY_KEY_CLICK(field, Qt::Key_Return, Qt::NoModifier);
    QCOMPARE(field->text(), QStringLiteral("60.00"));
    QCOMPARE(window->model()->value(QStringLiteral("ptmRatio")).toDouble(), 60.0);
    QUndoStack *stack = window->model()->undoStack();
    QCOMPARE(stack->count(), 2); // one step per keystroke: 6, then 60

    // QCOMPARE needs the same type on both sides, and focusWidget() returns a QWidget pointer.
    QWidget *const focused = field;
    QCOMPARE(QApplication::focusWidget(), focused);
    QLineEdit *edit = field->findChild<QLineEdit *>();
    // Publishes with the key sent to the field and reads the ratio from the file. It returns -1
    // when the keyboard is not where it should be, which matches none of the expected values 6, 32
    // and 60.
    const auto publishedRatio = [&] {
        if (!FocusedKeys::click(focused, Qt::Key_P, Qt::ControlModifier))
            return -1.0;
        if (!panels::publishEnds(*window))
            qWarning("the publish did not end within %d ms", panels::publishWaitMs);
        // The progress may have had the keyboard; the desktop gives it back to the window.
        if (!panels::activeAgain(window.get()))
            return -1.0;
        return QJsonDocument::fromJson(readAll(published)).object().value(QStringLiteral("ptmRatio")).toDouble();
    };
    // Saves with the key and reads the value through a second window opened on the same file, so
    // the answer is what is on disk and not what the first window remembers.
    const auto savedRatio = [&] {
        if (!FocusedKeys::click(focused, Qt::Key_S, Qt::ControlModifier))
            return -1.0;
        auto reopened = openWindow(path);
        return reopened ? reopened->model()->value(QStringLiteral("ptmRatio")).toDouble() : -1.0;
    };
    // Starting from 60 at index 2, two undos go through 6 at index 1 to 32 at index 0, and two
    // redos go back the same way. Publishing and saving come between the steps and must not
    // disturb the stack.
    const struct {
        QKeyCombination key;
        double value;
        const char *shown;
        int index;
    } steps[] = {{Qt::ControlModifier | Qt::Key_Z, 6, "6.00", 1},
                 {Qt::ControlModifier | Qt::Key_Z, 32, "32.00", 0},
                 {Qt::ControlModifier | Qt::Key_Y, 6, "6.00", 1},
                 {Qt::ControlModifier | Qt::Key_Y, 60, "60.00", 2}};
    for (const auto &step : steps) {
        // Read before the key is sent: undo and redo replace the text, and the test wants to know
        // whether the whole value was selected beforehand.
        const bool wholeSelected = edit->selectedText() == edit->text();
        QTRY_KEY_CLICK(focused, step.key.key(), step.key.keyboardModifiers());
        QCOMPARE(stack->index(), step.index);
        QCOMPARE(window->model()->value(QStringLiteral("ptmRatio")).toDouble(), step.value);
        QCOMPARE(field->text(), QString::fromLatin1(step.shown));
        // The user goes on typing where they were: over the whole value, which Return selected.
        QCOMPARE(QApplication::focusWidget(), focused);
        QVERIFY(wholeSelected);
        QCOMPARE(edit->selectedText(), edit->text());
        QCOMPARE(publishedRatio(), step.value);
        QVERIFY(m_reported.isEmpty());
        QCOMPARE(savedRatio(), step.value);
        // Still the two steps from typing, so publishing and saving have not stored the displayed
        // value again as a new edit.
        QCOMPARE(stack->count(), 2);
    }
}

// A "uint" value at the top of its range, as the chipmunk exporter's collision type allows it:
// shown and published as stored, one step down is one undo step to the value below, which the
// saved file and the published file hold.
void TestMainWindow::unsignedValueKeepsItsWholeRange()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString path = writeProject(dir, QStringLiteral("chipmunk-json"), dir.filePath(QStringLiteral("out")));
    const QString key = QStringLiteral("collisionType");
    {
        // The value is put into the file before the window opens, so it arrives by loading and
        // without an undo step.
        std::unique_ptr<ElementListModel> project = ProjectFileReader().load(path);
        Fixture *polygon = bodyNamed(project.get(), QStringLiteral("crate"))->fixtures().first();
        // 4294967295 is 2 to the power of 32 less 1, the largest unsigned 32-bit number. Kept in a
        // signed int it would come out as -1.
        polygon->setValueDirect(key, QVariant(4294967295u));
        QVERIFY(ProjectFileWriter().write(path, project.get()));
    }
    // The crate is the project's first row.
    const QString body = dir.filePath(QStringLiteral("out/bodies/1-crate.json"));
    auto window = showWithFixtureSelected(path);
    QVERIFY(window);
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCOMPARE(window->currentElement()->name(), QStringLiteral("crate"));
    auto *field = panels::parameterField<GSpinBoxUInt>(window->sideBar()->fixtureParameters(), QStringLiteral("Collision type"));
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("4294967295"));
    window->publish();
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QVERIFY(m_reported.isEmpty());
    // The comma after the number is part of the search, so a value with more digits or a decimal
    // part would not match.
    QVERIFY2(readAll(body).contains("\"collisionType\": 4294967295,"), readAll(body).constData());
    QCOMPARE(window->model()->undoStack()->count(), 0);

    QVERIFY(panels::activeAgain(window.get()));
    QTest::mouseClick(field->findChild<QLineEdit *>(), Qt::LeftButton);
    // Down lowers the value by one, to 4294967294, which is still above what a signed 32-bit
    // number can hold.
    QTRY_KEY_CLICK(field, Qt::Key_Down, Qt::NoModifier);
    QCOMPARE(field->text(), QStringLiteral("4294967294"));
    Fixture *fixture = window->currentFixture();
    QCOMPARE(fixture->value(key), QVariant(4294967294u));
    QUndoStack *stack = window->model()->undoStack();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QStringLiteral("value change (collisionType)"));

    // The shortcut is pressed with the keyboard still in the field, so the value is published
    // straight after the key that changed it.
    QTRY_KEY_CLICK(field, Qt::Key_P, Qt::ControlModifier);
    QVERIFY2(panels::publishEnds(*window), "the publish did not end");
    QVERIFY(m_reported.isEmpty());
    QVERIFY2(readAll(body).contains("\"collisionType\": 4294967294,"), readAll(body).constData());
    QVERIFY(panels::activeAgain(window.get()));
    QTRY_KEY_CLICK(field, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!window->isWindowModified());
    window.reset();

    auto reopened = showWithFixtureSelected(path);
    QVERIFY(reopened);
    // Compared as a QVariant of an unsigned int, so the value has to come back from the file as
    // the same number.
    QCOMPARE(reopened->currentFixture()->value(key), QVariant(4294967294u));
    field = panels::parameterField<GSpinBoxUInt>(reopened->sideBar()->fixtureParameters(), QStringLiteral("Collision type"));
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("4294967294"));
}

// Writes the window in both palettes to OSTREL_GRAB_DIR when set, for a person to look at.
void TestMainWindow::captureLightAndDark()
{
    QTemporaryDir dir;
    auto window = showWithFixtureSelected(writeProject(dir, QStringLiteral("box2d-json")));
    QVERIFY(window);

    const QString grabDir = qEnvironmentVariable("OSTREL_GRAB_DIR");
    // Without OSTREL_GRAB_DIR no picture is written, and the test still checks that the theme is
    // light at first and dark after the change.
    QVERIFY(!themeIsDark());
    if (!grabDir.isEmpty()) {
        // Lets the event loop run for a moment, so that the window has been laid out and painted
        // before it is grabbed.
        QTest::qWait(50);
        QVERIFY(window->grab().save(grabDir + QStringLiteral("/mainwindow-light.png")));
    }
    QApplication::setPalette(darkPalette());
    // The style sheets are set anew after the palette has changed, so that the panels take up the
    // dark colours; cleanup does the same on the way back.
    reapplyStyleSheets();
    QVERIFY(themeIsDark());
    if (!grabDir.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(window->grab().save(grabDir + QStringLiteral("/mainwindow-dark.png")));
    }
}

void TestMainWindow::sideBarTextsAreNotCut_data()
{
    QTest::addColumn<QString>("exporter");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<qreal>("fontScale");
    // Two exporters, light and dark, and two font sizes make eight rows, with names such as
    // "box2d-json dark 1.5x".
    for (const char *exporter : {"box2d-json", "chipmunk-json"}) {
        for (const bool dark : {false, true}) {
            for (const qreal scale : {1.0, 1.5}) {
                QTest::addRow("%s %s %.1fx", exporter, dark ? "dark" : "light", scale)
                        << QString::fromLatin1(exporter) << dark << scale;
            }
        }
    }
}

// At the window's own size every title, label and button of the side bar shows its whole text,
// and a combo box too narrow for its entry shortens it and tells the whole text in its tool tip.
void TestMainWindow::sideBarTextsAreNotCut()
{
    QFETCH(QString, exporter);
    QFETCH(bool, dark);
    QFETCH(qreal, fontScale);
    // The font belongs to the whole application. The guard puts it back when the function is left,
    // also when a check fails halfway, so later tests keep their normal size.
    const QFont defaultFont = QApplication::font();
    QFont font = defaultFont;
    font.setPointSizeF(defaultFont.pointSizeF() * fontScale);
    QApplication::setFont(font);
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(defaultFont); });
    if (dark) {
        QApplication::setPalette(darkPalette());
        reapplyStyleSheets();
    }

    QTemporaryDir dir;
    auto window = showWithFixtureSelected(writeProject(dir, exporter));
    QVERIFY(window);
    // The window's own first size, which the small screen of a headless run cuts down.
    window->resize(1300, 750);
    QTest::qWait(20);

    SideBar *bar = window->sideBar();
    QWidget *column = bar->widget();
    // Content wider than the viewport would be cut at the edge, even if each widget had enough
    // room for its own text.
    QVERIFY2(column->width() <= bar->viewport()->width(),
             qPrintable(QStringLiteral("side bar content %1 wide in a %2 wide column")
                                .arg(column->width()).arg(bar->viewport()->width())));
    int checked = 0;
    for (QWidget *widget : column->findChildren<QWidget *>()) {
        // Asks whether the widget would show with the window on screen, which leaves out boxes
        // that are hidden on purpose.
        if (!widget->isVisibleTo(window.get()))
            continue;
        QString text;
        int room = 0;
        int needed = 0;
        // Labels that wrap are left out: they take more lines when they are narrow, so their width
        // says nothing about cut text.
        if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty() && !label->wordWrap()) {
            text = label->text();
            room = label->contentsRect().width();
            // The size hint includes frame and margins, which are taken off before it is compared
            // with the inner width. A label 100 wide with 92 inside and a hint of 98 needs 98 - 8
            // = 90 and fits.
            needed = label->sizeHint().width() - (label->width() - room);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty()) {
            text = button->text();
            room = button->width();
            needed = button->sizeHint().width();
        } else if (auto *combo = qobject_cast<GComboBox *>(widget); combo && !combo->currentText().isEmpty()) {
            // A combo box may be narrower than its entry, but the shortened text then has to end
            // in an ellipsis, the character U+2026.
            if (combo->shownText() != combo->currentText()) {
                QVERIFY2(combo->shownText().endsWith(QChar(0x2026)), qPrintable(combo->shownText()));
                const QPoint middle = combo->rect().center();
                // Sends the event that resting the mouse would cause, so the tool tip appears at
                // once. The tip holds the entry escaped for HTML, so the expected text is escaped
                // the same way.
                QHelpEvent help(QEvent::ToolTip, middle, combo->mapToGlobal(middle));
                QApplication::sendEvent(combo, &help);
                QVERIFY2(QToolTip::text().contains(combo->currentText().toHtmlEscaped()), qPrintable(QToolTip::text()));
                QToolTip::hideText();
            }
            // A combo box has passed by its own rule and counts as checked; the comparison of
            // widths below does not apply to it.
            ++checked;
            continue;
        } else {
            continue;
        }
        // The message names the text with the pixels it has and needs, so a failing row points
        // straight at the widget to widen.
        QVERIFY2(room >= needed, qPrintable(QStringLiteral("\"%1\" has %2 of %3 pixels").arg(text).arg(room).arg(needed)));
        ++checked;
    }
    // Protects the test from passing on nothing: if the side bar were empty or hidden, the loop
    // would run without comparing a single text.
    QVERIFY(checked > 20);

    const QString grabDir = qEnvironmentVariable("OSTREL_GRAB_DIR");
    if (!grabDir.isEmpty()) {
        column->grab().save(grabDir + QStringLiteral("/sidebar-%1-%2-%3.png")
                                              .arg(exporter, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                              .arg(fontScale));
    }
}

// The macro makes the application before it runs the tests, so qApp is there when initTestCase
// sets up the style.
QTEST_MAIN(TestMainWindow)
#include "tst_uimainwindow.moc"

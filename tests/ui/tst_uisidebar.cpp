/*
 * Drives the side bar through its exporter combo box and checks what reaches the project model and
 * the parameter panels. Most tests build a project, then a side bar, and connect the two with
 * panels::wireSideBar before reading the results back from the model, the boxes and counted
 * exporterChanged signals. All of them rely on the exporter registry filled once at the start.
 * Attaching a model also triggers a delayed activation from the event loop, so signal counts
 * depend on whether a test has let that loop run.
 */
#include "genericparameterwidgets.h"
#include "gcombobox.h"
#include "gexpandingtitle.h"
#include "gsidebarbox.h"
#include "gtextbutton.h"
#include "exporterfixture.h"
#include "elementlist.h"
#include "modaldialogdriver.h"
#include "panelstylesheets.h"
#include "theme.h"
#include "widgetresources.h"
#include "testsupportpanels.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

// The side bar with its export settings panel, fed the way the document window feeds it.
class TestSideBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boxesInOrder();
    void exportersSortedByDisplayName();
    void newProjectAdoptsFirstExporter();
    // Qt Test runs this slot first to fill the table, then calls the slot of the same name without
    // _data once for each row.
    void switchingExporterRebuildsAndMarksModified_data();
    void switchingExporterRebuildsAndMarksModified();
    void unknownExporterWarns();
    void panelsFollowColourScheme();
};

namespace {

GComboBox *exporterBox(SideBar &bar)
{
    return bar.exportSettings()->findChild<GComboBox *>(QStringLiteral("exporterComboBox"));
}

// Imitates a user picking an entry. The name is looked up in the item data, not in the displayed
// text, and has to be present.
void choose(SideBar &bar, const QString &exporterName)
{
    GComboBox *box = exporterBox(bar);
    const int index = box->findData(exporterName);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt reserves for user interaction, so the
    // signal is sent by hand.
    emit box->activated(index);
}

int widgetCount(GenericSettingsField *field)
{
    return field->parameterWidgets().size();
}

} // namespace

void TestSideBar::initTestCase()
{
    initWidgetResources();
    // The returned names are not needed here; the data slot calls this again to get them.
    panels::loadBuiltInExporters();
}

void TestSideBar::boxesInOrder()
{
    QWidget window;
    // Both objects live on the stack. The bar is declared after its parent, so it is destroyed
    // first and detaches itself before the window would delete its children.
    SideBar bar(&window);
    QStringList titles;
    for (GSideBarBox *box : bar.boxes()) {
        titles << box->title()->button()->text();
        QVERIFY(!box->isExpandable());
    }
    // A mismatch ends the test here, so the at() calls below never run past the end of a shorter
    // list.
    QCOMPARE(titles, (QStringList{"Exporter", "Global", "Image", "Body", "Fixture"}));
    QCOMPARE(bar.boxes().at(0)->content(), bar.exportSettings());
    QCOMPARE(bar.boxes().at(1)->content(), bar.globalParameters());
    QCOMPARE(bar.boxes().at(2)->content(), bar.imageDetails());
    QCOMPARE(bar.boxes().at(3)->content(), bar.bodyParameters());
    QCOMPARE(bar.boxes().at(4)->content(), bar.fixtureParameters());
}

void TestSideBar::exportersSortedByDisplayName()
{
    QWidget window;
    SideBar bar(&window);
    GComboBox *box = exporterBox(bar);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) {
        shown << box->itemText(i);
        QCOMPARE(ExporterRegistry::findByName(box->itemData(i).toString())->displayName(), box->itemText(i));
    }
    // QString's operator< compares character codes, so the expected order is case-sensitive:
    // "Zeta" comes before "alpha".
    QStringList sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(shown, sorted);
    // A sorted list could still lack entries, so the size is compared with the registry as well.
    QCOMPARE(shown.size(), ExporterRegistry::instance().size());
}

void TestSideBar::newProjectAdoptsFirstExporter()
{
    // The project outlives the panels that show its bodies.
    panels::Project project;
    QWidget window;
    SideBar bar(&window);
    // Created before wiring, so that the signals sent during wireSideBar are counted.
    QSignalSpy changed(bar.exportSettings(), &ExportSettings::exporterChanged);
    panels::wireSideBar(bar, &project.model, project.body);

    QCOMPARE(project.model.exporterName(), exporterBox(bar)->itemData(0).toString());
    QCOMPARE(changed.count(), 2);
    QVERIFY(!project.model.isModified());
    // Adopting a default exporter must neither mark the project as modified nor leave an undo
    // step.
    QCOMPARE(project.model.undoStack()->count(), 0);
    auto *link = bar.exportSettings()->findChild<QLabel *>(QStringLiteral("downloadLabel"));
    QVERIFY(link->text().contains(QStringLiteral("exporter=") + project.model.exporterName()));

    // The delayed initial activation reports the exporter once more and changes nothing.
    QTRY_COMPARE(changed.count(), 3);
    QVERIFY(!project.model.isModified());
}

void TestSideBar::switchingExporterRebuildsAndMarksModified_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    const QStringList names = panels::loadBuiltInExporters();
    for (const QString &from : names) {
        // Pairs each exporter with its successor, and the last with the first: A, B, C gives A to
        // B, B to C and C to A. At least two exporters are needed, because a lone one would pair
        // with itself and the modified check would fail.
        const QString to = names.at((names.indexOf(from) + 1) % names.size());
        QTest::newRow(qPrintable(from + QStringLiteral(" to ") + to)) << from << to;
    }
}

void TestSideBar::switchingExporterRebuildsAndMarksModified()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // The project outlives the panels that show its bodies.
    panels::Project project(from);
    QWidget window;
    SideBar bar(&window);
    panels::wireSideBar(bar, &project.model, project.body);
    QVERIFY(!project.model.isModified());

    Exporter *target = ExporterRegistry::findByName(to);
    choose(bar, to);
    QCOMPARE(project.model.exporter(), target);
    QVERIFY(project.model.isModified());
    // Switching marks the project as modified without going through the undo stack.
    QCOMPARE(project.model.undoStack()->count(), 0);
    QCOMPARE(widgetCount(bar.bodyParameters()) > 0, !target->bodyParameters().isEmpty());
    // The window is never shown, so isVisible would be false for every box; isHidden tells the
    // box's own state.
    QCOMPARE(bar.boxes().at(1)->isHidden(), target->globalParameters().isEmpty());
    // A widget left over from the previous exporter would hold a parameter that the target does
    // not list.
    for (GenericParameterHelper *helper : bar.fixtureParameters()->parameterWidgets())
        QVERIFY(target->fixtureParameters().contains(helper->parameter()));
    for (GenericParameterHelper *helper : bar.bodyParameters()->parameterWidgets()) {
        QVERIFY(target->bodyParameters().contains(helper->parameter()));
        QCOMPARE(helper->dataProvider(), project.body);
    }

    // Choosing the current exporter again rebuilds the panels but is no change of the project.
    project.model.setModified(false);
    QSignalSpy changed(bar.exportSettings(), &ExportSettings::exporterChanged);
    choose(bar, to);
    // The event loop is not run between creating the spy and this check, so the one signal comes
    // from choosing the entry.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!project.model.isModified());
}

void TestSideBar::unknownExporterWarns()
{
    // The project outlives the panels that show its bodies.
    panels::Project project(QStringLiteral("generic-json"));
    QWidget window;
    SideBar bar(&window);
    bar.exportSettings()->setModel(&project.model);
    // Past the delayed initial activation, which tells its exporter once.
    QSignalSpy initial(bar.exportSettings(), &ExportSettings::exporterChanged);
    QTRY_COMPARE(initial.count(), 1);
    GComboBox *box = exporterBox(bar);
    const int before = box->currentIndex();

    // A project whose exporter is not installed keeps everything as it was.
    QTemporaryDir dir;
    const QString folder = ExporterFixture::writeFolder(dir.filePath(QStringLiteral("stranger")),
                                                        ExporterFixture::definition(QStringLiteral("stranger")));
    // Loaded directly instead of through the registry. The model gets only a raw pointer, so the
    // owner is declared before it and destroyed after it.
    std::unique_ptr<Exporter> stranger = Exporter::load(folder);
    ElementListModel other;
    other.setExporter(stranger.get());

    QString text;
    // Has to be set up before setModel, because the text is compared as soon as that call returns.
    // Without a message box, text stays empty and the comparison fails.
    actOnNextModal([&text](QWidget *modal) {
        if (auto *message = qobject_cast<QMessageBox *>(modal)) {
            text = message->text();
            message->accept();
        }
    });
    QSignalSpy changed(bar.exportSettings(), &ExportSettings::exporterChanged);
    bar.exportSettings()->setModel(&other);
    QCOMPARE(text, QStringLiteral("The exporter this file was created with stranger exporter (stranger) is not "
                                  "available on this system!"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(other.exporter(), stranger.get());
    QCOMPARE(box->currentIndex(), before);
}

// Shows the body list beside the side bar in both schemes; with OSTREL_GRAB_DIR set the two
// looks are saved there as PNGs for a person to inspect.
void TestSideBar::panelsFollowColourScheme()
{
    setupStyle(qApp);
    QApplication::setPalette(QApplication::style()->standardPalette());
    reapplyStyleSheets();

    panels::Project project(QStringLiteral("box2d-json"));
    for (const QString &name : {QStringLiteral("sprite10"), QStringLiteral("sprite2")})
        project.model.addSpriteFromFile(panels::writePng(project.dir, name + QStringLiteral(".png")));
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *list = new ElementList(&window);
    auto *bar = new SideBar(&window);
    layout->addWidget(list);
    layout->addWidget(bar, 1);
    list->setModel(&project.model);
    panels::wireSideBar(*bar, &project.model, project.body);
    window.resize(720, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The delayed initial activation rebuilds the parameter widgets while the window is shown.
    QTRY_VERIFY(!bar->fixtureParameters()->parameterWidgets().isEmpty());
    // A child created after its parent was shown stays hidden until it is shown itself, so rebuilt
    // widgets must be checked for visibility.
    for (GenericParameterHelper *helper : bar->fixtureParameters()->parameterWidgets())
        QVERIFY(dynamic_cast<QWidget *>(helper)->isVisible());

    auto *title = list->findChild<QLabel *>(QStringLiteral("titleLabel"));
    const QString lightSheet = title->styleSheet();
    QCOMPARE(lightSheet, listTitleStyleSheet());
    const QString dir = qEnvironmentVariable("OSTREL_GRAB_DIR");
    if (!dir.isEmpty())
        window.grab().save(dir + QStringLiteral("/panels-light.png"));

    QApplication::setPalette(darkPalette());
    // The sheets are applied again after each palette change. Title and listTitleStyleSheet() must
    // agree in both schemes while the two sheets differ, so the sheet has to depend on the
    // palette.
    reapplyStyleSheets();
    QVERIFY(themeIsDark());
    QVERIFY(title->styleSheet() != lightSheet);
    QCOMPARE(title->styleSheet(), listTitleStyleSheet());
    if (!dir.isEmpty()) {
        // Lets pending events be handled before the picture is taken.
        QTest::qWait(50);
        window.grab().save(dir + QStringLiteral("/panels-dark.png"));
    }
    // The palette belongs to the whole application, so it is put back for whatever runs
    // afterwards.
    QApplication::setPalette(QApplication::style()->standardPalette());
    reapplyStyleSheets();
}

// Supplies main with an application object. The moc output is included below because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestSideBar)
#include "tst_uisidebar.moc"

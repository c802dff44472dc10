/*
 * Checks how exporter definitions on disk become entries in one registry shared by the whole
 * process: which definition wins a name clash, how a rejected one is reported, and how names and
 * aliases are looked up. A test writes small exporter folders into a temporary directory, scans
 * them with scanFolder or through loadAll, then inspects the map and the messages gathered in
 * m_reports. The registry, the reporter and the custom folder setting outlive a single test, so
 * init and cleanup bring them back to a known state around each test function and each data row.
 */
#include "error.h"
#include "exporter.h"
#include "exporterfixture.h"
#include "exporterregistry.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace ExporterFixture;

// Runs with a graphical application object: every report must go through the test's reporter,
// never into a modal box.
class TestExporterRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void customReplacesBuiltIn();
    void laterFolderOfOneScanWins();
    void brokenAmongGood();
    void dottedFolderReportedByBaseName();
    void folderWithoutDefinition();
    void hiddenFoldersSkipped();
    void missingFolderLoadsNothing();
    void loadAllReadsCustomFolderSetting();
    void loadAllRelativeCustomFolder();
    void noExportersFound_data();
    void noExportersFound();
    void findByNameAndAlias();
    void emptyNameFindsDefinitionWithoutAliases();
    void builtInExportersLoad();

private:
    // Filled by the reporter installed in init, so an empty list means that no definition was
    // reported as rejected.
    QStringList m_reports;
    // Held by pointer so that init can replace the directory; resetting it deletes the directory
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExporterRegistry::initTestCase()
{
    QVERIFY(qobject_cast<QApplication *>(QCoreApplication::instance()));
    // A default-constructed QSettings takes its storage place from these two names, so they must
    // be set before init first touches QSettings.
    QCoreApplication::setOrganizationName("OstrelTest");
    QCoreApplication::setApplicationName("tst_exporterregistry");
}

void TestExporterRegistry::init()
{
    m_reports.clear();
    // The lambda captures this, so it must not stay installed after the object is gone; cleanup
    // withdraws it.
    ExporterRegistry::setErrorReporter([this](const QString &message) { m_reports << message; });
    m_dir = std::make_unique<QTemporaryDir>();
    // Settings persist beyond the process, so a path left by an earlier test or run would
    // otherwise be picked up by loadAll.
    QSettings().remove("customExporterPath");
}

void TestExporterRegistry::cleanup()
{
    ExporterRegistry::Map &map = ExporterRegistry::instance();
    // The map holds raw pointers that the test frees itself. qDeleteAll leaves the entries in
    // place, so the map must be cleared straight after or it would keep dangling pointers.
    qDeleteAll(map);
    map.clear();
    ExporterRegistry::setErrorReporter(nullptr);
    m_dir.reset();
}

void TestExporterRegistry::customReplacesBuiltIn()
{
    const QString builtIn = m_dir->filePath("builtin");
    const QString custom = m_dir->filePath("custom");
    writeFolder(builtIn + "/box2d", definition("box2d", "<version>1</version>"));
    writeFolder(builtIn + "/other", definition("other"));
    // The folder is called mine but the definition inside is named box2d: the clash is decided by
    // the name in the definition, not by the folder.
    writeFolder(custom + "/mine", definition("box2d", "<version>2</version>"));

    ExporterRegistry::scanFolder(builtIn);
    ExporterRegistry::scanFolder(custom);
    const ExporterRegistry::Map &map = ExporterRegistry::instance();
    // Three definitions but two distinct names: the second box2d takes the place of the first.
    QCOMPARE(map.size(), 2);
    QCOMPARE(map.value("box2d")->version(), QString("2"));
    QCOMPARE(map.value("box2d")->folder(), QDir(custom + "/mine").absolutePath());
    QVERIFY(m_reports.isEmpty());
}

void TestExporterRegistry::laterFolderOfOneScanWins()
{
    const QString folder = m_dir->filePath("exporters");
    // The version repeats the folder name, so the surviving version tells which folder was read
    // last.
    writeFolder(folder + "/a", definition("same", "<version>a</version>"));
    writeFolder(folder + "/b", definition("same", "<version>b</version>"));
    writeFolder(folder + "/c", definition("same", "<version>c</version>"));
    // Whatever order the file system lists, the last one listed is kept.
    const QFileInfoList listed = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    ExporterRegistry::scanFolder(folder);
    QCOMPARE(ExporterRegistry::instance().size(), 1);
    QCOMPARE(ExporterRegistry::instance().value("same")->version(), listed.last().fileName());
}

void TestExporterRegistry::brokenAmongGood()
{
    const QString folder = m_dir->filePath("exporters");
    writeFolder(folder + "/one", definition("one"));
    // The value sideways is neither up nor down, so this definition is rejected while its three
    // neighbours must still load.
    writeFolder(folder + "/broken", "<exporter><yAxisDirection>sideways</yAxisDirection></exporter>");
    writeFolder(folder + "/two", definition("two"));
    writeFolder(folder + "/three", definition("three", {}, "generic"));

    ExporterRegistry::scanFolder(folder);
    QCOMPARE(m_reports, QStringList({"Failed to load exporter 'broken':\nyAxisDirection: sideways. Supported "
                                     "directions are: up, down. EngineFile: "
                                     + QDir(folder).absoluteFilePath("broken") + "/exporter.xml"}));
    QStringList names = ExporterRegistry::instance().keys();
    // Sorting makes the comparison independent of the order in which the map yields its keys;
    // alphabetically, three comes before two.
    names.sort();
    QCOMPARE(names, QStringList({"one", "three", "two"}));
}

// The message names the folder only up to its first dot, so box2d.old.backup is reported as box2d.
void TestExporterRegistry::dottedFolderReportedByBaseName()
{
    const QString folder = m_dir->filePath("exporters");
    // The exporter element is never closed, so the XML is malformed and the failure falls under
    // the "Can't read" message.
    writeFolder(folder + "/box2d.old.backup", "<exporter><name>x</name>");
    ExporterRegistry::scanFolder(folder);
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().startsWith("Failed to load exporter 'box2d':\nCan't read "), qPrintable(m_reports.first()));
    QVERIFY(ExporterRegistry::instance().isEmpty());
}

void TestExporterRegistry::folderWithoutDefinition()
{
    const QString folder = m_dir->filePath("exporters");
    // A subfolder with no exporter.xml is not passed over quietly: it counts as a broken exporter
    // and gets a report of its own.
    QDir().mkpath(folder + "/docs");
    writeFolder(folder + "/good", definition("good"));
    ExporterRegistry::scanFolder(folder);
    QCOMPARE(m_reports, QStringList({"Failed to load exporter 'docs':\nCan't read "
                                     + QDir(folder).absoluteFilePath("docs") + "/exporter.xml"}));
    QCOMPARE(ExporterRegistry::instance().keys(), QStringList({"good"}));
}

void TestExporterRegistry::hiddenFoldersSkipped()
{
    const QString folder = m_dir->filePath("exporters");
    writeFolder(folder + "/.hidden", definition("hidden"));
    // Reading this as a definition would add a report, so the empty report list shows that the
    // hidden folder was not tried.
    writeFolder(folder + "/.git", "not xml");
    writeFolder(folder + "/shown", definition("shown"));
    // A plain file next to the folders must not be taken for an exporter either.
    QFile(folder + "/README.md").open(QIODevice::WriteOnly);
    ExporterRegistry::scanFolder(folder);
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(ExporterRegistry::instance().keys(), QStringList({"shown"}));
}

void TestExporterRegistry::missingFolderLoadsNothing()
{
    // A path that does not exist behaves like an empty folder here: scanFolder neither reports nor
    // throws. Only loadAll treats an empty result as an error.
    ExporterRegistry::scanFolder(m_dir->filePath("nothing-here"));
    QVERIFY(m_reports.isEmpty());
    QVERIFY(ExporterRegistry::instance().isEmpty());
}

void TestExporterRegistry::loadAllReadsCustomFolderSetting()
{
    // The built-in folder of a test executable does not exist, so only the custom one counts.
    QVERIFY(!QDir(ExporterRegistry::builtInFolder()).exists());
    QVERIFY(ExporterRegistry::builtInFolder().endsWith("/../Resources/exporters"));
    const QString custom = m_dir->filePath("custom");
    writeFolder(custom + "/mine", definition("mine"));
    QSettings().setValue("customExporterPath", custom);
    ExporterRegistry::loadAll();
    QCOMPARE(ExporterRegistry::instance().keys(), QStringList({"mine"}));
    // A second call loads everything again over the first results.
    ExporterRegistry::loadAll();
    // The name is the same on both runs, so the new entry replaces the old one and the count stays
    // at one.
    QCOMPARE(ExporterRegistry::instance().size(), 1);
}

void TestExporterRegistry::loadAllRelativeCustomFolder()
{
    writeFolder(m_dir->filePath("rel/mine"), definition("relative"));
    const QString before = QDir::currentPath();
    // The setting holds a relative path, which is resolved against the current directory, so the
    // process moves into the temporary directory for the call.
    QDir::setCurrent(m_dir->path());
    QSettings().setValue("customExporterPath", "rel");
    ExporterRegistry::loadAll();
    // Restored before the comparison, because a failing QCOMPARE returns from the function at
    // once.
    QDir::setCurrent(before);
    QCOMPARE(ExporterRegistry::instance().keys(), QStringList({"relative"}));
}

void TestExporterRegistry::noExportersFound_data()
{
    QTest::addColumn<QString>("customFolder"); // relative to the test's folder; empty: no setting
    QTest::newRow("no custom folder") << QString();
    QTest::newRow("custom folder missing") << QStringLiteral("missing");
    QTest::newRow("custom folder empty") << QStringLiteral("empty");
}

// A test program has no built-in folder beside it: with nothing in the custom folder either the
// load fails as a whole, and a custom folder that is missing adds no message of its own.
void TestExporterRegistry::noExportersFound()
{
    QFETCH(QString, customFolder);
    if (!customFolder.isEmpty())
        QSettings().setValue("customExporterPath", m_dir->filePath(customFolder));
    // Created for every row, so in the row using "missing" the parent folder exists and only the
    // custom folder itself does not.
    QVERIFY(QDir().mkpath(m_dir->filePath("empty")));
    try {
        ExporterRegistry::loadAll();
        // Reached only if loadAll did not throw.
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.text(), QString("No exporters found. Please try to reinstall Ostrel."));
    }
    // The overall failure travels to the caller as an exception and does not pass through the
    // reporter.
    QCOMPARE(m_reports, QStringList());
}

void TestExporterRegistry::findByNameAndAlias()
{
    const QString folder = m_dir->filePath("exporters");
    // Aliases are one comma-separated text: "box2d,b2" gives the same object two extra names, so
    // the lookups below compare pointers.
    writeFolder(folder + "/a", definition("box2d-json", "<aliases>box2d,b2</aliases>"));
    writeFolder(folder + "/b", definition("generic", "<aliases>plain</aliases>", "generic"));
    ExporterRegistry::scanFolder(folder);

    Exporter *box2d = ExporterRegistry::instance().value("box2d-json");
    QVERIFY(box2d);
    QCOMPARE(ExporterRegistry::findByName("box2d-json"), box2d);
    QCOMPARE(ExporterRegistry::findByName("box2d"), box2d);
    QCOMPARE(ExporterRegistry::findByName("b2"), box2d);
    QCOMPARE(ExporterRegistry::findByName("plain")->name(), QString("generic"));

    // Lookup is exact: a different case or a trailing space does not match. The empty name fails
    // here because both definitions declare aliases.
    for (const QString name : {"Box2D", "BOX2D-JSON", "b2 ", ""}) {
        try {
            ExporterRegistry::findByName(name);
            QFAIL(qPrintable("found " + name));
        } catch (const ErrorDoesNotExist &error) {
            QCOMPARE(error.text(), "File was created using unknown exporter " + name
                                       + ". Please install this exporter.");
        }
    }
}

// A definition that declares no aliases answers to the empty name, so findByName returns it here
// instead of throwing ErrorDoesNotExist.
void TestExporterRegistry::emptyNameFindsDefinitionWithoutAliases()
{
    const QString folder = m_dir->filePath("exporters");
    writeFolder(folder + "/a", definition("no-aliases"));
    ExporterRegistry::scanFolder(folder);
    QCOMPARE(ExporterRegistry::findByName(QString())->name(), QString("no-aliases"));
}

void TestExporterRegistry::builtInExportersLoad()
{
    // Reads the definitions from the source tree, since there is no built-in folder beside the
    // test executable. OSTREL_SOURCE_DIR must expand to a string literal, because it is joined to
    // the text after it.
    ExporterRegistry::scanFolder(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters"));
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));

    QSet<int> engines;
    bool multiFile = false;
    for (const Exporter *exporter : ExporterRegistry::instance()) {
        engines.insert(exporter->physicsEngine());
        multiFile = multiFile || exporter->multiFileMode();
        QVERIFY(!exporter->displayName().isEmpty());
        QVERIFY(!exporter->fileExtension().isEmpty());
        // A definition can load and still name a template that is not there, so the file is looked
        // for in the exporter's own folder.
        QVERIFY2(QFile::exists(exporter->folder() + "/" + exporter->templateName()),
                 qPrintable(exporter->name()));
        QVERIFY(!exporter->aliases().contains(QString()));
    }
    // Compared as a set: several exporters may share an engine value, but 0, 1 and 2 must all
    // occur and nothing else may.
    QCOMPARE(engines, QSet<int>({0, 1, 2}));
    QVERIFY(multiFile);
    // These two names may match either an exporter's own name or one of its aliases.
    QCOMPARE(ExporterRegistry::findByName("box2d")->physicsEngineName(), QString("box2d"));
    QCOMPARE(ExporterRegistry::findByName("chipmunk")->physicsEngineName(), QString("chipmunk"));
}

QTEST_MAIN(TestExporterRegistry)
#include "tst_exporterregistry.moc"

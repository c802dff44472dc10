/*
 * Registers small window classes as document types and checks what the registry makes of them: the
 * type found for a file name, the filters for open and save dialogs, the windows it creates and
 * the types it passes to the desktop callback. The registry gets each window class as a
 * meta-object, which serves both to create a window and to match an existing one to its types.
 * Most tests fill a local registry, starting with registerSheet, so that they share no
 * registrations. Registration order matters, because lookup and filters depend on it.
 */
#include "gdocumenttyperegistry.h"
#include "gmainwindow.h"
#include "gsettings.h"

#include <QMainWindow>
#include <QTest>

// Document windows the registry can create through their invokable constructors.
class DocumentWindow : public GMainWindow
{
public:
    using GMainWindow::GMainWindow;
    // Fixed answers that touch no file: the tests need these windows for their class, not for
    // their documents.
    bool loadDocument(const QString &) override { return true; }
    bool writeDocument(const QString &) override { return true; }
    bool isModified() const override { return false; }

protected:
    void saveExtraWindowSettings(GSettings &) override {}
    void restoreExtraWindowSettings(GSettings &) override {}
};

// Q_OBJECT gives the class a meta-object of its own, by which its types are told apart from those
// of AtlasWindow; Q_INVOKABLE makes the constructor callable through it.
class SheetWindow : public DocumentWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit SheetWindow(QWidget *parent = nullptr) : DocumentWindow(parent) {}
};

class AtlasWindow : public DocumentWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit AtlasWindow(QWidget *parent = nullptr) : DocumentWindow(parent) {}
};

// No invokable constructor: the registry cannot make it.
class PlainWindow : public DocumentWindow
{
    Q_OBJECT

public:
    explicit PlainWindow(QWidget *parent = nullptr) : DocumentWindow(parent) {}
};

// Invokable, but a main window of another kind.
class OtherWindow : public QMainWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit OtherWindow(QWidget *parent = nullptr) : QMainWindow(parent) {}
};

class TestDocumentTypeRegistry : public QObject
{
    Q_OBJECT

private slots:
    void typeForFile_data();
    void typeForFile();
    void emptyExtensionMatchesEveryName();
    void sharedExtension();
    void openAndSaveFilters();
    void emptyRegistry();
    void createWindow();
    void desktopRegistration();
    void processWideRegistry();

private:
    static void registerSheet(GDocumentTypeRegistry &registry);
};

// Of the three flags, the first lists the type in the open filters, the second passes it to the
// desktop registration and the third lists it in the save filters. This type is therefore opened
// and saved but not registered with the desktop.
void TestDocumentTypeRegistry::registerSheet(GDocumentTypeRegistry &registry)
{
    registry.registerType(QStringLiteral("Ostrel.SpriteSheet"), QStringLiteral("Ostrel Sheet"),
                          QStringLiteral(".okr"), QStringLiteral("document.ico"), true, false, true,
                          SheetWindow::staticMetaObject);
}

// The extension is compared with the end of the name, ignoring case and including the dot:
// "LEVEL1.OKR" matches ".okr", while "levelokr" lacks the dot and "level.okr.bak" ends
// differently.
void TestDocumentTypeRegistry::typeForFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("found");
    QTest::newRow("upper-case path") << QString("C:/Games/LEVEL1.OKR") << true;
    QTest::newRow("bare lower-case name") << QString("level.okr") << true;
    QTest::newRow("mixed case") << QString("/home/me/Level.OkR") << true;
    QTest::newRow("extension only") << QString(".okr") << true;
    QTest::newRow("letters without dot") << QString("levelokr") << false;
    QTest::newRow("further extension") << QString("level.okr.bak") << false;
    QTest::newRow("empty name") << QString() << false;
    QTest::newRow("other type") << QString("sprites.png") << false;
}

void TestDocumentTypeRegistry::typeForFile()
{
    QFETCH(QString, fileName);
    QFETCH(bool, found);
    GDocumentTypeRegistry registry;
    registerSheet(registry);
    const GDocumentType *type = registry.typeForFile(fileName);
    QCOMPARE(type != nullptr, found);
    // The pointer may be dereferenced only for rows that expect a match; otherwise it is null.
    if (found) {
        QCOMPARE(type->extension, QString(".okr"));
        QCOMPARE(type->typeId, QString("Ostrel.SpriteSheet"));
    }
}

void TestDocumentTypeRegistry::emptyExtensionMatchesEveryName()
{
    GDocumentTypeRegistry registry;
    registerSheet(registry);
    registry.registerType(QStringLiteral("Any"), QStringLiteral("Anything"), QString(), QString(),
                          true, false, false, AtlasWindow::staticMetaObject);
    // Every name ends with the empty string, even an empty name, so this type catches what no
    // other type matches.
    QCOMPARE(registry.typeForFile(QString())->typeId, QString("Any"));
    // Both types match this name, and the one registered first is returned.
    QCOMPARE(registry.typeForFile(QStringLiteral("a.okr"))->typeId, QString("Ostrel.SpriteSheet"));
}

void TestDocumentTypeRegistry::sharedExtension()
{
    GDocumentTypeRegistry registry;
    registerSheet(registry);
    registry.registerType(QStringLiteral("Ostrel.Atlas"), QStringLiteral("Ostrel Atlas"),
                          QStringLiteral(".OKR"), QString(), true, false, true,
                          AtlasWindow::staticMetaObject);
    // ".OKR" matches this name too, since case is ignored, but the earlier registration wins.
    QCOMPARE(registry.typeForFile(QStringLiteral("x.okr"))->typeId, QString("Ostrel.SpriteSheet"));

    // Listed twice, both times with the later type's description.
    const GFileTypeList filters = registry.openFilters();
    // The filters keep the spelling of each extension, so ".okr" and ".OKR" are separate keys and
    // the first description is not replaced.
    QCOMPARE(filters.extensions, (QStringList{".okr", ".OKR"}));
    QCOMPARE(filters.descriptions.value(".okr"), QString("Ostrel Sheet"));
    GDocumentTypeRegistry sameSpelling;
    registerSheet(sameSpelling);
    sameSpelling.registerType(QStringLiteral("Ostrel.Atlas"), QStringLiteral("Ostrel Atlas"),
                              QStringLiteral(".okr"), QString(), true, false, true,
                              AtlasWindow::staticMetaObject);
    const GFileTypeList shared = sameSpelling.openFilters();
    // With the same spelling the list still has one entry per type, but the two share one key in
    // descriptions, where the later text replaces the earlier.
    QCOMPARE(shared.extensions, (QStringList{".okr", ".okr"}));
    QCOMPARE(shared.descriptions.value(".okr"), QString("Ostrel Atlas"));
}

void TestDocumentTypeRegistry::openAndSaveFilters()
{
    GDocumentTypeRegistry registry;
    registerSheet(registry);
    // The flags split the types: ".oka" can be saved but not opened, ".oks" opened but not saved.
    registry.registerType(QStringLiteral("Ostrel.Atlas"), QStringLiteral("Ostrel Atlas"),
                          QStringLiteral(".oka"), QString(), false, false, true,
                          AtlasWindow::staticMetaObject);
    registry.registerType(QStringLiteral("Ostrel.Import"), QStringLiteral("Old Sheet"),
                          QStringLiteral(".oks"), QString(), true, false, false,
                          SheetWindow::staticMetaObject);

    const GFileTypeList open = registry.openFilters();
    QCOMPARE(open.extensions, (QStringList{".okr", ".oks"}));
    // Two extensions get a combined entry in front of the single ones; the one-extension list
    // further down gets none.
    QCOMPARE(GFileDialog::filterString(open, false, true),
             QString("All known types (*.okr *.oks);;Ostrel Sheet (*.okr);;Old Sheet (*.oks)"));

    SheetWindow sheet;
    AtlasWindow atlas;
    PlainWindow plain;
    // SheetWindow is registered for ".okr" and ".oks", but only the first has the save flag.
    QCOMPARE(registry.saveFiltersFor(&sheet).extensions, QStringList{".okr"});
    QCOMPARE(GFileDialog::filterString(registry.saveFiltersFor(&sheet), false, true),
             QString("Ostrel Sheet (*.okr)"));
    QCOMPARE(registry.saveFiltersFor(&atlas).extensions, QStringList{".oka"});
    // No type was registered with PlainWindow, so there is nothing to offer; a null window gives
    // an empty list as well.
    QVERIFY(registry.saveFiltersFor(&plain).extensions.isEmpty());
    QVERIFY(registry.saveFiltersFor(nullptr).extensions.isEmpty());
}

void TestDocumentTypeRegistry::emptyRegistry()
{
    GDocumentTypeRegistry registry;
    QVERIFY(!registry.defaultType());
    QVERIFY(!registry.typeForFile(QStringLiteral("a.okr")));
    QVERIFY(registry.openFilters().extensions.isEmpty());
    // With all flags off the type stays out of the open filters, yet it still becomes the default
    // type.
    registry.registerType(QStringLiteral("Closed"), QStringLiteral("Closed"), QStringLiteral(".c"),
                          QString(), false, false, false, SheetWindow::staticMetaObject);
    QVERIFY(registry.openFilters().extensions.isEmpty());
    QCOMPARE(registry.defaultType()->typeId, QString("Closed"));
}

void TestDocumentTypeRegistry::createWindow()
{
    GDocumentTypeRegistry registry;
    registerSheet(registry);
    registry.registerType(QStringLiteral("Plain"), QString(), QStringLiteral(".p"), QString(),
                          true, false, true, PlainWindow::staticMetaObject);
    registry.registerType(QStringLiteral("Object"), QString(), QStringLiteral(".o"), QString(),
                          true, false, true, OtherWindow::staticMetaObject);

    const GDocumentType *sheetType = registry.typeForFile(QStringLiteral("a.okr"));
    // The name comes from the meta-object passed at registration.
    QCOMPARE(sheetType->windowClassName(), QString("SheetWindow"));
    // The new window has no parent that would delete it, so the caller owns it and the unique_ptr
    // frees it. It also starts hidden, leaving the caller to show it.
    std::unique_ptr<GMainWindow> window(sheetType->createWindow());
    QVERIFY(window);
    QVERIFY(qobject_cast<SheetWindow *>(window.get()));
    QVERIFY(!window->parent());
    QVERIFY(!window->isVisible());

    // Creation fails with null, not with a crash: the first class has no invokable constructor,
    // the second is no GMainWindow.
    QVERIFY(!registry.typeForFile(QStringLiteral("a.p"))->createWindow());
    QVERIFY(!registry.typeForFile(QStringLiteral("a.o"))->createWindow());
}

void TestDocumentTypeRegistry::desktopRegistration()
{
    GDocumentTypeRegistry registry;
    QStringList registered;
    // Set before any type is registered, because the callback runs as part of registration. It
    // joins the fields with bars so that one string comparison covers them all.
    registry.setDesktopRegistration([&registered](const GDocumentType &type) {
        registered.append(type.typeId + QLatin1Char('|') + type.description + QLatin1Char('|')
                          + type.extension + QLatin1Char('|') + type.iconFile);
    });
    registerSheet(registry);
    registry.registerType(QStringLiteral("Ostrel.Atlas"), QStringLiteral("Ostrel Atlas"),
                          QStringLiteral(".oka"), QStringLiteral("atlas.ico"), true, true, true,
                          AtlasWindow::staticMetaObject);
    // The sheet type is missing because its second flag is false.
    QCOMPARE(registered, QStringList{"Ostrel.Atlas|Ostrel Atlas|.oka|atlas.ico"});
}

void TestDocumentTypeRegistry::processWideRegistry()
{
    QVERIFY(GDocumentTypeRegistry::instance());
    // Repeated calls must give the same object, or types registered through one pointer would not
    // be found through another.
    QCOMPARE(GDocumentTypeRegistry::instance(), GDocumentTypeRegistry::instance());
}

// The tests create widgets, which need a QApplication, so the main function without a GUI would
// not do.
QTEST_MAIN(TestDocumentTypeRegistry)
#include "tst_documenttyperegistry.moc"

/*
 * Registers a document type through the Linux handler and compares the files it leaves behind: the
 * MIME package, the desktop entry, the MIME cache and the user's list of default programs. Fresh
 * data and configuration folders are put into the XDG variables before each test, so the desktop
 * settings of the machine are neither read from nor written to those places. A recording subclass
 * stands between the handler and the desktop, counting refreshes, collecting warnings and deciding
 * who owns the extension. Tests that need earlier content write it before registering, since
 * registration merges into what it finds.
 */
#include "applicationresources.h"
#include "gapplicationaddons.h"
#include "gfileassociationhandler.h"
#include "gfileassociationhandlerlinux.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString typeId = QStringLiteral("Ostrel.SpriteSheet");
const int allVerbs = GFileAssociationHandler::Open | GFileAssociationHandler::New | GFileAssociationHandler::Print;

// The Linux handler with the desktop's tools, the MIME database and the warning box replaced.
class RecordingHandler : public GFileAssociationHandlerLinux
{
public:
    RecordingHandler() : GFileAssociationHandlerLinux(QStringLiteral("Ostrel")) {}

    // Counts requests to refresh the MIME database, whether or not the tool is really started.
    int refreshes = 0;
    // Off by default, so a test has to ask for the external tool explicitly.
    bool runsTheTool = false;
    QStringList warnings;
    // Stands for the MIME type that already has the extension. Left null, it means that nobody has
    // it, whatever the machine's own database says.
    QString owner;

protected:
    void refreshMimeDatabase() override
    {
        ++refreshes;
        if (runsTheTool)
            GFileAssociationHandlerLinux::refreshMimeDatabase();
    }
    QString extensionOwner(const QString &) const override { return owner; }
    void showWarning(const QString &text) override { warnings.append(text); }
};

// A missing file and an empty one both give an empty array, so tests that care about absence ask
// QFile::exists instead.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders too, since the temporary folders start out empty. A failed QVERIFY
// leaves only this function: the test is marked as failed, but the caller runs on.
void writeContent(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The plain registration, without an icon and with the Open verb alone, for tests whose interest
// lies elsewhere.
void registerOpen(RecordingHandler &handler)
{
    handler.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"), QString(), 0, true,
                                 GFileAssociationHandler::Open);
}

} // namespace

// Registration of the document type with the desktop, over an isolated XDG data folder.
class TestFileAssociationHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void neutralHandlerDoesNothing();
    void writesPackageAndEntry();
    void unchangedFilesAreNotRewritten();
    void extensionOfAnotherType_data();
    void extensionOfAnotherType();
    void verbsBecomeActions();
    void iconGoesIntoTheTheme();
    void failedWriteIsShown();
    void defaultApplication_data();
    void defaultApplication();
    void mimeInfoCacheKeepsOtherEntries();
    void mimeRefreshDoesNotHoldTheStart();
    void mimeTypeNames_data();
    void mimeTypeNames();

private:
    // These paths are put together at each call, because the folder behind them changes with every
    // test.
    QString package() const { return m_data->path() + QStringLiteral("/mime/packages/x-ostrel-spritesheet.xml"); }
    QString entry() const { return m_data->path() + QStringLiteral("/applications/ostrel.desktop"); }
    QString cache() const { return m_data->path() + QStringLiteral("/applications/mimeinfo.cache"); }
    QString userList() const { return m_config->path() + QStringLiteral("/mimeapps.list"); }

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_config;
};

// QTest calls this before every test function and again before each data row, so no row sees files
// left by another. Assigning the new folder deletes the previous one. The variables must be set
// before a handler is used, as they direct where it writes.
void TestFileAssociationHandler::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    // Two desktop names, separated by a colon. The second one is what makes gnome-mimeapps.list
    // count in the defaultApplication rows.
    qputenv("XDG_CURRENT_DESKTOP", "X-Test:GNOME");
}

void TestFileAssociationHandler::mimeRefreshDoesNotHoldTheStart()
{
    // A desktop tool that takes its time, as it does on a loaded machine.
    QTemporaryDir tools;
    QVERIFY(tools.isValid());
    const QString marker = tools.filePath(QStringLiteral("ran"));
    // The script notes its first argument in the marker file and then sleeps for 5 seconds. The
    // "$1" is left for the shell, while "%1" is filled in here with the marker's path.
    writeContent(tools.filePath(QStringLiteral("update-mime-database")),
                 QStringLiteral("#!/bin/sh\necho \"$1\" > \"%1\"\nexec sleep 5\n").arg(marker).toUtf8());
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(tools.filePath(QStringLiteral("update-mime-database")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front, so this script is found before an installed tool of the same name; the old
    // folders stay because the script itself needs sleep.
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);

    RecordingHandler handler;
    handler.runsTheTool = true;
    QElapsedTimer clock;
    clock.start();
    registerOpen(handler);
    const qint64 took = clock.elapsed();
    // Restored before the first check, since a failing check returns at once and would leave the
    // changed PATH to the following tests.
    qputenv("PATH", path);
    QCOMPARE(handler.refreshes, 1);
    // Waiting for the script would take at least 5000 ms, so the 2000 ms limit tells a detached
    // start from a blocking one and still leaves room for a slow machine.
    QVERIFY2(took < 2000, qPrintable(QString::number(took)));
    // The tool runs on its own, for the folder that holds the new package.
    QTRY_COMPARE(QString::fromUtf8(contentOf(marker)).trimmed(), m_data->path() + QStringLiteral("/mime"));
}

// The base class has to accept the same calls without leaving a trace, and its event filter
// returns false so that the event goes on to its normal handling.
void TestFileAssociationHandler::neutralHandlerDoesNothing()
{
    GFileAssociationHandler handler;
    handler.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"),
                                 QStringLiteral("document.ico"), 0, true, allVerbs);
    handler.registerCommand(QStringLiteral("Open"), typeId, QStringLiteral("--gui \"%1\""), QString());
    qintptr result = 0;
    QVERIFY(!handler.nativeEventFilter("xcb_generic_event_t", nullptr, &result));
    QVERIFY(QDir(m_data->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestFileAssociationHandler::writesPackageAndEntry()
{
    RecordingHandler handler;
    handler.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"),
                                 QStringLiteral("document.ico"), 0, true, GFileAssociationHandler::Open);

    const QByteArray mime = contentOf(package());
    // The type id "Ostrel.SpriteSheet" appears as application/x-ostrel-spritesheet, and the
    // extension ".okr" as the pattern "*.okr".
    QVERIFY(mime.contains("<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"));
    QVERIFY(mime.contains("<mime-type type=\"application/x-ostrel-spritesheet\">"));
    QVERIFY(mime.contains("<comment>Ostrel Sheet</comment>"));
    QVERIFY(mime.contains("<glob pattern=\"*.okr\"/>"));

    const QString desktop = QString::fromUtf8(contentOf(entry()));
    const QString program = QCoreApplication::applicationFilePath();
    // Checking the start as one piece also fixes the order: the group header has to come first,
    // followed by these keys.
    QVERIFY2(desktop.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\nName=Ostrel\n")), qPrintable(desktop));
    QVERIFY2(desktop.contains(QStringLiteral("\nExec=") + program + QStringLiteral(" --gui %f\n")), qPrintable(desktop));
    QVERIFY(desktop.contains(QStringLiteral("\nMimeType=application/x-ostrel-spritesheet;\n")));
    // Open is covered by the main Exec line, so registering it alone must not produce a list of
    // actions.
    QVERIFY(!desktop.contains(QStringLiteral("Actions=")));
    QCOMPARE(handler.refreshes, 1);
    QVERIFY(handler.warnings.isEmpty());

    // The desktop finds the entry for the type and opens the type with it.
    QCOMPARE(contentOf(cache()), QByteArray("[MIME Cache]\napplication/x-ostrel-spritesheet=ostrel.desktop;\n"));
    QCOMPARE(contentOf(userList()),
             QByteArray("[Default Applications]\napplication/x-ostrel-spritesheet=ostrel.desktop;\n"));
}

void TestFileAssociationHandler::unchangedFilesAreNotRewritten()
{
    {
        RecordingHandler first;
        first.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"), QString(), 0,
                                   true, GFileAssociationHandler::Open);
    }
    // A day in the past, so that any rewrite shows up as a jump to the current time.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    for (const QString &path : {package(), entry(), cache(), userList()}) {
        QFile file(path);
        // ReadWrite keeps the content, where WriteOnly would truncate the file, and the file has
        // to be open for its time to be set.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    RecordingHandler second;
    second.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"), QString(), 0, true,
                                GFileAssociationHandler::Open);
    // The database is refreshed only when the package changes, so a start with everything in place
    // costs no run of the tool.
    QCOMPARE(second.refreshes, 0);
    for (const QString &path : {package(), entry(), cache(), userList()})
        QCOMPARE(QFileInfo(path).lastModified(), old);

    // A changed description rewrites only the package.
    second.registerDocumentType(typeId, QStringLiteral("Ostrel Sprite Sheet"), QStringLiteral(".okr"), QString(), 0,
                                true, GFileAssociationHandler::Open);
    // The counter goes from 0 to 1 on the same handler. The description is stored in the package's
    // comment element and not in the other three files, which therefore keep their old time.
    QCOMPARE(second.refreshes, 1);
    for (const QString &path : {entry(), cache(), userList()})
        QCOMPARE(QFileInfo(path).lastModified(), old);
}

// The extension is claimed when it is free or already belongs to this very type, which is the
// normal case from the second start on.
void TestFileAssociationHandler::extensionOfAnotherType_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("claimed");
    QTest::newRow("unassigned") << QString() << true;
    QTest::newRow("own type") << QStringLiteral("application/x-ostrel-spritesheet") << true;
    QTest::newRow("another type") << QStringLiteral("application/x-other") << false;
}

void TestFileAssociationHandler::extensionOfAnotherType()
{
    QFETCH(QString, owner);
    QFETCH(bool, claimed);
    RecordingHandler handler;
    handler.owner = owner;
    handler.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"), QString(), 0, true,
                                 GFileAssociationHandler::Open);
    const QByteArray mime = contentOf(package());
    QVERIFY(mime.contains("<comment>Ostrel Sheet</comment>"));
    // Only the glob depends on the owner. With application/x-other as owner the package leaves out
    // "*.okr", but the type and the desktop entry are still written, so the extension stays with
    // the other program.
    QCOMPARE(mime.contains("<glob pattern=\"*.okr\"/>"), claimed);
    QVERIFY(contentOf(entry()).contains("MimeType=application/x-ostrel-spritesheet;"));
}

void TestFileAssociationHandler::verbsBecomeActions()
{
    RecordingHandler handler;
    handler.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"), QString(), 0, false,
                                 allVerbs);
    const QString desktop = QString::fromUtf8(contentOf(entry()));
    const QString program = QCoreApplication::applicationFilePath();
    QVERIFY(desktop.contains(QStringLiteral("\nExec=") + program + QStringLiteral(" --gui %f\n")));
    // allVerbs contains Open as well, yet just New and Print are listed: Open remains the main
    // Exec line, and each of the other two gets a group of its own with its own switch.
    QVERIFY(desktop.contains(QStringLiteral("\nActions=New;Print;\n")));
    QVERIFY2(desktop.contains(QStringLiteral("\n[Desktop Action New]\nName=New\nExec=") + program
                              + QStringLiteral(" -new %f\n")),
             qPrintable(desktop));
    QVERIFY(desktop.contains(QStringLiteral("\n[Desktop Action Print]\nName=Print\nExec=") + program
                             + QStringLiteral(" -print %f\n")));
}

void TestFileAssociationHandler::iconGoesIntoTheTheme()
{
    // Twice as wide as high, to show that the proportions are kept. Scaled by 4 the picture
    // measures 256x128 and, centred in the square, covers rows 64 to 191. So the middle pixel
    // (128,128) is red, while (128,10) lies in the transparent strip above.
    QImage image(64, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString iconFile = m_data->filePath(QStringLiteral("document.png"));
    QVERIFY(image.save(iconFile));
    const QString themedPath =
            m_data->path() + QStringLiteral("/icons/hicolor/256x256/mimetypes/application-x-ostrel-spritesheet.png");
    RecordingHandler handler;
    handler.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"), iconFile, 0, true,
                                 GFileAssociationHandler::Open);
    const QImage themed(themedPath);
    QCOMPARE(themed.size(), QSize(256, 256));
    QCOMPARE(themed.pixelColor(128, 128), QColor(Qt::red));
    QCOMPARE(themed.pixelColor(128, 10).alpha(), 0);

    // Without a file in the resources folder the program's own drawing of the type is used.
    QVERIFY(QFile::remove(themedPath));
    // The test never creates this folder, so document.ico cannot be found in it and the lookup has
    // to move on to the built-in drawing.
    setResourcesDir(m_data->filePath(QStringLiteral("resources")));
    initApplicationResources();
    RecordingHandler drawn;
    drawn.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"),
                               QStringLiteral("document.ico"), 0, true, GFileAssociationHandler::Open);
    const QImage drawing(themedPath);
    QCOMPARE(drawing.size(), QSize(256, 256));
    QCOMPARE(drawing.pixelColor(128, 156), QColor(QStringLiteral("#c0392b"))); // the anchor's centre
    // The corner has to stay transparent, which tells a drawn document shape from a fully painted
    // square.
    QCOMPARE(drawing.pixelColor(4, 4).alpha(), 0);
    // Optional: with this variable set, the drawing is also saved to a lasting folder for viewing,
    // as the temporary one is deleted.
    const QString grabDir = qEnvironmentVariable("OSTREL_GRAB_DIR");
    if (!grabDir.isEmpty())
        drawing.save(grabDir + QStringLiteral("/document-icon.png"));

    // A relative name that neither the resources folder nor the drawings hold gives no icon, and
    // no failure.
    QVERIFY(QFile::remove(themedPath));
    RecordingHandler other;
    other.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"),
                               QStringLiteral("missing.ico"), 0, true, GFileAssociationHandler::Open);
    QVERIFY(!QFile::exists(themedPath));
    QVERIFY(other.warnings.isEmpty());
}

void TestFileAssociationHandler::failedWriteIsShown()
{
    // A file where the applications folder belongs makes the entry unwritable.
    QFile blocker(m_data->path() + QStringLiteral("/applications"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingHandler handler;
    handler.registerDocumentType(typeId, QStringLiteral("Ostrel Sheet"), QStringLiteral(".okr"), QString(), 0, true,
                                 GFileAssociationHandler::Open);
    // The cache belongs in the same blocked folder, yet the user is to see a single warning, the
    // one about the entry.
    QCOMPARE(handler.warnings.size(), 1);
    QVERIFY2(handler.warnings.first().startsWith(QStringLiteral("Failed to write ") + entry()),
             qPrintable(handler.warnings.first()));
    // The package lies in the mime folder, which is not blocked, so it is still written and the
    // database refreshed for it.
    QVERIFY(QFile::exists(package()));
    QCOMPARE(handler.refreshes, 1);
    // Without the entry nothing may name it as the type's default.
    QVERIFY(!QFile::exists(userList()));
}

void TestFileAssociationHandler::defaultApplication_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // An empty "before" means that the list does not exist yet, so registration has to create both
    // the file and its group.
    QTest::newRow("nothing chosen")
            << QStringLiteral("mimeapps.list") << QByteArray()
            << QByteArray("[Default Applications]\napplication/x-ostrel-spritesheet=ostrel.desktop;\n");
    // The new line goes to the end of its own group, after image/png and before the blank line.
    // The groups on either side stay byte for byte the same.
    QTest::newRow("other types and groups kept")
            << QStringLiteral("mimeapps.list")
            << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                          "image/png=viewer.desktop;\n\n[Removed Associations]\n")
            << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                          "image/png=viewer.desktop;\napplication/x-ostrel-spritesheet=ostrel.desktop;\n\n"
                          "[Removed Associations]\n");
    // Before and after are equal: a choice made by the user is never replaced, not even extended.
    QTest::newRow("user chose another program")
            << QStringLiteral("mimeapps.list")
            << QByteArray("[Default Applications]\napplication/x-ostrel-spritesheet=hexeditor.desktop;\n")
            << QByteArray("[Default Applications]\napplication/x-ostrel-spritesheet=hexeditor.desktop;\n");
    // The file name starts with the lower-case form of GNOME from XDG_CURRENT_DESKTOP. A choice in
    // this more specific list counts as much as one in the general list.
    QTest::newRow("chosen for this desktop only")
            << QStringLiteral("gnome-mimeapps.list")
            << QByteArray("[Default Applications]\napplication/x-ostrel-spritesheet=hexeditor.desktop;\n")
            << QByteArray("[Default Applications]\napplication/x-ostrel-spritesheet=hexeditor.desktop;\n");
}

void TestFileAssociationHandler::defaultApplication()
{
    QFETCH(QString, list);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString path = m_config->filePath(list);
    if (!before.isEmpty())
        writeContent(path, before);
    RecordingHandler handler;
    registerOpen(handler);
    QCOMPARE(contentOf(path), after);
    QVERIFY(handler.warnings.isEmpty());
    // When the choice stands in the desktop's own list, the general list must not be created
    // beside it.
    if (list != QLatin1String("mimeapps.list"))
        QVERIFY(!QFile::exists(userList()));
}

void TestFileAssociationHandler::mimeInfoCacheKeepsOtherEntries()
{
    // Another program's lines stay; a type this program no longer registers loses its entry.
    writeContent(cache(), "[MIME Cache]\napplication/x-ostrel-spritesheet=viewer.desktop;\n"
                          "application/x-ostrel-old=ostrel.desktop;\nimage/png=viewer.desktop;ostrel.desktop;\n");
    RecordingHandler handler;
    registerOpen(handler);
    QCOMPARE(contentOf(cache()), QByteArray("[MIME Cache]\napplication/x-ostrel-spritesheet=viewer.desktop;ostrel.desktop;\n"
                                            "image/png=viewer.desktop;\n"));
    QVERIFY(handler.warnings.isEmpty());
}

void TestFileAssociationHandler::mimeTypeNames_data()
{
    QTest::addColumn<QString>("typeId");
    QTest::addColumn<QString>("mimeType");
    QTest::newRow("dotted") << typeId << QStringLiteral("application/x-ostrel-spritesheet");
    // Letters become lower case, and the space and the slash each turn into a hyphen, as the dot
    // does in the row above: "My App/Doc 2" gives my-app-doc-2.
    QTest::newRow("odd characters") << QStringLiteral("My App/Doc 2") << QStringLiteral("application/x-my-app-doc-2");
}

void TestFileAssociationHandler::mimeTypeNames()
{
    // This local variable hides the file-wide typeId, so the call below uses the value from the
    // row.
    QFETCH(QString, typeId);
    QFETCH(QString, mimeType);
    QCOMPARE(GFileAssociationHandlerLinux::mimeTypeName(typeId), mimeType);
}

QTEST_MAIN(TestFileAssociationHandler)
#include "tst_fileassociationhandler.moc"

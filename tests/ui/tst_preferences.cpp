/*
 * Drives the Preferences dialog, and for a few cases the feedback dialog and its values, as a user
 * would: widgets are looked up by object name, clicked or typed into, and the outcome is read back
 * from the settings store, the metrics object, an open scene or the exporter registry. That state
 * belongs to the whole process, so init() points the settings at a new temporary file and
 * cleanup() empties the rest before the next test. A modal dialog holds up the call that opens it,
 * so the answer is handed to actOnNextModal() first and the dialog is triggered afterwards.
 * Results that arrive later through the event loop are checked with the retrying QTRY macros.
 */
#include "applicationdialogs.h"
#include "checkeredbackgroundrect.h"
#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterfixture.h"
#include "exporterregistry.h"
#include "feedbackdialog.h"
#include "gcolorbutton.h"
#include "globalsettings.h"
#include "metrics.h"
#include "modaldialogdriver.h"
#include "preferences.h"
#include "shapeeditorscene.h"
#include "theme.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QTranslator>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Finds a widget at any depth below `dialog`, so the pages of a tab widget are reached too. A
// wrong name or type gives null; callers use the result unchecked, so the warning is what names
// the missing widget in the log.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no child %s", name);
    return widget;
}

// The cast is unchecked: `name` must belong to a colour button, because any other QToolButton
// would pass the search as well. Null from the search stays null.
GColorButton *colorButton(QWidget *dialog, const char *name)
{
    // The button class has no meta-object of its own, so it is found as its base.
    return static_cast<GColorButton *>(child<QToolButton>(dialog, name));
}

// Clicks the colour button and picks `color` in the colour chooser it opens.
void pickColor(GColorButton *button, const QColor &color)
{
    // Registered before the click, since click() returns only after the chooser has closed. A
    // failing QVERIFY in here leaves just the lambda, not the test function, so callers check the
    // resulting colour themselves.
    actOnNextModal([color](QWidget *modal) {
        auto *chooser = qobject_cast<QColorDialog *>(modal);
        QVERIFY(chooser);
        chooser->setCurrentColor(color);
        chooser->accept();
    });
    button->click();
}

// Answers the next folder chooser with `folder`, or cancels it when empty.
void answerFolderDialog(const QString &folder, QString *startedAt = nullptr)
{
    // Captures by value because the chooser may open after this function has returned. What
    // `startedAt` points to must therefore live until the dialog has been answered.
    actOnNextModal([=](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Select custom exporter base directory"));
        // Read before anything below changes the directory, so it is the folder the chooser was
        // opened in.
        if (startedAt)
            *startedAt = dialog->directory().absolutePath();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        // The folder is entered as parent plus name: for "/tmp/x/second" the chooser goes to
        // "/tmp/x" and "second" is put in the name field, which selects the folder itself and not
        // its contents.
        dialog->setDirectory(QFileInfo(folder).absolutePath());
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QFileInfo(folder).fileName());
        // QFileDialog::accept() is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// A project with one body over a plain 100 by 50 image; the project owns the body.
struct OneBodyProject
{
    OneBodyProject()
    {
        const QString path = dir.filePath(QStringLiteral("sprite.png"));
        // The size differs in width and height so that a test can recognise this image later;
        // gridColorsReachOpenScene() expects 100 by 50. ARGB32 has the alpha channel that the
        // transparent fill needs.
        QImage image(100, 50, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        image.save(path);
        element = new Element(&model, QStringLiteral("sprite"), path);
        model.appendRow(element);
    }

    // Declared before the model so that it is destroyed after it: the image file exists for as
    // long as the body that refers to it.
    QTemporaryDir dir;
    ElementListModel model;
    Element *element = nullptr;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test of its own but supplies the rows for the slot of the same name.
class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshInstallation();
    void consentTextNamesUserId_data();
    void consentTextNamesUserId();
    void switchesStoredAtOnce();
    void statisticsConsent();
    void gridColorsOnlyOnOk();
    void gridColorsReachOpenScene();
    void typedExporterFolderStoredAtEveryChange();
    void exporterFolderFromChooser();
    void newExporterFolderChoosableAfterLoad();
    void wrongExporterFolderKeepsBuiltIns_data();
    void wrongExporterFolderKeepsBuiltIns();
    void preferencesRunModallyWithoutParent();
    void feedbackRunsModallyOverGivenParent();
    void feedbackValues_data();
    void feedbackValues();
    void screenshots();
    void germanConsentTextIsWhole_data();
    void germanConsentTextIsWhole();

private:
    // Held by pointer so that every test and every data row gets a new, empty folder; it contains
    // the settings file and any exporter folders a test writes.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Messages from the exporter registry's error reporter, in the order they came; a load without
    // trouble leaves it empty.
    QStringList m_reports;
};

// Runs before every test function and again before every data row, so no row sees settings stored
// by an earlier one.
void TestPreferences::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    GSettingsBase::setSettingsFile(m_dir->filePath(QStringLiteral("settings.ini")));
    m_reports.clear();
    // The reporter captures this object, so cleanup() takes it away again.
    ExporterRegistry::setErrorReporter([this](const QString &message) { m_reports << message; });
}

// Runs after a failed test too, so a test may return early without tidying up the metrics, the
// registry or the settings.
void TestPreferences::cleanup()
{
    Metrics::destroyInstance();
    ExporterRegistry::Map &map = ExporterRegistry::instance();
    // The map holds plain pointers. qDeleteAll() deletes the exporters but leaves the dangling
    // entries in place, so clear() has to follow at once.
    qDeleteAll(map);
    map.clear();
    ExporterRegistry::setErrorReporter(nullptr);
    // The settings are turned away from the temporary file before the folder that contains it is
    // deleted.
    GSettingsBase::setSettingsFile(QString());
    m_dir.reset();
}

// Pins the defaults shown when the settings file is empty. The doubled ampersand in the tab text
// is Qt's escape for a single visible one; a lone one would mark a shortcut key.
void TestPreferences::freshInstallation()
{
    Preferences dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferences"));
    QCOMPARE(child<QTabWidget>(&dialog, "tabWidget")->currentIndex(), 0);
    QCOMPARE(child<QTabWidget>(&dialog, "tabWidget")->tabText(1), QStringLiteral("Updates && Privacy"));
    QCOMPARE(colorButton(&dialog, "gridColor1")->color(), QColor(255, 255, 255));
    QCOMPARE(colorButton(&dialog, "gridColor2")->color(), QColor(0xc4, 0xc4, 0xc4));
    QVERIFY(child<QCheckBox>(&dialog, "autoUpdatesCheckBox")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "includeBetaUpdatesCheckBox")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "sendStatisticsCheckBox")->isChecked());
    QVERIFY(child<QLineEdit>(&dialog, "customExporterLineEdit")->text().isEmpty());
    QVERIFY(child<QPushButton>(&dialog, "okButton")->isDefault());
    // Opening stores nothing.
    QVERIFY(GlobalSettings().allKeys().isEmpty());
}

void TestPreferences::consentTextNamesUserId_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("item");
    QTest::newRow("none yet") << QString() << QStringLiteral("<li>A random user identifier ()</li>");
    QTest::newRow("stored") << QStringLiteral("0123abcd")
                            << QStringLiteral("<li>A random user identifier (0123abcd)</li>");
}

void TestPreferences::consentTextNamesUserId()
{
    QFETCH(QString, uuid);
    QFETCH(QString, item);
    // In the "none yet" row nothing is stored, so the text must show empty brackets and not a
    // leftover placeholder.
    if (!uuid.isEmpty())
        GSettings().setStatisticsUuid(uuid);
    Preferences dialog;
    const QString text = child<QLabel>(&dialog, "trackingDescriptionLabel")->text();
    QVERIFY2(text.contains(item), qPrintable(text));
    QVERIFY(text.startsWith(QStringLiteral("<b>Please help us to improve Ostrel!</b>")));
    // Both placeholders must be filled; one left in the text would mean a missing argument.
    QVERIFY(!text.contains(QStringLiteral("%1")) && !text.contains(QStringLiteral("%2")));
    QVERIFY(text.contains(QStringLiteral(">privacy policy</a> for details.</p>")));
    QCOMPARE(child<QCheckBox>(&dialog, "sendStatisticsCheckBox")->toolTip(), text);
}

void TestPreferences::switchesStoredAtOnce()
{
    {
        Preferences dialog;
        dialog.show();
        child<QCheckBox>(&dialog, "autoUpdatesCheckBox")->click();
        QCOMPARE(GSettings().autoUpdatesEnabled(), false);
        child<QCheckBox>(&dialog, "includeBetaUpdatesCheckBox")->click();
        QCOMPARE(GSettings().betaUpdatesEnabled(), true);
        // Escape rejects the dialog. The two switches must keep their new values all the same,
        // which shows that they are stored by the click and not by OK.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(GSettings().autoUpdatesEnabled(), false);
    QCOMPARE(GSettings().betaUpdatesEnabled(), true);

    // A set value ticks the box on the next opening, and setting it from code stores nothing.
    Preferences again;
    QVERIFY(!child<QCheckBox>(&again, "autoUpdatesCheckBox")->isChecked());
    QVERIFY(child<QCheckBox>(&again, "includeBetaUpdatesCheckBox")->isChecked());
    // setChecked() changes the box without a click, so the stored value has to remain false
    // although the box is now ticked.
    child<QCheckBox>(&again, "autoUpdatesCheckBox")->setChecked(true);
    QCOMPARE(GSettings().autoUpdatesEnabled(), false);
}

void TestPreferences::statisticsConsent()
{
    // Records wait in memory until the network starts, which no test does.
    Metrics::createInstance(QStringLiteral("1"), QStringLiteral("http://127.0.0.1:9/%1"));
    Metrics *metrics = Metrics::instance();
    QVERIFY(!metrics->isEnabled());
    // Asked for before the dialog is built, so the consent text can be compared with the id that
    // the metrics object really uses.
    const QString uuid = metrics->userId();

    Preferences dialog;
    dialog.show();
    QVERIFY(child<QLabel>(&dialog, "trackingDescriptionLabel")->text().contains("(" + uuid + ")"));
    auto *box = child<QCheckBox>(&dialog, "sendStatisticsCheckBox");
    box->click();
    QVERIFY(metrics->isEnabled());
    QVERIFY(GSettings().sendStatisticsEnabled());
    // Kept as the mark for the second click: if giving consent queued two records, there must be
    // at least three after it is withdrawn.
    const int queued = metrics->queuedRecordCount();
    QVERIFY(queued > 0);
    box->click();
    QVERIFY(!metrics->isEnabled());
    QVERIFY(!GSettings().sendStatisticsEnabled());
    // Withdrawing consent is recorded too.
    QVERIFY(metrics->queuedRecordCount() > queued);
}

void TestPreferences::gridColorsOnlyOnOk()
{
    {
        Preferences dialog;
        dialog.show();
        pickColor(colorButton(&dialog, "gridColor1"), QColor(10, 20, 30));
        QCOMPARE(colorButton(&dialog, "gridColor1")->color(), QColor(10, 20, 30));
        // The button already shows the new colour while the store has no such key: a picked colour
        // stays in the dialog until OK.
        QVERIFY(!GlobalSettings().contains(QStringLiteral("gridColor1")));
        dialog.reject();
    }
    QVERIFY(!GlobalSettings().contains(QStringLiteral("gridColor1")));

    Preferences dialog;
    dialog.show();
    QCOMPARE(colorButton(&dialog, "gridColor1")->color(), QColor(255, 255, 255));
    pickColor(colorButton(&dialog, "gridColor2"), QColor(1, 2, 3));
    // A new dialog's result is already 0, so checking for 0 would prove nothing. With -1 planted
    // here, the 0 read below must have been set by the OK click.
    dialog.setResult(-1);
    child<QPushButton>(&dialog, "okButton")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    // Both are stored, the unchanged one too, as opaque ARGB numbers.
    QCOMPARE(GlobalSettings().value(QStringLiteral("gridColor1")).toUInt(), 0xffffffffu);
    // The number is alpha, red, green, blue from the top byte down: QColor(1, 2, 3) with full
    // alpha ff gives 0xff010203. It is read as unsigned because the alpha byte sets the highest
    // bit.
    QCOMPARE(GlobalSettings().value(QStringLiteral("gridColor2")).toUInt(), 0xff010203u);

    Preferences reopened;
    QCOMPARE(colorButton(&reopened, "gridColor2")->color(), QColor(1, 2, 3));
}

void TestPreferences::gridColorsReachOpenScene()
{
    // The order of these locals matters on the way out: the view goes first, then the scene, then
    // the project whose body the scene was built on.
    OneBodyProject document;
    ShapeEditorScene scene(document.element);
    QGraphicsView view(&scene);
    view.show();
    QCOMPARE(scene.background()->color1(), QColor(255, 255, 255));

    Preferences dialog;
    dialog.show();
    pickColor(colorButton(&dialog, "gridColor1"), QColor(200, 0, 0));
    pickColor(colorButton(&dialog, "gridColor2"), QColor(0, 0, 200));
    // Picking alone must not touch the scene. The colours reach it with the OK click, without the
    // scene being built anew, and its image stays as it was.
    QCOMPARE(scene.background()->color1(), QColor(255, 255, 255));
    child<QPushButton>(&dialog, "okButton")->click();
    QCOMPARE(scene.background()->color1(), QColor(200, 0, 0));
    QCOMPARE(scene.background()->color2(), QColor(0, 0, 200));
    QVERIFY(scene.imageItem());
    QCOMPARE(scene.imageItem()->pixmap().size(), QSize(100, 50));
}

void TestPreferences::typedExporterFolderStoredAtEveryChange()
{
    Preferences dialog;
    dialog.show();
    auto *edit = child<QLineEdit>(&dialog, "customExporterLineEdit");
    edit->setFocus();
    // Holds the stored path after each keystroke, so a store that was only written at the end
    // would show up as wrong early entries. Backspace then has to shorten "/ab" to "/a", and
    // rejecting the dialog keeps that.
    QStringList stored;
    for (const QChar c : QStringLiteral("/ab")) {
        QTest::keyClick(edit, c.toLatin1());
        stored << GlobalSettings().customExporterPath();
    }
    QCOMPARE(stored, QStringList({"/", "/a", "/ab"}));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(GlobalSettings().customExporterPath(), QStringLiteral("/a"));
    dialog.reject();
    QCOMPARE(GlobalSettings().customExporterPath(), QStringLiteral("/a"));

    Preferences reopened;
    QCOMPARE(child<QLineEdit>(&reopened, "customExporterLineEdit")->text(), QStringLiteral("/a"));
}

void TestPreferences::exporterFolderFromChooser()
{
    const QString first = m_dir->filePath(QStringLiteral("first"));
    const QString second = m_dir->filePath(QStringLiteral("second"));
    QDir().mkpath(first);
    QDir().mkpath(second);
    // Stored before the dialog is built, because the dialog fills its line from the settings and
    // the chooser is expected to start in this folder.
    GlobalSettings().setValue(QStringLiteral("customExporterPath"), first);

    Preferences dialog;
    dialog.show();
    auto *edit = child<QLineEdit>(&dialog, "customExporterLineEdit");
    QString startedAt;
    // An empty answer cancels the chooser. This first round checks where it starts and that
    // cancelling leaves both the line and the stored path alone; the second round picks a folder.
    answerFolderDialog(QString(), &startedAt);
    child<QToolButton>(&dialog, "customExporterButton")->click();
    // The chooser opens once the folder it starts in has answered, off the window's thread.
    QTRY_COMPARE(startedAt, first);
    QCOMPARE(edit->text(), first);
    QCOMPARE(GlobalSettings().customExporterPath(), first);

    answerFolderDialog(second);
    child<QToolButton>(&dialog, "customExporterButton")->click();
    QTRY_COMPARE(edit->text(), second);
    QCOMPARE(GlobalSettings().customExporterPath(), second);
}

void TestPreferences::newExporterFolderChoosableAfterLoad()
{
    const QString folder = m_dir->filePath(QStringLiteral("exporters"));
    // The folder chosen below is the parent of "mine": a custom exporter folder holds one
    // subfolder per exporter.
    ExporterFixture::writeFolder(folder + QStringLiteral("/mine"), ExporterFixture::definition("mine"));
    {
        Preferences dialog;
        dialog.show();
        answerFolderDialog(folder);
        child<QToolButton>(&dialog, "customExporterButton")->click();
        QTRY_COMPARE(GlobalSettings().customExporterPath(), folder);
        dialog.accept();
    }
    // Exporters are read at start-up only; the next start's load finds the new ones.
    QVERIFY(ExporterRegistry::instance().isEmpty());
    ExporterRegistry::loadAll();
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
    // The name is the key in the registry, and the display name proves that the definition itself
    // was read.
    QCOMPARE(ExporterRegistry::findByName(QStringLiteral("mine"))->displayName(),
             QStringLiteral("mine exporter"));
}

void TestPreferences::wrongExporterFolderKeepsBuiltIns_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<bool>("brokenDefinition");
    // The expected start of the single report; an empty string means that there must be no report
    // at all.
    QTest::addColumn<QString>("report");
    // A folder that is not there loads nothing and says nothing, at every start.
    QTest::newRow("missing") << QStringLiteral("missing") << false << QString();
    QTest::newRow("broken definition") << QStringLiteral("custom") << true
                                       << QStringLiteral("Failed to load exporter 'broken':");
}

void TestPreferences::wrongExporterFolderKeepsBuiltIns()
{
    QFETCH(QString, subfolder);
    QFETCH(bool, brokenDefinition);
    QFETCH(QString, report);
    const QString folder = m_dir->filePath(subfolder);
    // The definition breaks off inside its name element, and that name is one of a shipped
    // exporter. The report is expected to name the subfolder, "broken", and the later checks show
    // that the shipped box2d is neither replaced nor removed.
    if (brokenDefinition)
        ExporterFixture::writeFolder(folder + QStringLiteral("/broken"), "<exporter><name>box2d");
    GlobalSettings().setValue(QStringLiteral("customExporterPath"), folder);

    // A test program has no built-in folder beside it; the shipped exporters stand in for it.
    ExporterRegistry::scanFolder(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters"));
    // Counted between the two loads: loadAll() must leave these entries in place and add none for
    // a missing or broken folder.
    const int builtIn = ExporterRegistry::instance().size();
    QVERIFY(builtIn > 0);
    ExporterRegistry::loadAll();

    QCOMPARE(m_reports.size(), report.isEmpty() ? 0 : 1);
    if (!report.isEmpty())
        QVERIFY2(m_reports.first().startsWith(report), qPrintable(m_reports.first()));
    QCOMPARE(ExporterRegistry::instance().size(), builtIn);
    QVERIFY(ExporterRegistry::findByName(QStringLiteral("box2d")));
}

void TestPreferences::preferencesRunModallyWithoutParent()
{
    // Shows that the handler ran at all; without it, the checks inside would be skipped unnoticed
    // if no dialog opened. Capturing locals by reference works because runPreferences() returns
    // only after the dialog has closed.
    bool seen = false;
    actOnNextModal([&](QWidget *modal) {
        seen = qobject_cast<Preferences *>(modal) != nullptr;
        QVERIFY(!modal->parentWidget());
        child<QCheckBox>(modal, "includeBetaUpdatesCheckBox")->click();
        child<QPushButton>(modal, "okButton")->click();
    });
    ApplicationDialogs::runPreferences();
    QVERIFY(seen);
    QVERIFY(GSettings().betaUpdatesEnabled());
    // No modal dialog may remain, or it would block input to the windows of later tests.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestPreferences::feedbackRunsModallyOverGivenParent()
{
    for (QWidget *parent : {static_cast<QWidget *>(nullptr), new QWidget}) {
        // Deletes the parent at the end of its round, after the dialog over it has closed; for the
        // null parent it does nothing.
        std::unique_ptr<QWidget> owner(parent);
        bool seen = false;
        actOnNextModal([&](QWidget *modal) {
            seen = qobject_cast<FeedbackDialog *>(modal) != nullptr;
            QCOMPARE(modal->parentWidget(), parent);
            static_cast<QDialog *>(modal)->reject();
        });
        ApplicationDialogs::runFeedback(parent);
        QVERIFY(seen);
    }
}

// A null string means that the key is not written, so the first row covers a store without either
// key.
void TestPreferences::feedbackValues_data()
{
    QTest::addColumn<QString>("lastExporter");
    QTest::addColumn<QString>("olderName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("neither stored") << QString() << QString() << QString();
    QTest::newRow("older key only") << QString() << QStringLiteral("chipmunk")
                                    << QStringLiteral("chipmunk");
    QTest::newRow("both, newer wins") << QStringLiteral("box2d") << QStringLiteral("chipmunk")
                                      << QStringLiteral("box2d");
}

void TestPreferences::feedbackValues()
{
    QFETCH(QString, lastExporter);
    QFETCH(QString, olderName);
    QFETCH(QString, expected);
    // Tests for null and not for empty, to keep "never stored" apart from a stored empty string.
    if (!lastExporter.isNull())
        GlobalSettings().setValue(QStringLiteral("lastExporter"), lastExporter);
    if (!olderName.isNull())
        GlobalSettings().setValue(QStringLiteral("exporerName"), olderName);

    const QVariantMap values = ApplicationDialogs::feedbackValues();
    // The map has this one key in every row, even when nothing is stored and its value is empty;
    // the older key supplies a value but never appears itself.
    QCOMPARE(values.keys(), QStringList({QStringLiteral("lastExporter")}));
    QCOMPARE(values.value(QStringLiteral("lastExporter")).toString(), expected);
    QCOMPARE(ApplicationDialogs::feedbackExtraDataNames(), QStringList({QStringLiteral("exporter")}));
}

// For a person to look at: OSTREL_SCREENSHOT_DIR names a folder for both tabs in both palettes.
void TestPreferences::screenshots()
{
    const QString folder = qEnvironmentVariable("OSTREL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("OSTREL_SCREENSHOT_DIR not set");
    // Sample values, so that the pictures show the id in the consent text and a path in the
    // exporter line.
    GSettings().setStatisticsUuid(QStringLiteral("5f0c2a91d3e84b7c9a61f2e0b4d7c8a3"));
    GlobalSettings().setValue(QStringLiteral("customExporterPath"), QStringLiteral("/home/me/exporters"));
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        // Set before the dialog is built, so that it is created in the palette being pictured.
        QApplication::setPalette(dark ? darkPalette() : light);
        Preferences dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int tab = 0; tab < 2; ++tab) {
            child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(tab);
            QTest::qWait(50);
            // Four files come out of the two loops, from preferences-light-0.png to
            // preferences-dark-1.png, the number being the tab index.
            dialog.grab().save(QStringLiteral("%1/preferences-%2-%3.png")
                                       .arg(folder, dark ? "dark" : "light")
                                       .arg(tab));
        }
    }
    // The palette belongs to the application, so later tests would otherwise run in the dark one.
    QApplication::setPalette(light);
}

// Two palettes by three font scales make six rows, with names such as "dark 1.25x".
void TestPreferences::germanConsentTextIsWhole_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<qreal>("fontScale");
    for (const bool dark : {false, true}) {
        for (const qreal scale : {1.0, 1.25, 1.5})
            QTest::addRow("%s %.2fx", dark ? "dark" : "light", scale) << dark << scale;
    }
}

// In German, at every font size, the privacy tab shows its whole consent text, the last line
// with the privacy policy's link included, above the check box.
void TestPreferences::germanConsentTextIsWhole()
{
    QFETCH(bool, dark);
    QFETCH(qreal, fontScale);
    // installTranslator() does not take ownership, so this list keeps the translators alive while
    // they are installed. Qt asks the last one installed first, which puts the file loaded last
    // ahead of the others.
    QList<std::shared_ptr<QTranslator>> translators;
    for (const char *file : {":/tov_translations/qt_de.qm", ":/tov_translations/de.qm", ":/translations/de.qm"}) {
        auto translator = std::make_shared<QTranslator>();
        QVERIFY(translator->load(QString::fromLatin1(file)));
        QCoreApplication::installTranslator(translator.get());
        translators.append(translator);
    }
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    // A failed check returns from the function, and the guard still restores the application then.
    // It is declared after the list, so it removes the translators before they are freed, and
    // before the dialog, so the dialog is gone by the time fonts and palette change back.
    const auto restore = qScopeGuard([&] {
        for (const auto &translator : translators)
            QCoreApplication::removeTranslator(translator.get());
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    });
    if (dark)
        QApplication::setPalette(darkPalette());
    QFont larger = font;
    // Scales the font in points, so a 10 point font becomes 12.5 at 1.25. It is set before the
    // dialog is built, so the first layout already uses it.
    larger.setPointSizeF(font.pointSizeF() * fontScale);
    QApplication::setFont(larger);
    GSettings().setStatisticsUuid(QStringLiteral("f33dfa696b23477fb51613b97a6f8ad6"));

    Preferences dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The page has to be the current one, since the geometry of a page that was never shown says
    // nothing about its final layout.
    child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(1);
    auto *label = child<QLabel>(&dialog, "trackingDescriptionLabel");
    auto *checkBox = child<QCheckBox>(&dialog, "sendStatisticsCheckBox");
    // Two German phrases prove that the translation is in use; otherwise the measurements below
    // could pass on the English text.
    QVERIFY(label->text().contains(QStringLiteral("Do-Not-Track-Status")));
    QVERIFY(label->text().contains(QStringLiteral("Datenschutzerklärung")));
    // heightForWidth() gives the height the wrapped text needs at the label's present width; a
    // smaller label would cut off the last lines. Retried because the layout settles over several
    // events.
    QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 of %2 pixels").arg(label->height()).arg(label->heightForWidth(label->width()))));
    // bottom() is the last row inside the label, so a label at y 10 and 100 high ends at 109 and
    // the check box may start at 110. The comparison relies on both having the same parent, as
    // each geometry is relative to its parent.
    QTRY_VERIFY2(label->geometry().bottom() < checkBox->geometry().top(),
                 qPrintable(QStringLiteral("label ends at %1, check box starts at %2, dialog %3 x %4")
                                    .arg(label->geometry().bottom()).arg(checkBox->geometry().top())
                                    .arg(dialog.width()).arg(dialog.height())));
    QVERIFY(checkBox->geometry().bottom() <= checkBox->parentWidget()->height());
    // A narrower dialog gives the text more lines and the room for them.
    dialog.resize(dialog.minimumWidth(), dialog.height());
    // The width is read again on every retry, so the needed height follows the narrower label. The
    // dialog's old height was asked for, so the extra room has to come from the layout.
    QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
    QVERIFY(checkBox->geometry().bottom() <= checkBox->parentWidget()->height());
}

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and must be complete by then.
QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"

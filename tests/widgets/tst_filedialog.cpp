/*
 * Tests a wrapper around Qt's file dialogs: the filter text, the default suffix, the choice
 * between dialog kinds, a theme that forwards to another one, and whole save, open and folder
 * choices. A dialog call blocks until it is closed, so a test must queue its answer with
 * answerFileDialog() before making the call. The result notification is static state shared by the
 * tests, and cleanup() resets it between them.
 */
#include "gfiledialog.h"
#include "modaldialogdriver.h"
#include "proxytheme.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <qpa/qplatformtheme.h>

namespace {
// Answers the next file dialog by choosing the given path, which must lie in the dialog's
// starting folder, or cancels when the path is empty.
void answerFileDialog(const QString &name)
{
    // The path is captured by value, because the lambda runs later, inside the dialog's own event
    // loop, when this function has already returned.
    actOnNextModal([name](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // A failed check in this lambda records the failure and leaves only the lambda, not the
        // test that queued it.
        QVERIFY(dialog);
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the name field in the same step as the accept, so that the dialog's
        // background directory loading cannot clear it in between.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // Only the bare file name is typed below, so it resolves to the wanted path only if the
        // dialog is showing that file's folder.
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QFileInfo(name).absolutePath());
        edit->setText(QFileInfo(name).fileName());
        // QFileDialog declares accept() protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// Forces Qt's own widget dialog. A native one has no child widgets, so the name field could not be
// found.
const QFileDialog::Options widgetDialog = QFileDialog::DontUseNativeDialog;
}

class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void filterString_data();
    void filterString();
    void suffixWithoutDot_data();
    void suffixWithoutDot();
    void overlayHandlers_data();
    void overlayHandlers();
    void noOverlayHandlersHere();
    void proxyThemeInstallsForItsLifetime();
    void proxyThemeFileIcons();
    void saveAppendsDefaultSuffix();
    void saveReturnsComposedPath();
    void cancelledSaveIsEmptyAndNotified();
    void openFileNotifiesAndComposes();
    void openSeveralFiles();
    void existingDirectory();
};

void TestFileDialog::cleanup()
{
    // Runs after each test function and each data row. The callbacks set in the tests capture a
    // local list by reference, which would dangle if the callback stayed installed.
    GFileDialog::setResultNotification(nullptr);
}

void TestFileDialog::filterString_data()
{
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<bool>("allFiles");
    QTest::addColumn<bool>("allKnown");
    QTest::addColumn<QString>("filter");

    const QStringList images{QStringLiteral(".png"), QStringLiteral(".jpg")};
    const QStringList imageNames{QStringLiteral("PNG image"), QStringLiteral("JPEG image")};
    // Order matters: the joint entry comes first, then one entry for each type, and "All files"
    // last, separated by ";;" as QFileDialog expects.
    QTest::newRow("both entries") << images << imageNames << true << true
                                  << "All known types (*.png *.jpg);;PNG image (*.png);;"
                                     "JPEG image (*.jpg);;All files (*.*)";
    QTest::newRow("no extra entries") << images << imageNames << false << false
                                      << "PNG image (*.png);;JPEG image (*.jpg)";
    QTest::newRow("all known only") << images << imageNames << false << true
                                    << "All known types (*.png *.jpg);;PNG image (*.png);;"
                                       "JPEG image (*.jpg)";
    // With a single extension the joint entry is left out even though it is asked for, since it
    // would list the same pattern twice.
    QTest::newRow("one extension") << QStringList{QStringLiteral(".okr")}
                                   << QStringList{QStringLiteral("Ostrel Sheet")} << true << true
                                   << "Ostrel Sheet (*.okr);;All files (*.*)";
    // A type without a description still gets an entry, with nothing before the blank. The pattern
    // is kept.
    QTest::newRow("no description") << QStringList{QStringLiteral(".xyz")} << QStringList{}
                                    << false << false << " (*.xyz)";
    QTest::newRow("empty spec") << QStringList{} << QStringList{} << true << true
                                << "All files (*.*)";
    QTest::newRow("empty spec, nothing") << QStringList{} << QStringList{} << false << false
                                         << "";
}

void TestFileDialog::filterString()
{
    QFETCH(QStringList, extensions);
    QFETCH(QStringList, descriptions);
    QFETCH(bool, allFiles);
    QFETCH(bool, allKnown);
    QFETCH(QString, filter);
    GFileFilterSpec spec;
    for (int i = 0; i < extensions.size(); ++i) {
        // addType() takes an extension together with its description. Appending to the extensions
        // alone makes that list longer than the descriptions, which is the case the "no
        // description" row needs.
        if (i < descriptions.size())
            spec.addType(extensions.at(i), descriptions.at(i));
        else
            spec.extensions.append(extensions.at(i));
    }
    QCOMPARE(GFileDialog::filterString(spec, allFiles, allKnown), filter);
}

void TestFileDialog::suffixWithoutDot_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("dot") << ".okr" << "okr";
    QTest::newRow("no dot") << "okr" << "okr";
    // Exactly one leading dot is removed, so "..x" keeps its second one.
    QTest::newRow("only first dot") << "..x" << ".x";
    QTest::newRow("empty") << "" << "";
}

void TestFileDialog::suffixWithoutDot()
{
    QFETCH(QString, extension);
    QFETCH(QString, suffix);
    QCOMPARE(GFileDialog::suffixWithoutDot(extension), suffix);
}

void TestFileDialog::overlayHandlers_data()
{
    QTest::addColumn<QStringList>("handlers");
    QTest::addColumn<bool>("widgets");
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("leading blanks") << QStringList{QStringLiteral("  DBRShellOverlay1")} << true;
    // One matching handler is enough wherever it stands in the list, and blanks around the name
    // are ignored.
    QTest::newRow("backup handler") << QStringList{QStringLiteral("x"), QStringLiteral(" DBARFileBackuped ")}
                                    << true;
    // The comparison is case sensitive, so this spelling does not count as a match.
    QTest::newRow("lower case") << QStringList{QStringLiteral("dbrshelloverlay")} << false;
    QTest::newRow("unrelated") << QStringList{QStringLiteral("OneDrive1")} << false;
}

void TestFileDialog::overlayHandlers()
{
    QFETCH(QStringList, handlers);
    QFETCH(bool, widgets);
    QCOMPARE(GFileDialog::handlersNeedWidgetDialogs(handlers), widgets);
}

void TestFileDialog::noOverlayHandlersHere()
{
    // Depends on the system the test runs on: it expects no handlers to be reported there, and
    // therefore no switch to widget dialogs.
    QVERIFY(GFileDialog::shellIconOverlayHandlers().isEmpty());
    QVERIFY(!GFileDialog::useWidgetDialogs());
}

void TestFileDialog::proxyThemeInstallsForItsLifetime()
{
    QPlatformTheme base;
    QPlatformTheme *home = &base;
    {
        // The proxy receives the address of the theme pointer and puts itself there. The base
        // theme is declared outside the block so that it outlives the proxy, which still forwards
        // to it.
        ProxyTheme proxy(&home);
        QCOMPARE(home, static_cast<QPlatformTheme *>(&proxy));
        // Both queries must give the base theme's answer, as the proxy passes them on.
        QCOMPARE(proxy.themeHint(QPlatformTheme::CursorFlashTime),
                 base.themeHint(QPlatformTheme::CursorFlashTime));
        QCOMPARE(proxy.usePlatformNativeDialog(QPlatformTheme::FileDialog),
                 base.usePlatformNativeDialog(QPlatformTheme::FileDialog));
    }
    // Leaving the block destroys the proxy, which must put the earlier pointer back; otherwise it
    // would point to a dead object.
    QCOMPARE(home, &base);
}

void TestFileDialog::proxyThemeFileIcons()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file has to exist on disk, so that it is seen as a regular file next to the folder and
    // the root.
    QFile file(dir.filePath(QStringLiteral("a.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QPlatformTheme base;
    QPlatformTheme *home = &base;
    ProxyTheme proxy(&home);
    // The icons come from the theme's own pixmaps and never from the shell.
    const QIcon fileIcon = proxy.fileIcon(QFileInfo(file.fileName()));
    const QIcon dirIcon = proxy.fileIcon(QFileInfo(dir.path()));
    const QIcon rootIcon = proxy.fileIcon(QFileInfo(QStringLiteral("/")));
    // Only whether an icon is null is compared, so the test holds whether or not the base theme
    // supplies a pixmap of that kind. File, folder and root each map to a different standard
    // pixmap.
    QCOMPARE(fileIcon.isNull(), base.standardPixmap(QPlatformTheme::FileIcon, QSizeF(40, 40)).isNull());
    QCOMPARE(dirIcon.isNull(), base.standardPixmap(QPlatformTheme::DirIcon, QSizeF(40, 40)).isNull());
    QCOMPARE(rootIcon.isNull(),
             base.standardPixmap(QPlatformTheme::DriveHDIcon, QSizeF(40, 40)).isNull());
}

void TestFileDialog::saveAppendsDefaultSuffix()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    GFileFilterSpec spec;
    spec.addType(QStringLiteral(".okr"), QStringLiteral("Ostrel Sheet"));
    // The name is typed without a suffix, and ".okr" from the filter specification has to be
    // added: "level" becomes "level.okr".
    answerFileDialog(dir.filePath(QStringLiteral("level")));
    const QString result = GFileDialog::getSaveFileName(nullptr, QStringLiteral("Save project"),
                                                        dir.path(), spec, false, false,
                                                        widgetDialog);
    QCOMPARE(result, dir.filePath(QStringLiteral("level.okr")));
}

void TestFileDialog::saveReturnsComposedPath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The same visible name in two encodings: "e" followed by the combining accent U+0301, and the
    // single character U+00E9. The first is typed and the second must come back.
    const QString decomposed = QStringLiteral("cafe\u0301.okr");
    const QString composed = QStringLiteral("caf\u00e9.okr");
    GFileFilterSpec spec;
    spec.addType(QStringLiteral(".okr"), QStringLiteral("Ostrel Sheet"));
    QList<bool> notified;
    GFileDialog::setResultNotification([&notified](bool chosen) { notified.append(chosen); });
    answerFileDialog(dir.filePath(decomposed));
    const QString result = GFileDialog::getSaveFileName(nullptr, QString(), dir.path(), spec,
                                                        true, true, widgetDialog);
    // The whole expected path is normalised, because the temporary folder's own path is part of
    // the result as well.
    QCOMPARE(result, dir.filePath(composed).normalized(QString::NormalizationForm_C));
    QVERIFY(result.endsWith(composed));
    // Comparing the complete list checks the number of calls too: exactly one, with true.
    QCOMPARE(notified, QList<bool>{true});
}

void TestFileDialog::cancelledSaveIsEmptyAndNotified()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<bool> notified;
    GFileDialog::setResultNotification([&notified](bool chosen) { notified.append(chosen); });
    // An empty path makes the queued answer reject the dialog.
    answerFileDialog(QString());
    const QString result = GFileDialog::getSaveFileName(nullptr, QString(), dir.path(),
                                                        GFileFilterSpec(), true, false,
                                                        widgetDialog);
    QVERIFY(result.isEmpty());
    // Cancelling is reported as well, as a single false, so a listener hears about both outcomes.
    QCOMPARE(notified, QList<bool>{false});
}

void TestFileDialog::openFileNotifiesAndComposes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("se\u0301rie.png"));
    QFile file(name);
    // Unlike saving, opening needs an existing file; the dialog would not accept the name
    // otherwise.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    GFileFilterSpec spec;
    spec.addType(QStringLiteral(".png"), QStringLiteral("PNG image"));
    QList<bool> notified;
    GFileDialog::setResultNotification([&notified](bool chosen) { notified.append(chosen); });
    answerFileDialog(name);
    const QString result = GFileDialog::getOpenFileName(nullptr, QString(), dir.path(), spec,
                                                        true, true, widgetDialog);
    // The path comes back composed although the file was created under the decomposed name.
    QCOMPARE(result, name.normalized(QString::NormalizationForm_C));
    QCOMPARE(notified, QList<bool>{true});
}

void TestFileDialog::openSeveralFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("hero.png"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QList<bool> notified;
    GFileDialog::setResultNotification([&notified](bool chosen) { notified.append(chosen); });
    answerFileDialog(name);
    const QStringList result = GFileDialog::getOpenFileNames(
        nullptr, QString(), dir.path(), QStringLiteral("Images (*.png)"), nullptr, widgetDialog);
    QCOMPARE(result, QStringList{name});
    // Choosing several files does not call the notification, in contrast to the single-file
    // functions.
    QVERIFY(notified.isEmpty());

    answerFileDialog(QString());
    QVERIFY(GFileDialog::getOpenFileNames(nullptr, QString(), dir.path(), QString(), nullptr,
                                          widgetDialog)
                .isEmpty());
}

void TestFileDialog::existingDirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("cafe\u0301"));
    // The folder must exist to be accepted, and it lies directly inside the starting folder so
    // that its bare name can be typed.
    QVERIFY(QDir().mkpath(folder));
    answerFileDialog(folder);
    const QString result = GFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Select search path"), dir.path(),
        QFileDialog::ShowDirsOnly | widgetDialog);
    QCOMPARE(result, folder.normalized(QString::NormalizationForm_C));

    // A cancelled folder choice gives an empty string, as a cancelled save does.
    answerFileDialog(QString());
    QVERIFY(GFileDialog::getExistingDirectory(nullptr, QString(), dir.path(),
                                              QFileDialog::ShowDirsOnly | widgetDialog)
                .isEmpty());
}

// Supplies the application object the dialogs need, and the moc code for the class above follows
// it.
QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"

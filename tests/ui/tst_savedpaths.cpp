/*
 * Checks that the export name and image name stored in a project still mean the same absolute
 * files after Save As has moved the project file. Each data row writes a project with
 * ProjectFileWriter, opens it in one window and saves it under a new path, then reopens the result
 * in a second window and publishes with Ctrl+P. The saved file carries the paths from one stage to
 * the next, so a path stored wrongly appears as a different name in the reopened model.
 * initTestCase has to run first, because it registers the two template exporters that the rows
 * look up by name.
 */
#include "../publish/testsupportpublish.h"
#include "testsupportpanels.h"

#include "element.h"
#include "elementlistmodel.h"
#include "exporterregistry.h"
#include "gaction.h"
#include "mainwindow.h"
#include "projectfilewriter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace publish;

namespace {

// A file that cannot be opened gives an empty array, so a publish that wrote nothing fails the
// content comparisons.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The paths a project stores (its export name, its image names) through Save As to another
// folder, another depth and another volume, a reopen and Ctrl+P: each names the file it named
// before, and an export name never chosen stays unchosen, so that Ctrl+P asks for one.
class TestSavedPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pathsNameTheSameFilesAfterSaveAs_data();
    void pathsNameTheSameFilesAfterSaveAs();

private:
    // XDG_CONFIG_HOME points here for the whole run, so the folder lives as long as the test
    // object.
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_exporterDir;
};

void TestSavedPaths::initTestCase()
{
    // Set before the first window exists, so that settings are looked up in this test's folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsDir.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_savedpaths"));
    panels::loadBuiltInExporters();
    // One file for the whole project: each body adds its name and a line break, so the single
    // crate gives "crate".
    ExporterFolder single;
    single.name = QStringLiteral("names-txt");
    single.templateText = "{% for body in bodies %}{{ body.name }}\n{% endfor %}";
    writeExporterFolder(m_exporterDir.path(), single);
    // One file for each body: the "--- crate.txt ---" line names the file and the line below it is
    // the content, "sprite crate".
    ExporterFolder multi;
    multi.name = QStringLiteral("names-multi");
    multi.multiFile = true;
    multi.templateText = "{% for body in bodies %}\n--- {{ body.name }}.txt ---\nsprite {{ body.name }}\n{% endfor %}\n";
    writeExporterFolder(m_exporterDir.path(), multi);
    ExporterRegistry::scanFolder(m_exporterDir.path());
    // QFAIL returns from this lambda alone. The test function runs on, but the row is counted as
    // failed.
    MainWindow::setErrorReporter([](QWidget *, const QString &title, const QString &text) {
        QFAIL(qPrintable(title + QStringLiteral(": ") + text));
    });
}

// Two modes, five export names and four targets make 40 rows, tagged like "file, empty,
// other-folder".
void TestSavedPaths::pathsNameTheSameFilesAfterSaveAs_data()
{
    QTest::addColumn<QString>("exportName"); // relative to the root; {other} another folder
    QTest::addColumn<QString>("savedAs");    // where Save As puts the project
    QTest::addColumn<bool>("multiFile");
    // The project starts as root/p/level.okr with its image in root/p/img.
    const QList<QPair<const char *, QString>> names = {{"empty", QString()},
                                                       {"relative", QStringLiteral("p/level")},
                                                       {"absolute", QStringLiteral("{other}/level")},
                                                       {"deeper", QStringLiteral("p/out/sub/level")},
                                                       {"shallower", QStringLiteral("level")}};
    // The project starts one folder deep, in p, so these lie beside it, three levels below it,
    // above it and on another file system.
    const QList<QPair<const char *, QString>> targets = {{"other-folder", QStringLiteral("q/level.okr")},
                                                         {"deeper", QStringLiteral("p/a/b/c/level.okr")},
                                                         {"shallower", QStringLiteral("level.okr")},
                                                         {"other-volume", QStringLiteral("{volume}/level.okr")}};
    for (bool multiFile : {false, true}) {
        for (const auto &[nameRow, name] : names) {
            for (const auto &[targetRow, target] : targets) {
                QTest::addRow("%s, %s, %s", multiFile ? "folder" : "file", nameRow, targetRow)
                    << name << target << multiFile;
            }
        }
    }
}

void TestSavedPaths::pathsNameTheSameFilesAfterSaveAs()
{
    QFETCH(QString, exportName);
    QFETCH(QString, savedAs);
    QFETCH(bool, multiFile);

    QTemporaryDir root;
    QTemporaryDir other;
    // Filled just in the rows that need a second volume; the folder goes away when the test
    // function returns.
    std::optional<QTemporaryDir> volume;
    if (savedAs.contains(QLatin1String("{volume}"))) {
        if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            QSKIP("no second volume (/dev/shm) to save to");
        volume.emplace(QStringLiteral("/dev/shm/ostrel-XXXXXX"));
        savedAs.replace(QLatin1String("{volume}"), volume->path());
    } else {
        savedAs = root.filePath(savedAs);
    }
    // The chooser below merely returns a path, so the target's folder has to exist before the
    // save.
    QDir().mkpath(QFileInfo(savedAs).path());
    QString exportPath;
    if (!exportName.isEmpty()) {
        exportPath = exportName.contains(QLatin1String("{other}"))
                         ? QString(exportName).replace(QLatin1String("{other}"), other.path())
                         : root.filePath(exportName);
        // A folder exporter needs its folder to exist. A file name just gets its suffix: in the
        // "deeper" rows root/p/out/sub does not exist yet, so the publish has to make it.
        if (multiFile)
            QVERIFY(QDir().mkpath(exportPath));
        else
            exportPath += QStringLiteral(".txt");
    }
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("p/img"))));
    const QString image = QDir(root.filePath(QStringLiteral("p/img"))).filePath(QStringLiteral("crate.png"));
    {
        // writePng writes into a QTemporaryDir, but the image has to lie in root/p/img, so it is
        // copied there before the temporary folder goes.
        QTemporaryDir images;
        QVERIFY(QFile::copy(panels::writePng(images, QStringLiteral("crate.png"), 32, 32), image));
    }
    const QString project = root.filePath(QStringLiteral("p/level.okr"));
    {
        // The document is gone before a window opens, so the windows know the project from its
        // file alone.
        ElementListModel document;
        document.setExporter(ExporterRegistry::findByName(multiFile ? QStringLiteral("names-multi") : QStringLiteral("names-txt")));
        document.addSpriteFromFile(image);
        if (!exportPath.isEmpty())
            document.setExportFileName(exportPath);
        QVERIFY(ProjectFileWriter().write(project, &document));
    }

    // Opened and saved under the new name, as the user does with Save As.
    {
        auto window = std::make_unique<MainWindow>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(window->loadDocument(project));
        window->setCurrentFile(project);
        // Compared before Save As as well, so that a path lost in the first write is not blamed on
        // Save As.
        QCOMPARE(window->model()->exportFileName(), exportPath);
        window->setSaveFileChooser([&savedAs](QWidget *, const QString &, const QString &, const GFileTypeList &) {
            return savedAs;
        });
        window->saveAsAction()->trigger();
        // Save As asks the system about its folders off the window's thread first.
        QTRY_VERIFY(!window->isSavingAs());
        QCOMPARE(window->currentFile(), savedAs);
    }

    // Reopened: the same files, and Ctrl+P publishes to the one the user chose, or asks.
    auto reopened = std::make_unique<MainWindow>();
    reopened->setAttribute(Qt::WA_DeleteOnClose, false);
    int asked = 0;
    // Both choosers count the call and return an empty name, which cancels the publish.
    reopened->setPublishFileChooser([&asked](QWidget *, const QString &, const QString &, const QString &, const QString &) {
        ++asked;
        return QString();
    });
    reopened->setPublishFolderChooser([&asked](QWidget *, const QString &, const QString &) {
        ++asked;
        return QString();
    });
    QVERIFY(reopened->loadDocument(savedAs));
    reopened->setCurrentFile(savedAs);
    // With level.txt in p and the project moved to p/a/b/c, a relative name would have to change
    // from level.txt to ../../../level.txt to pass here.
    QCOMPARE(reopened->model()->exportFileName(), exportPath);
    QCOMPARE(reopened->model()->elementAt(0)->imageFileNames(), QStringList{image});
    // The shortcut needs an active window, so the window is shown and activated before the key is
    // sent.
    reopened->show();
    QApplication::setActiveWindow(reopened.get());
    QVERIFY(QTest::qWaitForWindowActive(reopened.get()));
    QTest::keyClick(reopened.get(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY2(panels::publishEnds(*reopened), "the publish did not end");
    if (exportPath.isEmpty()) {
        QCOMPARE(asked, 1);
        // Nothing was published into a folder nobody chose.
        QCOMPARE(QDir(root.filePath(QStringLiteral("p"))).entryList(QDir::Files), QStringList{QStringLiteral("level.okr")});
        QCOMPARE(QDir(QFileInfo(savedAs).path()).entryList(QDir::Files), QStringList{QStringLiteral("level.okr")});
        return;
    }
    // The stored name was usable as it stood: the publish went to it without a question, and the
    // body took its name from crate.png.
    QCOMPARE(asked, 0);
    if (multiFile)
        QCOMPARE(readAll(QDir(exportPath).filePath(QStringLiteral("crate.txt"))).trimmed(), QByteArray("sprite crate"));
    else
        QCOMPARE(readAll(exportPath).trimmed(), QByteArray("crate"));
}

QTEST_MAIN(TestSavedPaths)
#include "tst_savedpaths.moc"

#include "error.h"
#include "filetools.h"
#include "forkedchild.h"
#include "gsettings.h"
#include "multifileoutput.h"
#include "projectfilewriter.h"
#include "publisher.h"
#include "sidefiles.h"
#include "smallfilesystem.h"
#include "testsupportpublish.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

using namespace publish;

// Every road that writes a file the user keeps, run in a child process whose files may not
// grow past a size limit (SIGXFSZ ignored, so a write past it fails with "File too large", as a
// full disk fails with "No space left on device"): the road fails with the system's reason, the
// earlier file keeps its bytes and no temporary file is left beside it.
class TestWriteLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pastTheLimit_data();
    void pastTheLimit();
    void putBackThatFails();
    void putBackWithoutHardLinks();
    void settingsPutBackThatFails();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Exporter> m_single;
    std::unique_ptr<Exporter> m_multi;
};

namespace {

// A failing disk, for the renames of a forked child: a rename onto a path ending in failRenameTo,
// and every rename that puts back an earlier file, fail with "Input/output error".
std::atomic<bool> renamesFail{false};
const char *failRenameTo = "";

// A disk that silently loses the end of a file, for a forked child: the store's new settings
// file is cut to this many bytes just before it is renamed into place, while the store's write
// itself reports no error.
std::atomic<qint64> cutSettingsAt{-1};

void cutBeforeRename(const char *from, const char *to)
{
    const qint64 cut = cutSettingsAt;
    const size_t length = std::strlen(to);
    if (cut >= 0 && std::strstr(from, ".~") == nullptr && length >= 11 && std::strcmp(to + length - 11, "Ostrel.conf") == 0)
        ::truncate(from, off_t(cut));
}

bool failsToRename(const char *from, const char *to)
{
    if (!renamesFail)
        return false;
    const size_t length = std::strlen(to);
    const size_t suffix = std::strlen(failRenameTo);
    return std::strstr(from, "-earlier-") != nullptr
            || (suffix > 0 && length >= suffix && std::strcmp(to + length - suffix, failRenameTo) == 0);
}

} // namespace

// A filesystem without hard links (vfat, exFAT), for a forked child: link fails as it fails there.
std::atomic<bool> linksFail{false};

extern "C" int link(const char *from, const char *to) noexcept
{
    using Link = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "link"));
    if (linksFail) {
        errno = EPERM;
        return -1;
    }
    return real(from, to);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    using Rename = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (failsToRename(from, to)) {
        errno = EIO;
        return -1;
    }
    cutBeforeRename(from, to);
    return real(from, to);
}

namespace {

// Every entry below folder, hidden ones included, relative path to content; a symbolic link to
// where it points.
QMap<QString, QByteArray> entriesBelow(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QFileInfo info(path);
        entries.insert(QDir(folder).relativeFilePath(path),
                       info.isSymLink() ? "-> " + QFile::encodeName(info.symLinkTarget())
                       : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                        : QByteArray("<folder>"));
    }
    return entries;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

void TestWriteLimits::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Each body gives a line of about 60 bytes, each file of the multi-file exporter about 1 KB.
    ExporterFolder single;
    single.name = "limits-single";
    single.templateText = "{% for body in bodies %}{{ body.name }} ......................................\n"
                          "{% endfor %}";
    m_single = loadExporter(m_dir.path(), single);
    ExporterFolder multi;
    multi.name = "limits-multi";
    multi.multiFile = true;
    multi.templateText = "{% for body in bodies %}--- {{ body.name }}.txt ---\n{{ body.name }} "
                         + QByteArray(1000, '.') + "\n{% endfor %}";
    m_multi = loadExporter(m_dir.path(), multi);
    QVERIFY(m_single && m_multi);
}

void TestWriteLimits::pastTheLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("target");  // relative to the row's folder; written before
    QTest::addColumn<int>("bodies");      // the size of the document, for the roads that publish or save
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("reason"); // the end of the road's error text

    // Writes larger than the file's buffer go straight to the system and come back short;
    // smaller ones fail only when the buffer is written out at the end.
    QTest::newRow("write-file-large") << 16384 << "out.bin" << 0 << "writeFile:100000" << "File too large";
    QTest::newRow("write-file-buffered") << 4096 << "out.bin" << 0 << "writeFile:9000" << "File too large";
    QTest::newRow("copy-file") << 4096 << "copy.bin" << 0 << "copyFile:9000" << "File too large";
    QTest::newRow("copy-folder") << 4096 << "copies/b.bin" << 0 << "copyFolder:9000" << "File too large";
    QTest::newRow("project-save-large") << 16384 << "project.okr" << 3000 << "saveProject" << "File too large";
    QTest::newRow("project-save-buffered") << 1024 << "project.okr" << 60 << "saveProject" << "File too large";
    QTest::newRow("publish-single-large") << 16384 << "out.json" << 2000 << "publishSingle" << "File too large";
    QTest::newRow("publish-single-buffered") << 4096 << "out.json" << 150 << "publishSingle" << "File too large";
    QTest::newRow("publish-multi") << 512 << "multi/b1.txt" << 6 << "publishMulti" << "File too large";
    // Names a user may have given files of the output folder, much like those of a publish.
    QTest::newRow("publish-multi-lookalikes") << 512 << "multi/b1.txt" << 6 << "publishMultiLookalikes"
                                              << "File too large";
    // "new" has no earlier settings file; "link" is a link into a folder of the user's dotfiles.
    QTest::newRow("settings-large") << 16384 << "Ostrel.conf" << 0 << "settings:100000" << "File too large";
    QTest::newRow("settings-buffered") << 4096 << "Ostrel.conf" << 0 << "settings:9000" << "File too large";
    QTest::newRow("settings-new") << 4096 << "Ostrel.conf" << 0 << "settingsNew:9000" << "File too large";
    QTest::newRow("settings-link") << 4096 << "Ostrel.conf" << 0 << "settingsLink:9000" << "File too large";
    // The event loop runs between the change and the sync.
    QTest::newRow("settings-event-loop") << 4096 << "Ostrel.conf" << 0 << "settingsEventLoop:9000" << "File too large";
    // Not one byte of the new content fits: the file the store commits is empty.
    QTest::newRow("settings-nothing-fits") << 0 << "Ostrel.conf" << 0 << "settings:100" << "File too large";
    // No hard links: the earlier bytes are kept and put back, and the check still runs.
    QTest::newRow("settings-no-hard-links") << 4096 << "Ostrel.conf" << 0 << "settingsNoLinks:9000" << "File too large";
    // The store reports a whole write of a file that lost its end (-1: no file-size limit, the file
    // cut after its first empty line, so that every line left reads whole; -3: cut to nothing).
    const QString lost = "not every setting reached the file";
    QTest::newRow("settings-cut-at-line-end") << -1 << "Ostrel.conf" << 0 << "settings:100" << lost;
    QTest::newRow("settings-link-cut-at-line-end") << -1 << "Ostrel.conf" << 0 << "settingsLink:100" << lost;
    QTest::newRow("settings-no-hard-links-cut-at-line-end") << -1 << "Ostrel.conf" << 0 << "settingsNoLinks:100" << lost;
    QTest::newRow("settings-emptied") << -3 << "Ostrel.conf" << 0 << "settings:100" << lost;
    QTest::newRow("settings-link-emptied-no-hard-links") << -3 << "Ostrel.conf" << 0 << "settingsLinkNoLinks:100" << lost;
    // A small file system with one page free (-2: no file-size limit), with and without hard links.
    QTest::newRow("settings-full-disk") << -2 << "Ostrel.conf" << 0 << "settingsFullDisk:9000"
                                        << "No space left on device";
    QTest::newRow("settings-full-disk-no-hard-links") << -2 << "Ostrel.conf" << 0 << "settingsFullDiskNoLinks:9000"
                                                      << "No space left on device";
}

void TestWriteLimits::pastTheLimit()
{
    QFETCH(int, limit);
    QFETCH(QString, target);
    QFETCH(int, bodies);
    QFETCH(QString, road);
    QFETCH(QString, reason);

    const QString folder = m_dir.filePath(QString("row-%1").arg(QTest::currentDataTag()));
    const QString targetPath = folder + "/" + target;
    const QString kind = road.section(':', 0, 0);
    const QByteArray data(road.section(':', 1).toInt(), 'x');
    const QByteArray earlierSettings = "[General]\nkept=earlier\n\n[updater]\nskippedversions=1.2\n";
    const auto writeSettings = [&](const QString &file) {
        GSettingsBase::setSettingsFile(file);
        GSettings settings;
        settings.setValue("kept", "later");
        settings.beginGroup("tracer");
        settings.setValue("large", QString(data));
        if (kind == "settingsEventLoop")
            QCoreApplication::sendPostedEvents();
        settings.sync();
        settings.endGroup();
        GSettingsBase::setSettingsFile(QString());
        return settings.status() == QSettings::AccessError ? settings.failureText() : QString();
    };
    qint64 cut = limit == -3 ? 0 : -1;
    if (limit == -1) {
        // The whole file as the store writes it, cut after its first empty line.
        const QString scratch = m_dir.filePath(QString("scratch-%1.conf").arg(QTest::currentDataTag()));
        writeBytes(scratch, earlierSettings);
        QCOMPARE(writeSettings(scratch), QString());
        QFile whole(scratch);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        cut = bytes.indexOf("\n\n") + 2;
        QVERIFY(cut > 2 && cut < bytes.size());
    }
    const bool fullDisk = kind.startsWith("settingsFullDisk");
    std::optional<SmallFileSystem> small;
    if (fullDisk) {
        QVERIFY(QDir().mkpath(folder));
        if (!small.emplace(folder).isMounted())
            QSKIP("no tmpfs can be mounted here");
        writeBytes(targetPath, earlierSettings);
        QVERIFY(small->leaveOnePageFree(folder + "/filler"));
    }
    if (kind == "settingsNew") {
        writeBytes(folder + "/earlier.txt", "earlier bytes\n");
    } else if (kind.startsWith("settingsLink")) {
        writeBytes(folder + "/dotfiles/Ostrel.conf", earlierSettings);
        QVERIFY(QFile::link("dotfiles/Ostrel.conf", targetPath));
    } else if (kind.startsWith("settings") && !fullDisk) {
        writeBytes(targetPath, earlierSettings);
    } else if (!fullDisk) {
        writeBytes(targetPath, "earlier bytes\n");
    }
    if (kind == "publishMultiLookalikes") {
        for (const char *name : {"release.publish-2024-05", "notes.publish-99999-1", "draft.json.publish-99998-keep3",
                                 "b1.txt.publish-99997-0", "b2.txt.publish-99996-keep1"})
            writeBytes(QFileInfo(targetPath).path() + "/" + name, "the user's own " + QByteArray(name));
    }
    if (kind == "copyFile" || kind == "copyFolder")
        writeBytes(m_dir.filePath(QString("source-%1/b.bin").arg(QTest::currentDataTag())), data);

    ElementListModel document;
    document.setExporter(kind.startsWith("publishMulti") ? m_multi.get() : m_single.get());
    for (int i = 1; i <= bodies; ++i)
        addBody(document, QString("b%1").arg(i), QSize(4, 4), QPointF(2, 2));
    const QMap<QString, QByteArray> before = entriesBelow(folder);
    QVERIFY(!before.isEmpty());

    const bool noLinks = kind.contains("NoLinks");
    const ForkedChild::Result result = ForkedChild::run([limit, noLinks, cut] {
        if (limit >= 0)
            ForkedChild::limitFileSize(rlim_t(limit));
        linksFail = noLinks;
        cutSettingsAt = cut;
    }, [&]() {
        if (kind == "writeFile") {
            FileTools::writeFile(targetPath, data);
        } else if (kind == "copyFile") {
            FileTools::copyFile(m_dir.filePath(QString("source-%1/b.bin").arg(QTest::currentDataTag())), targetPath);
        } else if (kind == "copyFolder") {
            FileTools::copyFolder(m_dir.filePath(QString("source-%1").arg(QTest::currentDataTag())),
                                  QFileInfo(targetPath).path());
        } else if (kind == "saveProject") {
            ProjectFileWriter writer;
            if (!writer.write(targetPath, &document))
                throw Error(FileTools::writeFailureText(targetPath, writer.errorString()));
        } else if (kind.startsWith("settings")) {
            const QString failure = writeSettings(targetPath);
            if (!failure.isEmpty())
                throw Error(failure);
        } else if (kind == "publishSingle") {
            publishProject(targetPath, document);
        } else {
            publishProject(QFileInfo(targetPath).path(), document);
        }
        return QString();
    });

    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.text, FileTools::writeFailureText(targetPath, reason));
    QCOMPARE(entriesBelow(folder), before);
}

namespace {

// A multi-file publish of b1.txt to b4.txt, in a forked child, whose rename onto b3.txt fails.
ForkedChild::Result commitFourFilesFailingAtThird(const QString &folder, bool withoutHardLinks)
{
    return ForkedChild::run(
            [withoutHardLinks] {
                linksFail = withoutHardLinks;
                failRenameTo = "/b3.txt";
                renamesFail = true;
            },
            [&]() {
                MultiFileOutput output(folder);
                output.write("--- b1.txt ---\nnew b1\n--- b2.txt ---\nnew b2\n--- b3.txt ---\nnew b3\n"
                             "--- b4.txt ---\nnew b4\n");
                if (output.finish())
                    output.commit();
                return QString();
            });
}

} // namespace

void TestWriteLimits::putBackThatFails()
{
    // The third file cannot be renamed into place, and neither of the two replaced before it can
    // be put back: they keep their new content, and their earlier content stays in the copies the
    // message names.
    const QString folder = m_dir.filePath("put-back");
    for (int i = 1; i <= 4; ++i)
        writeBytes(folder + QString("/b%1.txt").arg(i), "earlier b" + QByteArray::number(i) + "\n");

    const ForkedChild::Result result = commitFourFilesFailingAtThird(folder, false);

    QCOMPARE(result.exitCode, 10);
    const QStringList lines = result.text.split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), FileTools::writeFailureText(folder + "/b3.txt", "Input/output error"));
    QMap<QString, QByteArray> expected{{"b1.txt", "new b1"}, {"b2.txt", "new b2"},
                                       {"b3.txt", "earlier b3\n"}, {"b4.txt", "earlier b4\n"}};
    for (int i = 0; i < 2; ++i) {
        const QString file = folder + QString("/b%1.txt").arg(2 - i);
        const QString start = file + " keeps its new content: its earlier content could not be put back "
                                     "(Input/output error) and is kept in ";
        QVERIFY2(lines.at(1 + i).startsWith(start), qPrintable(lines.at(1 + i)));
        const QString copy = lines.at(1 + i).mid(start.size());
        QCOMPARE(QFileInfo(copy).absolutePath(), folder);
        expected.insert(QFileInfo(copy).fileName(), "earlier b" + QByteArray::number(2 - i) + "\n");
    }
    QCOMPARE(entriesBelow(folder), expected);

    // The copies the message named stay through the next publish into the folder.
    writeMultiFileOutput(folder, "--- b1.txt ---\nagain b1\n");
    expected.insert("b1.txt", "again b1");
    QCOMPARE(entriesBelow(folder), expected);
}

void TestWriteLimits::putBackWithoutHardLinks()
{
    // Without hard links the earlier files are kept as their bytes: when the third file cannot be
    // renamed into place, the two replaced before it get their earlier bytes back.
    const QString folder = m_dir.filePath("put-back-no-links");
    for (int i = 1; i <= 4; ++i)
        writeBytes(folder + QString("/b%1.txt").arg(i), "earlier b" + QByteArray::number(i) + "\n");
    const QMap<QString, QByteArray> before = entriesBelow(folder);

    const ForkedChild::Result result = commitFourFilesFailingAtThird(folder, true);

    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.text, FileTools::writeFailureText(folder + "/b3.txt", "Input/output error"));
    QCOMPARE(entriesBelow(folder), before);
}

void TestWriteLimits::settingsPutBackThatFails()
{
    // The written settings file lost its end and the earlier one cannot be renamed back: the
    // failure says so, the log names the copy, and the copy stays through the next write.
    const QString folder = m_dir.filePath("settings-put-back");
    const QString file = folder + "/Ostrel.conf";
    const QByteArray earlier = "[General]\nkept=earlier\n";
    writeBytes(file, earlier);
    const ForkedChild::Result result = ForkedChild::run(
            [] {
                failRenameTo = "";
                renamesFail = true;
                cutSettingsAt = 0;
            },
            [&]() {
                GSettingsBase::setSettingsFile(file);
                GSettings settings;
                settings.setValue("kept", "later");
                settings.sync();
                return settings.failureText();
            });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, FileTools::writeFailureText(file, "not every setting reached the file"));
    const QStringList copies = QDir(folder).entryList({"Ostrel.conf.~*-earlier-*"}, QDir::Files | QDir::Hidden);
    QCOMPARE(copies.size(), 1);
    const QString copy = folder + "/" + copies.first();

    GSettingsBase::setSettingsFile(file);
    {
        GSettings settings;
        settings.setValue("kept", "again");
        settings.sync();
        QCOMPARE(settings.failureText(), QString());
    }
    GSettingsBase::setSettingsFile(QString());
    QMap<QString, QByteArray> entries = entriesBelow(folder);
    QCOMPARE(entries.keys(), QStringList({"Ostrel.conf", copies.first()}));
    QCOMPARE(entries.value(copies.first()), earlier);
    QCOMPARE(QSettings(copy, QSettings::IniFormat).value("kept").toString(), QString("earlier"));
}

QTEST_MAIN(TestWriteLimits)
#include "tst_writelimits.moc"

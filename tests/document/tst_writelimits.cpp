#include "error.h"
#include "filetools.h"
#include "gsettings.h"
#include "projectfilewriter.h"
#include "publisher.h"
#include "testsupportpublish.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Exporter> m_single;
    std::unique_ptr<Exporter> m_multi;
};

namespace {

using Road = std::function<void(const QString &target)>;

struct ChildResult
{
    int exitCode = -1; // 0 when the road returned, 10 when it threw Error
    QString error;
};

// Runs road in a forked child that may write no file beyond limit bytes. The child reports its
// Error text through a pipe; a child that does not end within 20 s is killed.
ChildResult runLimited(rlim_t limit, const std::function<void()> &road)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit fileSize = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        int code = 0;
        QByteArray text;
        try {
            road();
        } catch (const Error &error) {
            code = 10;
            text = error.text().toUtf8();
        }
        for (qsizetype at = 0; at < text.size();) {
            const ssize_t written = ::write(channel[1], text.constData() + at, size_t(text.size() - at));
            if (written <= 0)
                break;
            at += written;
        }
        ::_exit(code);
    }
    ::close(channel[1]);
    ChildResult result;
    if (child < 0) {
        ::close(channel[0]);
        return result;
    }
    QByteArray text;
    bool ended = false; // the child closed its end of the pipe
    struct pollfd watched = {channel[0], POLLIN, 0};
    while (::poll(&watched, 1, 20000) > 0) {
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        text.append(buffer, got);
    }
    ::close(channel[0]);
    int status = 0;
    if (!ended)
        ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (!ended)
        return result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.error = QString::fromUtf8(text);
    return result;
}

// Every entry below folder, hidden ones included, relative path to content.
QMap<QString, QByteArray> entriesBelow(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        entries.insert(QDir(folder).relativeFilePath(path),
                       file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>"));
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
    // The settings store tells no reason, only its status; "new" has no earlier settings file.
    QTest::newRow("settings-large") << 16384 << "Ostrel.conf" << 0 << "settings:100000" << "AccessError";
    QTest::newRow("settings-buffered") << 4096 << "Ostrel.conf" << 0 << "settings:9000" << "AccessError";
    QTest::newRow("settings-new") << 4096 << "Ostrel.conf" << 0 << "settingsNew:9000" << "AccessError";
    // The event loop runs between the change and the sync.
    QTest::newRow("settings-event-loop") << 4096 << "Ostrel.conf" << 0 << "settingsEventLoop:9000" << "AccessError";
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
    if (kind == "settingsNew")
        writeBytes(folder + "/earlier.txt", "earlier bytes\n");
    else if (kind.startsWith("settings"))
        writeBytes(targetPath, "[General]\nkept=earlier\n\n[updater]\nskippedversions=1.2\n");
    else
        writeBytes(targetPath, "earlier bytes\n");
    const QByteArray data(road.section(':', 1).toInt(), 'x');
    if (kind == "copyFile" || kind == "copyFolder")
        writeBytes(m_dir.filePath(QString("source-%1/b.bin").arg(QTest::currentDataTag())), data);

    ElementListModel document;
    document.setExporter(kind == "publishMulti" ? m_multi.get() : m_single.get());
    for (int i = 1; i <= bodies; ++i)
        addBody(document, QString("b%1").arg(i), QSize(4, 4), QPointF(2, 2));
    const QMap<QString, QByteArray> before = entriesBelow(folder);
    QVERIFY(!before.isEmpty());

    const ChildResult result = runLimited(rlim_t(limit), [&]() {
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
            GSettingsBase::setSettingsFile(targetPath);
            GSettings settings;
            settings.setValue("kept", "later");
            settings.beginGroup("tracer");
            settings.setValue("large", QString(data));
            if (kind == "settingsEventLoop")
                QCoreApplication::sendPostedEvents();
            settings.sync();
            if (settings.status() == QSettings::AccessError)
                throw Error(FileTools::writeFailureText(targetPath, "AccessError"));
            settings.endGroup();
        } else if (kind == "publishSingle") {
            publishProject(targetPath, document);
        } else {
            publishProject(QFileInfo(targetPath).path(), document);
        }
    });

    QCOMPARE(result.exitCode, 10);
    QCOMPARE(result.error, FileTools::writeFailureText(targetPath, reason));
    QCOMPARE(entriesBelow(folder), before);
}

QTEST_MAIN(TestWriteLimits)
#include "tst_writelimits.moc"

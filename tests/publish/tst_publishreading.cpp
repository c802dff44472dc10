#include "addresssanitizer.h"
#include "filework.h"
#include "error.h"
#include "plainfiles.h"
#include "processfreezer.h"
#include "processmemory.h"
#include "publisher.h"
#include "publishjob.h"
#include "renderprotocol.h"
#include "scopedenvironment.h"
#include "testsupportpublish.h"
#include "testsupportrenderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace publish;
using RenderProtocol::Frame;

// The renderer's answer is read, and its files staged, while the thread that drives the publish
// (the window's) is busy elsewhere: that thread only hears how the answer ended. Ending the
// publish meanwhile ends the reading at once and leaves no staged file.
class TestPublishReading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answerReadWhileTheDrivingThreadIsBusy_data();
    void answerReadWhileTheDrivingThreadIsBusy();
    void endedWhileTheRendererCannotEnd_data();
    void endedWhileTheRendererCannotEnd();
    void largeAnswerNeverHeldWhole_data();
    void largeAnswerNeverHeldWhole();

private:
    QTemporaryDir m_dir;
};

namespace {

// A process this one started and has not reaped: its name and state ('Z' once it has ended).
struct Child
{
    pid_t pid = 0;
    QByteArray name;
    char state = '?';
};

QList<Child> children()
{
    QList<Child> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).toInt() != ::getpid())
            continue;
        found.append({pid_t(entry.toInt()), line.mid(open + 1, close - open - 1), fields.at(0).isEmpty() ? '?' : fields.at(0).at(0)});
    }
    return found;
}

bool childRuns(const QByteArray &name)
{
    for (const Child &child : children()) {
        if (child.name == name && child.state != 'Z')
            return true;
    }
    return false;
}

bool childLeft(const QByteArray &name)
{
    for (const Child &child : children()) {
        if (child.name == name)
            return true;
    }
    return false;
}

// The threads of this process with that name.
int threadsNamed(const QByteArray &name)
{
    int count = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

// Waits for the condition while this thread handles no event at all; false when it has not held
// after a bound far past what a busy machine takes.
bool holdsWithoutEvents(const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 60000)
            return false;
        QThread::msleep(2);
    }
    return true;
}

enum class Ending { Publish, Fail, Cancel, Destroy, PastTheBound };

} // namespace

void TestPublishReading::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestPublishReading::answerReadWhileTheDrivingThreadIsBusy_data()
{
    QTest::addColumn<QByteArray>("fake");   // the program in the renderer's place
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("result");    // the failure text after the output folder, or "published"

    // Two files; the second one's marker ends the first, which is then staged.
    const QByteArray parts = printedFrame(Frame::Loaded) + "; " + printedFrame(Frame::Part, "--- a.txt ---\nnew a\n--- b.t")
                             + "; " + printedFrame(Frame::Part, "xt ---\nnew b\n");
    QTest::newRow("published") << parts + "; " + printedFrame(Frame::Rendered) << Ending::Publish << "published";
    QTest::newRow("template error") << parts + "; " + printedFrame(Frame::Failed, "why") << Ending::Fail << ": why";
    QTest::newRow("cancelled") << parts + "; exec sleep 600" << Ending::Cancel << "published";
    QTest::newRow("destroyed") << parts + "; exec sleep 600" << Ending::Destroy << "";
    // No frame, and no end: the reader stops it past the bound.
    QTest::newRow("past the bound") << QByteArray("exec yes") << Ending::PastTheBound
                                    << "The template engine stopped while rendering template.txt: its answer could not be read";
}

void TestPublishReading::answerReadWhileTheDrivingThreadIsBusy()
{
    QFETCH(QByteArray, fake);
    QFETCH(Ending, ending);
    QFETCH(QString, result);

    ExporterFolder spec;
    spec.name = QString("reading-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    spec.multiFile = true;
    spec.templateText = "unused";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "crate", QSize(10, 10), QPointF(5, 5));
    const QString folder = m_dir.filePath(spec.name + "-out");
    QVERIFY(QDir().mkpath(folder));
    PlainFiles::make(folder + "/b.txt", "earlier b\n");
    const auto entries = [&folder] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };

    // The renderer starts once the look at the exporter's folder has answered, between events; it
    // answers once this thread has stopped handling them.
    const QString started = m_dir.filePath(spec.name + ".started");
    const QString go = m_dir.filePath(spec.name + ".go");
    const FakeRenderer renderer(m_dir.path(), "touch '" + QFile::encodeName(started) + "'; while [ ! -e '"
                                                  + QFile::encodeName(go) + "' ]; do sleep 0.01; done; " + fake);
    std::optional<ScopedEnvironment> memory;
    if (ending == Ending::PastTheBound)
        memory.emplace("OSTREL_RENDER_MEMORY_MIB", "64");
    auto job = std::make_unique<PublishJob>(folder, document);
    QSignalSpy finished(job.get(), &PublishJob::finished);
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 60000);
    PlainFiles::make(go, "");

    // From here this thread handles no event until the reading has done its part.
    if (ending == Ending::PastTheBound) {
        QVERIFY2(holdsWithoutEvents([] { return childLeft("yes") && !childRuns("yes"); }),
                 "the answer past the bound did not end the renderer while this thread was busy");
    } else {
        QVERIFY2(holdsWithoutEvents([&entries] { return entries().size() > 1; }),
                 "the first file was not staged while this thread was busy");
    }

    switch (ending) {
    case Ending::Cancel:
        job->cancel();
        // The reading ends on its own once cancel has returned, and takes its staged file with it.
        QVERIFY(job->isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(job->hasEnded(), 20000);
        QCOMPARE(threadsNamed("publish-read"), 0);
        QCOMPARE(entries(), QStringList({"b.txt"}));
        QVERIFY(!job->failure());
        QTRY_VERIFY_WITH_TIMEOUT(!childLeft("sleep"), 20000);
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        break;
    case Ending::Destroy: {
        QElapsedTimer took;
        took.start();
        job.reset();
        // The renderer would hold its answer open for ten minutes: the reading did not wait for it.
        QVERIFY2(took.elapsed() < 20000, qPrintable(QString("destruction took %1 ms").arg(took.elapsed())));
        // The reading ends on its own, and takes its staged file with it.
        QTRY_VERIFY_WITH_TIMEOUT(FileWork::running() == 0, 20000);
        QCOMPARE(threadsNamed("publish-read"), 0);
        QCOMPARE(entries(), QStringList({"b.txt"}));
        QTRY_VERIFY_WITH_TIMEOUT(!childLeft("sleep"), 20000);
        break;
    }
    default:
        QTRY_VERIFY_WITH_TIMEOUT(job->isFinished(), 60000);
        QTRY_COMPARE(finished.count(), 1);
        // What a failed publish staged goes on a thread of its own once the publish has ended.
        QTRY_VERIFY_WITH_TIMEOUT(job->hasEnded(), 20000);
        QCOMPARE(threadsNamed("publish-read"), 0);
        if (result == "published") {
            QCOMPARE(failureText(*job), result);
            QCOMPARE(entries(), QStringList({"a.txt", "b.txt"}));
            QCOMPARE(PlainFiles::contents(folder + "/a.txt"), QByteArray("new a"));
            QCOMPARE(PlainFiles::contents(folder + "/b.txt"), QByteArray("new b"));
        } else {
            QCOMPARE(failureText(*job), result.startsWith(": ") ? "Failed to write " + folder + result : result);
            QCOMPARE(entries(), QStringList({"b.txt"}));
            QCOMPARE(PlainFiles::contents(folder + "/b.txt"), QByteArray("earlier b\n"));
        }
        break;
    }
}

void TestPublishReading::endedWhileTheRendererCannotEnd_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("cancelled") << Ending::Cancel;
    QTest::newRow("destroyed") << Ending::Destroy;
}

// A killed renderer that the system does not end for a while (stuck on a hung mount) is not
// waited for: cancel and the publish's end return while it is still there, and the event loop
// reaps it once the system lets it end. The earlier file stays.
void TestPublishReading::endedWhileTheRendererCannotEnd()
{
    QFETCH(Ending, ending);

    using namespace std::chrono_literals;
    // Far past what a cancel takes on a busy machine; a cancel that waits for the renderer
    // returns only once it is let go.
    ProcessFreezer freezer(30s);
    if (!freezer.skipReason().isEmpty())
        QSKIP(qPrintable(freezer.skipReason()));

    ExporterFolder spec;
    spec.name = QString("held-%1").arg(QTest::currentDataTag());
    spec.templateText = "unused";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    addBody(document, "crate", QSize(10, 10), QPointF(5, 5));
    const QString folder = m_dir.filePath(spec.name + "-out");
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + "/out.txt";
    PlainFiles::make(output, "earlier\n");

    const QString pidFile = m_dir.filePath(spec.name + ".pid");
    const FakeRenderer renderer(m_dir.path(), "echo $$ > '" + QFile::encodeName(pidFile) + "'; exec sleep 600");
    auto job = std::make_unique<PublishJob>(output, document);
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(PlainFiles::contents(pidFile).endsWith('\n'), 60000);
    const pid_t pid = pid_t(PlainFiles::contents(pidFile).trimmed().toInt());
    QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(PlainFiles::contents(QString("/proc/%1/comm").arg(pid)), QByteArray("sleep\n"), 60000);
    QVERIFY(freezer.freeze(pid));

    if (ending == Ending::Cancel) {
        job->cancel();
        QVERIFY2(ProcessFreezer::runs(pid), "cancel waited for the killed renderer");
    }
    job.reset();
    QVERIFY2(ProcessFreezer::runs(pid), "the publish's end waited for the killed renderer");

    freezer.thaw();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QString("/proc/%1").arg(pid)), 20000);
    QCOMPARE(PlainFiles::contents(output), QByteArray("earlier\n"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"out.txt"}));
}

void TestPublishReading::largeAnswerNeverHeldWhole_data()
{
    QTest::addColumn<bool>("multiFile");
    QTest::newRow("one file") << false;
    QTest::newRow("a file per body") << true;
}

// An answer of 96 MiB goes to its files as it arrives: this process's peak grows by a fraction of
// it, where an answer held whole beside the files it is staged into would add all of it.
void TestPublishReading::largeAnswerNeverHeldWhole()
{
    QFETCH(bool, multiFile);

    constexpr int bodies = 96;
    // 1 MiB of text per body, in lines.
    const QByteArray line = QByteArray(99, 'x') + "\n";
    const QByteArray mebibyte = line.repeated((1 << 20) / line.size()) + QByteArray((1 << 20) % line.size(), 'y');
    ExporterFolder spec;
    spec.name = QString("large-%1").arg(multiFile ? "multi" : "single");
    spec.multiFile = multiFile;
    spec.templateText = "{% for body in bodies %}" + QByteArray(multiFile ? "--- {{ body.name }}.txt ---\n" : "") + mebibyte
                        + "\n\n{% endfor %}";
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    for (int i = 0; i < bodies; ++i)
        addBody(document, QString("b%1").arg(i), QSize(4, 4), QPointF(2, 2));
    const QString folder = m_dir.filePath(spec.name + "-out");
    QVERIFY(QDir().mkpath(folder));
    const QString output = multiFile ? folder : folder + "/out.txt";

    if (!resetPeakMemory())
        QSKIP("the system does not set the peak memory back");
    const qint64 before = residentKiB();
    publishProject(output, document);
    const qint64 grown = peakMemoryKiB() - before;

    if (multiFile) {
        QCOMPARE(PlainFiles::namesIn(folder).size(), bodies);
        QCOMPARE(PlainFiles::contents(folder + "/b95.txt").left(mebibyte.size()), mebibyte);
    } else {
        QVERIFY(QFileInfo(output).size() >= qint64(bodies) * mebibyte.size());
    }
    QVERIFY2(grown < 32 * 1024, qPrintable(QString("the peak grew by %1 MiB").arg(grown / 1024)));
}

OSTREL_TEST_SMALL_QUARANTINE()

QTEST_GUILESS_MAIN(TestPublishReading)
#include "tst_publishreading.moc"

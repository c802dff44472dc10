#include "filework.h"
#include "error.h"
#include "plainfiles.h"
#include "publisher.h"
#include "publishjob.h"
#include "testsupportpublish.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace publish;

// A publish driven by the event loop writes its files while the event loop runs: its result
// arrives only once the files are written, and a job ended while it writes (the window closed)
// waits for the write, so that every file holds its new content whole.
class TestPublishWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jobEndedWhileWriting_data();
    void jobEndedWhileWriting();

private:
    QTemporaryDir m_dir;
};

void TestPublishWrite::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestPublishWrite::jobEndedWhileWriting_data()
{
    QTest::addColumn<bool>("multiFile");
    QTest::addColumn<int>("bodies");
    QTest::addColumn<QByteArray>("templateText");

    // About 30 MB in one file: a line for every pair of bodies.
    QTest::newRow("single-file") << false << 500
                                 << QByteArray("{% for a in bodies %}{% for b in bodies %}{{ a.name }} with {{ b.name }}: "
                                               "..........................................................\n"
                                               "{% endfor %}{% endfor %}");
    // 1500 files of a few lines each.
    QTest::newRow("many-files") << true << 1500
                                << QByteArray("{% for b in bodies %}\n--- part{{ forloop.counter }}.txt ---\n"
                                              "name {{ b.name }}\nof {{ bodies|length }} bodies\n{% endfor %}\n");
}

void TestPublishWrite::jobEndedWhileWriting()
{
    QFETCH(bool, multiFile);
    QFETCH(int, bodies);
    QFETCH(QByteArray, templateText);

    ExporterFolder spec;
    spec.name = QString("write-%1").arg(QTest::currentDataTag());
    spec.multiFile = multiFile;
    spec.templateText = templateText;
    const auto exporter = loadExporter(m_dir.path(), spec);
    ElementListModel document;
    document.setExporter(exporter.get());
    for (int b = 0; b < bodies; ++b)
        addBody(document, QString("body %1").arg(b), QSize(10, 10), QPointF(5, 5));

    const QString folder = m_dir.filePath(QString("out-%1").arg(QTest::currentDataTag()));
    const QString reference = m_dir.filePath(QString("reference-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(reference));
    const QString output = multiFile ? folder : folder + "/out.txt";
    try {
        // What the publish writes, and the earlier files it writes over.
        publishProject(multiFile ? reference : reference + "/out.txt", document);
        publishProject(output, document);
    } catch (const Error &error) {
        QFAIL(qPrintable(error.text()));
    }
    const QMap<QString, QByteArray> expected = PlainFiles::below(reference);
    QVERIFY(!expected.isEmpty());
    // The earlier files differ from the new ones.
    for (const QString &name : expected.keys())
        PlainFiles::make(folder + "/" + name, "earlier\n");

    auto job = std::make_unique<PublishJob>(output, document);
    QSignalSpy finished(job.get(), &PublishJob::finished);
    job->start();
    QElapsedTimer waited;
    waited.start();
    bool writing = false;
    while (!writing && finished.isEmpty() && waited.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        writing = job->isWriting();
    }
    if (!writing)
        QSKIP("the write ended before it could be seen under way");
    // The result comes once the files are written, not before.
    QCOMPARE(finished.count(), 0);
    // The job goes at once; the write goes on on its own thread and is never cut.
    job.reset();
    QTRY_VERIFY_WITH_TIMEOUT(FileWork::running() == 0, 120000);
    QCOMPARE(PlainFiles::below(folder), expected);
}

QTEST_GUILESS_MAIN(TestPublishWrite)
#include "tst_publishwrite.moc"

/*
 * Checks where crash dumps are kept, how they are encoded, which ones a look picks up and who may
 * enter their folder. Before each test, init() points the cache at a new temporary folder and
 * forgets the last recorded look, so no test sees the dumps or the time of another. Tests place
 * files with writeDump(), which sets a chosen modification time, and read results back through
 * decoded(). Times are taken relative to now, because the collector selects by them.
 */
#include "crashdumpfolder.h"
#include "gcrashlogcollector.h"
#include "gsettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The collector over dump files written by hand into an isolated cache folder.
class TestCrashLogCollector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void folderIsNamedAfterTheApplication();
    void encodingIsCompressedBase64();
    void dumpsSinceInNameOrder();
    void everyLookIsRecorded();
    void largeDumpIsReadOnlyInPart();
    void privateFolder();

private:
    QString writeDump(const QString &name, const QByteArray &content, const QDateTime &modified);
    // Undoes the encoding in reverse order: base64 first, then Qt's compression.
    static QByteArray decoded(const QString &encoded) { return qUncompress(QByteArray::fromBase64(encoded.toLatin1())); }

    std::unique_ptr<QTemporaryDir> m_cache;
};

void TestCrashLogCollector::initTestCase()
{
    // Set before any test asks for the folder, whose expected name holds the application's name in
    // lower case.
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
}

void TestCrashLogCollector::init()
{
    // Replacing the pointer also deletes the previous test's folder with its dumps.
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cache->isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
    // Without a recorded time the next look counts as the first one, which everyLookIsRecorded()
    // relies on.
    GSettings().remove(QStringLiteral("crashlogger-last-check"));
}

QString TestCrashLogCollector::writeDump(const QString &name, const QByteArray &content, const QDateTime &modified)
{
    QDir().mkpath(crashDumpFolder());
    QFile file(crashDumpFolder() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    // Closed first, so that the content is on file before the time is set; a later flush would
    // move the time to now. It is opened again because setFileTime() needs an open file, and as
    // ReadWrite because WriteOnly would empty it.
    file.close();
    file.open(QIODevice::ReadWrite);
    file.setFileTime(modified, QFileDevice::FileModificationTime);
    return file.fileName();
}

void TestCrashLogCollector::folderIsNamedAfterTheApplication()
{
    QCOMPARE(crashDumpFolder(), m_cache->path() + QStringLiteral("/ostrel-crashlogs"));
}

void TestCrashLogCollector::encodingIsCompressedBase64()
{
    QByteArray content("minidump");
    // 8 + 1000 = 1008 bytes, which is 0x3f0, the length expected below. The long run of one letter
    // makes sure that compression shortens it.
    content.append(1000, 'x');
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const QString encoded = encodeCrashDump(&buffer);
    const QByteArray compressed = QByteArray::fromBase64(encoded.toLatin1());
    // Decoding skips characters outside the alphabet, so encoding again shows that the text held
    // no line breaks or other extras.
    QCOMPARE(QString::fromLatin1(compressed.toBase64()), encoded);
    // Qt's format: the uncompressed length, big-endian, then the zlib stream.
    QCOMPARE(compressed.left(4), QByteArray::fromHex("000003f0"));
    QCOMPARE(qUncompress(compressed), content);
    QVERIFY(compressed.size() < content.size());
}

void TestCrashLogCollector::dumpsSinceInNameOrder()
{
    const QDateTime since = QDateTime::currentDateTime().addSecs(-100);
    // Written before A.dmp, so the expected order cannot come from the order of creation. A.dmp
    // lies exactly on the limit and counts; c.dmp is one second too old.
    writeDump(QStringLiteral("b.dmp"), "second", since.addSecs(10));
    writeDump(QStringLiteral("A.dmp"), "first", since);
    writeDump(QStringLiteral("c.dmp"), "older", since.addSecs(-1));
    writeDump(QStringLiteral("d.txt"), "no dump", since.addSecs(10));
    // Cannot be opened as a file: left out without a message.
    QVERIFY(QDir().mkpath(crashDumpFolder() + QStringLiteral("/folder.dmp")));

    const QStringList dumps = GCrashLogCollector().crashDumpsSince(since);
    QCOMPARE(dumps.size(), 2);
    QCOMPARE(decoded(dumps.at(0)), QByteArray("first"));
    QCOMPARE(decoded(dumps.at(1)), QByteArray("second"));
    // One second past the newest dump file. The folder made above has a current time and must
    // still be left out.
    QVERIFY(GCrashLogCollector().crashDumpsSince(since.addSecs(11)).isEmpty());
}

void TestCrashLogCollector::everyLookIsRecorded()
{
    GCrashLogCollector collector;
    // The first look of an installation reads "now" and so offers nothing older.
    writeDump(QStringLiteral("old.dmp"), "old", QDateTime::currentDateTime().addSecs(-60));
    // The recorded time must fall between this moment and the check, which shows that it was taken
    // during the look.
    QDateTime before = QDateTime::currentDateTime();
    QVERIFY(collector.newCrashDumps().isEmpty());
    QVERIFY(GSettings().contains(QStringLiteral("crashlogger-last-check")));
    QDateTime recorded = GSettings().crashLoggerLastCheck();
    QVERIFY(recorded >= before && recorded <= QDateTime::currentDateTime());

    // Puts the last look 30 seconds back, so that a dump 10 seconds old falls between it and now.
    GSettings().setCrashLoggerLastCheck(QDateTime::currentDateTime().addSecs(-30));
    writeDump(QStringLiteral("new.dmp"), "new", QDateTime::currentDateTime().addSecs(-10));
    before = QDateTime::currentDateTime();
    const QStringList dumps = collector.newCrashDumps();
    QCOMPARE(dumps.size(), 1);
    QCOMPARE(decoded(dumps.first()), QByteArray("new"));
    recorded = GSettings().crashLoggerLastCheck();
    QVERIFY(recorded >= before);
    // The look before has moved the recorded time past new.dmp, so it is not offered twice.
    QVERIFY(collector.newCrashDumps().isEmpty());
}

void TestCrashLogCollector::largeDumpIsReadOnlyInPart()
{
    const QDateTime since = QDateTime::currentDateTime().addSecs(-100);
    QByteArray content;
    // Counting numbers instead of one repeated byte, so that a part taken from the wrong place
    // would differ. The comparison below shows a cut just as long as maxCrashDumpBytes is less
    // than this content.
    for (int i = 0; content.size() < 4 * 1024 * 1024; ++i)
        content += QByteArray::number(i) + ' ';
    writeDump(QStringLiteral("huge.dmp"), content, since.addSecs(1));
    writeDump(QStringLiteral("small.dmp"), "small", since.addSecs(2));
    const QStringList dumps = GCrashLogCollector().crashDumpsSince(since);
    QCOMPARE(dumps.size(), 2);
    QCOMPARE(decoded(dumps.at(0)), content.left(maxCrashDumpBytes));
    // The cut ends with its own file: the dump after it still arrives whole.
    QCOMPARE(decoded(dumps.at(1)), QByteArray("small"));
}

void TestCrashLogCollector::privateFolder()
{
    const QString folder = crashDumpFolder();
    QVERIFY(makePrivateCrashDumpFolder(folder));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
    // The mask removes the file type bits that st_mode also carries.
    QCOMPARE(status.st_mode & 0777, mode_t(0700));
    // Opens an existing folder to everyone; the next call must succeed and narrow it to the owner
    // again.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    QVERIFY(makePrivateCrashDumpFolder(folder));
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0700));
    // The name has to be free, or the link could not be created. The link leads to an existing
    // directory, and the call must refuse it all the same.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QFile::link(m_cache->path(), folder));
    QVERIFY(!makePrivateCrashDumpFolder(folder));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCrashLogCollector)
#include "tst_crashlogcollector.moc"

#include "userfilewrite.h"

#include "filetools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the disk does to the next file that is flushed: changes one byte at changeAt, or adds
// one byte at its end; then it behaves again.
qint64 changeAt = -1;
bool addOne = false;

} // namespace

// A disk that keeps something else than it was given, found when the file is read back.
extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fdatasync"));
    if (changeAt >= 0 || addOne) {
        // The writer may flush through a descriptor it opened for reading only.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        const int writable = ::open(self.constData(), O_WRONLY | O_CLOEXEC);
        struct stat info;
        if (changeAt >= 0)
            (void)!::pwrite(writable, "!", 1, off_t(changeAt));
        else if (::fstat(writable, &info) == 0)
            (void)!::pwrite(writable, "!", 1, info.st_size);
        if (writable >= 0)
            ::close(writable);
        changeAt = -1;
        addOne = false;
    }
    return real(fd);
}

// The read-back of a write, compared a piece at a time: every place a byte can differ, in the
// first, a middle and the last piece and across their borders, and a file that grew by a byte,
// is a write that did not reach the disk; the file keeps its earlier content.
class TestUserFileReadBack : public QObject
{
    Q_OBJECT

private slots:
    void changedByteIsFound_data();
    void changedByteIsFound();
    void wholeFileIsRead_data();
    void wholeFileIsRead();

private:
    QTemporaryDir m_dir;
};

void TestUserFileReadBack::changedByteIsFound_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("at"); // the byte changed; -1: none; -2: one byte more
    // Staged a piece at a time as the bytes arrive, without keeping them: the read-back is
    // compared with their digest.
    QTest::addColumn<bool>("streamed");
    constexpr qint64 mebibyte = 1 << 20;
    const qint64 large = 3 * mebibyte + 17;
    for (const bool streamed : {false, true}) {
        const char *const way = streamed ? ", streamed" : "";
        const auto row = [way](const char *name) -> QTestData & { return QTest::newRow(qPrintable(QString::fromLatin1(name) + way)); };
        row("unchanged") << large << qint64(-1) << streamed;
        row("first byte") << large << qint64(0) << streamed;
        row("last of the first piece") << large << mebibyte - 1 << streamed;
        row("first of the second piece") << large << mebibyte << streamed;
        row("middle") << large << 2 * mebibyte + 5 << streamed;
        row("last byte") << large << large - 1 << streamed;
        row("one byte more") << large << qint64(-2) << streamed;
        row("one piece exactly, last byte") << mebibyte << mebibyte - 1 << streamed;
        row("one piece exactly, one more") << mebibyte << qint64(-2) << streamed;
        row("small, last byte") << qint64(10) << qint64(9) << streamed;
        row("small, one more") << qint64(10) << qint64(-2) << streamed;
        row("small, unchanged") << qint64(10) << qint64(-1) << streamed;
    }
}

void TestUserFileReadBack::changedByteIsFound()
{
    QFETCH(qint64, size);
    QFETCH(qint64, at);
    QFETCH(bool, streamed);

    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/file.bin";
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);

    changeAt = at >= 0 ? at : -1;
    addOne = at == -2;
    UserFileWrite::Result result;
    if (streamed) {
        UserFileWrite write(path);
        // Pieces that fit neither the read-back's pieces nor the file's size.
        constexpr qint64 arriving = 100000;
        bool good = write.open();
        for (qint64 from = 0; good && from < size; from += arriving)
            good = write.write(QByteArrayView(bytes.constData() + from, std::min(arriving, size - from)));
        if (good)
            write.commit();
        result = write.result();
    } else {
        result = UserFileWrite::write(path, bytes);
    }
    changeAt = -1;
    addOne = false;

    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    if (at == -1) {
        QVERIFY2(result.isNew(), qPrintable(result.reason));
        QVERIFY(written.readAll() == bytes);
    } else {
        QVERIFY(result.kind == UserFileWrite::Result::Kind::Unchanged);
        QCOMPARE(result.reason, QString("not every byte reached the file"));
        QCOMPARE(written.readAll(), QByteArray("earlier\n"));
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"file.bin"}));
}

// The one read of a whole file, held against what Qt's own file reads: every size around the
// read's pieces, and a bound one byte past the size a caller expects.
void TestUserFileReadBack::wholeFileIsRead_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("expected"); // -1: not known
    constexpr qint64 mebibyte = 1 << 20;
    QTest::newRow("empty") << qint64(0) << qint64(-1);
    QTest::newRow("small") << qint64(10) << qint64(-1);
    QTest::newRow("one piece exactly") << mebibyte << qint64(-1);
    QTest::newRow("one piece and a byte") << mebibyte + 1 << qint64(-1);
    QTest::newRow("three pieces and more") << 3 * mebibyte + 17 << qint64(-1);
    QTest::newRow("expected as it is") << mebibyte + 1 << mebibyte + 1;
    QTest::newRow("longer than expected") << mebibyte + 10 << mebibyte;
    QTest::newRow("shorter than expected") << qint64(10) << qint64(20);
}

void TestUserFileReadBack::wholeFileIsRead()
{
    QFETCH(qint64, size);
    QFETCH(qint64, expected);

    const QString path = m_dir.filePath("whole.bin");
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), size);
    }
    QByteArray read;
    QString reason;
    QVERIFY2(UserFilePlatform::readWhole(path, &read, &reason, expected), qPrintable(reason));
    // A caller that knows the size gets one byte past it at most, to tell a longer file.
    const QByteArray reference = expected >= 0 ? bytes.left(expected + 1) : bytes;
    QCOMPARE(read.size(), reference.size());
    QVERIFY(read == reference);

    QVERIFY(!UserFilePlatform::readWhole(m_dir.filePath("missing.bin"), &read, &reason));
    QVERIFY(!reason.isEmpty());
}

QTEST_GUILESS_MAIN(TestUserFileReadBack)
#include "tst_userfilereadback.moc"

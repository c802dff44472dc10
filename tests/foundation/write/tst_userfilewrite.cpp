#include "addresssanitizer.h"
#include "forkedchild.h"
#include "pathat.h"
#include "plainfiles.h"
#include "processmemory.h"
#include "sidefiles.h"
#include "statefolder.h"
#include "userfilewrite.h"
#include "userfilewritebatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The one road that writes a file of the user's: what the file holds after each outcome, that a
// link stays a link, that the earlier content comes back when a later file of a batch fails or
// the write is cancelled, that a write in place holds no whole answer, and that nothing but a
// named copy stays beside the file.
class TestUserFileWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void writes_data();
    void writes();
    void throughLink();
    void batchPutsBack_data();
    void batchPutsBack();
    void anotherWritersFileStays_data();
    void anotherWritersFileStays();
    void cancelLeavesAll_data();
    void cancelLeavesAll();
    void droppedBatchLeavesAll_data();
    void droppedBatchLeavesAll();
    void inPlaceHoldsNoWholeAnswer();
    void refusals_data();
    void refusals();

private:
    QTemporaryDir m_dir;
};

namespace {

// A file system without hard links (vfat, exFAT): link fails as it fails there.
std::atomic<bool> linksFail{false};
// What another writer does once, right after a rename gives renamedOnto its new content.
std::string renamedOnto;
std::function<void()> afterRenamedOnto;

} // namespace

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

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) noexcept
{
    using Link = int (*)(int, const char *, int, const char *, int);
    static const auto real = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "linkat"));
    // A second name for a name, as link() makes; not Qt's naming of an unnamed temporary file.
    if (linksFail && flags == 0) {
        errno = EPERM;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}

// Nor do such file systems swap two names in one step.
extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) noexcept
{
    using Swap = int (*)(int, const char *, int, const char *, unsigned int);
    static const auto real = reinterpret_cast<Swap>(::dlsym(RTLD_NEXT, "renameat2"));
    if (linksFail && (flags & RENAME_EXCHANGE)) {
        errno = EINVAL;
        return -1;
    }
    const int renamed = real(fromFolder, from, toFolder, to, flags);
    if (renamed == 0 && afterRenamedOnto && pathAt(toFolder, to) == renamedOnto)
        std::exchange(afterRenamedOnto, nullptr)();
    return renamed;
}

namespace {

using PlainFiles::contents;
using PlainFiles::make;
using PlainFiles::namesIn;

using Kind = UserFileWrite::Result::Kind;

} // namespace

Q_DECLARE_METATYPE(UserFileWrite::Result::Kind)

void TestUserFileWrite::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestUserFileWrite::cleanup()
{
    linksFail = false;
}

void TestUserFileWrite::writes_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<bool>("hardLinks");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("new-file") << false << true << QByteArray("new\n");
    QTest::newRow("replaced") << true << true << QByteArray("new\n");
    QTest::newRow("replaced-no-hard-links") << true << false << QByteArray("new\n");
    QTest::newRow("emptied") << true << true << QByteArray();
    QTest::newRow("large") << true << false << QByteArray(3 << 20, 'n');
}

void TestUserFileWrite::writes()
{
    QFETCH(bool, earlier);
    QFETCH(bool, hardLinks);
    QFETCH(QByteArray, bytes);

    const QString folder = m_dir.filePath(QString("writes-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/data.json";
    if (earlier) {
        make(file, "earlier content\n");
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }
    linksFail = !hardLinks;
    const UserFileWrite::Result result = UserFileWrite::write(file, bytes);
    QCOMPARE(result.kind, Kind::New);
    QCOMPARE(contents(file), bytes);
    QCOMPARE(namesIn(folder), QStringList{"data.json"});
    if (earlier) {
        QCOMPARE(QFile::permissions(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                   | QFile::ReadUser | QFile::WriteUser);
    } else {
        // A new file gets what the user's file mask leaves of read and write for everyone.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, 0666 & ~mask);
    }
}

namespace {

// A write of bytes in pieces of at most piece bytes, as an answer arrives; false when one could
// not be written.
bool writeInPieces(UserFileWrite &write, const QByteArray &bytes, qsizetype piece = 1000)
{
    if (!write.open())
        return false;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (!write.write(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at))))
            return false;
    }
    return true;
}

} // namespace

// A link stays a link, and while a later file of the batch is written the earlier content waits
// beside the file the link names, not beside the link.
void TestUserFileWrite::throughLink()
{
    const QString folder = m_dir.filePath("link");
    make(folder + "/dotfiles/app.conf", "earlier");
    QDir().mkpath(folder + "/config");
    QVERIFY(QFile::link("../dotfiles/app.conf", folder + "/config/app.conf"));
    // The second file has a second name, so it is written in place, and checked once it is.
    make(folder + "/other/second.txt", "second\n");
    QVERIFY(::link(QFile::encodeName(folder + "/other/second.txt").constData(),
                   QFile::encodeName(folder + "/second-name.txt").constData()) == 0);

    UserFileWrite write(folder + "/config/app.conf");
    QCOMPARE(QDir::cleanPath(write.target()), folder + "/dotfiles/app.conf");
    QStringList besideWhileReplaced;
    QByteArray linkWhileReplaced;
    QByteArray sideWhileReplaced;
    UserFileWrite::Options failing;
    failing.inPlaceAllowed = true;
    failing.check = [&](const QByteArray &) {
        besideWhileReplaced = namesIn(folder + "/dotfiles");
        linkWhileReplaced = contents(folder + "/config/app.conf");
        const QString side = besideWhileReplaced.filter(".~").value(0);
        sideWhileReplaced = side.isEmpty() ? QByteArray() : contents(folder + "/dotfiles/" + side);
        return QString("another file failed");
    };
    UserFileWrite second(folder + "/other/second.txt", failing);
    UserFileWriteBatch batch;
    QVERIFY(writeInPieces(write, "later") && batch.add(write));
    QVERIFY(writeInPieces(second, "new second\n") && batch.add(second));
    QVERIFY(!batch.commit());
    QCOMPARE(batch.failed(), 1);
    QCOMPARE(batch.failedStep(), UserFileWriteBatch::Step::Replace);

    QCOMPARE(linkWhileReplaced, "later");
    QCOMPARE(besideWhileReplaced.size(), 2);
    QCOMPARE(sideWhileReplaced, "earlier");
    QCOMPARE(write.result().kind, Kind::PutBack);
    QCOMPARE(write.result().reason, "Failed to write " + folder + "/other/second.txt: another file failed");
    QVERIFY(QFileInfo(folder + "/config/app.conf").isSymLink());
    QCOMPARE(contents(folder + "/config/app.conf"), "earlier");
    QCOMPARE(namesIn(folder + "/dotfiles"), QStringList{"app.conf"});
    QCOMPARE(namesIn(folder + "/config"), QStringList{"app.conf"});
    QCOMPARE(second.result().kind, Kind::PutBack);
    QCOMPARE(contents(folder + "/second-name.txt"), "second\n");
    QCOMPARE(namesIn(folder + "/other"), QStringList{"second.txt"});
}

void TestUserFileWrite::batchPutsBack_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<bool>("hardLinks");
    QTest::addColumn<qint64>("memory");

    QTest::newRow("kept-as-link") << true << true << UserFileWrite::bytesBound;
    QTest::newRow("kept-as-copy") << true << false << UserFileWrite::bytesBound;
    QTest::newRow("kept-as-copy-no-memory") << true << false << qint64(0);
    QTest::newRow("new-files-go-again") << false << true << UserFileWrite::bytesBound;
}

// A batch of three files whose third cannot be replaced (its name became a folder after it was
// opened): the first two, replaced already, get their earlier content back, or are gone again,
// and nothing of the batch stays.
void TestUserFileWrite::batchPutsBack()
{
    QFETCH(bool, earlier);
    QFETCH(bool, hardLinks);
    QFETCH(qint64, memory);

    const QString folder = m_dir.filePath(QString("batch-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QStringList names{"a.txt", "b.txt"};
    if (earlier) {
        for (const QString &name : names)
            make(folder + "/" + name, "earlier " + name.toUtf8() + "\n");
    }
    const QStringList before = namesIn(folder);
    linksFail = !hardLinks;
    UserFileWrite a(folder + "/a.txt");
    UserFileWrite b(folder + "/b.txt");
    UserFileWrite c(folder + "/c.txt");
    UserFileWriteBatch batch(memory);
    for (UserFileWrite *write : {&a, &b, &c})
        QVERIFY(writeInPieces(*write, QByteArray(5000, 'n'), 999) && batch.add(*write));
    QVERIFY(QDir().mkpath(folder + "/c.txt"));
    QVERIFY(!batch.commit());
    QCOMPARE(batch.failed(), 2);
    QCOMPARE(batch.failedStep(), UserFileWriteBatch::Step::Replace);
    QCOMPARE(c.result().kind, Kind::Unchanged);
    QCOMPARE(c.result().reason, QString("Is a directory"));
    for (const UserFileWrite *write : {&a, &b}) {
        QCOMPARE(write->result().kind, Kind::PutBack);
        QCOMPARE(write->result().reason, "Failed to write " + folder + "/c.txt: Is a directory");
    }
    QVERIFY(QDir().rmdir(folder + "/c.txt"));
    QCOMPARE(namesIn(folder), before);
    if (earlier) {
        for (const QString &name : names)
            QCOMPARE(contents(folder + "/" + name), "earlier " + name.toUtf8() + "\n");
    }
}

void TestUserFileWrite::anotherWritersFileStays_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<bool>("hardLinks");
    QTest::addColumn<qint64>("memory");

    QTest::newRow("one-write") << false << true << true << UserFileWrite::bytesBound;
    QTest::newRow("batch-kept-as-link") << true << true << true << UserFileWrite::bytesBound;
    QTest::newRow("batch-kept-as-copy") << true << true << false << UserFileWrite::bytesBound;
    QTest::newRow("batch-kept-as-copy-no-memory") << true << true << false << qint64(0);
    QTest::newRow("batch-new-file") << true << false << true << UserFileWrite::bytesBound;
}

// Another writer replaces a.txt right after the write gave it its new content: that writer's file
// is the later one and stays, also where a later file of the batch fails and the batch puts back
// what it replaced; the earlier content is then kept in a named copy.
void TestUserFileWrite::anotherWritersFileStays()
{
    QFETCH(bool, batch);
    QFETCH(bool, earlier);
    QFETCH(bool, hardLinks);
    QFETCH(qint64, memory);

    const QString folder = m_dir.filePath(QString("other-writer-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/a.txt";
    if (earlier)
        make(file, "earlier\n");
    linksFail = !hardLinks;
    renamedOnto = QFileInfo(folder).canonicalFilePath().toStdString() + "/a.txt";
    afterRenamedOnto = [&] {
        make(folder + "/theirs.tmp", "another writer's\n");
        QVERIFY(::rename(QFile::encodeName(folder + "/theirs.tmp").constData(), QFile::encodeName(file).constData()) == 0);
    };
    const auto stop = qScopeGuard([] { afterRenamedOnto = nullptr; });
    UserFileWrite a(file);
    UserFileWrite c(folder + "/c.txt");
    UserFileWriteBatch writes(memory);
    QVERIFY(writeInPieces(a, "ours\n") && writes.add(a));
    if (batch) {
        QVERIFY(writeInPieces(c, "c\n") && writes.add(c));
        QVERIFY(QDir().mkpath(folder + "/c.txt"));
    }
    QCOMPARE(writes.commit(), !batch);
    QVERIFY2(!afterRenamedOnto, "the write never renamed onto a.txt");
    QCOMPARE(contents(file), QByteArray("another writer's\n"));
    if (!batch) {
        QCOMPARE(a.result().kind, Kind::New);
        QCOMPARE(namesIn(folder), QStringList{"a.txt"});
        return;
    }
    QVERIFY(QDir().rmdir(folder + "/c.txt"));
    if (!earlier) {
        QCOMPARE(a.result().kind, Kind::PutBack);
        QCOMPARE(namesIn(folder), QStringList{"a.txt"});
        return;
    }
    QCOMPARE(a.result().kind, Kind::KeptIn);
    QCOMPARE(contents(a.result().copy), QByteArray("earlier\n"));
    QCOMPARE(namesIn(folder), QStringList({"a.txt", QFileInfo(a.result().copy).fileName()}));
}

void TestUserFileWrite::cancelLeavesAll_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<bool>("secondName");    // written in place, its side file beside it
    QTest::addColumn<bool>("folderTakesNone"); // written in place, its side file in the state folder

    QTest::newRow("new-file") << false << false << false;
    QTest::newRow("replaced") << true << false << false;
    QTest::newRow("in-place-second-name") << true << true << false;
    QTest::newRow("in-place-state-folder") << true << false << true;
}

// Cancelled after some pieces were written: the file holds its earlier content (or is still
// missing), and neither its folder nor the state folder holds anything the write made.
void TestUserFileWrite::cancelLeavesAll()
{
    QFETCH(bool, earlier);
    QFETCH(bool, secondName);
    QFETCH(bool, folderTakesNone);

    const QString root = m_dir.filePath(QString("cancel-%1").arg(QTest::currentDataTag()));
    const QString folder = root + "/folder";
    const QString file = folder + "/out.txt";
    QVERIFY(QDir().mkpath(folder));
    const TestStateFolder state(root);
    if (earlier)
        make(file, "earlier\n");
    if (secondName)
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(root + "/second-name.txt").constData()) == 0);
    if (folderTakesNone) {
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        // The writer that the folder allows must reach it.
        for (const QString &path : {m_dir.path(), root})
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                        | QFile::ExeOther));
    }
    const ForkedChild::Result result = ForkedChild::run(
            [folderTakesNone] {
                if (folderTakesNone && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                    ::_exit(20);
            },
            [&]() -> QString {
                UserFileWrite::Options options;
                options.inPlaceAllowed = true;
                UserFileWrite write(file, options);
                if (!writeInPieces(write, QByteArray(3 << 20, 'n'), 100000))
                    return "not written: " + write.result().reason;
                const bool sideMade = namesIn(folder).size() + state.copies().size() > (earlier ? 1 : 0);
                write.cancel();
                if (!sideMade)
                    return QString("no side file was made");
                if (write.result().kind != Kind::Unchanged)
                    return QString("the result is not Unchanged");
                // What the folders hold once cancelled, before the write goes.
                return (namesIn(folder) + state.copies()).join(' ') + " | " + QString::fromUtf8(contents(file));
            });
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result.text, earlier ? QString("out.txt | earlier\n") : QString(" | <missing>"));
    QCOMPARE(namesIn(folder), earlier ? QStringList{"out.txt"} : QStringList());
    QCOMPARE(state.copies(), QStringList());
    if (earlier)
        QCOMPARE(contents(file), "earlier\n");
}

void TestUserFileWrite::droppedBatchLeavesAll_data()
{
    QTest::addColumn<bool>("secondNames"); // written in place
    QTest::addColumn<bool>("noLinks");     // the earlier content kept in a copy beside

    QTest::newRow("replaced") << false << false;
    QTest::newRow("replaced-no-links") << false << true;
    QTest::newRow("in-place") << true << false;
}

// A batch of many files, each written in pieces and added, dropped before its commit (a publish
// cancelled): under a low descriptor limit, every file holds its earlier content and neither the
// folder nor the state folder holds anything the writes made.
void TestUserFileWrite::droppedBatchLeavesAll()
{
    QFETCH(bool, secondNames);
    QFETCH(bool, noLinks);
    constexpr int count = 300;
    const QString root = m_dir.filePath(QString("dropped-%1").arg(QTest::currentDataTag()));
    const QString folder = root + "/folder";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(root + "/others"));
    const TestStateFolder state(root);
    QStringList earlier;
    for (int i = 0; i < count; ++i) {
        const QString name = QString("f%1.json").arg(i);
        make(folder + "/" + name, "earlier " + QByteArray::number(i) + "\n");
        earlier.append(name);
        if (secondNames)
            QVERIFY(::link(QFile::encodeName(folder + "/" + name).constData(),
                           QFile::encodeName(root + "/others/" + name).constData()) == 0);
    }
    earlier.sort();
    linksFail = noLinks;
    const auto linksBack = qScopeGuard([] { linksFail = false; });
    const ForkedChild::Result result = ForkedChild::run(
            [] {
                const struct rlimit bound = {64, 64};
                if (::setrlimit(RLIMIT_NOFILE, &bound) != 0)
                    ::_exit(20);
            },
            [&]() -> QString {
                SideFileSweep sweep;
                UserFileWrite::Options options;
                options.inPlaceAllowed = true;
                options.sweep = &sweep;
                std::vector<std::unique_ptr<UserFileWrite>> writes;
                UserFileWriteBatch batch;
                for (int i = 0; i < count; ++i) {
                    writes.push_back(std::make_unique<UserFileWrite>(folder + QString("/f%1.json").arg(i), options));
                    UserFileWrite &write = *writes.back();
                    if (!writeInPieces(write, "new content " + QByteArray::number(i) + "\n", 5) || !batch.add(write))
                        return "not staged: " + write.result().reason;
                }
                const qsizetype made = namesIn(folder).size() + state.copies().size();
                batch = UserFileWriteBatch();
                writes.clear();
                return made > count ? QString("dropped") : QString("nothing was staged beside or in the state folder");
            });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, QString("dropped"));
    QCOMPARE(namesIn(folder), earlier);
    QCOMPARE(state.copies(), QStringList());
    for (int i = 0; i < count; ++i)
        QCOMPARE(contents(folder + QString("/f%1.json").arg(i)), "earlier " + QByteArray::number(i) + "\n");
}

// A write in place of an answer much larger than its pieces waits for it in a side file: this
// process's peak grows by a fraction of it, where an answer gathered for the write in place
// would add all of it.
void TestUserFileWrite::inPlaceHoldsNoWholeAnswer()
{
    const QString folder = m_dir.filePath("in-place-large");
    const QString file = folder + "/out.bin";
    make(file, "earlier\n");
    QVERIFY(::link(QFile::encodeName(file).constData(),
                   QFile::encodeName(m_dir.filePath("in-place-large-second-name.bin")).constData()) == 0);
    constexpr qsizetype piece = 1 << 20;
    constexpr int pieces = 64;
    QByteArray bytes(piece, Qt::Uninitialized);

    if (!resetPeakMemory())
        QSKIP("the system does not set the peak memory back");
    const qint64 before = residentKiB();
    UserFileWrite::Options options;
    options.inPlaceAllowed = true;
    UserFileWrite write(file, options);
    QVERIFY(write.open());
    for (int i = 0; i < pieces; ++i) {
        bytes.fill(char('a' + i % 26));
        QVERIFY(write.write(bytes));
    }
    QVERIFY2(write.commit(), qPrintable(write.result().reason));
    const qint64 grown = peakMemoryKiB() - before;

    QCOMPARE(QFileInfo(file).size(), qint64(piece) * pieces);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    for (int i = 0; i < pieces; ++i) {
        bytes.fill(char('a' + i % 26));
        QVERIFY2(written.read(piece) == bytes, qPrintable(QString("piece %1").arg(i)));
    }
    QCOMPARE(QFileInfo(m_dir.filePath("in-place-large-second-name.bin")).size(), qint64(piece) * pieces);
    QCOMPARE(namesIn(folder), QStringList{"out.bin"});
    QVERIFY2(grown < 16 * 1024, qPrintable(QString("the peak grew by %1 MiB").arg(grown / 1024)));
}

void TestUserFileWrite::refusals_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder") << "folder" << "Is a directory";
    QTest::newRow("pipe") << "pipe" << "it is not a regular file";
    QTest::newRow("folder-missing") << "folder-missing" << "No such file or directory";
}

// What cannot be written is refused before anything is made, and the file stays as it was.
void TestUserFileWrite::refusals()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);

    const QString folder = m_dir.filePath(QString("refused-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    QString target = folder + "/target";
    if (what == "folder")
        QVERIFY(QDir().mkpath(target));
    else if (what == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    else
        target = folder + "/missing/target";
    const QStringList before = namesIn(folder);
    const UserFileWrite::Result result = UserFileWrite::write(target, "new");
    QCOMPARE(result.kind, Kind::Unchanged);
    QCOMPARE(result.reason, reason);
    QCOMPARE(result.failureText(target), "Failed to write " + target + ": " + reason);
    QCOMPARE(namesIn(folder), before);
}


OSTREL_TEST_SMALL_QUARANTINE()

QTEST_GUILESS_MAIN(TestUserFileWrite)
#include "tst_userfilewrite.moc"

#include "plainfiles.h"
#include "sidefiles.h"
#include "userfilewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

// The one road that writes a file of the user's, step by step: what the file holds after each
// outcome, that a link stays a link, that the earlier content comes back, and that nothing but
// a named copy stays beside the file.
class TestUserFileWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void writes_data();
    void writes();
    void throughLink();
    void undo_data();
    void undo();
    void refusals_data();
    void refusals();

private:
    QTemporaryDir m_dir;
};

namespace {

// A file system without hard links (vfat, exFAT): link fails as it fails there.
std::atomic<bool> linksFail{false};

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

// Nor do such file systems swap two names in one step.
extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) noexcept
{
    using Swap = int (*)(int, const char *, int, const char *, unsigned int);
    static const auto real = reinterpret_cast<Swap>(::dlsym(RTLD_NEXT, "renameat2"));
    if (linksFail && (flags & RENAME_EXCHANGE)) {
        errno = EINVAL;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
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

void TestUserFileWrite::throughLink()
{
    const QString folder = m_dir.filePath("link");
    make(folder + "/dotfiles/app.conf", "earlier");
    QDir().mkpath(folder + "/config");
    QVERIFY(QFile::link("../dotfiles/app.conf", folder + "/config/app.conf"));

    UserFileWrite write(folder + "/config/app.conf");
    QCOMPARE(QDir::cleanPath(write.target()), folder + "/dotfiles/app.conf");
    qint64 memory = UserFileWrite::bytesBound;
    QVERIFY(write.stage("later"));
    QVERIFY(write.keep(&memory));
    QVERIFY(write.replace());
    QCOMPARE(contents(folder + "/config/app.conf"), "later");
    // The earlier content waits beside the file it is for, not beside the link.
    const QStringList beside = namesIn(folder + "/dotfiles");
    QCOMPARE(beside.size(), 2);
    QCOMPARE(contents(folder + "/dotfiles/" + beside.filter(".~").value(0)), "earlier");
    QCOMPARE(namesIn(folder + "/config"), QStringList{"app.conf"});
    write.undo("another file failed");
    QCOMPARE(write.result().kind, Kind::PutBack);
    QVERIFY(QFileInfo(folder + "/config/app.conf").isSymLink());
    QCOMPARE(contents(folder + "/config/app.conf"), "earlier");
    QCOMPARE(namesIn(folder + "/dotfiles"), QStringList{"app.conf"});
    QCOMPARE(memory, UserFileWrite::bytesBound);
}

void TestUserFileWrite::undo_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<bool>("hardLinks");
    QTest::addColumn<qint64>("memory");

    QTest::newRow("kept-as-link") << true << true << UserFileWrite::bytesBound;
    QTest::newRow("kept-as-copy") << true << false << UserFileWrite::bytesBound;
    QTest::newRow("kept-as-copy-no-memory") << true << false << qint64(0);
    QTest::newRow("new-file-goes-again") << false << true << UserFileWrite::bytesBound;
}

// A replacement undone for another file's failure: the earlier content is back, or the file is
// gone again, and nothing of the write stays.
void TestUserFileWrite::undo()
{
    QFETCH(bool, earlier);
    QFETCH(bool, hardLinks);
    QFETCH(qint64, memory);

    const QString folder = m_dir.filePath(QString("undo-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/b.txt";
    if (earlier)
        make(file, "earlier b\n");
    linksFail = !hardLinks;
    UserFileWrite write(file);
    QVERIFY(write.stage("new b\n"));
    QVERIFY(write.keep(&memory));
    QVERIFY(write.replace());
    QCOMPARE(contents(file), "new b\n");
    write.undo("b.txt failed");
    QCOMPARE(write.result().kind, Kind::PutBack);
    QCOMPARE(write.result().reason, QString("b.txt failed"));
    if (earlier)
        QCOMPARE(contents(file), "earlier b\n");
    QCOMPARE(namesIn(folder), earlier ? QStringList{"b.txt"} : QStringList());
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

QTEST_GUILESS_MAIN(TestUserFileWrite)
#include "tst_userfilewrite.moc"

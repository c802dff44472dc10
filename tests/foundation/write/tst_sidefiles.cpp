#include "plainfiles.h"
#include "sidefiles.h"
#include "sidenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using SideFiles::Kind;

// The names kept beside a user's file and the sweep that takes away leftovers of processes that
// are gone.
class TestSideFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void leftOver_data();
    void leftOver();
    void sweepTakesOnlyLeftOvers();
    void namesWhateverTheFileNameHolds_data();
    void namesWhateverTheFileNameHolds();
    void longNames_data();
    void longNames();
    void resolvedPath_data();
    void resolvedPath();

private:
    QTemporaryDir m_dir;
};

namespace {

using PlainFiles::contents;
using PlainFiles::make;
using PlainFiles::namesIn;

// The name with its boot (part 2) or namespace (part 3) tag as a maker writes one it could not read.
QString unknownPart(const QString &name, int part)
{
    static const QRegularExpression tail(QStringLiteral("([0-9a-f]{6})([0-9a-f]{6})([0-9a-f]{6})(-[0-9]+-[0-9]+)$"));
    const QRegularExpressionMatch match = tail.match(name);
    QString result = name.left(match.capturedStart());
    for (int i = 1; i <= 3; ++i)
        result += i == part ? QStringLiteral("000000") : match.captured(i);
    return result + match.captured(4);
}

// The number of a process that has ended and is not reaped: it stays a zombie while this test
// runs.
qint64 unreapedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    for (int i = 0; i < 2000; ++i) {
        if (contents(QStringLiteral("/proc/%1/stat").arg(child)).contains(") Z "))
            break;
        ::usleep(10000);
    }
    return child;
}

} // namespace

void TestSideFiles::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    QVERIFY(m_dir.isValid());
}

void TestSideFiles::leftOver_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("leftOver");

    const QString target = m_dir.filePath("a.json");
    const qint64 gone = endedProcess();
    const qint64 running = ::getppid();
    const auto staged = [&](SideNameOf of) { return of(target, Kind::Staged); };

    QTest::newRow("gone") << staged({gone}) << int(Kind::Staged) << true;
    QTest::newRow("gone-kept") << SideNameOf{gone}(target, Kind::Kept) << int(Kind::Kept) << true;
    QTest::newRow("gone-check") << SideNameOf{gone}(target, Kind::Check) << int(Kind::Check) << true;
    QTest::newRow("ended-not-reaped") << staged({unreapedProcess()}) << int(Kind::Staged) << true;
    QTest::newRow("running") << staged({running}) << int(Kind::Staged) << false;
    QTest::newRow("this-process") << staged({QCoreApplication::applicationPid()}) << int(Kind::Staged) << false;
    QTest::newRow("other-kind") << staged({gone}) << int(Kind::Kept) << false;
    // Process numbers mean nothing on another machine or in another namespace; every process of an
    // earlier boot of this machine is gone.
    QTest::newRow("other-machine") << staged({gone, true}) << int(Kind::Staged) << false;
    QTest::newRow("other-machine-boot") << staged({gone, true, true}) << int(Kind::Staged) << false;
    QTest::newRow("earlier-boot") << staged({running, false, true}) << int(Kind::Staged) << true;
    QTest::newRow("other-namespace") << staged({gone, false, false, true}) << int(Kind::Staged) << false;
    QTest::newRow("other-file") << SideNameOf{gone}(m_dir.filePath("b.json"), Kind::Staged) << int(Kind::Staged) << false;
    QTest::newRow("longer-stem") << SideNameOf{gone}(m_dir.filePath("x.a.json"), Kind::Staged) << int(Kind::Staged) << false;
    QTest::newRow("more-after") << staged({gone}) + ".bak" << int(Kind::Staged) << false;
    // Names a user may well have chosen.
    QTest::newRow("user-dated") << "a.json.publish-2024-05" << int(Kind::Staged) << false;
    QTest::newRow("user-numbered") << QString("a.json.publish-%1-1").arg(gone) << int(Kind::Staged) << false;
    QTest::newRow("user-keep") << QString("a.json.publish-%1-keep3").arg(gone) << int(Kind::Kept) << false;
    QTest::newRow("user-tilde") << "a.json.~ostrel-new-old" << int(Kind::Staged) << false;
    // Recognised only whole: no line break after the name, a process number the system can have.
    QTest::newRow("line-break-after") << staged({gone}) + "\n" << int(Kind::Staged) << false;
    QTest::newRow("pid-past-pid_t") << staged({gone + (qint64(1) << 32)}) << int(Kind::Staged) << false;
    QTest::newRow("pid-far-past") << staged({Q_INT64_C(999999999999999999)}) << int(Kind::Staged) << false;
    // A maker that could not read its boot or namespace left no proof that it is gone.
    QTest::newRow("maker-boot-unknown") << unknownPart(staged({gone}), 2) << int(Kind::Staged) << false;
    QTest::newRow("maker-namespace-unknown") << unknownPart(staged({gone}), 3) << int(Kind::Staged) << false;
}

void TestSideFiles::leftOver()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(bool, leftOver);
    QVERIFY(!name.isEmpty());
    QCOMPARE(SideFiles::isLeftOver(m_dir.filePath("a.json"), name, Kind(kind)), leftOver);
}

void TestSideFiles::namesWhateverTheFileNameHolds_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("line-feed") << QString("out\nx.json");
    QTest::newRow("carriage-return") << QString("out\rx.json");
    QTest::newRow("crlf") << QString("out\r\nx.json");
    QTest::newRow("line-feed-first") << QString("\nout.json");
    QTest::newRow("line-feed-last") << QString("out.json\n");
    QTest::newRow("next-line") << QString("out") + QChar(0x0085) + "x.json";
    QTest::newRow("line-separator") << QString("out") + QChar(0x2028) + "x.json";
    QTest::newRow("paragraph-separator") << QString("out") + QChar(0x2029) + "x.json";
}

// A file name may hold any character but '/' and NUL: the leftovers of a writer that is gone
// beside such a file are recognised, swept, and its backups named.
void TestSideFiles::namesWhateverTheFileNameHolds()
{
    QFETCH(QString, fileName);
    const QString folder = m_dir.filePath(QString("odd-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/" + fileName;
    make(target, "file\n");
    const qint64 gone = endedProcess();
    const QString staged = SideNameOf{gone}(target, Kind::Staged);
    const QString backup = SideNameOf{gone}(target, Kind::Backup);
    QVERIFY(!staged.isEmpty() && !backup.isEmpty());
    QVERIFY(SideFiles::isLeftOver(target, staged, Kind::Staged));
    QVERIFY(SideFiles::isLeftOver(target, backup, Kind::Backup));
    make(folder + "/" + staged, "staged\n");
    make(folder + "/" + backup, "earlier\n");
    SideFileSweep sweep;
    sweep.sweepFolderOf(target);
    QStringList stays{backup, fileName};
    stays.sort();
    QCOMPARE(namesIn(folder), stays);
    QCOMPARE(sweep.backupsOf(target), QStringList({folder + "/" + backup}));
}

void TestSideFiles::sweepTakesOnlyLeftOvers()
{
    const QString folder = m_dir.filePath("sweep");
    const QString target = folder + "/a.json";
    const qint64 gone = endedProcess();
    // Staged content and read-back names of finished processes go whatever file they were for,
    // and so does a kept copy that is still the file it kept.
    const QString keptSame = SideNameOf{gone, false, false, false, 3}(target, Kind::Kept);
    const QStringList taken({SideNameOf{gone}(target, Kind::Staged), SideNameOf{gone}(target, Kind::Check),
                             SideNameOf{::getppid(), false, true}(target, Kind::Staged),
                             SideNameOf{gone}(folder + "/b.json", Kind::Staged), keptSame});
    // A kept copy that differs from its file may be all that is left of it, or named to the user.
    const QString keptCopy = SideNameOf{gone}(target, Kind::Kept);
    const QString keptOfGoneFile = SideNameOf{gone}(folder + "/c.json", Kind::Kept);
    const QString running = SideNameOf{::getppid()}(target, Kind::Staged);
    const QString link = SideNameOf{gone, false, false, false, 1}(target, Kind::Staged);
    const QString foreign = SideNameOf{gone, false, false, false, 2}(target, Kind::Staged);
    const QStringList stays({"a.json", "a.json.publish-2024-05", keptCopy, keptOfGoneFile, running, link, foreign,
                             "elsewhere", SideNameOf{gone}(target, Kind::Staged) + ".bak"});
    for (const QString &name : taken + stays) {
        if (name != link && name != keptSame)
            make(folder + "/" + name, "bytes of " + name.toUtf8());
    }
    QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(folder + "/" + keptSame).constData()), 0);
    QVERIFY(QFile::link(folder + "/elsewhere", folder + "/" + link));
    // Another user's file is none of this process's business (as root it can be given away).
    if (::geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(folder + "/" + foreign).constData(), 65534, 65534), 0);
    else
        QVERIFY(QFile::remove(folder + "/" + foreign));

    SideFileSweep sweep;
    sweep.sweepFolderOf(target);
    QStringList expected = stays;
    if (::geteuid() != 0)
        expected.removeOne(foreign);
    expected.sort();
    QCOMPARE(namesIn(folder), expected);
    QCOMPARE(contents(folder + "/elsewhere"), "bytes of elsewhere");
    QCOMPARE(contents(target), "bytes of a.json");
    QCOMPARE(contents(folder + "/" + keptCopy), "bytes of " + keptCopy.toUtf8());

    // The folder is looked at once: a leftover made since waits for the next sweep.
    make(folder + "/" + taken.first(), "again");
    sweep.sweepFolderOf(folder + "/other.json");
    QVERIFY(QFileInfo::exists(folder + "/" + taken.first()));
    SideFileSweep().sweepFolderOf(target);
    QCOMPARE(namesIn(folder), expected);
}

void TestSideFiles::longNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("short") << "a.json";
    QTest::newRow("198-bytes") << QString(193, 'n') + ".json";
    QTest::newRow("230-bytes") << QString(225, 'n') + ".json";
    QTest::newRow("255-bytes") << QString(250, 'n') + ".json";
    // 83 letters of two bytes and one of three: 255 bytes that must not be cut inside a letter.
    QTest::newRow("255-bytes-multibyte") << QString(83, QChar(0x00e4)) + QChar(0x4e2d) + QString(86, 'n');
    // Letters outside the first plane: four bytes, two UTF-16 units (FAT's measure) each.
    QTest::newRow("255-bytes-astral") << QString::fromUcs4(std::u32string(63, U'\U0001F600').c_str()) + "nnn";
}

// A side name fits wherever its file's name fits, and is still known as a side name of that file
// and of no other.
void TestSideFiles::longNames()
{
    QFETCH(QString, name);
    QVERIFY(QFile::encodeName(name).size() <= 255);
    const QString folder = m_dir.filePath("long");
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/" + name;
    make(target, "earlier");
    const qint64 gone = endedProcess();
    for (const Kind kind : {Kind::Staged, Kind::Kept, Kind::Check}) {
        const QString side = SideNameOf{gone}(target, kind);
        QVERIFY2(QFile::encodeName(side).size() <= 255, qPrintable(side));
        QVERIFY2(side.size() <= 255, qPrintable(side));
        QVERIFY(SideFiles::isLeftOver(target, side, kind));
        QString other = name;
        other[0] = QLatin1Char('m');
        QVERIFY(!SideFiles::isLeftOver(folder + "/" + other, side, kind));
    }
    const QString made = SideFiles::makeName(target, Kind::Staged);
    QCOMPARE(QFileInfo(made).absolutePath(), folder);
    make(made, "new");
    QCOMPARE(contents(made), "new");
    // A kept copy of a long name that is still its file is known as such.
    const QString kept = folder + "/" + SideNameOf{gone}(target, Kind::Kept);
    QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()), 0);
    SideFileSweep().sweepFolderOf(target);
    QVERIFY(!QFileInfo::exists(kept));
    QVERIFY(QFile::remove(made) && QFile::remove(target));
}

void TestSideFiles::resolvedPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resolved");

    const QString folder = m_dir.filePath("links");
    make(folder + "/dotfiles/real.conf", "real");
    QDir().mkpath(folder + "/config");
    QFile::link("../dotfiles/real.conf", folder + "/config/relative.conf");
    QFile::link(folder + "/config/relative.conf", folder + "/config/chain.conf");
    QFile::link(folder + "/dotfiles/missing.conf", folder + "/config/dangling.conf");
    QFile::link(folder + "/config/loop-b", folder + "/config/loop-a");
    QFile::link(folder + "/config/loop-a", folder + "/config/loop-b");

    QTest::newRow("plain") << folder + "/dotfiles/real.conf" << folder + "/dotfiles/real.conf";
    QTest::newRow("missing") << folder + "/none.conf" << folder + "/none.conf";
    QTest::newRow("relative-link") << folder + "/config/relative.conf" << folder + "/dotfiles/real.conf";
    QTest::newRow("chain") << folder + "/config/chain.conf" << folder + "/dotfiles/real.conf";
    // A save file creates the file a dangling link names.
    QTest::newRow("dangling") << folder + "/config/dangling.conf" << folder + "/dotfiles/missing.conf";
    QTest::newRow("loop") << folder + "/config/loop-a" << folder + "/config/loop-a";
}

void TestSideFiles::resolvedPath()
{
    QFETCH(QString, path);
    QFETCH(QString, resolved);
    QCOMPARE(QDir::cleanPath(SideFiles::resolvedPath(path)), resolved);
}

QTEST_GUILESS_MAIN(TestSideFiles)
#include "tst_sidefiles.moc"

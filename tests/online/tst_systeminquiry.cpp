/*
 * Checks the system inquiry: its shared instance, its memory rounding, and the Linux answers read
 * from files such as /etc/os-release and /proc/meminfo. SystemInquiryLinux takes a root directory,
 * so most tests write a small file tree into a temporary directory and compare exact answers. The
 * last test asks the real machine and can check for plausible values only.
 */
#include "systeminquiry.h"
#include "systeminquirylinux.h"
#include "testsupportsysteminquiry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the parent directories as needed. The content is flushed when the QFile goes out of
// scope, so an inquiry made afterwards reads the whole file.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Counts its deletions, to show setInstance deletes the instance it replaces.
class CountingInquiry : public FakeSystemInquiry
{
public:
    // The counter belongs to the caller and has to outlive this object, because the destructor
    // writes to it.
    explicit CountingInquiry(int *deleted) : m_deleted(deleted) {}
    ~CountingInquiry() override { ++*m_deleted; }

private:
    int *m_deleted;
};

} // namespace

class TestSystemInquiry : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void memoryRounding_data();
    void memoryRounding();
    void baseAnswers();
    void replacingTheInstance();
    void preparedMachine();
    void formFactor_data();
    void formFactor();
    void missingFiles();
    void thisMachineIsPlausible();
};

// Drops a fake that a test left behind. After nullptr the next instance() call gives the Linux
// inquiry again.
void TestSystemInquiry::cleanup()
{
    SystemInquiry::setInstance(nullptr);
}

// Rounds to whole gigabytes of 1048576 kB and answers in megabytes. 12058624 kB are 11.5 GB, which
// gives 12 GB or 12288; 7969177 kB are 7.6 GB, which gives 8192; 400000 kB are less than half a GB
// and give 0.
void TestSystemInquiry::memoryRounding_data()
{
    QTest::addColumn<qint64>("kilobytes");
    QTest::addColumn<int>("megabytes");
    QTest::newRow("8 GB") << qint64(8388608) << 8192;
    QTest::newRow("11.5 GB rounds up") << qint64(12058624) << 12288;
    QTest::newRow("7.6 GB usable") << qint64(7969177) << 8192;
    QTest::newRow("16 GB") << qint64(16777216) << 16384;
    QTest::newRow("below half a GB") << qint64(400000) << 0;
}

void TestSystemInquiry::memoryRounding()
{
    QFETCH(qint64, kilobytes);
    QFETCH(int, megabytes);
    QCOMPARE(SystemInquiry::roundedMemoryMegabytes(kilobytes), megabytes);
}

void TestSystemInquiry::baseAnswers()
{
    const FakeSystemInquiry inquiry;
    // Starts as true, so the check below proves that the call wrote false into it.
    bool translated = true;
    QCOMPARE(inquiry.cpuArchitecture(&translated), QString("intel"));
    QVERIFY(!translated);
    QCOMPARE(inquiry.osDescription(), QString("TestOS 11"));
    QVERIFY(inquiry.extraInfo1().isEmpty() && inquiry.extraInfo2().isEmpty() && inquiry.extraInfo3().isEmpty());
}

void TestSystemInquiry::replacingTheInstance()
{
    int deleted = 0;
    SystemInquiry::setInstance(new CountingInquiry(&deleted));
    QCOMPARE(SystemInquiry::instance()->computerName(), QString("bench-pc"));
    SystemInquiry::setInstance(new FakeSystemInquiry);
    QCOMPARE(deleted, 1);
    SystemInquiry::setInstance(nullptr);
    QVERIFY(dynamic_cast<SystemInquiryLinux *>(SystemInquiry::instance()));
}

// NAME is used for the system name, not the longer PRETTY_NAME, and quotes are stripped. The main
// version is the part before the first dot, 12 of 12.4. The processor name loses the blanks around
// it.
void TestSystemInquiry::preparedMachine()
{
    QTemporaryDir root;
    writeFile(root.path() + "/etc/os-release",
              "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
              "VERSION_ID=\"12.4\"\nID=debian\n");
    writeFile(root.path() + "/proc/meminfo", "MemTotal:       12058624 kB\nMemFree:  1000 kB\n");
    writeFile(root.path() + "/proc/cpuinfo",
              "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t:   Test Core i9  \n\nprocessor\t: 1\n");
    const SystemInquiryLinux inquiry(root.path());
    QCOMPARE(inquiry.osName(), QString("Debian GNU/Linux"));
    QCOMPARE(inquiry.osVersion(), QString("12.4"));
    QCOMPARE(inquiry.osMainVersion(), QString("12"));
    QCOMPARE(inquiry.osDescription(), QString("Debian GNU/Linux 12.4"));
    QCOMPARE(inquiry.systemMemory(), 12288);
    QCOMPARE(inquiry.cpuName(), QString("Test Core i9"));
}

void TestSystemInquiry::formFactor_data()
{
    QTest::addColumn<QStringList>("supplies"); // name:type:scope
    QTest::addColumn<QString>("expected");
    QTest::newRow("mains only") << QStringList{"AC:Mains:"} << "desktop";
    QTest::newRow("system battery") << QStringList{"AC:Mains:", "BAT0:Battery:"} << "laptop";
    QTest::newRow("mouse battery") << QStringList{"hid-mouse:Battery:Device"} << "desktop";
    QTest::newRow("empty class") << QStringList{} << "desktop";
}

// A battery makes a laptop unless its scope is Device, as with the battery of a mouse.
void TestSystemInquiry::formFactor()
{
    QFETCH(QStringList, supplies);
    QFETCH(QString, expected);
    QTemporaryDir root;
    // The empty directory matters for the row without supplies: it gives "desktop", while a
    // missing directory gives "unknown", as missingFiles() shows.
    QVERIFY(QDir(root.path()).mkpath("sys/class/power_supply"));
    for (const QString &supply : supplies) {
        // split() keeps empty parts, so "AC:Mains:" has three of them and parts[2] exists even
        // without a scope.
        const QStringList parts = supply.split(':');
        const QString folder = root.path() + "/sys/class/power_supply/" + parts[0];
        writeFile(folder + "/type", parts[1].toUtf8() + "\n");
        if (!parts[2].isEmpty())
            writeFile(folder + "/scope", parts[2].toUtf8() + "\n");
    }
    QCOMPARE(SystemInquiryLinux(root.path()).formFactor(), expected);
}

// Missing files are no error: numbers read 0, texts are empty, and the form factor is "unknown".
void TestSystemInquiry::missingFiles()
{
    QTemporaryDir root;
    const SystemInquiryLinux inquiry(root.path());
    QCOMPARE(inquiry.formFactor(), QString("unknown"));
    QCOMPARE(inquiry.systemMemory(), 0);
    QVERIFY(inquiry.cpuName().isEmpty());
    QVERIFY(!inquiry.osName().isEmpty()); // falls back to the kernel's name
    QVERIFY(!inquiry.osVersion().isEmpty());
}

void TestSystemInquiry::thisMachineIsPlausible()
{
    SystemInquiry *inquiry = SystemInquiry::instance();
    QVERIFY(!inquiry->osName().isEmpty());
    QCOMPARE(inquiry->osType(), QString("Linux"));
    QVERIFY(!inquiry->osVersion().isEmpty());
    QVERIFY(!inquiry->osMainVersion().isEmpty());
    QVERIFY(!inquiry->computerName().isEmpty());
    QVERIFY(!inquiry->userName().isEmpty());
    QVERIFY(inquiry->systemMemory() > 0);
    QVERIFY(!inquiry->cpuName().isEmpty());
    QVERIFY(QStringList({"desktop", "laptop", "unknown"}).contains(inquiry->formFactor()));
    QVERIFY(!inquiry->cpuArchitecture().isEmpty());
    qInfo() << inquiry->osDescription() << inquiry->cpuName() << inquiry->systemMemory()
            << inquiry->formFactor() << inquiry->cpuArchitecture();
}

// No window or screen is needed here, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestSystemInquiry)
#include "tst_systeminquiry.moc"

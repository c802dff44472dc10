/*
 * Checks the log server within one process: how a category becomes a facility name, how a line is
 * laid out, which messages are dropped, and whether lines stay whole while settings change. Before
 * each test the server is pointed at a new file, which the test reads back to see only its own
 * lines. The server is one shared instance that keeps its facility masks for the whole process, so
 * tests use facility names of their own or restore what they changed.
 */
#include "glogserver.h"
#include "glogstream.h"
#include "logmessagehandler.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace outer {
// Supplies a signature made by the compiler itself, with a namespace before the class. The
// spelling differs between compilers, but the shortened name must not.
struct Probe
{
    static const char *where() { return Q_FUNC_INFO; }
};
} // namespace outer

namespace {

// What the settings thread changes while the loggers write.
enum Change {
    // Powers of two, so that a data row can combine them; the row with all four passes 15.
    IgnoreList = 1,
    FacilityMasks = 2,
    FacilityWidth = 4,
    LogFile = 8,
};

// Points standard error into a file for as long as it lives.
class StandardErrorCapture
{
public:
    // Flushes first, so that text already buffered still goes to the real standard error. A copy
    // of the old descriptor is kept for the destructor. The file's own descriptor can be closed
    // afterwards because standard error now keeps the file open.
    explicit StandardErrorCapture(const QString &path)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Stops at the first failure, so dup2 is tried only with two valid descriptors. The caller
        // has to ask ok(), since the constructor reports nothing.
        m_ok = m_saved >= 0 && file >= 0 && ::dup2(file, STDERR_FILENO) >= 0;
        if (file >= 0)
            ::close(file);
    }
    ~StandardErrorCapture()
    {
        // Flushed before the switch back, or the last buffered text would end up on the real
        // standard error instead of in the file.
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    bool ok() const { return m_ok; }

private:
    int m_saved = -1;
    bool m_ok = false;
};

// Lines that are not whole log lines of the loggers, or a message whose two lines were parted.
QStringList brokenLines(const QString &text)
{
    // Group 2 is the facility in its two permitted forms: "Worker::run" has 11 characters and 21
    // blanks fill it to 32, while width 8 leaves three dots and the last five characters,
    // "...::run". Group 3 is the separator and group 4 the kind of message. The optional blank at
    // the end covers the lines written through streams.
    static const QRegularExpression line(QStringLiteral(
        "^(WARN|INFO) \\| +\\d+\\.\\d{3} \\| (Worker::run {21}|\\.\\.\\.::run) ([|+]) "
        "(line|info|first|second|noise) \\d+ \\d+ ?$"));
    QStringList broken;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Text that ends with a line break splits into an empty last element, so anything else there
    // is a line cut short. An empty text also yields one empty element, which makes last() valid.
    if (!lines.last().isEmpty())
        broken << QStringLiteral("unfinished: ") + lines.last();
    // Stops before the last element, which was judged above; this also keeps the look at line i +
    // 1 within the list.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch match = line.match(lines.at(i));
        if (!match.hasMatch()) {
            broken << lines.at(i);
            continue;
        }
        const bool first = match.captured(4) == QLatin1String("first");
        const bool continuation = match.captured(4) == QLatin1String("second");
        // Both sides must agree: "second" needs a plus sign, and each other kind needs a bar.
        if (continuation != (match.captured(3) == QLatin1String("+")))
            broken << QStringLiteral("wrong separator: ") + lines.at(i);
        if (first) {
            // Builds the line that must follow from the first one, keeping level, time and
            // facility. For "WARN |   1.234 | ...::run | first 0 7" it expects "WARN |   1.234 |
            // ...::run + second 0 7". A line from the other thread in between would differ and be
            // reported.
            QString second = lines.at(i);
            const qsizetype bar = match.capturedStart(3);
            second.replace(bar, second.size() - bar, QStringLiteral("+ second") + lines.at(i).mid(match.capturedEnd(4)));
            if (lines.at(i + 1) != second)
                broken << QStringLiteral("parted: ") + lines.at(i) + QStringLiteral(" / ") + lines.at(i + 1);
        }
    }
    return broken;
}

} // namespace

// Captures what the server writes by pointing its log file into a temporary folder.
class TestLogServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void facilityName_data();
    void facilityName();
    void facilityNameOfCompilerSignature();
    void formatLine_data();
    void formatLine();
    void writtenLine();
    void ignoredTexts();
    void facilityMasks_data();
    void facilityMasks();
    void rootMask();
    void seenFacilitiesAndStoredMasks();
    void globalMask();
    void qtMessageWithoutContext();
    void threadsLogWhileSettingsChange_data();
    void threadsLogWhileSettingsChange();

private:
    QString captured() const;

    QTemporaryDir m_dir;
    QString m_logPath;
    // Raised for each call of init(), so every test and every data row gets a log file of its own.
    // The thread test also names its folder after it.
    int m_run = 0;
};

void TestLogServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(GLogServer::instance());
}

// Qt Test calls this before each test function and again for each data row. The level mask is
// reset here as well, because a failed check leaves a test early and could leave its mask behind.
void TestLogServer::init()
{
    m_logPath = m_dir.filePath(QStringLiteral("log%1.txt").arg(++m_run));
    GLogServer::instance()->setLogFile(m_logPath);
    GLogServer::setGlobalLevelMask(GLogServer::AllLevels);
}

// Takes the server off the temporary folder, which is deleted together with the test object.
void TestLogServer::cleanupTestCase()
{
    GLogServer::instance()->setLogFile(QString());
}

// Reads the file while the server still uses it, so the tests also rely on a line being written
// out by the time the log call returns.
QString TestLogServer::captured() const
{
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no log file>");
    return QString::fromUtf8(file.readAll());
}

void TestLogServer::facilityName_data()
{
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("name");

    QTest::newRow("class name") << QByteArray("ChangeManager") << "ChangeManager";
    // Without a parenthesis the category is not taken for a signature and comes back unchanged,
    // including its slashes and colons.
    QTest::newRow("path") << QByteArray("/src/a::b/file.cpp") << "/src/a::b/file.cpp";
    QTest::newRow("msvc member") << QByteArray("void __cdecl UpdateFeed::parseXML(const class QByteArray &,bool)")
                                 << "UpdateFeed::parseXML";
    QTest::newRow("gcc member") << QByteArray("void SimpleXmlWriter::addElement(const QString&, const QVariant&)")
                                << "SimpleXmlWriter::addElement";
    // Shows the steps the signature rows expect: drop the text from the first parenthesis on, drop
    // what stands before the last blank, then keep the last two parts. "int
    // tov::Klass::method(int) const" becomes "tov::Klass::method" and then "Klass::method".
    QTest::newRow("namespace, class, function") << QByteArray("int tov::Klass::method(int) const")
                                                << "Klass::method";
    QTest::newRow("constructor") << QByteArray("Klass::Klass(QObject*)") << "Klass::Klass";
    QTest::newRow("free function") << QByteArray("int main(int, char**)") << "main";
    QTest::newRow("template return type") << QByteArray("std::pair<int, int> Mesh::edge(int)") << "Mesh::edge";
    // Cutting at the first parenthesis names a line logged in a lambda after the function around
    // it.
    QTest::newRow("lambda") << QByteArray("Klass::run()::<lambda(int)>") << "Klass::run";
    QTest::newRow("blank before paren") << QByteArray("void (int)") << "";
    QTest::newRow("empty parts kept") << QByteArray("void ::f()") << "::f";
}

void TestLogServer::facilityName()
{
    QFETCH(QByteArray, category);
    QFETCH(QString, name);
    const QString result = GLogServer::facilityName(category.constData());
    QCOMPARE(result, name);
    // Null is the answer to a null category alone, as the next test shows. A signature without a
    // name must give an empty string that is not null.
    QVERIFY(!result.isNull());
}

void TestLogServer::facilityNameOfCompilerSignature()
{
    QCOMPARE(GLogServer::facilityName(outer::Probe::where()), QString("Probe::where"));
    QVERIFY(GLogServer::facilityName(nullptr).isNull());
}

void TestLogServer::formatLine_data()
{
    // Levels are single bits; the rows pair 1 with DEBG, 2 with WARN, 4 with CRIT, 8 with FATAL,
    // 16 with FUNC and 32 with INFO.
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("facility");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("line");

    const QString f32 = QStringLiteral("Abcdefghij::Klmnopqrst_uvwxyz123");
    const QString f40 = QStringLiteral("Abcdefghij::Klmnopqrst_uvwxyz1234567890X");
    // The rows below depend on these lengths: one name fills the column of 32 exactly, the other
    // is 8 characters too long.
    QCOMPARE(f32.size(), 32);
    QCOMPARE(f40.size(), 40);

    // The time is milliseconds shown as seconds, right-aligned to 7 characters, so 1234 becomes "
    // 1.234".
    QTest::newRow("plain") << 2 << "ChangeManager" << "hello " << qint64(1234) << 32
                           << "WARN |   1.234 | ChangeManager                    | hello \n";
    QTest::newRow("exact width") << 32 << f32 << "x" << qint64(0) << 32
                                 << "INFO |   0.000 | " + f32 + " | x\n";
    // A name that is too long keeps its end: three dots and the last 29 characters make up the 32.
    QTest::newRow("longer than width") << 4 << f40 << "x" << qint64(5) << 32
                                       << "CRIT |   0.005 | ...:Klmnopqrst_uvwxyz1234567890X | x\n";
    QTest::newRow("narrow width") << 1 << "ChangeManager" << "x" << qint64(999) << 8
                                  << "DEBG |   0.999 | ...nager | x\n";
    // Each line of the message repeats the whole header, and a plus sign replaces the bar from the
    // second line on. The line break at the end of the text yields a third line with an empty
    // message.
    QTest::newRow("continuation lines") << 8 << "F" << "one\ntwo\n" << qint64(70) << 4
                                        << "FATAL |   0.070 | F    | one\n"
                                           "FATAL |   0.070 | F    + two\n"
                                           "FATAL |   0.070 | F    + \n";
    // 3 combines two bits and so is no level of its own, which leaves the level name empty.
    QTest::newRow("unknown level") << 3 << "F" << "x" << qint64(0) << 1 << " |   0.000 | F | x\n";
    QTest::newRow("func, empty facility") << 16 << "" << "x" << qint64(0) << 3 << "FUNC |   0.000 |     | x\n";
    // The time column is a minimum width: nine characters push the rest of the line to the right
    // instead of being cut.
    QTest::newRow("long run widens time") << 32 << "F" << "x" << qint64(12345678) << 1
                                          << "INFO | 12345.678 | F | x\n";
    // Text that looks like a QString placeholder must survive; filling in the line with chained
    // arg() calls could replace it.
    QTest::newRow("percent signs kept") << 2 << "%1" << "%1 of %2" << qint64(0) << 2
                                        << "WARN |   0.000 | %1 | %1 of %2\n";
}

void TestLogServer::formatLine()
{
    QFETCH(int, level);
    QFETCH(QString, facility);
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    QFETCH(int, width);
    QFETCH(QString, line);
    QCOMPARE(GLogServer::formatLine(level, facility, text, ms, width), line);
}

void TestLogServer::writtenLine()
{
    GLogServer::instance()->log("void tov::Writer::write(int)", GLogServer::Warn, QStringLiteral("first\nsecond "));
    const QStringList lines = captured().split(QLatin1Char('\n'));
    // Two written lines each end with a line break, so the split gives a third, empty element.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(2), QString());
    // "Writer::write" has 13 characters, and 19 blanks fill the column to 32.
    static const QRegularExpression header(QStringLiteral("^WARN \\| [ \\d]{2}\\d\\.\\d{3} \\| Writer::write {19}$"));
    const QString first = lines.at(0);
    const QString second = lines.at(1);
    // The 8 characters removed are " | first", which leaves the header alone. The second line must
    // then repeat that header exactly, including the time.
    QVERIFY2(header.match(first.left(first.size() - 8)).hasMatch(), qPrintable(first));
    QVERIFY(first.endsWith(QLatin1String(" | first")));
    QCOMPARE(second, first.left(first.size() - 8) + " + second ");
}

void TestLogServer::ignoredTexts()
{
    GLogServer *server = GLogServer::instance();
    server->addIgnoredMessage(QStringLiteral("known noise"));
    // Blanks and line breaks around a text do not matter for the comparison, but the rest must
    // match as a whole: the longer text in the next call is written.
    server->log("Qt", GLogServer::Warn, QStringLiteral("  known noise \n"));
    server->log("Qt", GLogServer::Warn, QStringLiteral("known noise, but longer"));
    // An ignored FATAL text neither writes nor ends the process.
    server->log("Qt", GLogServer::Fatal, QStringLiteral("known noise "));
    const QString log = captured();
    QCOMPARE(log.count(QLatin1Char('\n')), 1);
    QVERIFY(log.contains(QLatin1String("| known noise, but longer\n")));
}

void TestLogServer::facilityMasks_data()
{
    QTest::addColumn<QStringList>("masks");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("enabled");

    // Each row uses its own facility names, since the server keeps its masks for the process.
    QTest::newRow("nothing configured") << QStringList() << QByteArray("Fresh::f") << 4 << true;
    // The function has no mask of its own, so that of its class applies: level 4 is not in mask 2.
    QTest::newRow("class mask drops function's crit")
        << QStringList{"Klass1=2"} << QByteArray("void Klass1::run(int)") << 4 << false;
    QTest::newRow("class mask keeps function's warn")
        << QStringList{"Klass2=2"} << QByteArray("void Klass2::run(int)") << 2 << true;
    QTest::newRow("other facility unaffected")
        << QStringList{"Klass3=2"} << QByteArray("void Other3::run()") << 4 << true;
    // The nearest entry decides alone. The zero mask of the class is not combined with the
    // function's mask.
    QTest::newRow("own mask beats parent")
        << QStringList{"Klass4=0", "Klass4::run=4"} << QByteArray("void Klass4::run()") << 4 << true;
    QTest::newRow("path parent") << QStringList{"/lib5=2"} << QByteArray("/lib5/sub/file.cpp") << 1 << false;
    // The slash is the last separator, so "a6::b" is asked before "a6". Its zero mask drops the
    // line, although mask 1 of "a6" would let level 1 through.
    QTest::newRow("later separator cut first")
        << QStringList{"a6::b=0", "a6=1"} << QByteArray("a6::b/c") << 1 << false;
    // "a7::b" has no entry, so the search goes on to "a7", whose mask contains level 1.
    QTest::newRow("grandparent") << QStringList{"a7=1"} << QByteArray("a7::b/c") << 1 << true;
    QTest::newRow("fatal passes zero mask") << QStringList{"Klass8=0"} << QByteArray("Klass8") << 8 << true;
    // The mask is stored under the full signature, while the lookup uses the short name
    // "Klass9::run" and does not find it. The line therefore stays enabled.
    QTest::newRow("signature not shortened when set")
        << QStringList{"void Klass9::run()=0"} << QByteArray("void Klass9::run()") << 2 << true;
}

void TestLogServer::facilityMasks()
{
    QFETCH(QStringList, masks);
    QFETCH(QByteArray, category);
    QFETCH(int, level);
    QFETCH(bool, enabled);

    GLogServer *server = GLogServer::instance();
    for (const QString &entry : masks) {
        const QStringList parts = entry.split(QLatin1Char('='));
        server->setFacilityLevels(parts.at(0).toUtf8().constData(), parts.at(1).toInt());
    }
    QCOMPARE(server->isEnabled(category.constData(), level), enabled);
    GLogStream stream = GLogStream::create(category.constData(), level);
    // Silenced before release so that no row writes a line. In the row with the fatal level,
    // writing would end the test process.
    if (!stream.isNull())
        stream.stream()->emitOnRelease = false;
    QCOMPARE(stream.isNull(), !enabled);
}

void TestLogServer::rootMask()
{
    GLogServer *server = GLogServer::instance();
    server->setFacilityLevels("RootOwn", GLogServer::Warn);
    server->setFacilityLevels("/", 0);
    // The answers are collected first and checked only after the root mask is restored. A failed
    // QVERIFY returns at once and would leave "/" restricted for the tests that follow.
    const bool silenced = !server->isEnabled("Unconfigured::f", GLogServer::Warn);
    const bool fatalPasses = server->isEnabled("Unconfigured::f", GLogServer::Fatal);
    // The entry of the class is found before the search reaches the root, so the zero mask of "/"
    // has no effect here.
    const bool ownEntryPasses = server->isEnabled("void RootOwn::f()", GLogServer::Warn);
    server->setFacilityLevels("/", GLogServer::Warn | GLogServer::Info);
    const bool rootWarn = server->isEnabled("Unconfigured", GLogServer::Warn);
    const bool rootDebug = server->isEnabled("Unconfigured", GLogServer::Debug);
    server->setFacilityLevels("/", GLogServer::AllLevels);

    QVERIFY(silenced);
    QVERIFY(fatalPasses);
    QVERIFY(ownEntryPasses);
    QVERIFY(rootWarn);
    QVERIFY(!rootDebug);
}

void TestLogServer::seenFacilitiesAndStoredMasks()
{
    GLogServer *server = GLogServer::instance();
    // Called for its side effect: asking about a category is enough to list its short name among
    // the facilities.
    server->isEnabled("void Seen::tested(int)", GLogServer::Fatal);
    QVERIFY(server->facilities().contains(QStringLiteral("Seen::tested")));
    // A facility without a mask reports all 31 value bits set, so no level is held back.
    QCOMPARE(server->facilityLevels(QStringLiteral("NeverSet")), 0x7FFFFFFF);
    server->setFacilityLevels("Stored", 6);
    // A second call replaces the mask; merging 6 and 36 would give 38.
    server->setFacilityLevels("Stored", 36);
    QCOMPARE(server->facilityLevels(QStringLiteral("Stored")), 36);
}

void TestLogServer::globalMask()
{
    // 38 is 2 + 4 + 32: warnings, critical messages and information.
    GLogServer::setGlobalLevelMask(38);
    QCOMPARE(GLogServer::globalLevelMask(), 38);
    QVERIFY(GLogStream::create("Mask", GLogServer::Debug).isNull());
    QVERIFY(GLogStream::create("Mask", GLogServer::Func).isNull());
    QVERIFY(!GLogStream::create("Mask", GLogServer::Info).isNull());
    QVERIFY(!GLogStream::create("Mask", GLogServer::Warn).isNull());
    QVERIFY(!GLogStream::create("Mask", GLogServer::Crit).isNull());
    // Held in a variable so that it can be silenced. Fatal passes the mask although its bit is
    // missing, and releasing a temporary stream would end the process.
    GLogStream fatal = GLogStream::create("Mask", GLogServer::Fatal);
    QVERIFY(!fatal.isNull());
    fatal.stream()->emitOnRelease = false;

    // Counts how often the operand is evaluated. With a disabled level the macros must skip the
    // whole expression, so costly arguments cost nothing.
    int evaluated = 0;
    const auto value = [&evaluated] { return ++evaluated; };
    G_DEBG("Mask") << value();
    G_FUNC("Mask") << value();
    QCOMPARE(evaluated, 0);
    G_INFO("Mask") << "shown" << value();
    QCOMPARE(evaluated, 1);
    GLogServer::setGlobalLevelMask(GLogServer::AllLevels);
    G_DEBG("Mask") << "debug now";

    const QString log = captured();
    // The three temporary streams above for Info, Warn and Crit each write an empty message when
    // released. With "shown 1" and "debug now" that makes five lines.
    QCOMPARE(log.count(QLatin1Char('\n')), 5);
    QVERIFY(log.contains(QLatin1String("INFO |")));
    QVERIFY(log.contains(QLatin1String("| shown 1 \n")));
    QVERIFY(log.contains(QLatin1String("DEBG |")));
    QVERIFY(!log.contains(QLatin1String("FUNC |")));
}

// Follows how the handler picks the facility: the source file wins over the category, the category
// serves when there is no file, and with neither the column is left blank.
void TestLogServer::qtMessageWithoutContext()
{
    logMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("no context"));
    logMessageHandler(QtInfoMsg, QMessageLogContext("some/file.cpp", 3, "f", "cat"), QStringLiteral("with file"));
    QMessageLogContext categoryOnly;
    categoryOnly.category = "qt.category";
    logMessageHandler(QtCriticalMsg, categoryOnly, QStringLiteral("with category"));
    const QStringList lines = captured().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).startsWith(QLatin1String("WARN |")), qPrintable(lines.at(0)));
    QVERIFY(lines.at(0).endsWith(QStringLiteral("| %1 | no context ").arg(QString(32, QLatin1Char(' ')))));
    QVERIFY(lines.at(1).startsWith(QLatin1String("INFO |")));
    QVERIFY(lines.at(1).contains(QLatin1String("| some/file.cpp ")));
    QVERIFY(lines.at(2).startsWith(QLatin1String("CRIT |")));
    QVERIFY(lines.at(2).contains(QLatin1String("| qt.category ")));
}

void TestLogServer::threadsLogWhileSettingsChange_data()
{
    QTest::addColumn<int>("changes");

    QTest::newRow("ignore list") << int(IgnoreList);
    QTest::newRow("facility masks") << int(FacilityMasks);
    QTest::newRow("facility width") << int(FacilityWidth);
    QTest::newRow("log file") << int(LogFile);
    QTest::newRow("all at once") << int(IgnoreList | FacilityMasks | FacilityWidth | LogFile);
}

// Two threads log through streams and directly, as the write road's threads do, while this
// thread changes what the server reads for each line. Every destination must hold whole lines
// only, each two-line message in one piece, and nothing of an ignored text.
void TestLogServer::threadsLogWhileSettingsChange()
{
    QFETCH(int, changes);
    GLogServer *server = GLogServer::instance();
    // Set before the threads start, so this text must not appear anywhere, whatever else the row
    // changes.
    server->addIgnoredMessage(QStringLiteral("noise 9 9"));
    const QString folder = m_dir.filePath(QStringLiteral("threads%1").arg(m_run));
    QVERIFY(QDir().mkpath(folder));
    // Each round lets every logger write a few messages while the settings change.
    const int rounds = 100;
    // The limit grows by this number each round, so after 100 rounds each thread has been allowed
    // 1600 passes of four messages.
    const int perRound = 16;
    std::atomic<bool> stop{false};
    std::atomic<int> allowed{0};
    // Counts the finished passes of each thread. The main thread compares them with the limit
    // before it starts the next round.
    std::atomic<int> written[2] = {0, 0};
    // A flag takes the place of a QVERIFY inside the loop. Returning while the threads run would
    // destroy joinable std::thread objects, which ends the process.
    bool progressed = true;
    {
        StandardErrorCapture capture(folder + QStringLiteral("/stderr.txt"));
        QVERIFY(capture.ok());
        const auto logger = [&stop, &allowed, &written](int thread) {
            for (int i = 0; !stop.load();) {
                // At the limit the thread waits, so it cannot finish all its work before the
                // settings have changed. It looks at the stop flag only between passes, so a pass
                // once begun is completed.
                if (i >= allowed.load()) {
                    std::this_thread::yield();
                    continue;
                }
                G_WARN("void Worker::run(int)") << "line" << thread << i;
                G_INFO("void Worker::run(int)") << "info" << thread << i;
                // One call with two lines: the pair must stay together even while the other thread
                // writes.
                GLogServer::instance()->log("void Worker::run(int)", GLogServer::Warn,
                                            QStringLiteral("first %1 %2\nsecond %1 %2").arg(thread).arg(i));
                GLogServer::instance()->log("void Worker::run(int)", GLogServer::Warn,
                                            QStringLiteral("noise %1 %2 ").arg(i % 10).arg(i % 10));
                // The only place where the counter rises, after all four messages, so the stored
                // number covers complete passes.
                written[thread].store(++i);
            }
        };
        std::thread first(logger, 0);
        std::thread second(logger, 1);
        const QDeadlineTimer deadline(120000);
        for (int round = 0; round < rounds && progressed; ++round) {
            // Raised before the settings change, so that the loggers can be writing while the
            // calls below run.
            allowed.store((round + 1) * perRound);
            // Texts the loggers write, then new ones, so the set grows while they look into it.
            if (changes & IgnoreList)
                server->addIgnoredMessage(QStringLiteral("noise %1 %1").arg(round));
            // Warnings are in both masks, so the line pairs keep coming. Only the "info" lines
            // drop out in odd rounds.
            if (changes & FacilityMasks)
                server->setFacilityLevels("Worker", round % 2 ? GLogServer::Warn : GLogServer::AllLevels);
            // These two widths give the two facility forms that brokenLines() accepts; another
            // width would need another form there.
            if (changes & FacilityWidth)
                server->setFacilityWidth(round % 2 ? 8 : 32);
            if (changes & LogFile)
                server->setLogFile(folder + QStringLiteral("/log%1.txt").arg(round));
            // Waits for the slower thread as well, so each setting is in force for some writing.
            // The deadline covers all rounds together, not each one.
            while ((written[0].load() < allowed.load() || written[1].load() < allowed.load()) && progressed) {
                std::this_thread::yield();
                progressed = !deadline.hasExpired();
            }
        }
        stop.store(true);
        first.join();
        second.join();
        // Restored after both threads have ended, because the server carries its settings into the
        // following tests.
        server->setFacilityLevels("Worker", GLogServer::AllLevels);
        server->setFacilityWidth(32);
    }
    QVERIFY2(progressed, "the loggers did not keep up within two minutes");

    // The file set by init() belongs to the list too: it receives the lines written before the
    // first change of log file, or all of them if the file is not changed.
    QStringList destinations{folder + QStringLiteral("/stderr.txt"), m_logPath};
    const QStringList names = QDir(folder).entryList({QStringLiteral("log*.txt")}, QDir::Files);
    for (const QString &name : names)
        destinations << folder + QLatin1Char('/') + name;
    // Each change must have created its own file, so 100 files are expected, or none when the row
    // leaves the log file alone.
    QCOMPARE(names.size(), changes & LogFile ? rounds : 0);
    for (const QString &path : std::as_const(destinations)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QStringList broken = brokenLines(text);
        QVERIFY2(broken.isEmpty(), qPrintable(path + QStringLiteral(": ") + broken.mid(0, 5).join(QLatin1Char('\n'))));
        QVERIFY2(!text.contains(QLatin1String("noise 9 9")), qPrintable(path));
        // Only standard error receives the lines of the whole run. A single log file may have been
        // in use too briefly to hold lines from both threads.
        if (path == destinations.first()) {
            QVERIFY(text.contains(QLatin1String("| line 0 ")));
            QVERIFY(text.contains(QLatin1String("| line 1 ")));
        }
    }
}

QTEST_GUILESS_MAIN(TestLogServer)
#include "tst_logserver.moc"

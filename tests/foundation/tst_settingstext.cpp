#include "settingsondisk.h"
#include "settingstext.h"

#include <QColor>
#include <QDataStream>
#include <QDebug>
#include <QPointF>
#include <QSizeF>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

// The settings file's text as the settings store writes and checks it, held against Qt's own
// reader and writer of the format: what the store writes, Qt reads to the same values; what Qt
// writes, the store reads as Qt does; and the check finds every way a file can differ.
class TestSettingsText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writtenAsQtReadsIt_data();
    void writtenAsQtReadsIt();
    void randomValuesBothWays();
    void differences_data();
    void differences();
    void readAsQtReadsIt_data();
    void readAsQtReadsIt();
    void seededTextsAsQtReadsThem();
    void linesAsTheyStand_data();
    void linesAsTheyStand();
    void nanIsItself();

private:
    QTemporaryDir m_dir;
};

using SettingsText::Values;

namespace {

QString fileWith(const QString &folder, const QByteArray &bytes)
{
    static int serial = 0;
    const QString path = folder + QString("/f%1.ini").arg(++serial);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QString randomText(QRandomGenerator &random, int length)
{
    // Separators, quotes, escapes, blanks, control characters, '@' forms, text past ASCII and a
    // surrogate pair or a lone surrogate.
    static const QList<QString> pieces = {"a", "Z", "0", "7", "f", " ", "\t", ",", ";", "=", "\"", "\\", "\n", "\r",
                                          QString(QChar(0)), QString(QChar(1)), QString(QChar(0x7f)), "@", "@@",
                                          "@Invalid()", "@ByteArray(x)", "\u00e4", "\u4e2d", "\U0001F600",
                                          QString(QChar(0xd800)), "%", "/", "[", "]", "#", "x)", "("};
    QString text;
    for (int i = 0; i < length; ++i)
        text += pieces.at(random.bounded(int(pieces.size())));
    return text;
}

QString randomKeyPart(QRandomGenerator &random)
{
    static const QList<QString> pieces = {"a", "B", "9", "_", "-", ".", " ", "%", "=", ";", "\\", "\u00e4", "\u4e2d",
                                          "General", "general", "x"};
    QString part;
    const int length = 1 + random.bounded(4);
    for (int i = 0; i < length; ++i)
        part += pieces.at(random.bounded(int(pieces.size())));
    return part;
}

QVariant randomValue(QRandomGenerator &random)
{
    switch (random.bounded(9)) {
    case 0:
        return random.bounded(2) == 1;
    case 1:
        return int(random.generate());
    case 2:
        return random.generateDouble() * 1000 - 500;
    case 3: {
        QStringList list;
        const int count = random.bounded(4);
        for (int i = 0; i < count; ++i)
            list.append(randomText(random, random.bounded(5)));
        return list;
    }
    case 4: {
        QByteArray bytes;
        const int count = random.bounded(12);
        for (int i = 0; i < count; ++i)
            bytes.append(char(random.bounded(256)));
        return bytes;
    }
    case 5:
        return QDate(2000 + random.bounded(50), 1 + random.bounded(12), 1 + random.bounded(28));
    case 6:
        return QVariantList{random.bounded(100), randomText(random, 3)};
    default:
        return randomText(random, random.bounded(12));
    }
}

} // namespace

void TestSettingsText::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestSettingsText::writtenAsQtReadsIt_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("bool") << "sendStatisticsEnabled" << QVariant(true);
    QTest::newRow("int") << "usageStatistics/publish" << QVariant(42);
    QTest::newRow("double") << "tracer/tolerance" << QVariant(0.1);
    QTest::newRow("escapes") << "feedBack.mail" << QVariant(QString("a=b; c,d \"q\"\n\t\\ \u00e4\u4e2d"));
    QTest::newRow("blanks-around") << "a" << QVariant(QString("  both  "));
    QTest::newRow("empty-text") << "uiLanguage" << QVariant(QString());
    QTest::newRow("at-sign") << "a" << QVariant(QString("@Invalid()"));
    QTest::newRow("nul") << "a" << QVariant(QString(QChar(0)) + "1");
    QTest::newRow("hex-after-control") << "a" << QVariant(QString("\x01" "ab"));
    QTest::newRow("list") << "recentFileList" << QVariant(QStringList{"/a b.okr", "/c,d.okr", "@x"});
    QTest::newRow("list-of-one") << "openFileList" << QVariant(QStringList{"/a.okr"});
    QTest::newRow("empty-list") << "displayedHelpItems" << QVariant(QStringList());
    QTest::newRow("variant-list") << "a" << QVariant(QVariantList{1, QString("x"), QByteArray("\xff")});
    QTest::newRow("variant-list-of-one") << "a" << QVariant(QVariantList{QString("x")});
    QTest::newRow("bytes") << "windowSettings/geometry" << QVariant(QByteArray("\0\x01\xff\n7", 5));
    QTest::newRow("date") << "firstStartDate" << QVariant(QDate(2026, 12, 16));
    QTest::newRow("date-time") << "crashlogger-last-check"
                               << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QTest::newRow("rect") << "tracer/area" << QVariant(QRect(1, -2, 3, 4));
    QTest::newRow("size") << "s" << QVariant(QSize(5, 6));
    QTest::newRow("point") << "p" << QVariant(QPoint(-7, 8));
    QTest::newRow("colour") << "gridColor1" << QVariant(QColor(255, 0, 0, 128));
    QTest::newRow("no-value") << "a" << QVariant();
    QTest::newRow("general-group") << "General/x" << QVariant(QString("in a group named General"));
    QTest::newRow("general-lower-case") << "general/x" << QVariant(QString("y"));
    QTest::newRow("odd-key") << "key with spaces/\u00e4=;\u4e2d" << QVariant(QString("v"));
    QTest::newRow("deep-key") << "a/b/c/d" << QVariant(1);
}

void TestSettingsText::writtenAsQtReadsIt()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    const Values values{{key, value}, {"other", "kept"}};
    const QByteArray text = SettingsText::write(values);
    const Values byQt = SettingsOnDisk::values(fileWith(m_dir.path(), text));
    QCOMPARE(byQt.keys(), values.keys());
    QCOMPARE(byQt.value(key), SettingsText::asRead(value));
    QCOMPARE(SettingsText::read(text).values, byQt);
    QCOMPARE(SettingsText::differences(values, text), QString());

    // What Qt writes of the same value reads as Qt reads it (Qt writes a section "general" as
    // "General").
    const QString qtFile = m_dir.filePath(QString("qt-%1.ini").arg(QTest::currentDataTag()));
    {
        QSettings writer(qtFile, QSettings::IniFormat);
        writer.setValue(key, value);
        writer.setValue("other", "kept");
    }
    QFile written(qtFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(SettingsText::read(written.readAll()).values, SettingsOnDisk::values(qtFile));
}

void TestSettingsText::randomValuesBothWays()
{
    QRandomGenerator random(71);
    for (int round = 0; round < 300; ++round) {
        Values values;
        const int count = 1 + random.bounded(6);
        for (int i = 0; i < count; ++i) {
            QString key = randomKeyPart(random);
            for (int depth = random.bounded(3); depth > 0; --depth)
                key += "/" + randomKeyPart(random);
            values.insert(key, randomValue(random));
        }
        // A key that is a section of the file and holds a value too reads back as both.
        const QByteArray text = SettingsText::write(values);
        const Values byQt = SettingsOnDisk::values(fileWith(m_dir.path(), text));
        QCOMPARE(byQt.keys(), values.keys());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            QCOMPARE(byQt.value(it.key()), SettingsText::asRead(it.value()));
        QCOMPARE(SettingsText::read(text).values, byQt);

        const QString qtFile = m_dir.filePath(QString("qt-random-%1.ini").arg(round));
        {
            QSettings writer(qtFile, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                writer.setValue(it.key(), it.value());
        }
        QFile written(qtFile);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(SettingsText::read(written.readAll()).values, SettingsOnDisk::values(qtFile));
    }
}

namespace {

enum class Rule { None, LineCut, ReadsWhole, KeyThere, SameValue, NoOtherKey };

} // namespace

Q_DECLARE_METATYPE(Rule)

// One row per rule of the check, each a file that only that rule finds wrong, beside files that
// are what was written.
void TestSettingsText::differences_data()
{
    QTest::addColumn<Values>("expected");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<Rule>("brokenRule");

    const Values values{{"firstStart", false}, {"recentFileList", QStringList{"/a.okr", "/b.okr"}},
                        {"tracer/zoom", 2.5}};
    const QByteArray whole = SettingsText::write(values);
    QTest::newRow("whole") << values << whole << Rule::None;
    QTest::newRow("nothing-expected-nothing-there") << Values() << QByteArray() << Rule::None;
    // Only the last line break is missing: every key still reads with its value.
    QTest::newRow("cut-before-last-line-break") << values << whole.chopped(1) << Rule::LineCut;
    QTest::newRow("a-line-of-no-kind") << values << whole + "no value here\n" << Rule::ReadsWhole;
    QTest::newRow("value-cut-by-a-comment") << values << whole + "x=a;b\n" << Rule::ReadsWhole;
    QTest::newRow("emptied") << values << QByteArray() << Rule::KeyThere;
    QTest::newRow("cut-at-a-line-end") << values << whole.left(whole.indexOf("\n\n") + 2) << Rule::KeyThere;
    Values changed = values;
    changed.insert("tracer/zoom", 3);
    QTest::newRow("touched-value-differs") << values << SettingsText::write(changed) << Rule::SameValue;
    changed = values;
    changed.insert("firstStart", true);
    QTest::newRow("truth-value-differs") << values << SettingsText::write(changed) << Rule::SameValue;
    Values removed = values;
    removed.remove("recentFileList");
    QTest::newRow("removed-key-left") << removed << whole << Rule::NoOtherKey;
}

void TestSettingsText::differences()
{
    QFETCH(Values, expected);
    QFETCH(QByteArray, onDisk);
    QFETCH(Rule, brokenRule);

    const QString reason = SettingsText::differences(expected, onDisk);
    if (brokenRule == Rule::None)
        QCOMPARE(reason, QString());
    else
        QCOMPARE(reason, QString("not every setting reached the file"));
}

namespace {

// What Qt's reader takes from text: the keys as it lists them, the value of each as it gives it
// (through the key's normal form, as QSettings looks keys up), and whether it calls the text well
// formed. Each text is read on a path of its own, since Qt keeps one parsed copy per path.
struct QtReading
{
    QStringList keys;
    Values values;
    bool wellFormed = true;
};

QtReading readByQt(const QString &folder, const QByteArray &text)
{
    const QString path = fileWith(folder, text);
    QtReading reading;
    {
        QSettings reader(path, QSettings::IniFormat);
        reading.keys = reader.allKeys();
        for (const QString &key : reading.keys)
            reading.values.insert(key, key.isEmpty() ? QVariant() : reader.value(key));
        reading.wellFormed = reader.status() == QSettings::NoError;
    }
    QFile::remove(path);
    return reading;
}

// Our reading in the same terms.
QtReading readByUs(const QByteArray &text)
{
    const SettingsText::Contents contents = SettingsText::read(text);
    QtReading reading;
    reading.keys = contents.values.keys();
    for (const QString &key : reading.keys) {
        const QString lookedUp = key.split('/', Qt::SkipEmptyParts).join('/');
        reading.values.insert(key, key.isEmpty() ? QVariant() : contents.values.value(lookedUp));
    }
    reading.wellFormed = contents.wellFormed;
    return reading;
}

QString differenceOf(const QtReading &byQt, const QtReading &byUs)
{
    if (byQt.keys != byUs.keys)
        return "keys: Qt " + QDebug::toString(byQt.keys) + ", ours " + QDebug::toString(byUs.keys);
    if (byQt.wellFormed != byUs.wellFormed)
        return QString("well formed: Qt %1, ours %2").arg(byQt.wellFormed).arg(byUs.wellFormed);
    for (const QString &key : byQt.keys) {
        if (!SettingsText::same(byQt.values.value(key), byUs.values.value(key)))
            return key + ": Qt " + QDebug::toString(byQt.values.value(key)) + ", ours "
                    + QDebug::toString(byUs.values.value(key));
    }
    return QString();
}

QByteArray randomIniText(QRandomGenerator &random)
{
    // The pieces of hand-edited files: separators, quotes, escapes before '=' and at line ends,
    // continuation lines, comments, a byte-order mark, CR LF, section lines of odd names, percent
    // codes, '@' forms, broken UTF-8.
    static const QList<QByteArray> pieces = {
        "a", "B", "0", "7", "f", "x", "U", " ", "\t", "\n", "\r", "\r\n", "=", ";", "\"", "\\", ",", "[", "]",
        "%", "%2", "%2F", "%U00", "/", "@", "@Invalid()", "@ByteArray(", "@Variant(", "@String(", "@Rect(",
        "@Size(1 2)", "@Point(", ")", "(", "general", "General", "\xc3", "\xa4", "\xff", "\xef\xbb\xbf", "#",
        "\\x", "\\0", "\\n", "\\\n", "\\\r\n", "[a]\n", "[a/b]\n", "[General]\n", "[%General]\n", "[]\n",
        "\n[b]\n", "k=v\n", "k=", "\\=", "\x01", "\t;c\n"};
    QByteArray text;
    const int length = 1 + random.bounded(24);
    for (int i = 0; i < length; ++i)
        text += pieces.at(random.bounded(int(pieces.size())));
    return text;
}

} // namespace

// Lines that Qt reads its own way, with what Qt's reader takes from each (measured with QSettings
// of Qt 6.4); our reader must take the same, and so must Qt here.
void TestSettingsText::readAsQtReadsIt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Values>("byQt");
    QTest::addColumn<bool>("wellFormed");

    const auto row = [](const char *name, const QByteArray &text, const Values &values, bool wellFormed = true) {
        QTest::newRow(name) << text << values << wellFormed;
    };
    row("escape-before-equals", "a\\=b=c\n", {{"a/=b", "c"}});
    row("escape-before-only-equals", "a\\=c\n", {}, false);
    row("quoted-key", "\"a=b\"=c\n", {{"\"a=b\"", "c"}});
    row("backslash-in-key", "a\\b=c\n", {{"a/b", "c"}});
    row("escaped-backslash-in-key", "a\\\\b=c\n", {{"a//b", QVariant()}});
    row("continuation", "a=b\\\nc\n", {{"a", "bc"}});
    row("line-break-in-quotes", "a=\"b\nc\"\n", {{"a", "b\nc"}});
    row("comment", "; c\na=1\n", {{"a", "1"}});
    row("hash-is-no-comment", "# c\na=1\n", {{"a", "1"}}, false);
    row("comment-after-value", "a=1;x\n", {{"a", "1"}});
    row("quoted-semicolon", "a=\"1;x\"\n", {{"a", "1;x"}});
    row("byte-order-mark", "\xef\xbb\xbf" "a=1\n", {{"a", "1"}});
    row("byte-order-mark-before-section", "\xef\xbb\xbf[a]\nb=1\n", {{"a/b", "1"}}, false);
    row("crlf", "a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}});
    row("percent-general", "[%General]\na=1\n", {{"General/a", "1"}});
    row("slash-in-section", "[a/b]\nc=1\n", {{"a/b/c", "1"}});
    row("percent-slash-in-section", "[a%2Fb]\nc=1\n", {{"a/b/c", "1"}});
    row("backslash-in-section", "[a\\b]\nc=1\n", {{"a/b/c", "1"}});
    row("blanks-in-section", "[ a ]\nb=1\n", {{"a/b", "1"}});
    row("empty-section", "[]\na=1\n", {{"/a", QVariant()}});
    row("section-without-end", "[a\n b=1\n", {{"a/b", "1"}}, false);
    row("percent-slash-in-key", "a%2Fb=1\n", {{"a/b", "1"}});
    row("slash-in-key", "a/b=1\n", {{"a/b", "1"}});
    row("bad-percent-code", "a%zz=1\n", {{"a%zz", "1"}});
    row("unicode-code", "a%U00e4=1\n", {{"a\u00e4", "1"}});
    row("empty-key", "[a]\n=c\n", {{"a/", QVariant()}});
    row("leading-slash", "/a=1\n", {{"/a", QVariant()}});
    row("duplicate-key", "a=1\na=2\n", {{"a", "2"}});
    row("case-differs", "A=1\na=2\n", {{"A", "1"}, {"a", "2"}});
    row("two-general-sections", "[General]\na=1\n[general]\nb=2\n", {{"a", "1"}, {"b", "2"}});
    row("blanks-around", "  a  =  1  \n", {{"a", "1"}});
    row("line-of-no-kind", "noequals\nb=2\n", {{"b", "2"}}, false);
    row("nan-text", "a=nan\n", {{"a", "nan"}});
    row("invalid-utf8-key", "\xff=1\n", {{"\ufffd", "1"}});
    row("backslash-line-break-before-equals", "x\\\n=1\n", {{"x/", QVariant()}});
}

void TestSettingsText::readAsQtReadsIt()
{
    QFETCH(QByteArray, text);
    QFETCH(Values, byQt);
    QFETCH(bool, wellFormed);

    QtReading expected;
    expected.keys = byQt.keys();
    expected.values = byQt;
    expected.wellFormed = wellFormed;
    const QString ours = differenceOf(expected, readByUs(text));
    QVERIFY2(ours.isEmpty(), qPrintable(ours));
    const QString qt = differenceOf(expected, readByQt(m_dir.path(), text));
    QVERIFY2(qt.isEmpty(), qPrintable("this Qt reads otherwise: " + qt));

    // The next write keeps every key as Qt read it, and its own check takes what it wrote.
    const SettingsText::Contents contents = SettingsText::read(text);
    Values changed = contents.values;
    changed.insert("written", "later");
    const QByteArray written = SettingsText::write(changed, contents.lines);
    QCOMPARE(SettingsText::differences(changed, written), QString());
    QtReading after = readByQt(m_dir.path(), written);
    QVERIFY(after.wellFormed);
    QCOMPARE(after.values.take("written"), QVariant("later"));
    after.keys.removeOne("written");
    QCOMPARE(after.keys, expected.keys);
    for (const QString &key : expected.keys)
        QVERIFY2(SettingsText::same(after.values.value(key), expected.values.value(key)), qPrintable(key));
}

// Seeded texts of hand-edited pieces: our reader takes from each what Qt's takes; a write of what
// was read passes its own check, and Qt reads it as we do.
void TestSettingsText::seededTextsAsQtReadsThem()
{
    QRandomGenerator random(80);
    for (int round = 0; round < 3000; ++round) {
        const QByteArray text = randomIniText(random);
        const QString read = differenceOf(readByQt(m_dir.path(), text), readByUs(text));
        QVERIFY2(read.isEmpty(), qPrintable(QDebug::toString(text) + ": " + read));

        const SettingsText::Contents contents = SettingsText::read(text);
        const QByteArray written = SettingsText::write(contents.values, contents.lines);
        QVERIFY2(SettingsText::differences(contents.values, written).isEmpty(),
                 qPrintable(QDebug::toString(text) + " written as " + QDebug::toString(written)));
        const QString rewritten = differenceOf(readByQt(m_dir.path(), written), readByUs(written));
        QVERIFY2(rewritten.isEmpty(), qPrintable(QDebug::toString(written) + ": " + rewritten));
        const Values back = SettingsText::read(written).values;
        QCOMPARE(back.keys(), contents.values.keys());
        for (auto it = contents.values.cbegin(); it != contents.values.cend(); ++it) {
            const QVariant value = back.value(it.key());
            QVERIFY2(SettingsText::same(value, it.value()) || SettingsText::same(value, SettingsText::asRead(it.value())),
                     qPrintable(QDebug::toString(text) + ": " + it.key()));
        }
    }
}

// A value in a binary form that no line of the writer would give back with its type (another
// program wrote it) keeps its line; once changed, it is written as the writer writes it.
void TestSettingsText::linesAsTheyStand_data()
{
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("int") << QVariant(5);
    QTest::newRow("double") << QVariant(0.25);
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("list-of-one") << QVariant(QStringList{"/only.okr"});
    QTest::newRow("date") << QVariant(QDate(2026, 12, 17));
}

void TestSettingsText::linesAsTheyStand()
{
    QFETCH(QVariant, stored);

    const QString qtFile = m_dir.filePath(QString("stand-%1.ini").arg(QTest::currentDataTag()));
    {
        // Qt writes these as text; the binary form is what a program that streams them writes.
        QSettings writer(qtFile, QSettings::IniFormat);
        writer.setValue("before", 1);
    }
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_0);
        stream << stored;
    }
    // Every byte as a three-digit octal escape, which no digit after it can lengthen.
    QByteArray line = "kept=@Variant(";
    for (const char ch : bytes)
        line += '\\' + QByteArray::number(uchar(ch), 8).rightJustified(3, '0');
    const QByteArray text = "[General]\nbefore=1\n[group]\n" + line + ")\n";
    const QtReading byQt = readByQt(m_dir.path(), text);
    QCOMPARE(byQt.values.value("group/kept"), stored);

    const SettingsText::Contents contents = SettingsText::read(text);
    QCOMPARE(contents.values.value("group/kept"), stored);
    Values changed = contents.values;
    changed.insert("other", "x");
    const QByteArray written = SettingsText::write(changed, contents.lines);
    QCOMPARE(SettingsText::differences(changed, written), QString());
    // Of its type too: QVariant takes the text "5" for the number 5.
    const QVariant keptByQt = readByQt(m_dir.path(), written).values.value("group/kept");
    QCOMPARE(keptByQt, stored);
    QCOMPARE(keptByQt.metaType(), stored.metaType());

    changed.insert("group/kept", "changed");
    const QByteArray rewritten = SettingsText::write(changed, contents.lines);
    QCOMPARE(SettingsText::differences(changed, rewritten), QString());
    QCOMPARE(readByQt(m_dir.path(), rewritten).values.value("group/kept"), QVariant("changed"));
}

// The check takes a NaN for itself, in every form it is stored in.
void TestSettingsText::nanIsItself()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Values values{{"a", nan}, {"b", QPointF(nan, 1)}, {"c", QVariantList{nan, 2}}, {"d", QSizeF(nan, nan)},
                        {"e", float(nan)}};
    const QByteArray text = SettingsText::write(values);
    QCOMPARE(SettingsText::differences(values, text), QString());
    QVERIFY(SettingsText::same(QVariant(QPointF(nan, 1)), QVariant(QPointF(nan, 1))));
    QVERIFY(!SettingsText::same(QVariant(QPointF(nan, 1)), QVariant(QPointF(nan, 2))));
    QVERIFY(!SettingsText::same(QVariant(1), QVariant(QString("1"))));
}

QTEST_GUILESS_MAIN(TestSettingsText)
#include "tst_settingstext.moc"

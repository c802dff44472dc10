#include "settingsondisk.h"
#include "settingstext.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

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
    QCOMPARE(SettingsText::read(text), std::optional<Values>(byQt));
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
    QCOMPARE(SettingsText::read(written.readAll()), std::optional<Values>(SettingsOnDisk::values(qtFile)));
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
        QCOMPARE(SettingsText::read(text), std::optional<Values>(byQt));

        const QString qtFile = m_dir.filePath(QString("qt-random-%1.ini").arg(round));
        {
            QSettings writer(qtFile, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                writer.setValue(it.key(), it.value());
        }
        QFile written(qtFile);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(SettingsText::read(written.readAll()), std::optional<Values>(SettingsOnDisk::values(qtFile)));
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

QTEST_GUILESS_MAIN(TestSettingsText)
#include "tst_settingstext.moc"

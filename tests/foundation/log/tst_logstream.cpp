/*
 * Checks the text a log stream builds for many kinds of values, and how copies of a stream share
 * one line. The text tests start a fresh stream, write to it, then take out the collected text and
 * silence the stream, so that nothing reaches the log. Their data rows carry the writing step
 * itself as a function, which lets a short test body serve a whole table. The last test releases a
 * stream for real and reads the line back from a file.
 */
#include "glogstream.h"

#include <QBitArray>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QLineF>
#include <QPolygonF>
#include <QRectF>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVector2D>
#include <QVector3D>

#include <functional>

namespace {

// The text a stream has collected; the stream is then silenced so it writes no line.
QString textOf(GLogStream stream)
{
    if (stream.isNull())
        return QStringLiteral("<null>");
    // What the writer still buffers must reach the text before it is read.
    stream.stream()->writer.flush();
    // Copies share their state, so setting the flag through this copy also silences the stream the
    // caller may still hold.
    stream.stream()->emitOnRelease = false;
    return stream.stream()->text;
}

// Yields a stream that is not null only while warnings are enabled, which initTestCase() ensures
// by allowing all levels.
GLogStream live()
{
    return GLogStream::create("TestLogStream", GLogServer::Warn);
}

} // namespace

using Writer = std::function<GLogStream(GLogStream)>;
// Lets a function travel through the data table: addColumn and QFETCH need a type known to the
// meta-type system.
Q_DECLARE_METATYPE(Writer)

class TestLogStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void simpleValues_data();
    void simpleValues();
    void composites_data();
    void composites();
    void hashWithTwoEntries();
    void eventNames();
    void nullStreamIgnoresEverything();
    void copiesWriteOneLine();

private:
    QString captured() const;
    QTemporaryDir m_dir;
};

void TestLogStream::initTestCase()
{
    QVERIFY(m_dir.isValid());
    GLogServer::setGlobalLevelMask(GLogServer::AllLevels);
}

// A file that is missing and one that is empty both give an empty string, so it can be asked
// before a line has been written.
QString TestLogStream::captured() const
{
    QFile file(m_dir.filePath(QStringLiteral("log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestLogStream::simpleValues_data()
{
    QTest::addColumn<Writer>("write");
    QTest::addColumn<QString>("text");

    // A literal is written as it is, while QString and QByteArray are put in quotation marks. Each
    // value is followed by one blank.
    QTest::newRow("strings") << Writer([](GLogStream s) { return s << "plain" << QString("quoted") << QByteArray("bytes"); })
                             << "plain \"quoted\" \"bytes\" ";
    // The literal holds UTF-8 bytes, which must be decoded into characters and not taken one by
    // one.
    QTest::newRow("utf-8 text") << Writer([](GLogStream s) { return s << "gr\xc3\xbc\xc3\x9f" << QString("\u00e9"); })
                                << "gr\u00fc\u00df \"\u00e9\" ";
    QTest::newRow("characters") << Writer([](GLogStream s) { return s << 'c' << QChar(u'x'); }) << "c 'x' ";
    QTest::newRow("bools") << Writer([](GLogStream s) { return s << true << false; }) << "true false ";
    QTest::newRow("integers") << Writer([](GLogStream s) {
        return s << -7 << 7u << qint64(-9000000000LL) << quint64(18000000000ULL) << qsizetype(3);
    }) << "-7 7 -9000000000 18000000000 3 ";
    // Six significant digits are kept, so 1234567.0 becomes 1.23457e+06.
    QTest::newRow("reals") << Writer([](GLogStream s) { return s << 1.5 << 0.1f << 1234567.0 << 1e-7; })
                           << "1.5 0.1 1.23457e+06 1e-07 ";
    QTest::newRow("nospace") << Writer([](GLogStream s) { return s.nospace() << "a" << 1 << "b"; }) << "a1b";
    // Switching blanks back on writes one at once, which separates "a" from "b".
    QTest::newRow("space") << Writer([](GLogStream s) {
        s.nospace() << "a";
        return s.space() << "b";
    }) << "a b ";
    // Each indent step is worth four blanks: two steps give eight, and one step back leaves four.
    // The texts after newLine() are not followed by a blank.
    QTest::newRow("new line and indent") << Writer([](GLogStream s) {
        s << "head";
        s.indent().indent().newLine() << "x";
        s.unindent().newLine() << "y";
        return s;
    }) << "head \n        x\n    y";
}

void TestLogStream::simpleValues()
{
    QFETCH(Writer, write);
    QFETCH(QString, text);
    QCOMPARE(textOf(write(live())), text);
}

void TestLogStream::composites_data()
{
    QTest::addColumn<Writer>("write");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty string list") << Writer([](GLogStream s) { return s << QStringList(); }) << "QList() ";
    QTest::newRow("string list") << Writer([](GLogStream s) { return s << QStringList{"a", "b"} << "next"; })
                                 << "QList(\"a\", \"b\") next ";
    // The expected text fixes each blank. A nested QVariant leaves automatic blanks switched on,
    // so the comma and the bracket after it get blanks around them, unlike in the plain string
    // list above.
    QTest::newRow("variant list") << Writer([](GLogStream s) { return s << QVariantList{1, "s"}; })
                                  << "QList(QVariant(int, 1) ,  QVariant(QString, \"s\") )  ";
    // For the same reason the first pair is written tightly and the second with blanks, even
    // around its key.
    QTest::newRow("map") << Writer([](GLogStream s) { return s << QVariantMap{{"a", 1}, {"b", 2}}; })
                         << "QMap((\"a\", QVariant(int, 1) ) ( \"b\" ,  QVariant(int, 2) ) )  ";
    QTest::newRow("empty map") << Writer([](GLogStream s) { return s << QVariantMap(); }) << "QMap() ";
    QTest::newRow("empty hash") << Writer([](GLogStream s) { return s << QVariantHash(); }) << "QHash() ";
    QTest::newRow("date") << Writer([](GLogStream s) { return s << QDate(2024, 1, 2); }) << "QDate(\"2024-01-02\") ";
    QTest::newRow("time") << Writer([](GLogStream s) { return s << QTime(3, 4, 5); }) << "QTime(\"03:04:05\") ";
    QTest::newRow("date-time") << Writer([](GLogStream s) { return s << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)); })
                               << "QDateTime(\"2024-01-02 03:04:05\") ";
    QTest::newRow("url") << Writer([](GLogStream s) { return s << QUrl("https://example.org/a?b=1"); })
                         << "QUrl(\"https://example.org/a?b=1\") ";
    // The number behind the point checks that blanks are on again after a composite value, and
    // that there is just one.
    QTest::newRow("point") << Writer([](GLogStream s) { return s << QPoint(1, -2) << 3; }) << "QPoint(1, -2) 3 ";
    QTest::newRow("point f") << Writer([](GLogStream s) { return s << QPointF(1.5, 2); }) << "QPointF(1.5, 2) ";
    QTest::newRow("line") << Writer([](GLogStream s) { return s << QLine(1, 2, 3, 4); })
                          << "QLine(QPoint(1, 2)  -  QPoint(3, 4) )  ";
    QTest::newRow("line f") << Writer([](GLogStream s) { return s << QLineF(0.5, 0, 1, 2); })
                            << "QLineF(QPointF(0.5, 0)  -  QPointF(1, 2) )  ";
    // Position and size are written, not the two corners: the right edge of this QRect is 3 and
    // its bottom edge 5.
    QTest::newRow("rect") << Writer([](GLogStream s) { return s << QRect(1, 2, 3, 4); }) << "QRect(1, 2, 3, 4) ";
    QTest::newRow("rect f") << Writer([](GLogStream s) { return s << QRectF(0.5, 2, 3, 4.25); })
                            << "QRectF(0.5, 2, 3, 4.25) ";
    QTest::newRow("size") << Writer([](GLogStream s) { return s << QSize(3, 4); }) << "QSize(3, 4) ";
    QTest::newRow("size f") << Writer([](GLogStream s) { return s << QSizeF(3.5, 4); }) << "QSizeF(3.5, 4) ";
    QTest::newRow("vector 2d") << Writer([](GLogStream s) { return s << QVector2D(1.5f, 2); }) << "QVector2D(1.5, 2) ";
    QTest::newRow("vector 3d") << Writer([](GLogStream s) { return s << QVector3D(1, 2.5f, -3); })
                               << "QVector3D(1, 2.5, -3) ";
    QTest::newRow("polygon") << Writer([](GLogStream s) { return s << QPolygon({QPoint(1, 2), QPoint(-3, 4)}); })
                             << "[ (1,2) (-3,4) ] ";
    QTest::newRow("empty polygon") << Writer([](GLogStream s) { return s << QPolygon(); }) << "[  ] ";
    // Polygon coordinates keep eight significant digits, so a third becomes 0.33333333, where a
    // plain real number gets six.
    QTest::newRow("polygon f") << Writer([](GLogStream s) { return s << QPolygonF({QPointF(0.5, 1.0 / 3), QPointF(1e9, 2)}); })
                               << "[ (0.5,0.33333333) (1e+09,2) ] ";
    QTest::newRow("event") << Writer([](GLogStream s) {
        QEvent event(QEvent::Timer);
        return s << &event;
    }) << "QEvent(\"Timer\") ";
    QTest::newRow("variant int") << Writer([](GLogStream s) { return s << QVariant(5) << "x"; })
                                 << "QVariant(int, 5) x ";
    // An invalid QVariant has no type name, so the place before the comma stays empty.
    QTest::newRow("variant invalid") << Writer([](GLogStream s) { return s << QVariant(); }) << "QVariant(, unknown) ";
    QTest::newRow("variant bool") << Writer([](GLogStream s) { return s << QVariant(true); }) << "QVariant(bool, true) ";
    QTest::newRow("variant 64-bit") << Writer([](GLogStream s) { return s << QVariant(qlonglong(-5000000000LL)); })
                                    << "QVariant(qlonglong, -5000000000) ";
    QTest::newRow("variant double") << Writer([](GLogStream s) { return s << QVariant(0.25); })
                                    << "QVariant(double, 0.25) ";
    QTest::newRow("variant bytes") << Writer([](GLogStream s) { return s << QVariant(QByteArray("b")); })
                                   << "QVariant(QByteArray, \"b\") ";
    QTest::newRow("variant char") << Writer([](GLogStream s) { return s << QVariant::fromValue('z'); })
                                  << "QVariant(char, 'z') ";
    QTest::newRow("variant date") << Writer([](GLogStream s) { return s << QVariant(QDate(2024, 1, 2)); })
                                  << "QVariant(QDate, QDate(\"2024-01-02\") ) ";
    QTest::newRow("variant string list") << Writer([](GLogStream s) { return s << QVariant(QStringList{"a"}); })
                                         << "QVariant(QStringList, QList(\"a\") ) ";
    // A float inside a QVariant is written as its quoted string form, unlike a double, which is
    // written as a number.
    QTest::newRow("variant float is text") << Writer([](GLogStream s) { return s << QVariant(1.5f); })
                                           << "QVariant(float, \"1.5\") ";
    // A bit array has no conversion to a string, so only an empty pair of quotation marks is left
    // of its value.
    QTest::newRow("variant bit array") << Writer([](GLogStream s) { return s << QVariant(QBitArray(3)); })
                                       << "QVariant(QBitArray, \"\") ";
}

void TestLogStream::composites()
{
    QFETCH(Writer, write);
    QFETCH(QString, text);
    QCOMPARE(textOf(write(live())), text);
}

void TestLogStream::hashWithTwoEntries()
{
    // QHash promises no order, so either order is accepted. In both, the first pair is written
    // tightly and the second with blanks around the equals sign.
    const QString text = textOf(live() << QVariantHash{{"k1", 1}, {"k2", 2}});
    const QString oneTwo = "QHash(\"k1\"=QVariant(int, 1) , \"k2\" = QVariant(int, 2) )  ";
    const QString twoOne = "QHash(\"k2\"=QVariant(int, 2) , \"k1\" = QVariant(int, 1) )  ";
    QVERIFY2(text == oneTwo || text == twoOne, qPrintable(text));
}

void TestLogStream::eventNames()
{
    QCOMPARE(eventTypeName(0), QString("None"));
    QCOMPARE(eventTypeName(QEvent::ApplicationPaletteChange), QString("ApplicationPaletteChange"));
    QCOMPARE(eventTypeName(132), QString("WinEventAct"));
    QCOMPARE(eventTypeName(214), QString("ApplicationStateChange"));
    // A number in the lower range without a name must give the fallback text, just as the user
    // range does below.
    QCOMPARE(eventTypeName(15), QString("UNKNOWN"));
    QCOMPARE(eventTypeName(QEvent::User), QString("UNKNOWN"));
    QEvent event(QEvent::User);
    QCOMPARE(textOf(live() << event), QString("QEvent(\"UNKNOWN\") "));
}

void TestLogStream::nullStreamIgnoresEverything()
{
    // A default-made stream stands for a disabled line. Each operator and setting must accept it
    // and hand back a stream that is still null, since callers chain without asking.
    GLogStream null;
    QVERIFY(null.isNull());
    null << "x" << 1 << QString("y");
    null.nospace().space().indent().newLine();
    QVERIFY((null << QVariantMap{{"a", 1}} << QStringList{"a"} << QPoint()).isNull());
    QVERIFY(formatVariantForLog(null, QVariant(1)).isNull());
}

void TestLogStream::copiesWriteOneLine()
{
    GLogServer::instance()->setLogFile(m_dir.filePath(QStringLiteral("log.txt")));
    {
        GLogStream first = live();
        {
            GLogStream second = first;
            second << "from copy";
            // Both copies refer to one shared state. When the inner one goes, the count falls to 1
            // and nothing may be written yet.
            QCOMPARE(first.stream()->references, 2);
        }
        QCOMPARE(first.stream()->references, 1);
        QCOMPARE(captured(), QString());
        GLogStream assigned;
        assigned = first;
        // Assigning a stream to itself must not let the count reach zero on the way, or the line
        // would be written too early.
        assigned = assigned;
        // Gives up the first stream's share, so that "assigned" is the last holder and its release
        // at the end of the scope writes the line.
        first = GLogStream();
        assigned << "and more";
    }
    // Done after the scope has ended: the line is written on release and must still find this log
    // file.
    GLogServer::instance()->setLogFile(QString());
    const QString log = captured();
    QCOMPARE(log.count(QLatin1Char('\n')), 1);
    // One line with both texts shows that the copies collected into the same message.
    QVERIFY(log.endsWith(QLatin1String("| from copy and more \n")));
}

QTEST_GUILESS_MAIN(TestLogStream)
#include "tst_logstream.moc"

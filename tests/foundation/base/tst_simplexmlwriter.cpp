/*
 * Checks the exact bytes SimpleXmlWriter puts into a QByteArray: header, tab indentation,
 * escaping, nested maps and the comments that replace values it can't write. The document is
 * complete only after close() or the destructor, so the tests end the writer's scope before they
 * compare. One test also reads the log file back to see which values cause a warning.
 */
#include "glogserver.h"
#include "simplexmlwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <QTest>

class TestSimpleXmlWriter : public QObject
{
    Q_OBJECT

private slots:
    void emptyRoot();
    void smallDocument();
    void values_data();
    void values();
    void unknownTypeBecomesComments();
    void unknownValueTextKeepsDocumentWellFormed_data();
    void unknownValueTextKeepsDocumentWellFormed();
    void closeTwice();
    void warnsOnlyForUnknownTypes();
};

void TestSimpleXmlWriter::emptyRoot()
{
    QByteArray out;
    // The writer is a temporary, destroyed at the end of this statement, so the root is already
    // closed when out is compared.
    SimpleXmlWriter(&out, "feedback", {{"version", "1.0"}});
    QCOMPARE(out, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<feedback version=\"1.0\"/>\n"));
}

void TestSimpleXmlWriter::smallDocument()
{
    QByteArray out;
    {
        // Attributes are written in the order given here, version before kind, unlike the entries
        // of a map value.
        SimpleXmlWriter writer(&out, "feedback", {{"version", "1.0"}, {"kind", "bug"}});
        writer.addTextElement("mail", "a&b@example.org", {{"type", "reply"}});
        writer.startElement("system");
        writer.addElement("cores", 4);
        QVariantMap inner{{"name", QString("Linux")}, {"beta", false}};
        // A QVariantMap is sorted by key, so z comes last although it is given first. Each nested
        // map becomes one more level of elements, and an empty map a self-closing tag.
        writer.addElement("os", QVariantMap{{"z", 1}, {"details", inner}, {"empty", QVariantMap()}});
        writer.endElement();
        // An invalid QVariant still gets its element, with a comment in place of the value.
        writer.addElement("nothing", QVariant());
    }
    QCOMPARE(out, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<feedback version=\"1.0\" kind=\"bug\">\n"
                             "\t<mail type=\"reply\">a&amp;b@example.org</mail>\n"
                             "\t<system>\n"
                             "\t\t<cores>4</cores>\n"
                             "\t\t<os>\n"
                             "\t\t\t<details>\n"
                             "\t\t\t\t<beta>false</beta>\n"
                             "\t\t\t\t<name>Linux</name>\n"
                             "\t\t\t</details>\n"
                             "\t\t\t<empty/>\n"
                             "\t\t\t<z>1</z>\n"
                             "\t\t</os>\n"
                             "\t</system>\n"
                             "\t<nothing>\n"
                             "\t\t<!--invalid data-->\n"
                             "\t</nothing>\n"
                             "</feedback>\n"));
}

void TestSimpleXmlWriter::values_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("element");
    QTest::newRow("true") << QVariant(true) << QByteArray("<v>true</v>");
    QTest::newRow("int") << QVariant(42) << QByteArray("<v>42</v>");
    QTest::newRow("negative") << QVariant(-7) << QByteArray("<v>-7</v>");
    QTest::newRow("escaped") << QVariant(QString("<a & b>")) << QByteArray("<v>&lt;a &amp; b&gt;</v>");
    QTest::newRow("utf8") << QVariant(QString::fromUtf8("Caf\xc3\xa9")) << QByteArray("<v>Caf\xc3\xa9</v>");
    // A null string is written as an opening and a closing tag, not in the short form that an
    // empty map gets.
    QTest::newRow("empty string") << QVariant(QString()) << QByteArray("<v></v>");
}

void TestSimpleXmlWriter::values()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, element);
    QByteArray out;
    {
        SimpleXmlWriter writer(&out, "r");
        writer.addElement("v", value);
    }
    QCOMPARE(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n\t" + element + "\n</r>\n");
}

void TestSimpleXmlWriter::unknownTypeBecomesComments()
{
    QByteArray out;
    {
        SimpleXmlWriter writer(&out, "r");
        // A double is not among the types the writer knows. The element holds two comments, a
        // notice and the value as text, and the next element follows as usual.
        writer.addElement("ratio", 0.5);
        writer.addElement("after", 1);
    }
    QCOMPARE(out, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n"
                             "\t<ratio>\n\t\t<!--unknown value type-->\n\t\t<!--0.5-->\n\t</ratio>\n"
                             "\t<after>1</after>\n</r>\n"));
}

void TestSimpleXmlWriter::unknownValueTextKeepsDocumentWellFormed_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("comment");
    // XML forbids "--" inside a comment, so a space goes between neighbouring dashes: "a---b"
    // becomes "a- - -b".
    QTest::newRow("double dash") << QVariant(QByteArray("a--b")) << QByteArray("<!--a- -b-->");
    QTest::newRow("triple dash") << QVariant(QByteArray("a---b")) << QByteArray("<!--a- - -b-->");
    // A dash at the end would run into the closing "-->", so a space follows it.
    QTest::newRow("trailing dash") << QVariant(QByteArray("end-")) << QByteArray("<!--end- -->");
    // A single dash at the start is allowed and stays unchanged.
    QTest::newRow("negative number") << QVariant(-1.5) << QByteArray("<!---1.5-->");
}

void TestSimpleXmlWriter::unknownValueTextKeepsDocumentWellFormed()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, comment);
    QByteArray out;
    {
        SimpleXmlWriter writer(&out, "r");
        writer.addElement("v", value);
    }
    QVERIFY2(out.contains(comment), out.constData());
    QXmlStreamReader reader(out);
    // atEnd() is also true after a parse error, so the loop ends for a malformed document and
    // hasError() tells the two cases apart.
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
}

void TestSimpleXmlWriter::closeTwice()
{
    QByteArray out;
    {
        SimpleXmlWriter writer(&out, "r");
        // Given as b, a but written as a, b, because the map sorts its keys.
        writer.addElements({{"b", 2}, {"a", 1}});
        writer.addTextElements({{"t", "x"}});
        writer.close();
        // The second close() and the destructor after it must add nothing; another closing tag
        // would break the comparison below.
        writer.close();
    }
    QCOMPARE(out, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n"
                             "\t<a>1</a>\n\t<b>2</b>\n\t<t>x</t>\n</r>\n"));
}

void TestSimpleXmlWriter::warnsOnlyForUnknownTypes()
{
    QTemporaryDir dir;
    const QString logFile = dir.filePath("log.txt");
    // The log server is shared by the whole process, so it is pointed at this file only while the
    // writer runs and set anew before the file is read and the directory removed.
    GLogServer::instance()->setLogFile(logFile);
    {
        QByteArray out;
        SimpleXmlWriter writer(&out, "r");
        // Neither an invalid value, although it is written as a comment, nor a bool is worth a
        // warning. The qint64 is: unlike int, it is an unknown type to the writer.
        writer.addElement("missing", QVariant());
        writer.addElement("flag", true);
        writer.addElement("size", qint64(3));
    }
    GLogServer::instance()->setLogFile(QString());
    QFile file(logFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // One logged line ending in a line feed splits into two parts, the line and an empty rest. A
    // second warning would give three.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith("WARN | "), lines.at(0).constData());
    // The match ends at the equals sign, so the way the log prints the value itself is left open.
    QVERIFY2(lines.at(0).contains("| SimpleXmlWriter::addElement      | can't serialize value for key \"size\"  =  "),
             lines.at(0).constData());
    QVERIFY(lines.at(1).isEmpty());
}

QTEST_GUILESS_MAIN(TestSimpleXmlWriter)
#include "tst_simplexmlwriter.moc"

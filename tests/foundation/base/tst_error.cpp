/*
 * Checks the plain and HTML renderings of Error and what its subclasses keep of them. A data table
 * pairs each message, file and line with both expected strings, and one function compares them.
 * The remaining tests cover subclasses that are caught, rethrown or copied, where the class has to
 * survive as well as the text.
 */
#include "error.h"

#include <QTest>
#include <memory>

class TestError : public QObject
{
    Q_OBJECT

private slots:
    void renderings_data();
    void renderings();
    void subclassesRenderAsError();
    void copyKeepsClass();
};

void TestError::renderings_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");

    QTest::newRow("message only") << "broken" << QString() << -1 << "broken" << "broken";
    // Without a file the line number is dropped, even a valid one like 3. Line feeds become <br>
    // in HTML only.
    QTest::newRow("line feed") << "a\nb\nc" << QString() << 3 << "a\nb\nc" << "a<br>b<br>c";
    QTest::newRow("file, line 0") << "bad" << "/p/x.okr" << 0 << "/p/x.okr: bad"
                                  << "<a href='file:///p/x.okr'>/p/x.okr</a><br> bad";
    QTest::newRow("file and line") << "bad\nworse" << "/p/x.okr" << 7 << "/p/x.okr:7: bad\nworse"
                                   << "<a href='file:///p/x.okr'>/p/x.okr</a><br> Line 7: bad<br>worse";
    // Only a null file name means "no file"; an empty one still gets the separator and the link.
    QTest::newRow("empty non-null file") << "bad" << QString("") << -1 << ": bad"
                                         << "<a href='file://'></a><br> bad";
    // Percent signs in the file or message must come out as they are. Filling a template with one
    // arg() call after another would replace the %2 that came in with the file name.
    QTest::newRow("placeholders in file") << "m %1" << "%2%3" << 4 << "%2%3:4: m %1"
                                          << "<a href='file://%2%3'>%2%3</a><br> Line 4: m %1";
    // The message goes into the HTML unescaped, so markup in it takes effect.
    QTest::newRow("no escaping") << "<b>&" << QString() << -1 << "<b>&" << "<b>&";
}

void TestError::renderings()
{
    QFETCH(QString, message);
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(QString, html);

    const Error error(message, file, line);
    QCOMPARE(error.text(), text);
    QCOMPARE(error.html(), html);
    QVERIFY(!error.isWarning());
}

void TestError::subclassesRenderAsError()
{
    try {
        // Thrown by value and caught by base reference, which avoids slicing the object.
        throw OutOfMemoryError();
    } catch (const Error &e) {
        QCOMPARE(e.text(), QString("Out of memory"));
        QCOMPARE(e.html(), QString("Out of memory"));
    }
    const Warning warning("careful\nnow");
    QVERIFY(warning.isWarning());
    QCOMPARE(warning.text(), Error("careful\nnow").text());
    QCOMPARE(warning.html(), Error("careful\nnow").html());
    QCOMPARE(TracerError("Broken triangulation").text(), QString("Broken triangulation"));
    QCOMPARE(warning.file(), QString());
    QCOMPARE(warning.line(), -1);
}

void TestError::copyKeepsClass()
{
    try {
        try {
            throw ErrorDoesNotExist("Unknown exporter 'x'");
        } catch (const Error &) {
            // A bare throw passes on the original exception object; throwing the caught reference
            // would copy it as a plain Error and miss the outer handler.
            throw;
        }
    } catch (const ErrorDoesNotExist &e) {
        const ErrorDoesNotExist copy = e;
        QCOMPARE(copy.text(), QString("Unknown exporter 'x'"));
        return;
    }
    QFAIL("rethrow lost the class");
}

QTEST_APPLESS_MAIN(TestError)
#include "tst_error.moc"

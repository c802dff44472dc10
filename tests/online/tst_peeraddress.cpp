/*
 * Checks peerAddressAllowed(), which decides whether an address named by a server may be used,
 * given the address of the document that named it. The rows show the rule: https with a host
 * passes from anywhere, http passes when scheme, host and port equal those of the naming address,
 * and the other schemes listed are refused.
 */
#include "peeraddress.h"

#include <QTest>

// The one gate for addresses a server names.
class TestPeerAddress : public QObject
{
    Q_OBJECT

private slots:
    void gate_data();
    void gate();
};

void TestPeerAddress::gate_data()
{
    QTest::addColumn<QString>("namedBy");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    const QString service("https://updates.ostrel.invalid/releases/ostrel/updatecheck.php?v=2.1.0");
    const QString testService("http://127.0.0.1:8080/update/releases/ostrel/updatecheck.php");
    QTest::newRow("https elsewhere") << service << "https://cdn.example.org/ostrel-2.3.0.run" << true;
    QTest::newRow("https from a plain service") << testService << "https://cdn.example.org/notes" << true;
    QTest::newRow("https in capitals") << service << "HTTPS://CDN.example.org/a.run" << true;
    QTest::newRow("http on the service") << testService << "http://127.0.0.1:8080/dl/a.run" << true;
    QTest::newRow("http, port written out") << "http://example.org/feed" << "http://example.org:80/a.run" << true;
    QTest::newRow("http, another port") << testService << "http://127.0.0.1:8081/dl/a.run" << false;
    QTest::newRow("http, another host") << testService << "http://localhost:8080/dl/a.run" << false;
    QTest::newRow("https down to http") << service << "http://updates.ostrel.invalid/a.run" << false;
    QTest::newRow("file") << service << "file:///etc/passwd" << false;
    QTest::newRow("file from a file") << "file:///tmp/feed.xml" << "file:///tmp/a.run" << false;
    QTest::newRow("data") << service << "data:text/html,<b>x</b>" << false;
    QTest::newRow("resource") << service << "qrc:/about.html" << false;
    QTest::newRow("ftp") << service << "ftp://updates.ostrel.invalid/a.run" << false;
    QTest::newRow("mail") << service << "mailto:support@ostrel.invalid" << false;
    // With a single slash this is a path without a host, so the scheme alone does not let it pass.
    QTest::newRow("https without host") << service << "https:/a.run" << false;
    QTest::newRow("relative") << testService << "/dl/a.run" << false;
    QTest::newRow("not readable") << service << "https://[::1" << false;
    QTest::newRow("named by nothing") << "" << "http://127.0.0.1:8080/a.run" << false;
}

void TestPeerAddress::gate()
{
    QFETCH(QString, namedBy);
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    QCOMPARE(peerAddressAllowed(QUrl(namedBy), QUrl(address)), allowed);
}

QTEST_MAIN(TestPeerAddress)
#include "tst_peeraddress.moc"

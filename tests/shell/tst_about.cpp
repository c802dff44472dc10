/*
 * Checks the About dialog, the resource bundle it draws on and the documents that lie beside the
 * program. The resources are registered and the application's name and version set before the
 * first test, because the dialog is expected to show both. The data functions pair each path with
 * a picture size or a phrase that its test then looks for. The dialog tests each build a fresh
 * About.
 */
#include "about.h"
#include "applicationresources.h"
#include "widgethelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>

// The About dialog and the program's resource bundle it is drawn from.
class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bundleHoldsTheProgramResources_data();
    void bundleHoldsTheProgramResources();
    void showsVersionPageAndPicture();
    void fixedSizeWithoutHelpButton();
    void doublePictureForDoubleRatio();
    void documentsBesideTheProgram_data();
    void documentsBesideTheProgram();
};

void TestAbout::initTestCase()
{
    initApplicationResources();
    // Registering twice leaves the later lookups running on a doubly initialised bundle, so a
    // repeated call has to be harmless.
    initApplicationResources();
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
}

void TestAbout::bundleHoldsTheProgramResources_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("imageSize");
    // A default QSize is -1 by -1 and thus invalid, which marks a row whose file is not checked as
    // a picture: it has to exist and hold at least one byte, and nothing more is asked.
    QTest::newRow("about page") << QString(":/about.html") << QSize();
    QTest::newRow("statistics page") << QString(":/tracking.html") << QSize();
    QTest::newRow("statistics page, German") << QString(":/tracking.de.html") << QSize();
    QTest::newRow("picture") << QString(":/AboutBox.png") << QSize(600, 370);
    QTest::newRow("double picture") << QString(":/AboutBox@2x.png") << QSize(1200, 740);
    QTest::newRow("application icon") << QString(":/full@2x.png") << QSize(256, 256);
    QTest::newRow("German application texts") << QString(":/translations/de.qm") << QSize();
    QTest::newRow("German framework texts") << QString(":/tov_translations/de.qm") << QSize();
    QTest::newRow("German Qt texts") << QString(":/tov_translations/qt_de.qm") << QSize();
}

void TestAbout::bundleHoldsTheProgramResources()
{
    QFETCH(QString, path);
    QFETCH(QSize, imageSize);
    QFileInfo info(path);
    QVERIFY2(info.exists(), qPrintable(path));
    QVERIFY(info.size() > 0);
    if (imageSize.isValid())
        QCOMPARE(QImage(path).size(), imageSize);
}

void TestAbout::showsVersionPageAndPicture()
{
    About about;
    QCOMPARE(about.versionText(), QString("2.1.0"));
    QCOMPARE(about.windowTitle(), QString("About Ostrel"));
    const auto *browser = about.findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    QVERIFY(browser);
    QVERIFY(browser->openExternalLinks());
    const QString page = browser->toPlainText();
    QVERIFY(page.contains("Qt 6"));
    QVERIFY(page.contains("Grantlee"));
    // The link target is missing from the plain text, so the HTML is searched for it.
    QVERIFY(browser->toHtml().contains("https://www.qt.io/"));
    const auto *label = about.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    QCOMPARE(label->pos(), QPoint(460, 57));
    QCOMPARE(about.picture().size(), QSize(600, 370));
}

void TestAbout::fixedSizeWithoutHelpButton()
{
    About about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.size(), QSize(600, 370));
    QCOMPARE(about.minimumSize(), QSize(600, 370));
    QCOMPARE(about.maximumSize(), QSize(600, 370));
    QVERIFY(!(about.windowFlags() & Qt::WindowContextHelpButtonHint));
    // Minimum and maximum are the same size, so Qt cuts the request for 800 by 500 back to 600 by
    // 370.
    about.resize(800, 500);
    QCOMPARE(about.size(), QSize(600, 370));
    // For a person to look at.
    if (!qEnvironmentVariableIsEmpty("OSTREL_GRAB_DIR"))
        about.grab().save(QDir(qEnvironmentVariable("OSTREL_GRAB_DIR")).filePath("about.png"));
}

void TestAbout::doublePictureForDoubleRatio()
{
    const QPixmap doubled = loadHiDpiPixmap(QStringLiteral(":/AboutBox.png"), 2.0, -1, -1);
    QCOMPARE(doubled.size(), QSize(1200, 740));
    QCOMPARE(doubled.devicePixelRatio(), 2.0);
    // The bitmap holds four times the pixels but takes the same room in a layout: 1200 / 2.0 = 600
    // and 740 / 2.0 = 370.
    QCOMPARE(doubled.deviceIndependentSize().toSize(), QSize(600, 370));
}

void TestAbout::documentsBesideTheProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("licence") << QString("LicenseAgreement.html") << QString("Licence Agreement");
    QTest::newRow("licence, German") << QString("LicenseAgreement.de.html") << QString("Lizenzvereinbarung");
    QTest::newRow("acknowledgements") << QString("Acknowledgements.html") << QString("Grantlee");
}

void TestAbout::documentsBesideTheProgram()
{
    QFETCH(QString, name);
    QFETCH(QString, mentions);
    // The program's resources folder: bin/../resources.
    const QString path = QFileInfo(QStringLiteral(OSTREL_BINARY)).absolutePath()
        + QStringLiteral("/../resources/documents/") + name;
    // These documents are plain files on disk, not part of the bundle, so a missing one shows up
    // as a failed open with its path in the message.
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(mentions));
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"

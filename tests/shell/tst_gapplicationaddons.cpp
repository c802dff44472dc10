/*
 * Exercises the application add-ons object and the free helpers for the running program's name and
 * its resources folder. Each test builds its own GApplicationAddons, but several things it touches
 * belong to the whole process: the proxy setting, the dependency registry, the application name,
 * the working directory and the resources folder. The order of steps inside a test therefore
 * matters, and a default has to be checked before the step that overrides it.
 */
#include "dependencyregistry.h"
#include "gapplicationaddons.h"
#include "gfileassociationhandler.h"
#include "gfileassociationhandlerlinux.h"
#include "gopenrequestserver.h"
#include "gurlprovider.h"

#include <QDir>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Adds no behaviour. Its distinct type is what lets urlProvider() tell by dynamic_cast whether the
// registered class was built.
class AppUrlProvider : public GUrlProvider
{
public:
    explicit AppUrlProvider(const QString &applicationName) : GUrlProvider(applicationName) {}
};

} // namespace

class TestGApplicationAddons : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void handlerChoice_data();
    void handlerChoice();
    void urlProvider();
    void runningUnitTests_data();
    void runningUnitTests();
    void resourcesFolder();
};

void TestGApplicationAddons::construction()
{
    // Switched off first, so that the last proxy check passes only if the add-ons object has
    // switched it on.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    GApplicationAddons addons(false, QStringLiteral("Ostrel"), QStringLiteral("vk"));
    QCOMPARE(addons.productId(), QStringLiteral("vk"));
    QVERIFY(!addons.crashReported());
    QVERIFY(addons.trackingOffered());
    // Both flags are set to the opposite of their defaults, so a setter without effect would be
    // noticed.
    addons.setCrashReported(true);
    addons.setTrackingOffered(false);
    QVERIFY(addons.crashReported());
    QVERIFY(!addons.trackingOffered());
    QVERIFY(QNetworkProxyFactory::usesSystemConfiguration());
    // The test's application object is a plain QApplication.
    QVERIFY(!GApplicationAddons::instance());
}

void TestGApplicationAddons::handlerChoice_data()
{
    QTest::addColumn<bool>("platform");
    QTest::newRow("platform handler") << true;
    QTest::newRow("neutral handler") << false;
}

void TestGApplicationAddons::handlerChoice()
{
    QFETCH(bool, platform);
    GApplicationAddons addons(platform, QStringLiteral("AddonsTest"), QStringLiteral("vk"));
    QVERIFY(addons.fileAssociationHandler());
    auto *linuxHandler = dynamic_cast<GFileAssociationHandlerLinux *>(addons.fileAssociationHandler());
    // Checks both directions: the platform row needs the Linux handler, the neutral row needs some
    // other type, for which the cast gives null.
    QCOMPARE(linuxHandler != nullptr, platform);
    if (linuxHandler)
        QVERIFY(linuxHandler->requestServer()->isServing());
}

void TestGApplicationAddons::urlProvider()
{
    {
        GApplicationAddons addons(false, QStringLiteral("Plain"), QStringLiteral("vk"));
        QVERIFY(addons.urlProvider());
        QVERIFY(!dynamic_cast<AppUrlProvider *>(addons.urlProvider().data()));
        QCOMPARE(addons.urlProvider()->applicationName(), QStringLiteral("Plain"));
        // Two calls must return the same object, not a new provider each time.
        QCOMPARE(addons.urlProvider().data(), addons.urlProvider().data());
    }
    // The registry is a singleton and nothing here undoes the registration, so the check of the
    // plain provider has to come before it.
    DependencyRegistry::instance()->registerConstructor<GUrlProvider, AppUrlProvider, QString>(
            QStringLiteral("GApplication::UrlProvider"));
    GApplicationAddons addons(false, QStringLiteral("Ostrel"), QStringLiteral("vk"));
    QVERIFY(dynamic_cast<AppUrlProvider *>(addons.urlProvider().data()));
    QCOMPARE(addons.urlProvider()->applicationName(), QStringLiteral("Ostrel"));
}

void TestGApplicationAddons::runningUnitTests_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("running");
    // Only the end of the name counts, and case matters: a trailing "2" or capital letters make
    // the answer false.
    QTest::newRow("ends with it") << QStringLiteral("ostrel_unit_tests") << true;
    QTest::newRow("exactly it") << QStringLiteral("unit_tests") << true;
    QTest::newRow("continues after it") << QStringLiteral("ostrel_unit_tests2") << false;
    QTest::newRow("other case") << QStringLiteral("ostrel_Unit_Tests") << false;
    QTest::newRow("plain name") << QStringLiteral("Ostrel") << false;
}

void TestGApplicationAddons::runningUnitTests()
{
    QFETCH(QString, name);
    QFETCH(bool, running);
    const QString before = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(name);
    QCOMPARE(isRunningUnitTests(), running);
    QCoreApplication::setApplicationName(before);
}

void TestGApplicationAddons::resourcesFolder()
{
    // Links are resolved before "/.." is applied, because cleanPath() only shortens the text:
    // /opt/app/bin/../resources becomes /opt/app/resources.
    const QString expected = QDir::cleanPath(
            QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath() + QStringLiteral("/../resources"));
    QCOMPARE(resourcesDir().path(), expected);
    QTemporaryDir elsewhere;
    const QString current = QDir::currentPath();
    // The default folder must follow the program's location, not the working directory.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    QCOMPARE(resourcesDir().path(), expected);
    QVERIFY(QDir::setCurrent(current));
    setResourcesDir(elsewhere.path());
    QCOMPARE(resourcesDir().path(), elsewhere.path());
}

QTEST_MAIN(TestGApplicationAddons)
#include "tst_gapplicationaddons.moc"

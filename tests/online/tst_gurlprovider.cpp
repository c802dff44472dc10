/*
 * Checks the links a GUrlProvider builds, as plain values: the tests compare addresses and never
 * fetch them. init() puts the language, the application version and the system inquiry into a
 * known state shared by the whole process, and cleanup() resets it. Tests of web links give the
 * provider fixed base addresses, then compare the part before the query through withoutQuery() and
 * the decoded query through items(). The remaining tests cover creation through a
 * DependencyRegistry, the virtual redirectUrl() and the choice of local document files.
 */
#include "dependencyregistry.h"
#include "gapplicationhooks.h"
#include "gurlprovider.h"
#include "testsupportsysteminquiry.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

const QString urlProviderKey = QStringLiteral("GApplication::UrlProvider");
// Neither base ends in a slash, because the expected addresses append paths such as
// "/api/redirect" directly.
const QString webBase = QStringLiteral("http://127.0.0.1:1/web");
const QString updateBase = QStringLiteral("http://127.0.0.1:1/update");

// Stands in for an application's own link catalogue.
class AppUrlProvider : public GUrlProvider
{
public:
    explicit AppUrlProvider(const QString &applicationName) : GUrlProvider(applicationName) {}
};

// Sends every redirect link to one place, to show the redirect getters go through it.
class RerouteUrlProvider : public GUrlProvider
{
public:
    RerouteUrlProvider() : GUrlProvider("Ostrel", webBase, updateBase) {}
    // Drops the extra items, so a getter that goes through here returns a link with no query at
    // all.
    QUrl redirectUrl(const QString &target, const QMap<QString, QString> &) const override
    {
        return QUrl("http://127.0.0.1:1/elsewhere/" + target);
    }
};

// A list keeps the order and any repeated keys, so comparing it checks the sequence of the items
// as well as their values.
QList<QPair<QString, QString>> items(const QUrl &url)
{
    return QUrlQuery(url).queryItems(QUrl::FullyDecoded);
}

QString withoutQuery(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery).toString();
}

using Items = QList<QPair<QString, QString>>;

} // namespace

class TestGUrlProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keepsApplicationName();
    void registeredCatalogue();
    void fallsBackToPlainCatalogue();
    void redirectLinks_data();
    void redirectLinks();
    void shareOrdersExtraItemsByKey();
    void redirectGettersUseOverride();
    void feedbackLink();
    void updateCheckLink_data();
    void updateCheckLink();
    void newsLink();
    void localDocuments();
};

// Qt Test runs this before each test function and again for each data row, so a hook set by one
// row does not carry over to the next.
void TestGUrlProvider::init()
{
    GApplicationHooks::reset();
    GApplicationHooks::instance().languageCode = []() { return QStringLiteral("de"); };
    QCoreApplication::setApplicationVersion("2.1.0");
    SystemInquiry::setInstance(new FakeSystemInquiry);
}

void TestGUrlProvider::cleanup()
{
    GApplicationHooks::reset();
    SystemInquiry::setInstance(nullptr);
}

void TestGUrlProvider::keepsApplicationName()
{
    QCOMPARE(GUrlProvider("Ostrel").applicationName(), QString("Ostrel"));
}

void TestGUrlProvider::registeredCatalogue()
{
    DependencyRegistry registry;
    // The key and the argument type QString must match those in the create() call below.
    registry.registerConstructor<GUrlProvider, AppUrlProvider, QString>(urlProviderKey);
    const QSharedPointer<GUrlProvider> provider =
            registry.create<GUrlProvider, QString>(urlProviderKey, "Ostrel");
    // The cast gives null for any other type, so this shows that the registered class was built
    // and not just its base.
    QVERIFY(provider.dynamicCast<AppUrlProvider>());
    QCOMPARE(provider->applicationName(), QString("Ostrel"));
}

void TestGUrlProvider::fallsBackToPlainCatalogue()
{
    DependencyRegistry registry;
    // Nothing is registered under the key here, yet a provider is still expected.
    const QSharedPointer<GUrlProvider> provider =
            registry.create<GUrlProvider, QString>(urlProviderKey, "Ostrel");
    QVERIFY(provider);
    QVERIFY(!provider.dynamicCast<AppUrlProvider>());
    QCOMPARE(provider->applicationName(), QString("Ostrel"));
    // A build's own addresses; never empty, never with a trailing slash.
    QVERIFY(!provider->webBaseUrl().isEmpty() && !provider->webBaseUrl().endsWith('/'));
    QVERIFY(!provider->updateBaseUrl().isEmpty() && !provider->updateBaseUrl().endsWith('/'));
}

void TestGUrlProvider::redirectLinks_data()
{
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("activeExporter");
    QTest::addColumn<Items>("expected");

    const Items common = {{"p", "Ostrel"}, {"utm_source", "Ostrel"}, {"lang", "de"}};
    // Puts the target first and the extra items last: with("support", {{"exporter", "box2d"}})
    // gives s=support, p=Ostrel, utm_source=Ostrel, lang=de, exporter=box2d.
    auto with = [&](const QString &target, const Items &extra) {
        return Items{{"s", target}} + common + extra;
    };
    QTest::newRow("support, active box2d") << "support" << "box2d" << with("support", {{"exporter", "box2d"}});
    // With an empty active exporter the item is left out altogether, unlike in the news link,
    // which keeps it with an empty value.
    QTest::newRow("documentation, no window") << "documentation" << "" << with("documentation", {});
    QTest::newRow("download ignores exporter") << "download" << "box2d" << with("download", {});
    QTest::newRow("tutorials, active") << "tutorials" << "box2d" << with("tutorials", {{"exporter", "box2d"}});
    // The exporter passed to tutorialsUrl() wins over the active one: chipmunk is expected
    // although box2d is active.
    QTest::newRow("getting started, named") << "getting-started" << "box2d" << with("getting-started", {{"exporter", "chipmunk"}});
}

void TestGUrlProvider::redirectLinks()
{
    QFETCH(QString, getter);
    QFETCH(QString, activeExporter);
    // The alias Items is needed here, as the comma inside the pair type would split the macro's
    // arguments.
    QFETCH(Items, expected);
    GApplicationHooks::instance().activeExporterName = [=]() { return activeExporter; };
    const GUrlProvider provider("Ostrel", webBase, updateBase);
    QUrl url;
    if (getter == "support")
        url = provider.supportUrl();
    else if (getter == "documentation")
        url = provider.documentationUrl();
    else if (getter == "download")
        url = provider.downloadUrl();
    else if (getter == "tutorials")
        url = provider.tutorialsUrl(false, QString());
    else
        url = provider.tutorialsUrl(true, "chipmunk");
    QCOMPARE(withoutQuery(url), webBase + "/api/redirect");
    QCOMPARE(items(url), expected);
}

void TestGUrlProvider::shareOrdersExtraItemsByKey()
{
    GApplicationHooks::instance().activeExporterName = []() { return QStringLiteral("box2d"); };
    const GUrlProvider provider("Ostrel", webBase, updateBase);
    const QUrl url = provider.shareUrl("aardvark & co");
    // "exporter" comes before "service" because redirectUrl() takes the extra items in a QMap,
    // which iterates in key order. The outer parentheses keep the commas of the list from
    // splitting the macro.
    QCOMPARE(items(url), (Items{{"s", "share"}, {"p", "Ostrel"}, {"utm_source", "Ostrel"}, {"lang", "de"},
                                {"exporter", "box2d"}, {"service", "aardvark & co"}}));
    // The service text travels encoded, not as further query items.
    QCOMPARE(QUrlQuery(url).queryItems().size(), 6);
}

void TestGUrlProvider::redirectGettersUseOverride()
{
    const RerouteUrlProvider provider;
    QCOMPARE(provider.supportUrl().toString(), QString("http://127.0.0.1:1/elsewhere/support"));
    // The text "x" is missing from the result because the override ignores the items it is given.
    QCOMPARE(provider.shareUrl("x").toString(), QString("http://127.0.0.1:1/elsewhere/share"));
    QCOMPARE(provider.downloadUrl().toString(), QString("http://127.0.0.1:1/elsewhere/download"));
}

void TestGUrlProvider::feedbackLink()
{
    const QUrl url = GUrlProvider("Ostrel", webBase, updateBase).feedbackUrl();
    QCOMPARE(withoutQuery(url), webBase + "/api/feedback");
    // Same common items as a redirect link, but without the leading "s" target.
    QCOMPARE(items(url), (Items{{"p", "Ostrel"}, {"utm_source", "Ostrel"}, {"lang", "de"}}));
}

void TestGUrlProvider::updateCheckLink_data()
{
    QTest::addColumn<bool>("beta");
    QTest::newRow("release") << false;
    QTest::newRow("beta") << true;
}

void TestGUrlProvider::updateCheckLink()
{
    QFETCH(bool, beta);
    const QUrl url = GUrlProvider("Ostrel", webBase, updateBase).updateCheckUrl(beta);
    // Built on the update base, not the web base, and with the application name in lower case:
    // "Ostrel" becomes "ostrel".
    QCOMPARE(withoutQuery(url), updateBase + "/releases/ostrel/updatecheck.php");
    const QString platform = "linux";
    QCOMPARE(items(url), (Items{{"v", "2.1.0"}, {"b", beta ? "yes" : "no"}, {"o", platform},
                                {"ov", "11"}, {"lang", "de"}}));
}

void TestGUrlProvider::newsLink()
{
    const GUrlProvider provider("Ostrel", webBase, updateBase);
    QUrl url = provider.newsFeedUrl(QString(), 3);
    QCOMPARE(withoutQuery(url), webBase + "/api/ostrel/news");
    // A null exporter name still yields an "exporter" item with an empty value.
    QCOMPARE(items(url), (Items{{"version", "2.1.0"}, {"exporter", ""}, {"lang", "de"}, {"api", "3"}}));
    url = provider.newsFeedUrl("box2d", 12);
    QCOMPARE(items(url), (Items{{"version", "2.1.0"}, {"exporter", "box2d"}, {"lang", "de"}, {"api", "12"}}));
}

void TestGUrlProvider::localDocuments()
{
    QTemporaryDir resources;
    QVERIFY(QDir(resources.path()).mkpath("documents"));
    // The lambda refers to the local directory object, so it must not be called once this function
    // has returned; cleanup() resets the hooks right after.
    GApplicationHooks::instance().resourcesDir = [&]() { return QDir(resources.path()); };
    const GUrlProvider provider("Ostrel", webBase, updateBase);
    const QString documents = resources.path() + "/documents/";

    // No document exists yet, so the plain name is returned even though that file is absent too.
    QCOMPARE(provider.licenseAgreementUrl(), QUrl::fromLocalFile(documents + "LicenseAgreement.html"));
    QFile german(documents + "LicenseAgreement.de.html");
    QVERIFY(german.open(QIODevice::WriteOnly));
    german.close();
    // The same provider now picks the German file, so the lookup happens on each call and is not
    // settled at construction. An empty file is enough.
    QCOMPARE(provider.licenseAgreementUrl(), QUrl::fromLocalFile(documents + "LicenseAgreement.de.html"));
    // The choice is made per document: there is no German version of this one, so the plain name
    // stays.
    QCOMPARE(provider.acknowledgementsUrl(), QUrl::fromLocalFile(documents + "Acknowledgements.html"));
}

QTEST_GUILESS_MAIN(TestGUrlProvider)
#include "tst_gurlprovider.moc"

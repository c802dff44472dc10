#include "dependencyregistry.h"
#include "gurlprovider.h"

#include <QTest>

namespace {

const QString urlProviderKey = QStringLiteral("GApplication::UrlProvider");

// Stands in for an application's own link catalogue.
class AppUrlProvider : public GUrlProvider
{
public:
    explicit AppUrlProvider(const QString &applicationName) : GUrlProvider(applicationName) {}
};

} // namespace

class TestGUrlProvider : public QObject
{
    Q_OBJECT

private slots:
    void keepsApplicationName();
    void registeredCatalogue();
    void fallsBackToPlainCatalogue();
};

void TestGUrlProvider::keepsApplicationName()
{
    QCOMPARE(GUrlProvider("Ostrel").applicationName(), QString("Ostrel"));
}

void TestGUrlProvider::registeredCatalogue()
{
    DependencyRegistry registry;
    registry.registerConstructor<GUrlProvider, AppUrlProvider, QString>(urlProviderKey);
    const QSharedPointer<GUrlProvider> provider =
            registry.create<GUrlProvider, QString>(urlProviderKey, "Ostrel");
    QVERIFY(provider.dynamicCast<AppUrlProvider>());
    QCOMPARE(provider->applicationName(), QString("Ostrel"));
}

void TestGUrlProvider::fallsBackToPlainCatalogue()
{
    DependencyRegistry registry;
    const QSharedPointer<GUrlProvider> provider =
            registry.create<GUrlProvider, QString>(urlProviderKey, "Ostrel");
    QVERIFY(provider);
    QVERIFY(!provider.dynamicCast<AppUrlProvider>());
    QCOMPARE(provider->applicationName(), QString("Ostrel"));
}

QTEST_GUILESS_MAIN(TestGUrlProvider)
#include "tst_gurlprovider.moc"

#include "dependencyregistry.h"

#include <QTest>

namespace {

// A framework interface with a usable default, and two application implementations.
class Catalogue
{
public:
    // Derived classes come through here as well, so the counter covers every kind of catalogue.
    // The objects are passed around by QSharedPointer and not copied: an implicit copy would lower
    // the count on destruction without having raised it.
    explicit Catalogue(const QString &name) : m_name(name) { ++alive; }
    virtual ~Catalogue() { --alive; }
    virtual QString kind() const { return "default"; }
    QString name() const { return m_name; }
    static int alive;

private:
    QString m_name;
};
int Catalogue::alive = 0;

class AppCatalogue : public Catalogue
{
public:
    explicit AppCatalogue(const QString &name) : Catalogue(name) {}
    QString kind() const override { return "app"; }
};

class OtherAppCatalogue : public Catalogue
{
public:
    explicit OtherAppCatalogue(const QString &name) : Catalogue(name) {}
    QString kind() const override { return "other"; }
};

// Takes an int, so registering it under a key must not satisfy a request that passes a QString.
class IntCatalogue : public Catalogue
{
public:
    explicit IntCatalogue(int number) : Catalogue(QString::number(number)) {}
    QString kind() const override { return "int"; }
};

// Has the same argument type as the catalogues but no common base, so only the interface type
// tells its registration apart. It leaves the alive counter alone.
class Unrelated
{
public:
    explicit Unrelated(const QString &) {}
    virtual ~Unrelated() = default;
};

// A type of its own, so that the counting specialization below applies to this class and leaves
// the registrations of the other catalogues as they are.
class Probe : public Catalogue
{
public:
    explicit Probe(const QString &name) : Catalogue(name) {}
    QString kind() const override { return "probe"; }
};

int constructorsAlive = 0;

} // namespace

// A constructor object that counts its own lifetime, to show the registry deletes what it holds.
template <>
class ConcreteConstructorP1<Catalogue, Probe, QString> : public ConstructorP1<Catalogue, QString>
{
public:
    // The specialization has to be declared before the first registerConstructor call for Probe;
    // otherwise the general template would be instantiated and nothing would be counted.
    ConcreteConstructorP1() { ++constructorsAlive; }
    ~ConcreteConstructorP1() override { --constructorsAlive; }
    QSharedPointer<Catalogue> create(const QString &name) override
    {
        return QSharedPointer<Catalogue>(new Probe(name));
    }
};


class TestDependencyRegistry : public QObject
{
    Q_OBJECT

private slots:
    void createPaths_data();
    void createPaths();
    void secondRegistrationWins();
    void destroyingRegistryKeepsCreatedObjects();
    void processWideInstance();
    void sharedInstance_data();
    void sharedInstance();
    void staticRegistrationUsesProcessWideRegistry();
};

// The values travel through the test data as int, which matches the QFETCH in createPaths().
enum Registration { Nothing, App, OtherKey, IntArgument, OtherInterface };

void TestDependencyRegistry::createPaths_data()
{
    QTest::addColumn<int>("registration");
    QTest::addColumn<QString>("kind");
    QTest::newRow("registered") << int(App) << "app";
    // Nothing has no case in the switch, so the registry stays empty for this row.
    QTest::newRow("nothing") << int(Nothing) << "default";
    QTest::newRow("other key") << int(OtherKey) << "default";
    QTest::newRow("other argument type") << int(IntArgument) << "default";
    QTest::newRow("other interface") << int(OtherInterface) << "default";
}

void TestDependencyRegistry::createPaths()
{
    QFETCH(int, registration);
    QFETCH(QString, kind);
    const QString key = "GApplication::UrlProvider";
    DependencyRegistry registry;
    switch (registration) {
    case App:
        registry.registerConstructor<Catalogue, AppCatalogue, QString>(key);
        break;
    case OtherKey:
        registry.registerConstructor<Catalogue, AppCatalogue, QString>("GApplication::Other");
        break;
    case IntArgument:
        registry.registerConstructor<Catalogue, IntCatalogue, int>(key);
        break;
    case OtherInterface:
        registry.registerConstructor<Unrelated, Unrelated, QString>(key);
        break;
    }
    // The request is the same for all rows: this key, Catalogue and QString. A registration is
    // used only if all three agree; in the other four rows the registry builds a plain Catalogue
    // from the argument, so the name is right either way.
    const QSharedPointer<Catalogue> made = registry.create<Catalogue, QString>(key, "Ostrel");
    QVERIFY(made);
    QCOMPARE(made->kind(), kind);
    QCOMPARE(made->name(), QString("Ostrel"));
}

void TestDependencyRegistry::secondRegistrationWins()
{
    {
        DependencyRegistry registry;
        registry.registerConstructor<Catalogue, AppCatalogue, QString>("k");
        registry.registerConstructor<Catalogue, OtherAppCatalogue, QString>("k");
        // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
        // comma between the template arguments.
        QCOMPARE((registry.create<Catalogue, QString>("k", "x")->kind()), QString("other"));
    }
    // The created object was a temporary and the registry went with its scope, so a count above 0
    // would mean a leaked catalogue.
    QCOMPARE(Catalogue::alive, 0);
}

void TestDependencyRegistry::destroyingRegistryKeepsCreatedObjects()
{
    QSharedPointer<Catalogue> made;
    {
        auto registry = std::make_unique<DependencyRegistry>();
        registry->registerConstructor<Catalogue, Probe, QString>("k");
        // Registering over a key deletes the constructor held there, so the count goes 1, 2, 1 and
        // not to 2 for good. The new key "other" then brings it to 2.
        registry->registerConstructor<Catalogue, Probe, QString>("k");
        QCOMPARE(constructorsAlive, 1);
        registry->registerConstructor<Catalogue, Probe, QString>("other");
        QCOMPARE(constructorsAlive, 2);
        made = registry->create<Catalogue, QString>("k", "kept");
    }
    // The registry deleted both constructors, yet the object made by one of them lives on, held by
    // the shared pointer alone.
    QCOMPARE(constructorsAlive, 0);
    QCOMPARE(made->kind(), QString("probe"));
    QCOMPARE(made->name(), QString("kept"));
    QCOMPARE(Catalogue::alive, 1);
    made.reset();
    QCOMPARE(Catalogue::alive, 0);
}

void TestDependencyRegistry::processWideInstance()
{
    DependencyRegistry *registry = DependencyRegistry::instance();
    QVERIFY(registry);
    QCOMPARE(DependencyRegistry::instance(), registry);
    QCOMPARE((registry->create<Catalogue, QString>("unregistered", "a")->kind()), QString("default"));
}

void TestDependencyRegistry::sharedInstance_data()
{
    QTest::addColumn<bool>("nullObject");
    QTest::addColumn<QString>("kind");
    QTest::newRow("object") << false << "app";
    QTest::newRow("null object") << true << "default";
}

void TestDependencyRegistry::sharedInstance()
{
    QFETCH(bool, nullObject);
    QFETCH(QString, kind);
    {
        DependencyRegistry registry;
        QSharedPointer<Catalogue> shared;
        if (!nullObject)
            shared.reset(new AppCatalogue("shared"));
        registry.registerInstance<Catalogue>("k", shared);
        // Drops the test's own reference, so from here on only the registry keeps the object
        // alive.
        shared.reset();

        // With an instance registered, the argument is ignored and both calls return the same
        // object, named "shared". A null instance counts as no registration: each call builds a
        // new default catalogue named "asked".
        const QSharedPointer<Catalogue> first = registry.create<Catalogue, QString>("k", "asked");
        const QSharedPointer<Catalogue> second = registry.create<Catalogue, QString>("k", "asked");
        QCOMPARE(first->kind(), kind);
        QCOMPARE(first->name(), QString(nullObject ? "asked" : "shared"));
        QCOMPARE(first == second, !nullObject);

        // A constructor registered over it takes its place.
        registry.registerConstructor<Catalogue, OtherAppCatalogue, QString>("k");
        QCOMPARE((registry.create<Catalogue, QString>("k", "x")->kind()), QString("other"));
        // Replacing the instance does not touch objects handed out before, since first holds its
        // own reference.
        QCOMPARE(first->kind(), kind);
    }
    QCOMPARE(Catalogue::alive, 0);
}

void TestDependencyRegistry::staticRegistrationUsesProcessWideRegistry()
{
    // This entry stays in the process-wide registry after the test, hence a key that no other test
    // uses.
    const QString key = "test::staticRegistration";
    DependencyRegistry::registerGlobalConstructor<Catalogue, AppCatalogue, QString>(key);
    QCOMPARE((DependencyRegistry::instance()->create<Catalogue, QString>(key, "a")->kind()), QString("app"));
    // A local registry does not look into the process-wide one, so the same key gives the default
    // here.
    DependencyRegistry local;
    QCOMPARE((local.create<Catalogue, QString>(key, "a")->kind()), QString("default"));
}

QTEST_GUILESS_MAIN(TestDependencyRegistry)
#include "tst_dependencyregistry.moc"

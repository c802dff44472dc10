#ifndef DEPENDENCYREGISTRY_H
#define DEPENDENCYREGISTRY_H

#include <QHash>
#include <QSharedPointer>
#include <QString>

#include <utility>

// Base of the constructor objects a DependencyRegistry owns.
class ConstructorBase
{
public:
    virtual ~ConstructorBase() = default;
};

// Makes objects of some implementation of Interface from one constructor argument.
template <class Interface, class Argument>
class ConstructorP1 : public ConstructorBase
{
public:
    virtual QSharedPointer<Interface> create(const Argument &argument) = 0;
};

// The constructor object registerConstructor makes: builds an Implementation from the argument.
template <class Interface, class Implementation, class Argument>
class ConcreteConstructorP1 : public ConstructorP1<Interface, Argument>
{
public:
    QSharedPointer<Interface> create(const Argument &argument) override
    {
        return QSharedPointer<Interface>(new Implementation(argument));
    }
};

// An entry that hands out one existing object instead of constructing a new one per request.
template <class Interface>
class ConcreteInstance : public ConstructorBase
{
public:
    explicit ConcreteInstance(QSharedPointer<Interface> object) : m_object(std::move(object)) {}
    virtual QSharedPointer<Interface> instance() const { return m_object; }

private:
    QSharedPointer<Interface> m_object;
};

// Named constructors, so the framework can create an application's implementation of one of its
// interfaces without naming the class. The process-wide registry lives until exit and owns its
// constructor objects; the objects it creates belong to their shared pointers.
class DependencyRegistry
{
public:
    DependencyRegistry() = default;
    virtual ~DependencyRegistry();

    DependencyRegistry(const DependencyRegistry &) = delete;
    DependencyRegistry &operator=(const DependencyRegistry &) = delete;

    static DependencyRegistry *instance();

    // A second registration under a key replaces (and deletes) the first.
    template <class Interface, class Implementation, class Argument>
    void registerConstructor(const QString &key)
    {
        insert(key, new ConcreteConstructorP1<Interface, Implementation, Argument>());
    }

    // The same on the process-wide registry; main registers the application's classes this way.
    template <class Interface, class Implementation, class Argument>
    static void registerGlobalConstructor(const QString &key)
    {
        instance()->registerConstructor<Interface, Implementation, Argument>(key);
    }

    // Every create of Interface under the key then shares this one object; a null object
    // counts as no entry.
    template <class Interface>
    void registerInstance(const QString &key, QSharedPointer<Interface> object)
    {
        insert(key, object ? new ConcreteInstance<Interface>(std::move(object)) : nullptr);
    }

    // Never null: without a constructor of this interface and argument type, or a shared object
    // of this interface, under the key, the interface class itself is the built-in default.
    template <class Interface, class Argument>
    QSharedPointer<Interface> create(const QString &key, const Argument &argument) const
    {
        ConstructorBase *entry = m_constructors.value(key);
        if (auto *constructor = dynamic_cast<ConstructorP1<Interface, Argument> *>(entry))
            return constructor->create(argument);
        if (auto *shared = dynamic_cast<ConcreteInstance<Interface> *>(entry)) {
            if (QSharedPointer<Interface> object = shared->instance())
                return object;
        }
        return QSharedPointer<Interface>(new Interface(argument));
    }

private:
    void insert(const QString &key, ConstructorBase *constructor);

    QHash<QString, ConstructorBase *> m_constructors;
};

#endif

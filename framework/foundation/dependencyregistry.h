#ifndef DEPENDENCYREGISTRY_H
#define DEPENDENCYREGISTRY_H

#include <QHash>
#include <QSharedPointer>
#include <QString>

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

    // Never null: without a constructor of this interface and argument type under the key, the
    // interface class itself is the built-in default.
    template <class Interface, class Argument>
    QSharedPointer<Interface> create(const QString &key, const Argument &argument) const
    {
        auto *constructor = dynamic_cast<ConstructorP1<Interface, Argument> *>(m_constructors.value(key));
        if (constructor)
            return constructor->create(argument);
        return QSharedPointer<Interface>(new Interface(argument));
    }

private:
    void insert(const QString &key, ConstructorBase *constructor);

    QHash<QString, ConstructorBase *> m_constructors;
};

#endif

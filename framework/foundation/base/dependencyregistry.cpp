// The registry of named constructors: the framework makes an application's objects through it.
#include "dependencyregistry.h"

DependencyRegistry::~DependencyRegistry()
{
    qDeleteAll(m_constructors);
    m_constructors.clear();
}

DependencyRegistry *DependencyRegistry::instance()
{
    static DependencyRegistry registry;
    return &registry;
}

void DependencyRegistry::insert(const QString &key, ConstructorBase *constructor)
{
    delete m_constructors.value(key);
    m_constructors.insert(key, constructor);
}

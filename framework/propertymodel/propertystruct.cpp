/*
 * Provides comparison and checked lookup for structures, resting on the names and the findProperty
 * that subclasses supply.
 */
#include "propertystruct.h"

#include "propertyvisitor.h"

#include <typeinfo>

PropertyStruct::PropertyStruct(GProject *project) : Property(project)
{
}

PropertyStruct::~PropertyStruct() = default;

void PropertyStruct::accept(PropertyVisitor *visitor)
{
    visitor->visitStruct(this);
}

bool PropertyStruct::valueEquals(const Property *other) const
{
    const auto *structure = dynamic_cast<const PropertyStruct *>(other);
    // typeid of the objects gives their actual classes, so a PropertyPreset does not equal a plain
    // PropertyStructDynamic that has the same members.
    if (!structure || typeid(*structure) != typeid(*this))
        return false;
    const QStringList names = propertyNames();
    // With equal counts and distinct names, finding each own name in the other structure proves
    // that both have the same members; their order does not matter.
    if (names.size() != structure->propertyNames().size())
        return false;
    for (const QString &name : names) {
        const Property *own = findProperty(name);
        const Property *theirs = structure->findProperty(name);
        if (!theirs || !own->isComparable() || !own->valueEquals(theirs))
            return false;
    }
    return true;
}

Property *PropertyStruct::property(const QString &name) const
{
    Property *member = findProperty(name);
    if (!member)
        throw ErrorDoesNotExist(
            QCoreApplication::translate("QObject", "requested undefined property '%1'").arg(name));
    return member;
}

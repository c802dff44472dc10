/*
 * Fills a structure by letting each description visit a factory that was given this structure, and
 * destroys the members with it. Names and members are kept in two containers that must change
 * together.
 */
#include "propertystructdynamic.h"

#include "propertydescription.h"
#include "propertystructfactory.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace {

QString className(const std::type_info &type)
{
    int status = 0;
    // The returned buffer comes from malloc, so it is released with free, which also accepts the
    // null of a failed call. On failure the raw type name is used.
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name;
}

} // namespace

PropertyStructDynamic::PropertyStructDynamic(GProject *project,
                                             const QList<PropertyDescription *> &descriptions)
    : PropertyStruct(project)
{
    PropertyStructFactory factory(project, this);
    try {
        for (PropertyDescription *description : descriptions)
            description->accept(&factory);
    } catch (...) {
        // The destructor does not run for a structure whose construction failed.
        deleteMembers();
        // Passed on after the clean-up, so the caller learns the cause and gets no half-built
        // structure.
        throw;
    }
}

PropertyStructDynamic::~PropertyStructDynamic()
{
    deleteMembers();
}

void PropertyStructDynamic::forEachProperty(const MemberFunction &function) const
{
    // A copy: members added by the function are not visited by this run.
    const QStringList names = m_names;
    for (const QString &name : names)
        function(name, property(name));
}

Property *PropertyStructDynamic::addProperty(const QString &name, Property *member)
{
    // The name is checked before anything changes, so a throw leaves the structure as it was.
    if (m_members.contains(name))
        throw ErrorAlreadyExists(
            QCoreApplication::translate("QObject", "property '%1' already exists in struct '%2'")
                .arg(name, className(typeid(*this))));
    // The list keeps the order in which members were added, which the map, sorted by name, would
    // lose.
    m_names.append(name);
    m_members.insert(name, member);
    member->setParent(this);
    return member;
}

void PropertyStructDynamic::deleteMembers()
{
    for (Property *member : qAsConst(m_members)) {
        // The parent is cleared first, so a member no longer points to this structure while it is
        // being destroyed.
        member->setParent(nullptr);
        delete member;
    }
    m_members.clear();
    m_names.clear();
}

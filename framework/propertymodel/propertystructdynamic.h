#ifndef PROPERTYSTRUCTDYNAMIC_H
#define PROPERTYSTRUCTDYNAMIC_H

#include "propertystruct.h"

#include <QList>
#include <QMap>

class PropertyDescription;

// A structure whose members are made from descriptions at construction or added at run time;
// it owns its members, which are never removed or renamed. Adding a member notifies no one.
class PropertyStructDynamic : public PropertyStruct
{
public:
    PropertyStructDynamic(GProject *project, const QList<PropertyDescription *> &descriptions);
    ~PropertyStructDynamic() override;

    QStringList propertyNames() const override { return m_names; }
    Property *findProperty(const QString &name) const override { return m_members.value(name); }
    void forEachProperty(const MemberFunction &function) const override;

    // Takes ownership of the member unless it throws.
    Property *addProperty(const QString &name, Property *member);

    template<typename T>
    T *addProperty(const QString &name, T *member)
    {
        addProperty(name, static_cast<Property *>(member));
        return member;
    }

private:
    void deleteMembers();

    QStringList m_names;
    QMap<QString, Property *> m_members;
};

#endif

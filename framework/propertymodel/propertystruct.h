#ifndef PROPERTYSTRUCT_H
#define PROPERTYSTRUCT_H

#include "error.h"
#include "property.h"

#include <QCoreApplication>
#include <QStringList>
#include <functional>

// A property made of named members. Two structures are equal when they are of the same class
// and every member compares equal to the member of the same name.
class PropertyStruct : public Property
{
public:
    using MemberFunction = std::function<void(const QString &name, Property *member)>;

    explicit PropertyStruct(GProject *project);
    ~PropertyStruct() override;

    void accept(PropertyVisitor *visitor) override;
    bool valueEquals(const Property *other) const override;

    virtual QStringList propertyNames() const = 0;
    virtual Property *findProperty(const QString &name) const = 0;
    virtual void forEachProperty(const MemberFunction &function) const = 0;

    Property *property(const QString &name) const;

    template<typename T>
    T *property(const QString &name) const
    {
        T *typed = dynamic_cast<T *>(property(name));
        if (!typed)
            throw ErrorTypeConflict(
                QCoreApplication::translate("QObject", "requested property '%1' has wrong type")
                    .arg(name));
        return typed;
    }
};

#endif

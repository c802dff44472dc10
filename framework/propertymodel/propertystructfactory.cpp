/*
 * Builds the members of one PropertyStructDynamic from their descriptions. Each visit call except
 * the preset one creates the property class that fits the description and adds it to m_target
 * under the description's name. Plain values go through addMember; filename, reference and enum
 * members need other constructor arguments and repeat the same steps themselves.
 */
#include "propertystructfactory.h"

#include "error.h"
#include "propertyenum.h"
#include "propertyreference.h"
#include "propertystructdynamic.h"
#include "propertyvalues.h"

#include <memory>

PropertyStructFactory::PropertyStructFactory(GProject *project, PropertyStructDynamic *target)
    : m_target(target), m_project(project)
{
}

// The caller names Member, the property class to make, while Description is deduced from the
// argument. Member must be constructible from a project and the description's default value.
template<typename Member, typename Description>
void PropertyStructFactory::addMember(Description *description)
{
    // Held until the structure has taken it, so a taken name does not leak the member.
    std::unique_ptr<Member> member(new Member(m_project, description->defaultValue()));
    m_target->addProperty(description->name(), member.get());
    // Reached only when addProperty has returned. Releasing earlier would leak the member on a
    // throw; not releasing would delete a property the structure has taken.
    member.release();
}

void PropertyStructFactory::visitColor(PropertyDescriptionT<QColor> *description)
{
    addMember<PropertyColor>(description);
}

void PropertyStructFactory::visitVector3D(PropertyDescriptionT<QVector3D> *description)
{
    addMember<PropertyVector3D>(description);
}

void PropertyStructFactory::visitSizeF(PropertyDescriptionT<QSizeF> *description)
{
    addMember<PropertySizeF>(description);
}

void PropertyStructFactory::visitPointF(PropertyDescriptionT<QPointF> *description)
{
    addMember<PropertyPointF>(description);
}

void PropertyStructFactory::visitPreset(PropertyDescriptionPreset *)
{
    // Members added for earlier descriptions stay in the target when this is thrown.
    throw Error(QStringLiteral("PropertyStruct may not contain a preset property"));
}

void PropertyStructFactory::visitFilename(PropertyDescriptionT<GFileName> *description)
{
    // addMember does not fit, as PropertyFilename is built from a QString while the default is a
    // GFileName.
    std::unique_ptr<PropertyFilename> member(
        new PropertyFilename(m_project, description->defaultValue().fileName()));
    m_target->addProperty(description->name(), member.get());
    member.release();
}

void PropertyStructFactory::visitReference(PropertyDescriptionReference *description)
{
    // The constructor takes the whole description, not just a default value.
    std::unique_ptr<PropertyReference> member(new PropertyReference(m_project, description));
    m_target->addProperty(description->name(), member.get());
    member.release();
}

void PropertyStructFactory::visitEnum(PropertyDescriptionEnum *description)
{
    std::unique_ptr<PropertyEnum> member(new PropertyEnum(m_project, description));
    m_target->addProperty(description->name(), member.get());
    member.release();
}

void PropertyStructFactory::visitBool(PropertyDescriptionT<bool> *description)
{
    addMember<PropertyBool>(description);
}

void PropertyStructFactory::visitString(PropertyDescriptionT<QString> *description)
{
    addMember<PropertyString>(description);
}

void PropertyStructFactory::visitDouble(PropertyDescriptionT<double> *description)
{
    addMember<PropertyDouble>(description);
}

void PropertyStructFactory::visitUnsignedLongLong(PropertyDescriptionT<quint64> *description)
{
    addMember<PropertyUnsignedLongLong>(description);
}

void PropertyStructFactory::visitUnsignedInt(PropertyDescriptionT<quint32> *description)
{
    addMember<PropertyUnsignedInt>(description);
}

void PropertyStructFactory::visitInt(PropertyDescriptionT<qint32> *description)
{
    addMember<PropertyInt>(description);
}

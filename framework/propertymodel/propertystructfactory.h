#ifndef PROPERTYSTRUCTFACTORY_H
#define PROPERTYSTRUCTFACTORY_H

#include "propertydescription.h"

class GProject;
class PropertyStructDynamic;

// Turns descriptions into the members of a structure: one concrete property per description,
// made for the factory's project. A preset description is refused, since presets live in
// collections and are reached through references.
class PropertyStructFactory : public PropertyDescriptionVisitor
{
public:
    PropertyStructFactory(GProject *project, PropertyStructDynamic *target);

    void visitColor(PropertyDescriptionT<QColor> *description) override;
    void visitVector3D(PropertyDescriptionT<QVector3D> *description) override;
    void visitSizeF(PropertyDescriptionT<QSizeF> *description) override;
    void visitPointF(PropertyDescriptionT<QPointF> *description) override;
    void visitPreset(PropertyDescriptionPreset *description) override;
    void visitFilename(PropertyDescriptionT<GFileName> *description) override;
    void visitReference(PropertyDescriptionReference *description) override;
    void visitEnum(PropertyDescriptionEnum *description) override;
    void visitBool(PropertyDescriptionT<bool> *description) override;
    void visitString(PropertyDescriptionT<QString> *description) override;
    void visitDouble(PropertyDescriptionT<double> *description) override;
    void visitUnsignedLongLong(PropertyDescriptionT<quint64> *description) override;
    void visitUnsignedInt(PropertyDescriptionT<quint32> *description) override;
    void visitInt(PropertyDescriptionT<qint32> *description) override;

private:
    template<typename Member, typename Description>
    void addMember(Description *description);

    PropertyStructDynamic *m_target;
    GProject *m_project;
};

#endif

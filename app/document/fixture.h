#ifndef FIXTURE_H
#define FIXTURE_H

#include "genericdataprovider.h"

#include <QPointF>

class Element;
class Exporter;
class ProjectVisitor;

// One collision shape of a body, holding the exporter's fixture parameter values. Owned by its
// body while it is in the body's fixture list.
class Fixture : public GenericDataProvider
{
public:
    explicit Fixture(Element *element);
    ~Fixture() override;

    void notifyChanged() override;
    void pushCommand(QUndoCommand *command) override;
    QVariant defaultValue(const QString &key) const override;
    virtual void accept(ProjectVisitor &visitor) = 0;
    // False when a coordinate or the radius is no finite number (a damaged file): such a shape
    // can be neither drawn nor published.
    virtual bool hasFiniteGeometry() const = 0;

    Element *element() const { return m_element; }
    Exporter *exporter() const;
    // The point published geometry is taken relative to, in export coordinates.
    QPointF exportAnchorPoint() const;

private:
    Element *const m_element;
};

#endif

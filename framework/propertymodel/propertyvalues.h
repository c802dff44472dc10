/*
 * Gives each plain value type a concrete property that can be created and visited. PropertyT
 * supplies storage, comparison, undoable setting and notification; a leaf adds a constructor and
 * an accept that tells a PropertyVisitor the concrete type without a cast. What counts as a change
 * follows propertyValuesEqual for the type: setting an equal value neither records an undo command
 * nor notifies observers.
 */
#ifndef PROPERTYVALUES_H
#define PROPERTYVALUES_H

#include "gfilename.h"
#include "propertyt.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QVector3D>

// The plain leaf properties: each holds one value of its type and adds only the visitor call.

class PropertyColor : public PropertyT<QColor>
{
public:
    // The initial value goes straight into storage, with no undo command and no notification.
    PropertyColor(GProject *project, const QColor &value) : PropertyT(project, value) {}
    ~PropertyColor() override;
    void accept(PropertyVisitor *visitor) override;
};

class PropertyVector3D : public PropertyT<QVector3D>
{
public:
    PropertyVector3D(GProject *project, const QVector3D &value) : PropertyT(project, value) {}
    ~PropertyVector3D() override;
    void accept(PropertyVisitor *visitor) override;
};

// Width and height are compared separately, each with a relative tolerance; if either value is 0
// the tolerance is an absolute 1e-12.
class PropertySizeF : public PropertyT<QSizeF>
{
public:
    PropertySizeF(GProject *project, const QSizeF &value) : PropertyT(project, value) {}
    ~PropertySizeF() override;
    void accept(PropertyVisitor *visitor) override;
};

// Coordinates compare fuzzily: moving x from 100 to 100.00000000001 gives 1e-11 * 1e12 = 10, which
// is not above 100, so nothing changes.
class PropertyPointF : public PropertyT<QPointF>
{
public:
    PropertyPointF(GProject *project, const QPointF &value) : PropertyT(project, value) {}
    ~PropertyPointF() override;
    void accept(PropertyVisitor *visitor) override;
};

class PropertyFilename : public PropertyT<GFileName>
{
public:
    // Takes the path as text and wraps it; value and the setters deal in GFileName.
    PropertyFilename(GProject *project, const QString &fileName)
        : PropertyT(project, GFileName(fileName))
    {
    }
    ~PropertyFilename() override;
    void accept(PropertyVisitor *visitor) override;
};

class PropertyBool : public PropertyT<bool>
{
public:
    PropertyBool(GProject *project, bool value) : PropertyT(project, value) {}
    ~PropertyBool() override;
    void accept(PropertyVisitor *visitor) override;
};

// A null and an empty QString compare equal, so going from one to the other is no change.
class PropertyString : public PropertyT<QString>
{
public:
    PropertyString(GProject *project, const QString &value) : PropertyT(project, value) {}
    ~PropertyString() override;
    void accept(PropertyVisitor *visitor) override;
};

// Compared exactly, unlike points and sizes. NaN differs even from itself, so setting it counts as
// a change every time.
class PropertyDouble : public PropertyT<double>
{
public:
    PropertyDouble(GProject *project, double value) : PropertyT(project, value) {}
    ~PropertyDouble() override;
    void accept(PropertyVisitor *visitor) override;
};

class PropertyUnsignedLongLong : public PropertyT<quint64>
{
public:
    PropertyUnsignedLongLong(GProject *project, quint64 value) : PropertyT(project, value) {}
    ~PropertyUnsignedLongLong() override;
    void accept(PropertyVisitor *visitor) override;
};

class PropertyUnsignedInt : public PropertyT<quint32>
{
public:
    PropertyUnsignedInt(GProject *project, quint32 value) : PropertyT(project, value) {}
    ~PropertyUnsignedInt() override;
    void accept(PropertyVisitor *visitor) override;
};

class PropertyInt : public PropertyT<qint32>
{
public:
    PropertyInt(GProject *project, qint32 value) : PropertyT(project, value) {}
    ~PropertyInt() override;
    void accept(PropertyVisitor *visitor) override;
};

// Value types without a leaf class of their own, for users of the model that need them.
extern template class PropertyT<QRectF>;
// Keeps including files from instantiating the type; each such line needs its counterpart in
// propertyvalues.cpp.
extern template class PropertyT<QList<int>>;
extern template class PropertyT<QStringList>;

#endif

#ifndef PROPERTYVALUEEQUALITY_H
#define PROPERTYVALUEEQUALITY_H

#include "gfilename.h"
#include "propertyenumelement.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSharedPointer>
#include <QSizeF>
#include <QStringList>
#include <QVector3D>
#include <cmath>

// The one equality of property values: it decides whether a set changes anything, whether two
// properties are equal and whether two undo commands merge. Most types compare exactly; the
// floating-point geometry types compare as Qt's point and size types do.

// Written out rather than taken from qFuzzyCompare so that NaN is never equal and 0 is handled.
inline bool propertyFuzzyEqual(double a, double b)
{
    if (a == 0.0 || b == 0.0)
        return std::fabs(a - b) <= 1e-12;
    return std::fabs(a - b) * 1e12 <= std::fmin(std::fabs(a), std::fabs(b));
}

template<typename T>
bool propertyValuesEqual(const T &a, const T &b)
{
    return a == b;
}

inline bool propertyValuesEqual(const QPointF &a, const QPointF &b)
{
    return propertyFuzzyEqual(a.x(), b.x()) && propertyFuzzyEqual(a.y(), b.y());
}

inline bool propertyValuesEqual(const QSizeF &a, const QSizeF &b)
{
    return propertyFuzzyEqual(a.width(), b.width()) && propertyFuzzyEqual(a.height(), b.height());
}

inline bool propertyValuesEqual(const QRectF &a, const QRectF &b)
{
    return propertyValuesEqual(a.topLeft(), b.topLeft()) && propertyValuesEqual(a.size(), b.size());
}

inline bool propertyValuesEqual(const QVector3D &a, const QVector3D &b)
{
    // Exact in single precision, component by component.
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

#endif

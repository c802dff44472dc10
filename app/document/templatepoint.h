#ifndef TEMPLATEPOINT_H
#define TEMPLATEPOINT_H

#include <QMetaType>
#include <QPointF>
#include <QString>

// One point of the template data: a template reads point.x and point.y, already as the text it
// prints. Small enough to live inside its QVariant, so a polygon of points costs one list.
class TemplatePoint
{
public:
    TemplatePoint() = default;
    explicit TemplatePoint(const QPointF &point) : m_x(point.x()), m_y(point.y()) {}

    QString x() const;
    QString y() const;
    QPointF point() const { return QPointF(m_x, m_y); }

    // Makes x and y known to the template engine; publishing calls it before it renders.
    static void registerWithTemplates();

private:
    double m_x = 0.0;
    double m_y = 0.0;
};

Q_DECLARE_TYPEINFO(TemplatePoint, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(TemplatePoint)

#endif

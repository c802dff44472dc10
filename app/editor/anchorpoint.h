#ifndef ANCHORPOINT_H
#define ANCHORPOINT_H

#include "observer.h"
#include "solodrag.h"

#include <QGraphicsItem>
#include <QObject>

class Element;

// The draggable marker of a body's anchor point. A drag writes the point live and records the
// whole drag as one undo step on release. An item of the fixture editor scene, deleted with it.
class AnchorPoint : public QObject, public QGraphicsItem, public Observer
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    AnchorPoint(double x, double y);
    ~AnchorPoint() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void observableChanged(Observable *observable) override;
    Element *element() const { return m_element; }

public slots:
    void setElement(Element *element);
    void anchorPointChanged();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    Element *m_element = nullptr;
    QPointF m_pressPosition;
    bool m_writing = false;
    // The marker moves alone, never the selected vertex handles with it.
    SoloDrag m_drag;
};

#endif

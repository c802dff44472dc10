#ifndef UNDOMOVEANCHORPOINT_H
#define UNDOMOVEANCHORPOINT_H

#include <QPointF>
#include <QUndoCommand>

class Element;

// Undo step that moves a body's anchor point, given either in image pixels or as fractions of
// the image size. Holds the body by plain pointer.
class UndoMoveAnchorPoint : public QUndoCommand
{
public:
    UndoMoveAnchorPoint(Element *element, const QPointF &oldPoint, const QPointF &newPoint, bool absolute);
    ~UndoMoveAnchorPoint() override;

    void undo() override;
    void redo() override;

private:
    void install(const QPointF &point);

    Element *m_element;
    QPointF m_oldPoint;
    QPointF m_newPoint;
    bool m_absolute;
};

#endif

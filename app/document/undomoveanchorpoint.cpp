/*
 * Moves an element's anchor point between two stored points. undo and redo differ only in the
 * point they hand to install, which picks the setter and then calls changed.
 */
#include "undomoveanchorpoint.h"

#include "element.h"

UndoMoveAnchorPoint::UndoMoveAnchorPoint(Element *element, const QPointF &oldPoint, const QPointF &newPoint,
                                         bool absolute)
    : QUndoCommand(QStringLiteral("move anchorpoint"))
    , m_element(element)
    , m_oldPoint(oldPoint)
    , m_newPoint(newPoint)
    , m_absolute(absolute)
{
}

UndoMoveAnchorPoint::~UndoMoveAnchorPoint() = default;

void UndoMoveAnchorPoint::undo()
{
    install(m_oldPoint);
}

void UndoMoveAnchorPoint::redo()
{
    install(m_newPoint);
}

void UndoMoveAnchorPoint::install(const QPointF &point)
{
    // One flag serves both directions, so the old and the new point must use the same unit.
    if (m_absolute)
        m_element->setAnchorPointAbs(point);
    else
        m_element->setAnchorPointRelScaled(point);
    m_element->changed();
}

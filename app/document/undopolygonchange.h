#ifndef UNDOPOLYGONCHANGE_H
#define UNDOPOLYGONCHANGE_H

#include <QPolygonF>
#include <QUndoCommand>

class ElementListModel;
class FixturePolygon;

// Undo step that replaces the outline of one polygon fixture; the fixture stays owned by its body
// (the command only keeps it from being freed while it may still be needed).
class UndoPolygonChange : public QUndoCommand
{
public:
    UndoPolygonChange(const QString &text, FixturePolygon *fixture, const QPolygonF &oldPolygon,
                      const QPolygonF &newPolygon);
    ~UndoPolygonChange() override;

    void undo() override;
    void redo() override;

private:
    FixturePolygon *m_fixture;
    QPolygonF m_oldPolygon;
    QPolygonF m_newPolygon;
    ElementListModel *m_document;
};

#endif

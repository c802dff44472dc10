#ifndef UNDOCIRCLECHANGE_H
#define UNDOCIRCLECHANGE_H

#include "gcircle.h"

#include <QUndoCommand>

class ElementListModel;
class FixtureCircle;

// Undo step that replaces centre and radius of one circle fixture; the fixture stays owned by its
// body (the command only keeps it from being freed while it may still be needed).
class UndoCircleChange : public QUndoCommand
{
public:
    UndoCircleChange(const QString &text, FixtureCircle *fixture, const GCircle &oldCircle,
                     const GCircle &newCircle);
    ~UndoCircleChange() override;

    void undo() override;
    void redo() override;

private:
    FixtureCircle *m_fixture;
    GCircle m_oldCircle;
    GCircle m_newCircle;
    ElementListModel *m_document;
};

#endif

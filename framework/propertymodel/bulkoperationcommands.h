#ifndef BULKOPERATIONCOMMANDS_H
#define BULKOPERATIONCOMMANDS_H

#include <QUndoCommand>

// The first and last child of a bulk macro: between them the ChangeManager holds notifications
// back, so every observer hears of each changed property once, on redo and on undo alike.
class StartBulkOperationCommand : public QUndoCommand
{
public:
    StartBulkOperationCommand();

    void undo() override;
    void redo() override;
};

class FinishBulkOperationCommand : public QUndoCommand
{
public:
    FinishBulkOperationCommand();

    void undo() override;
    void redo() override;
};

#endif

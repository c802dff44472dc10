/*
 * Two undo commands that open and close a bulk operation on the ChangeManager, each undoing with
 * the call the other makes on redo.
 */
#include "bulkoperationcommands.h"

#include "changemanager.h"

StartBulkOperationCommand::StartBulkOperationCommand()
    : QUndoCommand(QStringLiteral("start bulk operation"))
{
}

// Undo runs a macro's children backwards, so this command comes last and closes the bulk
// operation.
void StartBulkOperationCommand::undo()
{
    ChangeManager::instance().endBulkOperation();
}

void StartBulkOperationCommand::redo()
{
    ChangeManager::instance().beginBulkOperation();
}

FinishBulkOperationCommand::FinishBulkOperationCommand()
    : QUndoCommand(QStringLiteral("finish bulk operation"))
{
}

void FinishBulkOperationCommand::undo()
{
    ChangeManager::instance().beginBulkOperation();
}

void FinishBulkOperationCommand::redo()
{
    ChangeManager::instance().endBulkOperation();
}

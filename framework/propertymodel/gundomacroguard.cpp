#include "gundomacroguard.h"

#include "bulkoperationcommands.h"

#include <QUndoStack>

GUndoMacroGuard::GUndoMacroGuard(QUndoStack *stack, const QString &text, bool bulk)
    : m_stack(stack), m_bulk(bulk)
{
    m_stack->beginMacro(text);
    if (m_bulk)
        m_stack->push(new StartBulkOperationCommand);
}

GUndoMacroGuard::~GUndoMacroGuard()
{
    if (m_bulk)
        m_stack->push(new FinishBulkOperationCommand);
    m_stack->endMacro();
    if (m_rollBack)
        undoAndDiscard(m_stack);
}

void undoAndDiscard(QUndoStack *stack)
{
    stack->undo();
    // Pushed outside a macro, the placeholder first deletes everything above the index and is
    // then deleted itself instead of being added.
    auto *placeholder = new QUndoCommand(QStringLiteral("nothing"));
    placeholder->setObsolete(true);
    stack->push(placeholder);
}

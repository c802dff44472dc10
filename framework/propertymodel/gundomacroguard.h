#ifndef GUNDOMACROGUARD_H
#define GUNDOMACROGUARD_H

#include <QString>

class QUndoStack;

// Holds one undo macro open for its lifetime; with the bulk flag the macro is bracketed by the
// bulk-operation commands, and a rolled-back guard leaves no trace on the stack. Guards must be
// strictly nested and die on the stack's thread.
class GUndoMacroGuard
{
public:
    GUndoMacroGuard(QUndoStack *stack, const QString &text, bool bulk);
    GUndoMacroGuard(const GUndoMacroGuard &) = delete;
    GUndoMacroGuard &operator=(const GUndoMacroGuard &) = delete;
    ~GUndoMacroGuard();

    void rollBack() { m_rollBack = true; }

private:
    QUndoStack *m_stack;
    bool m_bulk;
    bool m_rollBack = false;
};

// Undoes the last command and lets Qt drop it, with all redo history, by pushing an obsolete
// placeholder.
void undoAndDiscard(QUndoStack *stack);

#endif

/*
 * Adds macro guards, a content-based clean test and a log dump to Qt's undo stack.
 */
#include "gundostack.h"

#include "genericundocommand.h"
#include "glogstream.h"

#include <algorithm>

GUndoStack::GUndoStack() : QUndoStack(nullptr)
{
}

// The guard cannot be copied, so it is built directly in the caller's variable. Ignoring the
// result would end the macro at once.
GUndoMacroGuard GUndoStack::beginMacroGuard(const QString &text, bool bulk)
{
    return GUndoMacroGuard(this, text, bulk);
}

QSharedPointer<GUndoMacroGuard> GUndoStack::beginSharedMacroGuard(const QString &text, bool bulk)
{
    return QSharedPointer<GUndoMacroGuard>(new GUndoMacroGuard(this, text, bulk));
}

bool GUndoStack::isEffectivelyClean() const
{
    if (isClean())
        return true;
    const int clean = cleanIndex();
    // Qt reports -1 when no undo or redo can lead back to the clean state.
    if (clean < 0)
        return false;
    const int current = index();
    // Covers both directions: with clean index 3 and current index 5, or the reverse, commands 3
    // and 4 are checked.
    for (int i = std::min(clean, current), end = std::max(clean, current); i < end; ++i) {
        // A macro is a plain QUndoCommand and so always counts as a change.
        const auto *generic = dynamic_cast<const GenericUndoCommandBase *>(command(i));
        if (!generic || generic->isModifying())
            return false;
    }
    return true;
}

void GUndoStack::undoAndDiscard()
{
    ::undoAndDiscard(this);
}

void GUndoStack::dump() const
{
    G_WARN("GUndoStack") << "-----";
    // Stops at the index, so undone commands that could be redone are not listed.
    for (int i = 0; i < index(); ++i) {
        const QUndoCommand *entry = command(i);
        G_WARN("GUndoStack") << i << (entry ? entry->text() : QStringLiteral("<nullptr>"));
    }
    G_WARN("GUndoStack") << "clean index:" << cleanIndex();
}

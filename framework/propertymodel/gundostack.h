#ifndef GUNDOSTACK_H
#define GUNDOSTACK_H

#include "gundomacroguard.h"

#include <QSharedPointer>
#include <QUndoStack>

// The undo stack of a property project: Qt's stack plus macro guards, a cleanliness test that
// ignores commands which do not change the document, and a log dump. Owned by its GProject.
class GUndoStack : public QUndoStack
{
public:
    GUndoStack();

    GUndoMacroGuard beginMacroGuard(const QString &text, bool bulk);
    // The macro finishes when the last copy of the pointer goes away.
    QSharedPointer<GUndoMacroGuard> beginSharedMacroGuard(const QString &text, bool bulk);

    bool isEffectivelyClean() const;
    void undoAndDiscard();
    void dump() const;
};

#endif

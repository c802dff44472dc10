#ifndef GENERICUNDOCOMMAND_H
#define GENERICUNDOCOMMAND_H

#include "propertyvalueequality.h"

#include <QHash>
#include <QUndoCommand>
#include <QUndoStack>

// Base of the property model's undo commands: carries the merge id and whether the command
// changes the document, which GUndoStack::isEffectivelyClean asks.
class GenericUndoCommandBase : public QUndoCommand
{
public:
    GenericUndoCommandBase(const QString &text, QUndoCommand *parent, int mergeId, bool modifying)
        : QUndoCommand(text, parent), m_mergeId(mergeId), m_modifying(modifying)
    {
    }

    int id() const override { return m_mergeId; }
    bool isModifying() const { return m_modifying; }

private:
    int m_mergeId;
    bool m_modifying;
};

// The merge id of an object's commands: its address hashed, cut to 32 bits. Ids may collide;
// mergeWith compares the objects themselves.
inline int genericUndoMergeId(const void *object)
{
    return int(uint(qHash(object, 0)));
}

// Sets a value through a direct setter of its object: redo installs the new value, undo the
// old one. The object is not owned and must outlive the command.
template<typename Object, typename Value>
class GenericUndoCommand : public GenericUndoCommandBase
{
public:
    using Setter = void (Object::*)(const Value &);

    GenericUndoCommand(Object *object, Setter setter, const Value &oldValue, const Value &newValue,
                       const QString &text, bool mergeable, bool modifying,
                       QUndoCommand *parent = nullptr)
        : GenericUndoCommandBase(text, parent, mergeable ? genericUndoMergeId(object) : -1,
                                 modifying),
          m_object(object), m_setter(setter), m_oldValue(oldValue), m_newValue(newValue)
    {
    }

    void undo() override { (m_object->*m_setter)(m_oldValue); }
    void redo() override { (m_object->*m_setter)(m_newValue); }

    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *command = dynamic_cast<const GenericUndoCommand *>(other);
        if (!command || command->m_object != m_object || command->m_setter != m_setter)
            return false;
        // Only a change that continues this one merges into it.
        if (!propertyValuesEqual(command->m_oldValue, m_newValue))
            return false;
        m_newValue = command->m_newValue;
        setText(command->text());
        return true;
    }

private:
    Object *m_object;
    Setter m_setter;
    Value m_oldValue;
    Value m_newValue;
};

// Pushes a command only when it changes something; pushing runs it.
template<typename Object, typename Value>
void pushGenericUndoCommand(QUndoStack *stack, Object *object,
                            typename GenericUndoCommand<Object, Value>::Setter setter,
                            const Value &oldValue, const Value &newValue, const QString &text,
                            bool mergeable, bool modifying)
{
    if (propertyValuesEqual(oldValue, newValue))
        return;
    stack->push(new GenericUndoCommand<Object, Value>(object, setter, oldValue, newValue, text,
                                                      mergeable, modifying));
}

#endif

#ifndef UNDOGENERICVALUECHANGE_H
#define UNDOGENERICVALUECHANGE_H

#include <QUndoCommand>
#include <QVariant>

class GenericDataProvider;

// Undo step of one value of a GenericDataProvider; owned by the project's undo stack, it keeps
// a plain pointer to the provider, which outlives the stack.
class UndoGenericValueChange : public QUndoCommand
{
public:
    UndoGenericValueChange(GenericDataProvider *provider, const QString &key,
                           const QVariant &oldValue, const QVariant &newValue);
    ~UndoGenericValueChange() override;

    void undo() override;
    void redo() override;

private:
    GenericDataProvider *m_provider;
    QString m_key;
    QVariant m_oldValue;
    QVariant m_newValue;
};

#endif

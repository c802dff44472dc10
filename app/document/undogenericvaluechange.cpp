/*
 * Swaps one keyed value of a provider between an old and a new QVariant. Both directions write
 * with setValueDirect first and call notifyChanged afterwards. QUndoStack::push runs redo at once,
 * so the new value is written on push as well.
 */
#include "undogenericvaluechange.h"

#include "genericdataprovider.h"

#include <QCoreApplication>

UndoGenericValueChange::UndoGenericValueChange(GenericDataProvider *provider, const QString &key,
                                               const QVariant &oldValue, const QVariant &newValue)
    : QUndoCommand(QCoreApplication::translate("UndoGenericValueChange", "value change (%1)").arg(key))
    , m_provider(provider)
    , m_key(key)
    , m_oldValue(oldValue)
    , m_newValue(newValue)
{
}

UndoGenericValueChange::~UndoGenericValueChange() = default;

void UndoGenericValueChange::undo()
{
    m_provider->setValueDirect(m_key, m_oldValue);
    m_provider->notifyChanged();
}

void UndoGenericValueChange::redo()
{
    m_provider->setValueDirect(m_key, m_newValue);
    m_provider->notifyChanged();
}

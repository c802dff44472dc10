/*
 * Stores a document object's values by key and falls back to defaultValue for keys not stored.
 * setValue is the path for user edits and goes through pushCommand while undo is enabled; the
 * other writers change the map at once.
 */
#include "genericdataprovider.h"

#include "undogenericvaluechange.h"

GenericDataProvider::GenericDataProvider() = default;

GenericDataProvider::~GenericDataProvider() = default;

QVariant GenericDataProvider::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return it.value();
    return defaultValue(key);
}

QVariantHash GenericDataProvider::values() const
{
    return m_values;
}

bool GenericDataProvider::contains(const QString &key) const
{
    return m_values.contains(key);
}

void GenericDataProvider::setValue(const QString &key, const QVariant &value)
{
    const auto it = m_values.constFind(key);
    const bool stored = it != m_values.cend();
    // Only a stored value counts as unchanged: setting an absent key to its default is still
    // an edit the user can undo.
    if (stored && it.value() == value)
        return;

    if (m_undoEnabled) {
        // An absent key gives its default as the old value, so the command holds what value()
        // returned before the edit.
        const QVariant oldValue = stored ? it.value() : defaultValue(key);
        pushCommand(new UndoGenericValueChange(this, key, oldValue, value));
    } else {
        m_values.insert(key, value);
    }
}

void GenericDataProvider::setValueDirect(const QString &key, const QVariant &value)
{
    // Creates no command, even while undo is enabled, and does not call notifyChanged.
    m_values.insert(key, value);
}

void GenericDataProvider::setValues(const QVariantHash &values)
{
    m_values = values;
}

void GenericDataProvider::remove(const QString &key)
{
    // Afterwards value() returns the default for this key again.
    m_values.remove(key);
}

void GenericDataProvider::setUndoEnabled(bool enabled)
{
    m_undoEnabled = enabled;
}

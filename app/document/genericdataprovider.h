#ifndef GENERICDATAPROVIDER_H
#define GENERICDATAPROVIDER_H

#include <QString>
#include <QVariant>
#include <QVariantHash>

class QUndoCommand;

// Key-to-value store of a document object (the project, a body, a fixture) whose edits become
// undo steps. The concrete provider decides where commands go, who hears of changes and what a
// missing key defaults to.
class GenericDataProvider
{
public:
    GenericDataProvider();
    GenericDataProvider(const GenericDataProvider &) = delete;
    GenericDataProvider &operator=(const GenericDataProvider &) = delete;
    virtual ~GenericDataProvider();

    virtual void notifyChanged() = 0;
    // Takes ownership; the receiving undo stack runs the command at once.
    virtual void pushCommand(QUndoCommand *command) = 0;
    virtual QVariant defaultValue(const QString &key) const = 0;

    QVariant value(const QString &key) const;
    QVariantHash values() const;
    bool contains(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void setValueDirect(const QString &key, const QVariant &value);
    void setValues(const QVariantHash &values);
    void remove(const QString &key);

    void setUndoEnabled(bool enabled);
    bool undoEnabled() const { return m_undoEnabled; }

private:
    QVariantHash m_values;
    bool m_undoEnabled = true;
};

#endif

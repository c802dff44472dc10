#ifndef PROPERTYT_H
#define PROPERTYT_H

#include "genericundocommand.h"
#include "gundostack.h"
#include "property.h"
#include "propertyvalueequality.h"

// A property holding one value of type T. The undoable setter records a command on the
// project's stack that merges with the next change of the same property; the direct setter is
// what the commands call. Only concrete subclasses are constructed.
template<typename T>
class PropertyT : public Property
{
public:
    PropertyT(GProject *project, T initialValue) : Property(project), m_value(std::move(initialValue))
    {
    }

    bool valueEquals(const Property *other) const override
    {
        const auto *typed = dynamic_cast<const PropertyT<T> *>(other);
        return typed && propertyValuesEqual(m_value, typed->m_value);
    }

    virtual void setValue(const T &value, const QString &undoText)
    {
        if (propertyValuesEqual(value, m_value))
            return;
        projectUndoStack(project())->push(new GenericUndoCommand<PropertyT<T>, T>(
            this, &PropertyT<T>::setValueWithoutUndo, m_value, value, undoText, true, true));
    }

    T value() const { return m_value; }

    void setValueWithoutUndo(const T &value)
    {
        if (propertyValuesEqual(value, m_value))
            return;
        m_value = value;
        notifyObservers();
    }

private:
    T m_value;
};

#endif

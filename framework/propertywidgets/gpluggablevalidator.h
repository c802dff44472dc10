#pragma once

#include "gvalidationstate.h"

#include <QList>

class QWidget;

// One check plugged into a widget: given the widget and a new value, the messages about it.
template <typename T>
class GPluggableValidatorCallbackBase
{
public:
    virtual ~GPluggableValidatorCallbackBase() = default;
    virtual GValidationStateList validate(QWidget *widget, T value) = 0;
};

// A check that is a member function of its owner; the owner is not owned and must outlive the
// widget's use of the check.
template <typename T, class Owner>
class GPluggableValidatorCallback : public GPluggableValidatorCallbackBase<T>
{
public:
    using Function = GValidationStateList (Owner::*)(QWidget *, T);

    GPluggableValidatorCallback(Owner *owner, Function function)
        : m_owner(owner)
        , m_function(function)
    {
    }

    GValidationStateList validate(QWidget *widget, T value) override
    {
        return (m_owner->*m_function)(widget, value);
    }

private:
    Owner *m_owner;
    Function m_function;
};

// Mix-in of the input widgets whose owners plug in their own checks of every new value. Owns
// the callbacks; they run in the order they were added.
template <typename T>
class GPluggableValidator
{
public:
    GPluggableValidator() = default;
    virtual ~GPluggableValidator() { qDeleteAll(m_callbacks); }

    GPluggableValidator(const GPluggableValidator &) = delete;
    GPluggableValidator &operator=(const GPluggableValidator &) = delete;

    template <class Owner>
    void addValidator(Owner *owner, GValidationStateList (Owner::*function)(QWidget *, T))
    {
        m_callbacks.append(new GPluggableValidatorCallback<T, Owner>(owner, function));
    }

    // The messages of every callback, concatenated in callback order.
    GValidationStateList validate(QWidget *widget, T value)
    {
        GValidationStateList result;
        for (GPluggableValidatorCallbackBase<T> *callback : std::as_const(m_callbacks))
            result += callback->validate(widget, value);
        return result;
    }

    bool hasValidators() const { return !m_callbacks.isEmpty(); }

private:
    QList<GPluggableValidatorCallbackBase<T> *> m_callbacks;
};

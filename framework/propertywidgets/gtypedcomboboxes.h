#pragma once

#include "gcombobox.h"
#include "gpluggablevalidator.h"
#include "gpropertywidget.h"

// Combo boxes whose text stands for a typed value. Each parses its text, reports text that does
// not parse, runs the plugged-in checks on the parsed value and, for an accepted value, emits
// the base's valueChanged() first and then its own typed valueChanged.

// A number with a fraction; mirrors a double property.
class GDoubleComboBox : public GComboBox, public GPluggableValidator<double>, public GPropertyWidget
{
    Q_OBJECT

public:
    explicit GDoubleComboBox(QWidget *parent = nullptr);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;
    GValidationStateList validateText(const QString &text) override;
    void setEnabled(bool enabled);

signals:
    void valueChanged(double value);

public slots:
    void setValue(double value);
    void indexChanged(int index) override;

protected:
    void valueAccepted() override;

private:
    double m_emptyValue = 1.0;
    bool m_showing = false;
};

// A signed integer.
class GIntComboBox : public GComboBox, public GPluggableValidator<int>
{
    Q_OBJECT

public:
    explicit GIntComboBox(QWidget *parent = nullptr);

    GValidationStateList validateText(const QString &text) override;
    int value() const;
    void setAllowEmpty(bool allowed, int emptyValue);

signals:
    void valueChanged(int value);

public slots:
    void setValue(int value);

protected:
    void valueAccepted() override;

private:
    bool shows(int value) const;
    void showValue(int value);

    int m_emptyValue = 0;
};

// An unsigned integer; text that is negative or beyond the unsigned range is an error, never
// read as a wrapped value.
class GUIntComboBox : public GComboBox, public GPluggableValidator<unsigned int>
{
    Q_OBJECT

public:
    explicit GUIntComboBox(QWidget *parent = nullptr);

    GValidationStateList validateText(const QString &text) override;
    unsigned int value() const;
    void setAllowEmpty(bool allowed, unsigned int emptyValue);

signals:
    void valueChanged(unsigned int value);

public slots:
    void setValue(unsigned int value);

protected:
    void valueAccepted() override;

private:
    unsigned int m_emptyValue = 0;
    unsigned int m_lastSetValue = 0;
};

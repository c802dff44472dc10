#pragma once

#include "gpluggablevalidatinglineedit.h"
#include "gpropertywidget.h"

#include <QRegularExpression>

// A validating line edit for hexadecimal text bound to a text property: checks the characters
// and the length in hex digits before the plugged-in checks, and writes and announces the text
// trimmed and in lower case. Owned by its parent widget.
class GHexLineEdit : public GPluggableValidatingLineEdit, public GPropertyWidget
{
    Q_OBJECT

public:
    explicit GHexLineEdit(QWidget *parent = nullptr);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;
    GValidationStateList validateText(const QString &text) override;

    QString value() const;
    void setMinimumLength(int length) { m_minimumLength = length; }
    void setMaximumLength(int length) { m_maximumLength = length; }
    void setAllowEmpty(bool allow) { m_allowEmpty = allow; }

signals:
    void stringValueChanged(const QString &value);

public slots:
    void setValue(const QString &value);

protected slots:
    void slotChanged(const QString &t) override;

private:
    QRegularExpression m_pattern;
    bool m_updating = false;
    int m_minimumLength = 1;
    int m_maximumLength = 100000;
    bool m_allowEmpty = false;
};

#pragma once

#include "gcombobox.h"
#include "gpropertywidget.h"

class GEnumDescription;

// A combo box that chooses one stored text out of a fixed list, showing each by its label;
// mirrors a text property. Every item carries its stored text as data under Qt::UserRole. An
// accepted choice emits the base's valueChanged() first and then valueChanged(QString).
class GEnumComboBox : public GComboBox, public GPropertyWidget
{
    Q_OBJECT

public:
    explicit GEnumComboBox(QWidget *parent = nullptr);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;

    // Appends one item per stored text; existing items stay. A bound box then shows its
    // property's value.
    void setEnumValues(const GEnumDescription &description);
    void setItemEnabled(const char *value, bool enabled);
    void setItemEnabled(const QString &value, bool enabled);
    void setEnabled(bool enabled);

signals:
    void valueChanged(const QString &value);

public slots:
    void setValue(const QString &value);

protected:
    void valueAccepted() override;

private:
    int indexOfValue(const QString &value) const;

    bool m_filling = false;
};

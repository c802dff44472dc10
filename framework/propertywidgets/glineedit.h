#pragma once

#include "gpluggablevalidatinglineedit.h"
#include "gpropertywidget.h"

// The framework's text field: validates through the plugged-in checks, mirrors a text property
// and writes back and announces only accepted texts. Owned by its parent widget.
class GLineEdit : public GPluggableValidatingLineEdit, public GPropertyWidget
{
    Q_OBJECT

public:
    explicit GLineEdit(QWidget *parent = nullptr);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;

    void fitWidthToTexts(const QString &shortest, const QString &longest);
    void fitWidthToLength(int n);

signals:
    void stringValueChanged(const QString &value);

public slots:
    void revalidate();
    void updateText(const QString &newText);

protected slots:
    void slotChanged(const QString &t) override;

private:
    bool m_writingBack = false;
};

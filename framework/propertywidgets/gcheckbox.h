#pragma once

#include "gpluggablevalidator.h"
#include "gpropertywidget.h"
#include "gvalidationstate.h"

#include <QCheckBox>

class GPopupIcon;

// The framework's check box: mirrors a bool property, runs the plugged-in checks on every change
// of its state and writes the state back unless a check reports an error. Its message icon
// stands beside it on the parent widget, so the box needs its final parent at construction; the
// box owns the icon.
class GCheckBox : public QCheckBox, public GPluggableValidator<int>, public GPropertyWidget
{
    Q_OBJECT

public:
    explicit GCheckBox(QWidget *parent = nullptr);
    ~GCheckBox() override;

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;
    void bindStringProperty(QObject *object, const char *propertyName, bool writeOnly);

    GPopupIcon *popupIcon() const { return m_popupIcon; }
    GValidationStateList validatorResults() const { return m_validatorResults; }
    void placePopupIcon();

public slots:
    void setError(const GValidationStateList &list);
    void reValidate();
    void setValue(bool value);
    void setValue(const QString &value);

protected slots:
    void updateProperty(Qt::CheckState value);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshValidation();

    GPopupIcon *m_popupIcon;
    GValidationStateList m_validatorResults;
    GValidationStateList m_externalErrors;
};

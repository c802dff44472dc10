#pragma once

#include "gintvalidator.h"
#include "gnumberedit.h"
#include "gsliderscale.h"

// The framework's integer editor: a slider over a value scale beside a narrow line edit, with
// an optional percent suffix. User actions change the value and emit valueChanged; setValue
// changes it silently. Owned by its parent widget.
class GIntEdit : public GNumberEdit
{
    Q_OBJECT

public:
    explicit GIntEdit(QWidget *parent = nullptr, bool percent = false, bool powerOfTwo = false);
    ~GIntEdit() override;

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;

    void setScale(const GSliderScale &scale);
    const GSliderScale &scale() const { return m_scale; }
    void setValue(int v);
    int value() const { return m_value; }
    void showValue();
    void stepSliderPercent(int n);

signals:
    void valueChanged(int val);

protected:
    void sliderMoved(int position) override;
    void textEdited(const QString &text) override;
    void updateText() override;
    void stepUp() override;
    void stepDown() override;
    void pageUp() override;
    void pageDown() override;

private slots:
    void updateProperty(int value);
    void updateWidget(int value);

private:
    void stepBy(int delta);

    GIntValidator m_validator;
    GSliderScale m_scale;
    int m_value = 0;
    QString m_suffix;
};

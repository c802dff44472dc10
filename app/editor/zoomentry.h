#ifndef ZOOMENTRY_H
#define ZOOMENTRY_H

#include "gnumberedit.h"
#include "gsliderscale.h"

class GIntValidator;

// The zoom control's percent entry: an integer number editor over a slider value scale. User
// changes are announced with valueChanged; setValue shows a value silently. It follows the
// contract of the framework's integer edit and gives way to it once the framework has one.
class ZoomEntry : public GNumberEdit
{
    Q_OBJECT

public:
    explicit ZoomEntry(QWidget *parent = nullptr);
    ~ZoomEntry() override;

    void setScale(const GSliderScale &scale);
    void setValue(int value);
    int value() const { return m_value; }
    void showValue();

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;

signals:
    void valueChanged(int value);

protected:
    void sliderMoved(int position) override;
    void textEdited(const QString &text) override;
    void updateText() override;
    void stepUp() override;
    void stepDown() override;
    void pageUp() override;
    void pageDown() override;

private:
    void step(int delta);

    GIntValidator *m_validator;
    GSliderScale m_scale;
    int m_value = 0;
};

#endif

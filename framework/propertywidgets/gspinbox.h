#pragma once

#include "gpropertywidget.h"
#include "gvalidationstate.h"

#include <QSpinBox>

class GPopupIcon;

// Base of the framework's integer spin boxes: refuses decimal separators, shows errors set by
// its owner in red with a popup icon, and leaves the property binding to its subclasses. The
// wheel scrolls the surrounding panel instead. Owned by its parent widget; owns its icon.
class GSpinBox : public QSpinBox, public GPropertyWidget
{
    Q_OBJECT

public:
    explicit GSpinBox(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QValidator::State validate(QString &text, int &pos) const override;

    QLineEdit *lineEdit() const { return QSpinBox::lineEdit(); }
    GPopupIcon *popupIcon() const { return m_popupIcon; }
    bool isValid() const { return m_valid; }
    void placePopupIcon();

public slots:
    void setError(const GValidationStateList &list);
    void setError();

protected:
    // A point or a comma would be read as a group separator and silently dropped.
    static bool hasDecimalSeparator(const QString &text);
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateTextMargins();
    void applyStyleSheet();

    GPopupIcon *m_popupIcon;
    bool m_valid = true;
};

// Integer spin box over the whole int range, bound to an int property: every value change is
// written back.
class GSpinBoxInt : public GSpinBox
{
    Q_OBJECT

public:
    explicit GSpinBoxInt(QWidget *parent = nullptr);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;

protected slots:
    void updateProperty(int value);
};

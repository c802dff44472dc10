#pragma once

#include "gpluggablevalidator.h"
#include "gpropertywidget.h"

#include <QSize>
#include <QWidget>

class GIntComboBox;
class GPopupIcon;
class QHBoxLayout;
class QLabel;

// Edits a width and a height in pixels as two editable number boxes offering the powers of two
// from 32 to 16384, with an icon for messages about the size as a whole. Mirrors a QSize
// property; can hide the height to edit a square and can allow empty sides (-1). Owned by its
// parent widget.
class GSizeWidget : public QWidget, public GPluggableValidator<QSize>, public GPropertyWidget
{
    Q_OBJECT

public:
    explicit GSizeWidget(QWidget *parent = nullptr);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;
    QSize value() const;
    void setErrorText(const QString &text);

    GIntComboBox *widthField() const { return m_width; }
    GIntComboBox *heightField() const { return m_height; }
    GPopupIcon *popupIcon() const { return m_popupIcon; }
    bool isSquared() const { return m_squared; }

signals:
    void sizeChanged(const QSize &size);

public slots:
    void setValue(const QSize &p);
    void coordinateChanged();
    void setError(const GValidationStateList &error);
    void setError();
    void setWidthError(const GValidationStateList &error);
    void setWidthError();
    void setHeightError(const GValidationStateList &error);
    void setHeightError();
    void setWidthEnabled(bool enabled);
    void setHeightEnabled(bool enabled);
    void setWidthVisible(bool visible);
    void setHeightVisible(bool visible);
    void setAllowEmpty(bool allow);
    void setHeight(int value);
    void setWidth(int value);
    void validate();
    void setSquared(bool squared);
    void reValidate();

private:
    GValidationStateList checkSide(QWidget *field, int value);

    GIntComboBox *m_width;
    GIntComboBox *m_height;
    GPopupIcon *m_popupIcon;
    QHBoxLayout *m_layout;
    QLabel *m_separator;
    bool m_allowEmpty = false;
    bool m_updating = false;
    bool m_squared = false;
};

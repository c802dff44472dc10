#ifndef PROPERTYPOINTFEDIT_H
#define PROPERTYPOINTFEDIT_H

#include "propertydescription.h"
#include "propertyedit.h"

#include <QPointer>

class QDoubleSpinBox;

// Edits one point property, or the same point property of several objects at once, with an x
// and a y spin box. A coordinate the properties disagree on leaves its box empty; a typed value
// goes to every property that does not hold it yet, in one undo step. The container belongs to
// the parent widget; the editor deletes it only if it still exists.
class PropertyPointFEdit : public PropertyEdit
{
    Q_OBJECT

public:
    PropertyPointFEdit(QWidget *parent, PropertyDescriptionT<QPointF> *description,
                       GProject *project);
    ~PropertyPointFEdit() override;

    QWidget *editorWidget() const override;
    bool hasMultipleValues() const override;
    void showNoValue() override;
    void showValue() override;
    void showMultipleValues() override;
    void refresh() override;

public slots:
    void xChanged(double x);
    void yChanged(double y);

private:
    void applyValue(double value, int axis);
    QDoubleSpinBox *createSpinBox(double minimum, double maximum, int decimals,
                                  void (PropertyPointFEdit::*slot)(double));
    void updateBox(int axis);
    void clearBox(int axis);
    bool sameCoordinate(int axis) const;
    QDoubleSpinBox *box(int axis) const;

    QPointer<QWidget> m_container;
    QDoubleSpinBox *m_xBox = nullptr;
    QDoubleSpinBox *m_yBox = nullptr;
    bool m_updating = false;
};

#endif

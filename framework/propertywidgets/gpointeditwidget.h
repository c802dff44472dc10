#pragma once

#include <QPointF>
#include <QWidget>

class GDoubleSpinBox;

// Edits one point as two number fields "x:" and "y:" in a row and reports every change of
// either field as a whole point. Owned by its parent widget.
class GPointEditWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GPointEditWidget(QWidget *parent = nullptr);

    GDoubleSpinBox *xField() const { return m_x; }
    GDoubleSpinBox *yField() const { return m_y; }

signals:
    void pointChanged(const QPointF &p);

public slots:
    void setPointF(const QPointF &p);
    void coordinateChanged();

private:
    GDoubleSpinBox *m_y;
    GDoubleSpinBox *m_x;
};

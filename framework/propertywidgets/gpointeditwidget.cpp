/*
 * Lays out two labelled number fields and turns a change in either into one signal that carries
 * the whole point. Both fields report to the same slot, which reads the two current values afresh.
 */
#include "gpointeditwidget.h"

#include "gdoublespinbox.h"

#include <QHBoxLayout>
#include <QLabel>

GPointEditWidget::GPointEditWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The labels may grow with the row; right-aligned, each stays beside its own field instead
    // of drifting towards the field before it.
    auto *xLabel = new QLabel(tr("x:"), this);
    xLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    xLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The x field is created before the y field, which also makes it the earlier one in the tab
    // order.
    m_x = new GDoubleSpinBox(this);
    auto *yLabel = new QLabel(tr("y:"), this);
    yLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    yLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_y = new GDoubleSpinBox(this);
    layout->addWidget(xLabel);
    layout->addWidget(m_x);
    layout->addWidget(yLabel);
    layout->addWidget(m_y);
    connect(m_x, &QDoubleSpinBox::valueChanged, this, &GPointEditWidget::coordinateChanged);
    connect(m_y, &QDoubleSpinBox::valueChanged, this, &GPointEditWidget::coordinateChanged);
}

void GPointEditWidget::coordinateChanged()
{
    // The field that did not change supplies its present value: with x at 3, changing y to 5
    // reports (3, 5).
    emit pointChanged(QPointF(m_x->value(), m_y->value()));
}

void GPointEditWidget::setPointF(const QPointF &p)
{
    m_x->setValueAndFitWidth(p.x());
    m_y->setValueAndFitWidth(p.y());
}

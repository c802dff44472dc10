/*
 * Rebuilds the bubble's rows for each new message list. m_rows records what was added, separators
 * included, so that the next list can remove it.
 */
#include "gvalidatingpopup.h"

#include "gpopupiconvalidationbox.h"
#include "gseparatorwidget.h"

#include <QVBoxLayout>

GValidatingPopup::GValidatingPopup(QWidget *parent)
    : GFancyPopup(parent)
    , m_rowsLayout(new QVBoxLayout)
{
    setContentLayout(m_rowsLayout);
    hide();
}

void GValidatingPopup::setValidationStates(const GValidationStateList &states)
{
    clearRows();
    for (qsizetype i = 0; i < states.size(); ++i) {
        // Three messages give five rows.
        if (i > 0)
            addRow(new GSeparatorWidget(this));
        addRow(new GPopupIconValidationBox(states.at(i), this));
    }
}

void GValidatingPopup::addRow(QWidget *row)
{
    m_rowsLayout->addWidget(row);
    m_rows.append(row);
}

void GValidatingPopup::clearRows()
{
    // Deleting a widget also takes it out of its layout; clearing the list then drops the dangling
    // pointers.
    qDeleteAll(m_rows);
    m_rows.clear();
}

#pragma once

#include "gfancypopup.h"
#include "gvalidationstate.h"

#include <QList>

class QVBoxLayout;

// The bubble of a popup icon: one row per message, separators between them. Owned by the
// icon, which deletes it when it hides.
class GValidatingPopup : public GFancyPopup
{
    Q_OBJECT

public:
    explicit GValidatingPopup(QWidget *parent);

    void setValidationStates(const GValidationStateList &states);
    void addRow(QWidget *row);
    void clearRows();
    QList<QWidget *> rows() const { return m_rows; }

signals:
    void revalidate();

private:
    QVBoxLayout *m_rowsLayout;
    QList<QWidget *> m_rows;
};

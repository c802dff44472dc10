#pragma once

#include "gvalidationstate.h"

#include <QIcon>
#include <QWidget>

class GIconWidget;
class QHBoxLayout;
class QLabel;

// One message row of a validation bubble: the severity icon, the text and the message's
// actions as push buttons. A child of the bubble it was made for.
class GPopupIconValidationBox : public QWidget
{
    Q_OBJECT

public:
    GPopupIconValidationBox(const GValidationState &state, QWidget *popup);

    static QHBoxLayout *createButtonRow(QWidget *box, const GValidationState &state,
                                        QWidget *popup);
    static QIcon severityIcon(const GValidationState &state);
    static QIcon severityIcon(int severity);
    static GIconWidget *createSeverityIconWidget(QWidget *parent, const GValidationState &state);

    QLabel *messageLabel() const { return m_label; }

public slots:
    void linkActivated(const QString &url);

private:
    QWidget *m_popup;
    QLabel *m_label;
};

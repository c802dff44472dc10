#pragma once

#include "giconwidget.h"
#include "gvalidatingpopup.h"
#include "gvalidationstate.h"

#include <QPointer>
#include <QTimer>

class QLineEdit;

// The severity icon through which an input widget shows its messages: visible while a message
// is not ignored, showing the most severe one; hovering it opens the bubble with every message.
// A child of the widget that places it; owns its bubble.
class GPopupIcon : public GIconWidget
{
    Q_OBJECT

public:
    // How long a bubble that offers actions stays after the pointer left, to reach its buttons.
    static constexpr int hideDelayWithActions = 400;

    explicit GPopupIcon(QWidget *parent);
    ~GPopupIcon() override;

    void setValidationStates(const GValidationStateList &states);
    // Outside text (a file name, an error text): shown as typed, never as markup.
    void setErrorText(const QString &text);
    void setInfoMessage(const QString &id, const QString &message);
    void setWarningMessage(const QString &id, const QString &message);
    void showPopup();

    GValidationStateList validationStates() const { return m_states; }
    GValidatingPopup *popup() const { return m_popup; }
    const QTimer &hideTimer() const { return m_hideTimer; }

    static GValidationStateList filterIgnored(const GValidationStateList &states);

signals:
    void revalidate();

public slots:
    void disableTimeout();
    void hideNow();
    void hideWithTimeout();
    void refilterValidationList();

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void onPopupRevalidate();
    void setSeverityIcon(int severity);

    QPointer<GValidatingPopup> m_popup;
    QTimer m_hideTimer;
    GValidationStateList m_states;
};

// Gives a field's text the right margin that leaves room for its icon; the other margins stay.
void setIconRoom(QLineEdit *edit, int room);

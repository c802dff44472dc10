/*
 * Shows a widget's messages as a severity icon, with a bubble opened by hovering. New messages
 * enter through setValidationStates, which drops the ignored ones, keeps the rest in m_states,
 * picks the icon and closes an open bubble. Leaving the icon or the bubble starts m_hideTimer, and
 * entering either stops it. When the bubble asks for revalidation, the kept states are filtered
 * again and the request goes on to the owner.
 */
#include "gpopupicon.h"

#include "gpopupiconvalidationbox.h"
#include "gvalidatingpopup.h"

#include <QEvent>
#include <QLineEdit>

void setIconRoom(QLineEdit *edit, int room)
{
    QMargins margins = edit->textMargins();
    margins.setRight(room);
    edit->setTextMargins(margins);
}

GPopupIcon::GPopupIcon(QWidget *parent)
    : GIconWidget(parent)
{
    // Without a cursor of its own the icon would take its parent's, such as the text beam of a
    // line edit.
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &GPopupIcon::hideNow);
}

GPopupIcon::~GPopupIcon()
{
    delete m_popup;
}

GValidationStateList GPopupIcon::filterIgnored(const GValidationStateList &states)
{
    GValidationStateList shown;
    for (const GValidationState &state : states) {
        if (!state.isIgnored())
            shown.append(state);
    }
    return shown;
}

void GPopupIcon::setValidationStates(const GValidationStateList &states)
{
    // Only the filtered list is kept, so a message dropped here returns only when a caller passes
    // it in again.
    m_states = filterIgnored(states);
    setSeverityIcon(validationListHighestSeverity(m_states));
    hideNow();
    setVisible(!m_states.isEmpty());
    raise();
}

void GPopupIcon::setSeverityIcon(int severity)
{
    // A severity outside Info to Error leaves the previous icon and size in place.
    if (severity < GValidationState::Info || severity > GValidationState::Error)
        return;
    const QIcon icon = GPopupIconValidationBox::severityIcon(severity);
    setIcon(icon);
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    if (!sizes.isEmpty())
        setFixedSize(sizes.first());
}

void GPopupIcon::setErrorText(const QString &text)
{
    if (text.isEmpty())
        setValidationStates(GValidationStateList());
    else
        setValidationStates(GValidationState::errorList(GValidationState::escaped(text)));
}

void GPopupIcon::setInfoMessage(const QString &id, const QString &message)
{
    setValidationStates(GValidationState::infoList(id, message));
}

void GPopupIcon::setWarningMessage(const QString &id, const QString &message)
{
    setValidationStates(GValidationState::warningList(id, message));
}

void GPopupIcon::showPopup()
{
    // Entering the icon again while its bubble is open keeps that bubble.
    if (m_popup)
        return;
    m_popup = new GValidatingPopup(this);
    connect(m_popup, &GFancyPopup::enterWidget, this, &GPopupIcon::disableTimeout);
    connect(m_popup, &GFancyPopup::leaveWidget, this, &GPopupIcon::hideWithTimeout);
    // Refiltering deletes the emitting bubble; one slot does both steps so the request still
    // reaches the owner after its sender is gone.
    connect(m_popup, &GValidatingPopup::revalidate, this, &GPopupIcon::onPopupRevalidate);
    m_popup->setValidationStates(m_states);
    m_popup->showAt(mapToGlobal(QPoint(0, 0)), size());
}

// m_popup is a QPointer and turns null with the deletion, which lets showPopup build the next
// bubble; with none open this does nothing.
void GPopupIcon::hideNow()
{
    // At once, not deferred: the next list of states must never meet the old bubble.
    delete m_popup;
}

void GPopupIcon::hideWithTimeout()
{
    // With actions to click, the pointer gets 400 ms to reach the bubble; otherwise the bubble
    // closes on the next pass of the event loop.
    m_hideTimer.start(validationListHasButtons(m_states) ? hideDelayWithActions : 0);
}

void GPopupIcon::disableTimeout()
{
    m_hideTimer.stop();
}

void GPopupIcon::refilterValidationList()
{
    setValidationStates(m_states);
}

void GPopupIcon::onPopupRevalidate()
{
    refilterValidationList();
    emit revalidate();
}

bool GPopupIcon::event(QEvent *event)
{
    // Taken here so that the event does not travel on to the parent and show its tooltip beside
    // the bubble.
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return GIconWidget::event(event);
}

void GPopupIcon::enterEvent(QEnterEvent *event)
{
    GIconWidget::enterEvent(event);
    if (isVisible() && !m_states.isEmpty())
        showPopup();
    m_hideTimer.stop();
}

void GPopupIcon::leaveEvent(QEvent *event)
{
    GIconWidget::leaveEvent(event);
    hideWithTimeout();
}

/*
 * Keeps the icon and the text margin in step with the field's validation states. Text and validity
 * changes lead to toggleIcon, while the icon's revalidate signal and changes of the global ignore
 * list make the base validate again.
 */
#include "gvalidatinglineedit.h"

#include "gglobalignorelist.h"
#include "gpopupicon.h"

GValidatingLineEdit::GValidatingLineEdit(QWidget *parent)
    : GBaseValidatingLineEdit(parent)
    , m_popupIcon(new GPopupIcon(this))
{
    connect(m_popupIcon, &GPopupIcon::revalidate, this, &GBaseValidatingLineEdit::reValidate);
    connect(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged, this,
            &GBaseValidatingLineEdit::reValidate);
    updateTextMargins();
    placePopupIcon();
    connect(this, qOverload<>(&GBaseValidatingLineEdit::validChanged), this,
            &GValidatingLineEdit::toggleIcon);
}

void GValidatingLineEdit::toggleIcon()
{
    m_popupIcon->setValidationStates(validationStates());
    updateTextMargins();
    placePopupIcon();
}

void GValidatingLineEdit::slotChanged(const QString &t)
{
    GBaseValidatingLineEdit::slotChanged(t);
    // Refreshes the icon at each text change, whether or not validChanged was emitted.
    toggleIcon();
}

void GValidatingLineEdit::updateTextMargins()
{
    setIconRoom(this, hasProblem() ? 30 : 0);
}

void GValidatingLineEdit::placePopupIcon()
{
    // Ends 10 pixels before the right edge, centred vertically: in a field of 200 by 30 an icon of
    // 16 by 16 lands at 174, 7.
    m_popupIcon->move(width() - m_popupIcon->width() - 10,
                      height() / 2 - m_popupIcon->height() / 2);
}

void GValidatingLineEdit::resizeEvent(QResizeEvent *event)
{
    GBaseValidatingLineEdit::resizeEvent(event);
    updateTextMargins();
    placePopupIcon();
}

#pragma once

#include "gbasevalidatinglineedit.h"

class GPopupIcon;

// A validating line edit that shows its messages through an icon inside the right end of the
// field. Owns its icon.
class GValidatingLineEdit : public GBaseValidatingLineEdit
{
    Q_OBJECT

public:
    explicit GValidatingLineEdit(QWidget *parent = nullptr);

    GPopupIcon *popupIcon() const { return m_popupIcon; }
    void placePopupIcon();
    void updateTextMargins();

protected slots:
    void toggleIcon();
    void slotChanged(const QString &t) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    GPopupIcon *m_popupIcon;
};

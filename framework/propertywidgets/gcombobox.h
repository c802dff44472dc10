#pragma once

#include "gvalidationstate.h"

#include <QComboBox>
#include <QPalette>

class GPopupIcon;

// The framework's combo box: validates its text on every selection and edit, shows the messages
// through an icon inside the right end of the field, turns the text red while any message is
// shown and announces accepted values through the virtual valueChanged(). Its multi-state
// stands for several differing values. Owned by its parent widget; owns its icon.
class GComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit GComboBox(QWidget *parent = nullptr);
    ~GComboBox() override;

    virtual GValidationStateList validateText(const QString &text);

    void setExternalErrors(const GValidationStateList &list);
    // Outside text (an error text, a file name): shown as typed, never as markup.
    void setExternalError(const QString &text);
    void setValidatorResults(const GValidationStateList &list);

    bool isValid() const { return m_valid; }
    bool isMultiState() const { return m_multiState; }
    bool allowEmpty() const { return m_allowEmpty; }
    void setAllowEmpty(bool allow) { m_allowEmpty = allow; }
    void setValueChangedSuppressed(bool suppressed) { m_valueChangedSuppressed = suppressed; }

    GPopupIcon *popupIcon() const { return m_popupIcon; }
    GValidationStateList validatorResults() const { return m_validatorResults; }
    GValidationStateList externalErrors() const { return m_externalErrors; }
    void placePopupIcon();

    // The entry as the closed box shows it: shortened with an ellipsis where the box is too
    // narrow, the whole entry then being its tool tip.
    QString shownText() const;
    QSize minimumSizeHint() const override;

signals:
    // Announces an accepted value. Subclasses hook in through valueAccepted(), which emits it.
    void valueChanged();

public slots:
    virtual void indexChanged(int index);
    void reValidate();
    void setMultiState(bool isMulti, const QString &placeholderText = QString());

protected slots:
    void textEdited(const QString &string);
    void validateAndNotify(const QString &string);
    virtual void doValidate(const QString &string);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void initStyleOption(QStyleOptionComboBox *option) const override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

    // Called for every accepted value; the base emits valueChanged(), a typed subclass writes
    // its property and emits its typed signal after the base's. (Qt signals cannot be virtual.)
    virtual void valueAccepted();

    void refreshValidation();
    void notify();
    void updateTextMargins();

private:
    void takePalettes();

    bool m_valid = true;
    bool m_multiState = false;
    bool m_valueChangedSuppressed = false;
    bool m_allowEmpty = false;
    bool m_clearing = false;
    GPopupIcon *m_popupIcon;
    QPalette m_normalPalette;
    QPalette m_errorPalette;
    GValidationStateList m_externalErrors;
    GValidationStateList m_validatorResults;
};

#pragma once

#include "gvalidationstate.h"

#include <QColor>
#include <QLineEdit>

#include <memory>

// A line edit that validates its text on every change and colours it by the result; what is
// checked is left to a subclass. Owned by its parent widget.
class GBaseValidatingLineEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString initialText READ initialText WRITE setInitialText)
    Q_PROPERTY(QColor errorColor READ errorColor WRITE setErrorColor)

public:
    enum InputState { Invalid = 0, Unchanged = 1, Warning = 2, Valid = 3 };
    Q_ENUM(InputState)

    explicit GBaseValidatingLineEdit(QWidget *parent = nullptr);
    ~GBaseValidatingLineEdit() override;

    virtual GValidationStateList validateText(const QString &text) = 0;

    void setInitialText(const QString &text, bool force = false);
    QString initialText() const;
    void setErrorColor(const QColor &color);
    QColor errorColor() const;
    QColor defaultTextColor() const;

    InputState inputState() const;
    bool hasProblem() const;
    bool isAcceptable() const;
    GValidationStateList validationStates() const;

signals:
    void validChanged();
    void validChanged(bool validState);
    void validReturnPressed();

public slots:
    void reValidate();

protected slots:
    virtual void slotReturnPressed();
    virtual void slotChanged(const QString &t);

protected:
    bool event(QEvent *event) override;

private:
    void applyTextColor();

    struct Private;
    std::unique_ptr<Private> d;
};

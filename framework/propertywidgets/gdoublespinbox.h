#pragma once

#include <QDoubleSpinBox>
#include <QRegularExpression>

// Decimal spin box with a fixed, locale-independent number format (a point as separator), a
// typing check by pattern and a width that can follow the shown value; the wheel scrolls the
// surrounding panel instead. Owned by its parent widget.
class GDoubleSpinBox : public QDoubleSpinBox
{
public:
    explicit GDoubleSpinBox(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QValidator::State validate(QString &text, int &pos) const override;
    void fixup(QString &text) const override;

    void setValueAndFitWidth(double value);
    QSize sizeForText(const QString &text) const;

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QRegularExpression m_inputPattern;
};

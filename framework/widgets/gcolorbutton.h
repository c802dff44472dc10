#ifndef GCOLORBUTTON_H
#define GCOLORBUTTON_H

#include <QColor>
#include <QToolButton>

// Tool button that shows a colour swatch and lets the user pick another colour; owned by its
// parent widget.
class GColorButton : public QToolButton
{
public:
    explicit GColorButton(QWidget *parent = nullptr);
    ~GColorButton() override;

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void chooseColor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

#endif

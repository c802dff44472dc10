#pragma once

#include <QIcon>
#include <QWidget>

// Widget that paints one icon stretched to its own size. Owned by its parent widget.
class GIconWidget : public QWidget
{
public:
    explicit GIconWidget(QWidget *parent = nullptr);

    void setIcon(const QIcon &icon);
    QIcon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
};

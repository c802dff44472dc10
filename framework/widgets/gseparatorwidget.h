#pragma once

#include <QWidget>

// Two-pixel horizontal separator of fading dark and light lines. Owned by its parent widget.
class GSeparatorWidget : public QWidget
{
public:
    explicit GSeparatorWidget(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

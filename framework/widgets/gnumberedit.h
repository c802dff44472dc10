#pragma once

#include "gpropertywidget.h"

#include <QWidget>

class QKeySequence;
class QLineEdit;
class QSlider;

// Abstract editor of one number: a slider with a narrow line edit beside it. It owns the layout,
// the keys and the look of the line edit, and keeps its own slider moves apart from the user's;
// what positions and texts mean is left to a subclass. Owned by its parent widget.
class GNumberEdit : public QWidget, public GPropertyWidget
{
    Q_OBJECT

public:
    explicit GNumberEdit(QWidget *parent = nullptr);
    ~GNumberEdit() override;

    void setSliderPosition(int position);
    void setSliderPositionCount(int count);
    void onSliderValueChanged(int position);
    void updateLineEditStyle();
    void updateChildNames(const QString &name);
    void focusSlider();
    void clearText();
    void addShortcut(const QKeySequence &key, void (GNumberEdit::*handler)());

    bool eventFilter(QObject *watched, QEvent *event) override;

    QLineEdit *lineEdit() const { return m_lineEdit; }
    QSlider *slider() const { return m_slider; }
    int sliderPosition() const { return m_sliderPosition; }

protected:
    virtual void sliderMoved(int position) = 0;
    virtual void textEdited(const QString &text) = 0;
    virtual void updateText() = 0;
    virtual void stepUp() = 0;
    virtual void stepDown() = 0;
    virtual void pageUp() = 0;
    virtual void pageDown() = 0;

private:
    QLineEdit *m_lineEdit;
    QSlider *m_slider;
    int m_sliderPosition = -1;
};

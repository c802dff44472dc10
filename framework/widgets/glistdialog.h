#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QSize>

class QIcon;

namespace Ui {
class GListDialog;
}

// Modal message with a list of lines and a row of buttons; each button ends the dialog with
// its own result id. Built, run and destroyed by its caller.
class GListDialog : public QDialog
{
    Q_OBJECT

public:
    GListDialog(QWidget *parent, const QString &title, const QString &message);
    ~GListDialog() override;

    void addButton(const QString &text, int id);
    void addItem(const QString &text);
    void addIconItem(const QIcon &icon, const QString &text);
    void fitToContents(const QString &text);

private slots:
    void buttonClicked(int id);

private:
    Ui::GListDialog *m_form;
    QButtonGroup m_buttonGroup;
    QSize m_wantedSize;
};

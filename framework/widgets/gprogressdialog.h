#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;

// Simple progress window with a message, a bar and a "Cancel" button that only signals; whoever
// runs the work owns the dialog and decides what cancelling means. Escape does not close it.
class GProgressDialog : public QDialog
{
    Q_OBJECT

public:
    GProgressDialog(const QString &message, int minimum, int maximum, QWidget *parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());

    int minimum() const;
    int maximum() const;
    int value() const;
    void setCancelEnabled(bool enabled);
    void setCancelText(const QString &text);

signals:
    void cancelClicked();

public slots:
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setValue(int progress);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QProgressBar *m_progressBar;
    QPushButton *m_cancelButton;
};

#ifndef PREFERENCES_H
#define PREFERENCES_H

#include <QDialog>

namespace Ui {
class Preferences;
}

// The application's preferences: grid colours of the shape editor, the custom exporter folder,
// the update switches and the consent to usage statistics. Made and run modally by the
// application for each use, without parent; it owns its form.
class Preferences : public QDialog
{
    Q_OBJECT

public:
    explicit Preferences(QWidget *parent = nullptr);
    ~Preferences() override;

private slots:
    void on_customExporterButton_clicked();
    void on_customExporterLineEdit_textChanged(const QString &text);
    void on_includeBetaUpdatesCheckBox_clicked(bool checked);
    void on_autoUpdatesCheckBox_clicked(bool checked);
    void on_sendStatisticsCheckBox_clicked(bool checked);
    void on_okButton_clicked();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A word-wrapped label adds no height to the dialog's minimum: the consent text, the longest,
    // is given the height it needs at the width it has, in every language and font.
    void fitConsentText();

    Ui::Preferences *m_ui;
};

#endif

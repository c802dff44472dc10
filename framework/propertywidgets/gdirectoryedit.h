#pragma once

#include "gabstractfilepathedit.h"
#include "gpropertywidget.h"

class GImageButton;
class GLineEdit;

// Editor of a folder path: a text field and a folder button that opens the folder dialog where
// the user is likely to want it; remembers the last folder chosen per bound property.
class GDirectoryEdit : public GAbstractFilePathEdit, public GPropertyWidget
{
    Q_OBJECT

public:
    explicit GDirectoryEdit(QWidget *parent = nullptr);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;
    GFileName value() const override;
    QString placeholderText() const;
    void setPlaceholderText(const QString &text);
    GLineEdit *lineEdit() const { return m_lineEdit; }
    GImageButton *folderButton() const { return m_button; }

public slots:
    void setValue(const GFileName &filename) override;
    void setError(const QString &error);
    void triggerDialog();
    void setDialogTitle(const QString &dialogTitle) override;
    void setDialogFileTypes(const QString &fileTypes);
    void stringChanged(const QString &text);

private:
    GLineEdit *m_lineEdit;
    GImageButton *m_button;
    QString m_dialogTitle;
    QString m_dialogFileTypes;
};

/*
 * Declares a path editor joined from three bases: one for the dialog, one for pluggable checks and
 * one for the property binding. The inner field holds the current path, and the members hold the
 * dialog's settings. Those settings can change at any time and count from the next triggerDialog()
 * on.
 */
#pragma once

#include "gabstractfilepathedit.h"
#include "gpluggablevalidator.h"
#include "gpropertywidget.h"

class GImageButton;
class GLineEdit;

// Editor of a file path: a text field whose plugged-in checks the field shows, and a folder
// button that opens an open or save dialog with the configured file types; remembers the folder
// last chosen per bound property.
class GFileNameEdit : public GAbstractFilePathEdit,
                      public GPluggableValidator<QString>,
                      public GPropertyWidget
{
    Q_OBJECT

public:
    enum Mode { OpenMode = 0, SaveMode = 1 };

    explicit GFileNameEdit(QWidget *parent = nullptr);

    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override;
    GFileName value() const override;
    // Any number other than SaveMode gives the open dialog.
    void setMode(int mode) { m_mode = mode; }
    void setPlaceholderText(const QString &text);
    bool hasKnownExtension(const QString &path) const;
    QString propertyName() const;
    GFileTypeList fileTypes() const { return m_fileTypes; }
    bool addMatchAllFilter() const { return m_addMatchAll; }
    GLineEdit *lineEdit() const { return m_lineEdit; }
    GImageButton *folderButton() const { return m_button; }

signals:
    // Emitted only after a choice in the dialog, when the field and the bound property have been
    // updated; typing does not emit it.
    void fileSelected(const GFileName &name);

public slots:
    void setValue(const GFileName &filename) override;
    void setValue(const QString &filename);
    void triggerDialog();
    void cleanPressed();
    void setDialogTitle(const QString &dialogTitle) override;
    void setFileFilter(const QString &filter, const QString &description,
                       bool addMatchAllFilter = true);
    void setFileExtensions(const QStringList &extension, const QString &description,
                           bool addMatchAllFilter = true);
    void setDefaultDirectory(const QString &dir);
    void setSuggestedSaveName(const QString &suggestedPath);
    void stringChanged(const QString &value);
    void revalidate();

private:
    // Registered with the inner field as its validator, which links the field to the checks added
    // here.
    GValidationStateList runOwnChecks(QWidget *field, QString text);

    GLineEdit *m_lineEdit;
    GImageButton *m_button;
    QString m_dialogTitle;
    GFileTypeList m_fileTypes;
    bool m_addMatchAll = true;
    // Used when no other start path is found or the one found no longer exists on disk.
    QString m_defaultDirectory;
    QString m_suggestedSaveName;
    // Without a call to setMode() the button opens the save dialog.
    int m_mode = SaveMode;
};

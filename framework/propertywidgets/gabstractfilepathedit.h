#pragma once

#include "gfiledialog.h"
#include "gfilename.h"

#include <QWidget>

#include <functional>

// What a path editor asks of the file dialog; tests answer it without a real dialog.
struct GFilePathDialogRequest
{
    enum Kind { Directory, OpenFile, SaveFile };

    Kind kind = OpenFile;
    QWidget *parent = nullptr;
    QString title;
    QString startPath;
    GFileTypeList fileTypes;
    bool addAllFiles = true;
};

// Base of the path editors: a text field with a folder button beside it. Owned by its parent.
class GAbstractFilePathEdit : public QWidget
{
    Q_OBJECT

public:
    using DialogRunner = std::function<QString(const GFilePathDialogRequest &)>;

    explicit GAbstractFilePathEdit(QWidget *parent = nullptr);

    virtual void setDialogTitle(const QString &title) = 0;
    virtual GFileName value() const = 0;

    // Replaces the file dialogs for every path editor (a seam for tests); empty restores them.
    static void setDialogRunner(const DialogRunner &runner);

signals:
    void valueChanged(const GFileName &name);

public slots:
    virtual void setValue(const GFileName &filename) = 0;

protected:
    static QString runDialog(const GFilePathDialogRequest &request);
    static QString lastFolderKey(const char *propertyName);
};

// A path editor that adds nothing to the base; a subclass supplies field and value.
class GSimpleFilePathEdit : public GAbstractFilePathEdit
{
    Q_OBJECT

public:
    using GAbstractFilePathEdit::GAbstractFilePathEdit;
};

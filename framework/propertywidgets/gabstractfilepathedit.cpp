/*
 * Opens the file dialogs for the path editors, or hands the request to a replacement runner when
 * one is set.
 */
#include "gabstractfilepathedit.h"

namespace {
GAbstractFilePathEdit::DialogRunner &dialogRunner()
{
    // One runner shared by all editors, created empty on first use; while it is empty the real
    // dialogs are used.
    static GAbstractFilePathEdit::DialogRunner runner;
    return runner;
}
}

GAbstractFilePathEdit::GAbstractFilePathEdit(QWidget *parent)
    : QWidget(parent)
{
    GFileName::registerMetaType();
}

void GAbstractFilePathEdit::setDialogRunner(const DialogRunner &runner)
{
    dialogRunner() = runner;
}

QString GAbstractFilePathEdit::runDialog(const GFilePathDialogRequest &request)
{
    // The runner's answer is returned as it is, for every kind of request.
    if (dialogRunner())
        return dialogRunner()(request);
    switch (request.kind) {
    // The request's fileTypes and addAllFiles play no part for a directory.
    case GFilePathDialogRequest::Directory:
        return GFileDialog::getExistingDirectory(request.parent, request.title, request.startPath,
                                                 QFileDialog::ShowDirsOnly);
    case GFilePathDialogRequest::SaveFile:
        return GFileDialog::getSaveFileName(request.parent, request.title, request.startPath,
                                            request.fileTypes, request.addAllFiles, true,
                                            QFileDialog::Options());
    case GFilePathDialogRequest::OpenFile:
        // Goes on to the open dialog below, which also leaves the function with a return after the
        // switch.
        break;
    }
    return GFileDialog::getOpenFileName(request.parent, request.title, request.startPath,
                                        request.fileTypes, request.addAllFiles, true,
                                        QFileDialog::Options());
}

QString GAbstractFilePathEdit::lastFolderKey(const char *propertyName)
{
    // A null or empty name gives a null key; "fileName" gives "last_fileName".
    if (!propertyName || !*propertyName)
        return QString();
    return QStringLiteral("last_%1").arg(QString::fromLatin1(propertyName));
}

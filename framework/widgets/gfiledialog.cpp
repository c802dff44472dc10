/*
 * Runs file and directory dialogs and hands back normalized local paths, empty when the user
 * cancels. Each dialog function asks useWidgetDialogs whether to run Qt's own widget dialog under
 * a ProxyTheme or to leave the choice of a native one to Qt. The functions that take a filter
 * specification turn it into Qt's filter text first. Choosing a single file to open or save also
 * reports through the stored notification whether a file was chosen; the multiple-file and
 * directory dialogs do not report.
 */
#include "gfiledialog.h"

#include "filetools.h"
#include "proxytheme.h"

#include <QPointer>
#include <QUrl>

#include <QtGui/private/qguiapplication_p.h>

namespace {
std::function<void(bool)> &resultNotification()
{
    // Built on first use, so it can be set at any point of start-up. It stays empty until
    // setResultNotification fills it.
    static std::function<void(bool)> notification;
    return notification;
}

QString composed(const QString &path)
{
    return FileTools::normalizedPath(path);
}

QStringList composed(const QStringList &paths)
{
    QStringList result;
    result.reserve(paths.size());
    for (const QString &path : paths)
        result.append(composed(path));
    return result;
}

QPlatformTheme **platformThemeHome()
{
    // Hands out the address of Qt's theme pointer, not its value, so ProxyTheme gets at the
    // pointer itself. This is private Qt API, without any promise of compatibility between Qt
    // versions.
    return &QGuiApplicationPrivate::platform_theme;
}

// Keeps the widget dialogs that get this list to local files; toLocalFile would turn any other URL
// into an empty path.
const QStringList fileSchemes{QStringLiteral("file")};
}

QString GFileDialog::filterString(const GFileFilterSpec &spec, bool addAllFiles,
                                  bool addAllKnownTypes)
{
    // Extensions carry their own dot. With ".txt" and ".csv", described as Text and Table, and
    // both flags set, the result is "All known types (*.txt *.csv);;Text (*.txt);;Table
    // (*.csv);;All files (*.*)".
    QStringList patterns;
    QStringList entries;
    for (const QString &extension : spec.extensions) {
        patterns.append(QStringLiteral("*%1").arg(extension));
        // Both values go into one arg call, so a "%1" or "%2" inside a description is not replaced
        // in turn.
        entries.append(QStringLiteral("%1 (*%2)")
                           .arg(spec.descriptions.value(extension), extension));
    }
    // Placed first because the dialog starts with the first filter. For a single extension it
    // would only repeat that extension's entry.
    if (addAllKnownTypes && spec.extensions.size() > 1)
        entries.prepend(tr("All known types (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (addAllFiles)
        entries.append(tr("All files (*.*)"));
    return entries.join(QStringLiteral(";;"));
}

QString GFileDialog::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                     const GFileFilterSpec &spec, bool addAllFiles,
                                     bool addAllKnownTypes, QFileDialog::Options options)
{
    const QString filter = filterString(spec, addAllFiles, addAllKnownTypes);
    QString result;
    if (useWidgetDialogs()) {
        // Lives to the end of this block, so it covers the whole run of the dialog and is gone
        // before the result is handled.
        ProxyTheme proxy(platformThemeHome());
        result = QFileDialog::getOpenFileUrl(parent, caption, QUrl::fromLocalFile(dir), filter,
                                             nullptr, options | QFileDialog::DontUseNativeDialog)
                     .toLocalFile();
    } else {
        result = QFileDialog::getOpenFileName(parent, caption, dir, filter, nullptr, options);
    }
    result = composed(result);
    // Also called after a cancel, where the empty path is reported as false.
    notifyResult(result);
    return result;
}

QStringList GFileDialog::getOpenFileNames(QWidget *parent, const QString &caption,
                                          const QString &dir, const QString &filter,
                                          QString *selectedFilter, QFileDialog::Options options)
{
    QStringList result;
    if (useWidgetDialogs()) {
        ProxyTheme proxy(platformThemeHome());
        const QList<QUrl> urls = QFileDialog::getOpenFileUrls(
            parent, caption, QUrl::fromLocalFile(dir), filter, selectedFilter,
            options | QFileDialog::DontUseNativeDialog, fileSchemes);
        for (const QUrl &url : urls)
            result.append(url.toLocalFile());
    } else {
        result = QFileDialog::getOpenFileNames(parent, caption, dir, filter, selectedFilter,
                                               options);
    }
    // An empty list means a cancelled dialog. No notification is sent from here, nor for
    // getOpenFileNamesForTypes, which ends up here.
    return composed(result);
}

QStringList GFileDialog::getOpenFileNamesForTypes(QWidget *parent, const QString &caption,
                                                  const QString &dir,
                                                  const GFileFilterSpec &spec, bool addAllFiles,
                                                  bool addAllKnownTypes,
                                                  QFileDialog::Options options)
{
    return getOpenFileNames(parent, caption, dir,
                            filterString(spec, addAllFiles, addAllKnownTypes), nullptr, options);
}

QString GFileDialog::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                     const GFileFilterSpec &spec, bool addAllFiles,
                                     bool addAllKnownTypes, QFileDialog::Options options)
{
    const QString filter = filterString(spec, addAllFiles, addAllKnownTypes);
    // The first extension of the specification is the one given to a name typed without any: with
    // ".txt" first, "report" becomes "report.txt".
    const QString defaultSuffix =
        spec.extensions.isEmpty() ? QString() : suffixWithoutDot(spec.extensions.first());
    QString result;
    if (useWidgetDialogs()) {
        ProxyTheme proxy(platformThemeHome());
        // Both branches build the dialog by hand, since QFileDialog's static getSaveFileName has
        // no parameter for a default suffix.
        result = runSaveDialog(parent, caption, dir, filter, defaultSuffix,
                               options | QFileDialog::DontUseNativeDialog);
    } else {
        result = runSaveDialog(parent, caption, dir, filter, defaultSuffix, options);
    }
    result = composed(result);
    notifyResult(result);
    return result;
}

QString GFileDialog::getExistingDirectory(QWidget *parent, const QString &caption,
                                          const QString &dir, QFileDialog::Options options)
{
    QString result;
    if (useWidgetDialogs()) {
        ProxyTheme proxy(platformThemeHome());
        result = QFileDialog::getExistingDirectoryUrl(parent, caption, QUrl::fromLocalFile(dir),
                                                      options | QFileDialog::DontUseNativeDialog,
                                                      fileSchemes)
                     .toLocalFile();
    } else {
        result = QFileDialog::getExistingDirectory(parent, caption, dir, options);
    }
    return composed(result);
}

// Overlay handlers are registered with the Windows shell; the program runs on desktops that have
// none, so the native dialogs stay in use.
QStringList GFileDialog::shellIconOverlayHandlers()
{
    return QStringList();
}

bool GFileDialog::useWidgetDialogs()
{
    // The handler list above is empty, so this yields false and the dialog functions take their
    // second branch.
    return handlersNeedWidgetDialogs(shellIconOverlayHandlers());
}

// These handlers make the native dialogs hang while they fetch icons.
bool GFileDialog::handlersNeedWidgetDialogs(const QStringList &handlers)
{
    for (const QString &handler : handlers) {
        const QString name = handler.trimmed();
        // A case-sensitive search inside the name, so a handler registered with extra characters
        // before or after it is found too.
        if (name.contains(QLatin1String("DBRShellOverlay"))
            || name.contains(QLatin1String("DBARFileBackuped")))
            return true;
    }
    return false;
}

QString GFileDialog::runSaveDialog(QWidget *parent, const QString &caption, const QString &dir,
                                   const QString &filter, const QString &defaultSuffix,
                                   QFileDialog::Options options)
{
    // The dialog may be destroyed while its event loop runs (for example with its parent).
    QPointer<QFileDialog> dialog = new QFileDialog(parent, caption, dir, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOptions(options);
    if (!defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(defaultSuffix);

    QString result;
    const int answer = dialog->exec();
    // The guarded pointer is tested again after exec and before selectedFiles, as it is null if
    // the dialog went meanwhile; the result then stays empty, as for a cancel.
    if (answer == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty())
        result = dialog->selectedFiles().first();
    // Deleting null does nothing, so this also holds for a dialog that is already gone.
    delete dialog.data();
    return result;
}

QString GFileDialog::suffixWithoutDot(const QString &extension)
{
    // Drops one leading dot only: ".txt" gives "txt", ".tar.gz" gives "tar.gz", and "txt" stays as
    // it is.
    if (extension.startsWith(QLatin1Char('.')))
        return extension.mid(1);
    return extension;
}

void GFileDialog::setResultNotification(const std::function<void(bool)> &notification)
{
    // There is one notification for the whole process: a new one replaces the old, and an empty
    // function turns reporting off.
    resultNotification() = notification;
}

void GFileDialog::notifyResult(const QString &result)
{
    // Calling an empty std::function throws std::bad_function_call, hence the test.
    if (resultNotification())
        resultNotification()(!result.isEmpty());
}

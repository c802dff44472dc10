/*
 * Decides at drag-enter which dragged paths a widget takes, and reports them after the drop.
 * dragEnterEvent() turns the URLs into paths, filters them by the mode and keeps the result in
 * m_acceptedFiles. dropEvent() does not read the dragged data again but relies on that list, so
 * the widget must forward both events.
 */
#include "dragdrophelper.h"

#include "filetools.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

DragDropHelper::DragDropHelper(QWidget *target, const QStringList &extensions)
    : m_target(target)
    , m_mode(FilesMatchingExtensions)
{
    if (!extensions.isEmpty()) {
        QStringList escaped;
        for (const QString &extension : extensions)
            escaped.append(QRegularExpression::escape(extension));
        // For tab and txt the pattern becomes (.*\.tab|.*\.txt)$. Without extensions it stays
        // empty, and an empty pattern matches any path.
        m_extensionPattern.setPattern(QStringLiteral("(.*\\.") + escaped.join(QStringLiteral("|.*\\."))
                                      + QStringLiteral(")$"));
    }
    if (target)
        target->setAcceptDrops(true);
}

DragDropHelper::DragDropHelper(QWidget *target, int mode)
    : m_target(target)
    , m_mode(mode)
{
    if (target)
        target->setAcceptDrops(true);
}

bool DragDropHelper::isAcceptable(const QString &path) const
{
    const QFileInfo info(path);
    switch (m_mode) {
    case AnyExistingPath:
        return info.exists();
    case Folders:
        return info.isDir();
    case FilesMatchingExtensions:
        return info.isFile() && m_extensionPattern.match(path).hasMatch();
    default:
        return false;
    }
}

void DragDropHelper::dragEnterEvent(QDragEnterEvent *event)
{
    // While another window's modal dialog runs, this window takes nothing.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && (!m_target || modal != m_target->window()))
        return;

    m_acceptedFiles.clear();
    const QStringList paths = filesFromMimeData(event->mimeData());
    for (const QString &path : paths) {
        // One fitting path is enough to take the drag; the others are left out of the list.
        if (!path.isEmpty() && isAcceptable(path))
            m_acceptedFiles.append(path);
    }
    if (m_acceptedFiles.isEmpty())
        return;
    // Only a copy is agreed to, so the source is not told to remove its files; if it offers no
    // copy, the action becomes Qt::IgnoreAction.
    event->setDropAction(Qt::DropAction(int(event->possibleActions() & Qt::CopyAction)));
    event->accept();
}

void DragDropHelper::dropEvent(QDropEvent *event)
{
    if (m_acceptedFiles.isEmpty())
        return;
    event->setDropAction(Qt::DropAction(int(event->possibleActions() & Qt::CopyAction)));
    event->accept();
    // Listeners may open dialogs; the drop operation finishes first.
    QTimer::singleShot(10, this, [this]() { emit filesDropped(m_acceptedFiles); });
}

QStringList DragDropHelper::filesFromMimeData(const QMimeData *data)
{
    QStringList files;
    if (!data)
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls)
        files.append(FileTools::normalizedPath(url.toLocalFile()));
    return files;
}

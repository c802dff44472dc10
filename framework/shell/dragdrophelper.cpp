#include "dragdrophelper.h"

#include "filetools.h"

#include <QMimeData>
#include <QUrl>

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

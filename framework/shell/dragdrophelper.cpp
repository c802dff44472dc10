#include "dragdrophelper.h"

#include <QMimeData>
#include <QUrl>

QStringList DragDropHelper::filesFromMimeData(const QMimeData *data)
{
    QStringList files;
    if (!data)
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls)
        files.append(url.toLocalFile().normalized(QString::NormalizationForm_C));
    return files;
}

#ifndef DRAGDROPHELPER_H
#define DRAGDROPHELPER_H

#include <QStringList>

class QMimeData;

// Turns dropped mime data into local file paths; stateless.
class DragDropHelper
{
public:
    // One entry per URL, in order: its local file in composed Unicode form, or an empty string
    // for a URL that is not a local file.
    static QStringList filesFromMimeData(const QMimeData *data);
};

#endif

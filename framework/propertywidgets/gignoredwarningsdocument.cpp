/*
 * Reads and writes a document's ignored message ids, preferring the interface and falling back to
 * a property of the object.
 */
#include "gignoredwarningsdocument.h"

#include <QVariant>

namespace {
const char *const propertyName = "ignoredWarnings";
}

QStringList documentIgnoredWarnings(QObject *document)
{
    if (!document)
        return QStringList();
    if (auto *holder = qobject_cast<GIgnoredWarningsDocument *>(document))
        return holder->ignoredWarnings();
    return document->property(propertyName).toStringList();
}

void setDocumentIgnoredWarnings(QObject *document, const QStringList &ids)
{
    if (!document)
        return;
    if (auto *holder = qobject_cast<GIgnoredWarningsDocument *>(document)) {
        holder->setIgnoredWarnings(ids);
        return;
    }
    // Where the class declares no such property, Qt creates a dynamic one, which the reading
    // function then finds.
    document->setProperty(propertyName, ids);
}

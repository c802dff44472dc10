#ifndef HEADERFIELDS_H
#define HEADERFIELDS_H

#include <QByteArray>
#include <QList>
#include <QPair>

using HeaderField = QPair<QByteArray, QByteArray>;

// The header fields of an answer as a reader sees them: fields whose names differ only in case
// are one field under the name as it first came, their values joined with ", " in the order they
// came, and the fields in the order of first coming. It takes as many fields as it is given, in
// time linear in their number; the caller bounds how many an answer may have.
QList<HeaderField> mergeHeaderFields(const QList<HeaderField> &fields);

#endif

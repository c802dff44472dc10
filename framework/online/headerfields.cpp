#include "headerfields.h"

#include <QHash>

QList<HeaderField> mergeHeaderFields(const QList<HeaderField> &fields)
{
    QList<HeaderField> merged;
    // Each name is lower-cased once and found through the table: a server chooses how many
    // distinct names it sends.
    QHash<QByteArray, qsizetype> indexOfName;
    for (const HeaderField &field : fields) {
        const QByteArray lower = field.first.toLower();
        const auto known = indexOfName.constFind(lower);
        if (known != indexOfName.constEnd()) {
            QByteArray &value = merged[*known].second;
            value += ", ";
            value += field.second;
        } else {
            indexOfName.insert(lower, merged.size());
            merged.append(field);
        }
    }
    return merged;
}

// How the log writes each kind of value: the << operators of a log stream.
#ifndef GLOGFORMAT_H
#define GLOGFORMAT_H

#include "glogstream.h"

#include <QList>
#include <QStringList>
#include <QVariant>

class QDate;
class QDateTime;
class QEvent;
class QLine;
class QLineF;
class QPoint;
class QPointF;
class QRect;
class QRectF;
class QSize;
class QSizeF;
class QTime;
class QUrl;
class QVector2D;
class QVector3D;

// Writers of Qt's composite values into a log stream. Each writes its parts without blanks and
// leaves auto-space on with one blank behind the value, so nested values stay readable.
GLogStream operator<<(GLogStream stream, const QStringList &value);
GLogStream operator<<(GLogStream stream, const QVariantList &value);
GLogStream operator<<(GLogStream stream, const QVariantHash &value);
GLogStream operator<<(GLogStream stream, const QVariantMap &value);
GLogStream operator<<(GLogStream stream, const QDate &value);
GLogStream operator<<(GLogStream stream, const QDateTime &value);
GLogStream operator<<(GLogStream stream, const QTime &value);
GLogStream operator<<(GLogStream stream, const QUrl &value);
GLogStream operator<<(GLogStream stream, const QPoint &value);
GLogStream operator<<(GLogStream stream, const QPointF &value);
GLogStream operator<<(GLogStream stream, const QLine &value);
GLogStream operator<<(GLogStream stream, const QLineF &value);
GLogStream operator<<(GLogStream stream, const QRect &value);
GLogStream operator<<(GLogStream stream, const QRectF &value);
GLogStream operator<<(GLogStream stream, const QSize &value);
GLogStream operator<<(GLogStream stream, const QSizeF &value);
GLogStream operator<<(GLogStream stream, const QVector2D &value);
GLogStream operator<<(GLogStream stream, const QVector3D &value);
GLogStream operator<<(GLogStream stream, const QList<QPoint> &value);
GLogStream operator<<(GLogStream stream, const QList<QPointF> &value);
GLogStream operator<<(GLogStream stream, const QEvent &value);
GLogStream operator<<(GLogStream stream, const QEvent *value);
GLogStream operator<<(GLogStream stream, const QVariant &value);

GLogStream formatVariantForLog(GLogStream stream, const QVariant &value);

// The name of a QEvent type as log lines show it; "UNKNOWN" for a type the table lacks.
QString eventTypeName(int type);

#endif

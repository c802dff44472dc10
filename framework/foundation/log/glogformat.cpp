// How the log writes each kind of value it is given.
#include "glogformat.h"

#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QHash>
#include <QLine>
#include <QLineF>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTime>
#include <QUrl>
#include <QVector2D>
#include <QVector3D>

#include <initializer_list>

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Numbers go through the record's text stream so they get its default real formatting.
template <typename T>
void writeNumber(GLogStream &stream, T value)
{
    // The record is used without a null check, so callers test isNull() on the stream first, as
    // writeTuple and formatVariantForLog do.
    GLogStream::Stream *record = stream.stream();
    record->writer << value;
    // Writing straight to the text stream goes past writePart, so the auto-space blank has to be
    // added here by hand.
    if (record->autoSpace)
        record->writer << ' ';
}

// Turns the automatic blank off so that the name, brackets and separators of one value join up. A
// nested value's writer turns it on again through end(), so an outer writer cannot count on it
// staying off for its later parts.
void begin(GLogStream &stream)
{
    stream.setAutoSpace(false);
}

// Leaves auto-space on whatever the stream had on arrival: begin() does not save the earlier
// setting, so a caller that wants its next parts joined has to switch it off again itself.
void end(GLogStream &stream)
{
    stream.space();
}

// "Name(\"text\")" for the values that log as one quoted text.
GLogStream writeQuoted(GLogStream stream, const char *name, const QString &text)
{
    if (stream.isNull())
        return stream;
    begin(stream);
    stream.writePart(QLatin1String(name) + QLatin1Char('('));
    stream.writePart(quoted(text));
    stream.writePart(QStringLiteral(")"));
    end(stream);
    return stream;
}

// "Name(p1  -  p2)" for lines, each end written as a point.
template <typename Line>
GLogStream writeLine(GLogStream stream, const char *name, const Line &line)
{
    if (stream.isNull())
        return stream;
    begin(stream);
    stream.writePart(QLatin1String(name) + QLatin1Char('('));
    // The point writer returns the stream with auto-space on and a blank behind the point. That
    // blank and the one opening " - " make the two before the dash; the two after it are the
    // separator's own and the automatic one.
    stream = stream << line.p1();
    stream.writePart(QStringLiteral(" - "));
    stream = stream << line.p2();
    stream.writePart(QStringLiteral(")"));
    end(stream);
    return stream;
}

// Integers print plainly, reals through the record's stream formatting.
void writeComponent(GLogStream &stream, int value)
{
    stream.writePart(QString::number(value));
}

// Chosen for qreal and float, where the template matches exactly; an int goes to the overload
// above, since a plain function wins over a template on an equal match.
template <typename T>
void writeComponent(GLogStream &stream, T value)
{
    writeNumber(stream, value);
}

// "Name(a, b, ...)" for the small geometric value types.
template <typename T>
GLogStream writeTuple(GLogStream stream, const char *name, std::initializer_list<T> components)
{
    if (stream.isNull())
        return stream;
    begin(stream);
    stream.writePart(QLatin1String(name) + QLatin1Char('('));
    bool first = true;
    // The component type named at the call picks the writeComponent overload: as int, 3 and 4
    // under the name QSize give "QSize(3, 4)", while qreal and float take the stream's real
    // formatting.
    for (T component : components) {
        if (!first)
            stream.writePart(QStringLiteral(", "));
        writeComponent(stream, component);
        first = false;
    }
    stream.writePart(QStringLiteral(")"));
    end(stream);
    return stream;
}

// Builds the whole list as one string, so auto-space has no say between the points: (1,2) and
// (3,4) give "(1,2) (3,4)". An empty list gives an empty text, which writePointList logs as "[
// ]".
QString pointListText(const QList<QPoint> &points)
{
    QStringList texts;
    texts.reserve(points.size());
    for (const QPoint &p : points)
        texts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return texts.join(QLatin1Char(' '));
}

// Real coordinates are rounded to 8 significant digits: 0.5 stays "0.5", a third becomes
// "0.33333333" and 123456789 becomes "1.2345679e+08". A single QPointF goes through writeTuple and
// the record's own formatting instead, so the same point can look different there.
QString pointListText(const QList<QPointF> &points)
{
    QStringList texts;
    texts.reserve(points.size());
    for (const QPointF &p : points)
        texts << QStringLiteral("(%1,%2)").arg(p.x(), 0, 'g', 8).arg(p.y(), 0, 'g', 8);
    return texts.join(QLatin1Char(' '));
}

// "[ (x,y) (x,y) ... ]" for a list of points.
template <typename Point>
GLogStream writePointList(GLogStream stream, const QList<Point> &points)
{
    if (stream.isNull())
        return stream;
    begin(stream);
    stream.writePart(QStringLiteral("[ "));
    stream.writePart(pointListText(points));
    stream.writePart(QStringLiteral(" ]"));
    end(stream);
    return stream;
}

// The parts around the entries of a key-value container; an empty text writes no part.
struct EntryParts
{
    const char *between; // before every entry but the first
    const char *open;    // before the key
    const char *joint;   // between the key and its value
    const char *close;   // after the value
};

// The text must not be a null pointer, since its first character is read to tell whether it is
// empty.
void writeLiteral(GLogStream &stream, const char *text)
{
    // An empty part would still write the auto-space blank.
    if (*text)
        stream.writePart(QString::fromUtf8(text));
}

// "Name(", each entry as its quoted key and its value nested through the variant formatter, ")".
template <typename Container>
GLogStream writeEntries(GLogStream stream, const char *name, const Container &value, const EntryParts &parts)
{
    if (stream.isNull())
        return stream;
    begin(stream);
    stream.writePart(QLatin1String(name) + QLatin1Char('('));
    // QMap hands its entries over in key order; QHash has no fixed order, so equal hashes may be
    // listed differently.
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        if (it != value.cbegin())
            writeLiteral(stream, parts.between);
        writeLiteral(stream, parts.open);
        stream.writePart(quoted(it.key()));
        writeLiteral(stream, parts.joint);
        // A value that is itself a container leads back into writeEntries or writeList. The
        // formatter returns with auto-space on, so from the first value onwards the parts written
        // here are followed by a blank.
        stream = formatVariantForLog(stream, it.value());
        writeLiteral(stream, parts.close);
    }
    stream.writePart(QStringLiteral(")"));
    end(stream);
    return stream;
}

struct EventName
{
    int type;
    const char *name;
};

// The numbers are compared with QEvent::Type values, so a row must carry the number Qt uses for
// that event. Gaps are allowed and end as "UNKNOWN". Row order does not matter unless a number
// stands twice, when the earlier row wins.
const EventName eventNames[] = {
    {0, "None"},
    {1, "Timer"},
    {2, "MouseButtonPress"},
    {3, "MouseButtonRelease"},
    {4, "MouseButtonDblClick"},
    {5, "MouseMove"},
    {6, "KeyPress"},
    {7, "KeyRelease"},
    {8, "FocusIn"},
    {9, "FocusOut"},
    {10, "Enter"},
    {11, "Leave"},
    {12, "Paint"},
    {13, "Move"},
    {14, "Resize"},
    {17, "Show"},
    {18, "Hide"},
    {19, "Close"},
    {21, "ParentChange"},
    {22, "ThreadChange"},
    {23, "FocusAboutToChange"},
    {24, "WindowActivate"},
    {25, "WindowDeactivate"},
    {26, "ShowToParent"},
    {27, "HideToParent"},
    {31, "Wheel"},
    {33, "WindowTitleChange"},
    {34, "WindowIconChange"},
    {35, "ApplicationWindowIconChange"},
    {36, "ApplicationFontChange"},
    {37, "ApplicationLayoutDirectionChange"},
    {38, "ApplicationPaletteChange"},
    {39, "PaletteChange"},
    {40, "Clipboard"},
    {43, "MetaCall"},
    {50, "SockAct"},
    {51, "ShortcutOverride"},
    {52, "DeferredDelete"},
    {60, "DragEnter"},
    {61, "DragMove"},
    {62, "DragLeave"},
    {63, "Drop"},
    {68, "ChildAdded"},
    {69, "ChildPolished"},
    {71, "ChildRemoved"},
    {74, "PolishRequest"},
    {75, "Polish"},
    {76, "LayoutRequest"},
    {77, "UpdateRequest"},
    {78, "UpdateLater"},
    {82, "ContextMenu"},
    {83, "InputMethod"},
    {87, "TabletMove"},
    {88, "LocaleChange"},
    {89, "LanguageChange"},
    {90, "LayoutDirectionChange"},
    {92, "TabletPress"},
    {93, "TabletRelease"},
    {94, "OkRequest"},
    {96, "IconDrag"},
    {97, "FontChange"},
    {98, "EnabledChange"},
    {99, "ActivationChange"},
    {100, "StyleChange"},
    {101, "IconTextChange"},
    {102, "ModifiedChange"},
    {103, "WindowBlocked"},
    {104, "WindowUnblocked"},
    {105, "WindowStateChange"},
    {109, "MouseTrackingChange"},
    {110, "ToolTip"},
    {111, "WhatsThis"},
    {112, "StatusTip"},
    {113, "ActionChanged"},
    {114, "ActionAdded"},
    {115, "ActionRemoved"},
    {116, "FileOpen"},
    {117, "Shortcut"},
    {118, "WhatsThisClicked"},
    {120, "ToolBarChange"},
    {121, "ApplicationActivate"},
    {122, "ApplicationDeactivate"},
    {123, "QueryWhatsThis"},
    {124, "EnterWhatsThisMode"},
    {125, "LeaveWhatsThisMode"},
    {126, "ZOrderChange"},
    {127, "HoverEnter"},
    {128, "HoverLeave"},
    {129, "HoverMove"},
    {131, "ParentAboutToChange"},
    {132, "WinEventAct"},
    {155, "GraphicsSceneMouseMove"},
    {156, "GraphicsSceneMousePress"},
    {157, "GraphicsSceneMouseRelease"},
    {158, "GraphicsSceneMouseDoubleClick"},
    {159, "GraphicsSceneContextMenu"},
    {160, "GraphicsSceneHoverEnter"},
    {161, "GraphicsSceneHoverMove"},
    {162, "GraphicsSceneHoverLeave"},
    {163, "GraphicsSceneHelp"},
    {164, "GraphicsSceneDragEnter"},
    {165, "GraphicsSceneDragMove"},
    {166, "GraphicsSceneDragLeave"},
    {167, "GraphicsSceneDrop"},
    {168, "GraphicsSceneWheel"},
    {169, "KeyboardLayoutChange"},
    {170, "DynamicPropertyChange"},
    {171, "TabletEnterProximity"},
    {172, "TabletLeaveProximity"},
    {173, "NonClientAreaMouseMove"},
    {174, "NonClientAreaMouseButtonPress"},
    {175, "NonClientAreaMouseButtonRelease"},
    {176, "NonClientAreaMouseButtonDblClick"},
    {177, "MacSizeChange"},
    {178, "ContentsRectChange"},
    {181, "GraphicsSceneResize"},
    {182, "GraphicsSceneMove"},
    {183, "CursorChange"},
    {184, "ToolTipChange"},
    {186, "GrabMouse"},
    {187, "UngrabMouse"},
    {188, "GrabKeyboard"},
    {189, "UngrabKeyboard"},
    {192, "StateMachineSignal"},
    {193, "StateMachineWrapped"},
    {194, "TouchBegin"},
    {195, "TouchUpdate"},
    {196, "TouchEnd"},
    {198, "Gesture"},
    {199, "RequestSoftwareInputPanel"},
    {200, "CloseSoftwareInputPanel"},
    {202, "GestureOverride"},
    {203, "WinIdChange"},
    {204, "ScrollPrepare"},
    {205, "Scroll"},
    {206, "Expose"},
    {207, "InputMethodQuery"},
    {208, "OrientationChange"},
    {209, "TouchCancel"},
    {212, "PlatformPanel"},
    {214, "ApplicationStateChange"},
};

// "QList(a, b)", each element written by writeItem, the same for every kind of list.
template <typename List, typename WriteItem>
GLogStream writeList(GLogStream stream, const List &value, WriteItem writeItem)
{
    if (stream.isNull())
        return stream;
    begin(stream);
    stream.writePart(QStringLiteral("QList"));
    if (value.isEmpty()) {
        stream.writePart(QStringLiteral("()"));
    } else {
        stream.writePart(QStringLiteral("("));
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (i > 0)
                stream.writePart(QStringLiteral(", "));
            // The callback gets the stream by reference because it may have to replace it: the
            // variant list stores the formatter's returned stream back, while the string list just
            // writes into it.
            writeItem(stream, value.at(i));
        }
        stream.writePart(QStringLiteral(")"));
    }
    end(stream);
    return stream;
}

} // namespace

QString eventTypeName(int type)
{
    // A plain search from the top of the table. Event types registered by an application lie
    // beyond its last number, 214, and come back as "UNKNOWN".
    for (const EventName &entry : eventNames) {
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("UNKNOWN");
}

GLogStream operator<<(GLogStream stream, const QStringList &value)
{
    return writeList(stream, value,
                     [](GLogStream &out, const QString &item) { out.writePart(quoted(item)); });
}

GLogStream operator<<(GLogStream stream, const QVariantList &value)
{
    // Elements carry their type, so 1 shows as QVariant(int, 1), where a QStringList shows bare
    // quoted strings.
    return writeList(stream, value, [](GLogStream &out, const QVariant &item) {
        out = formatVariantForLog(out, item);
    });
}

GLogStream operator<<(GLogStream stream, const QVariantHash &value)
{
    // The four texts follow the field order of EntryParts: between, open, joint, close. The key a
    // holding 1 is written as "a"=QVariant(int, 1), with a comma before a further entry.
    return writeEntries(stream, "QHash", value, {",", "", "=", ""});
}

GLogStream operator<<(GLogStream stream, const QVariantMap &value)
{
    // Entries are bracketed as pairs here. The empty first text means no separator is written
    // between them; the blank seen there is the automatic one.
    return writeEntries(stream, "QMap", value, {"", "(", ", ", ")"});
}

GLogStream operator<<(GLogStream stream, const QDate &value)
{
    // An invalid date turns into an empty string and shows as QDate("").
    return writeQuoted(stream, "QDate", value.toString(QStringLiteral("yyyy-MM-dd")));
}

GLogStream operator<<(GLogStream stream, const QDateTime &value)
{
    // Hours run from 00 to 23. Milliseconds and the time zone are left out, so two moments within
    // one second, or in two zones, can read the same.
    return writeQuoted(stream, "QDateTime", value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

GLogStream operator<<(GLogStream stream, const QTime &value)
{
    return writeQuoted(stream, "QTime", value.toString(QStringLiteral("hh:mm:ss")));
}

GLogStream operator<<(GLogStream stream, const QUrl &value)
{
    // This is QUrl's display form, in which percent escapes may be decoded, so it can differ from
    // the encoded URL.
    return writeQuoted(stream, "QUrl", value.toString());
}

GLogStream operator<<(GLogStream stream, const QPoint &value)
{
    return writeTuple<int>(stream, "QPoint", {value.x(), value.y()});
}

GLogStream operator<<(GLogStream stream, const QPointF &value)
{
    return writeTuple<qreal>(stream, "QPointF", {value.x(), value.y()});
}

GLogStream operator<<(GLogStream stream, const QLine &value)
{
    return writeLine(stream, "QLine", value);
}

GLogStream operator<<(GLogStream stream, const QLineF &value)
{
    return writeLine(stream, "QLineF", value);
}

GLogStream operator<<(GLogStream stream, const QRect &value)
{
    // Position and size are logged, not two corners: a rectangle at (10, 20), 30 wide and 40 high,
    // shows as "QRect(10, 20, 30, 40)".
    return writeTuple<int>(stream, "QRect", {value.x(), value.y(), value.width(), value.height()});
}

GLogStream operator<<(GLogStream stream, const QRectF &value)
{
    return writeTuple<qreal>(stream, "QRectF", {value.x(), value.y(), value.width(), value.height()});
}

GLogStream operator<<(GLogStream stream, const QSize &value)
{
    return writeTuple<int>(stream, "QSize", {value.width(), value.height()});
}

GLogStream operator<<(GLogStream stream, const QSizeF &value)
{
    return writeTuple<qreal>(stream, "QSizeF", {value.width(), value.height()});
}

GLogStream operator<<(GLogStream stream, const QVector2D &value)
{
    return writeTuple<float>(stream, "QVector2D", {value.x(), value.y()});
}

GLogStream operator<<(GLogStream stream, const QVector3D &value)
{
    return writeTuple<float>(stream, "QVector3D", {value.x(), value.y(), value.z()});
}

GLogStream operator<<(GLogStream stream, const QList<QPoint> &value)
{
    return writePointList(stream, value);
}

GLogStream operator<<(GLogStream stream, const QList<QPointF> &value)
{
    return writePointList(stream, value);
}

GLogStream operator<<(GLogStream stream, const QEvent &value)
{
    if (stream.isNull())
        return stream;
    begin(stream);
    stream.writePart(QStringLiteral("QEvent("));
    // An event of type 12 shows as QEvent("Paint"); further details, such as a key or a position,
    // are not logged.
    stream.writePart(quoted(eventTypeName(int(value.type()))));
    stream.writePart(QStringLiteral(")"));
    end(stream);
    return stream;
}

GLogStream operator<<(GLogStream stream, const QEvent *value)
{
    // A real pointer is followed and logged by the overload above, which tests the stream itself.
    // That is why the isNull() test below stands just on the path for a null pointer.
    if (value)
        return std::move(stream) << *value;
    if (!stream.isNull())
        stream << "QEvent(nullptr)";
    return stream;
}

GLogStream operator<<(GLogStream stream, const QVariant &value)
{
    return formatVariantForLog(std::move(stream), value);
}

// Writes the type name and then the value: 5 shows as "QVariant(int, 5)", the point (1, 2) as
// "QVariant(QPoint, QPoint(1, 2) )", the inner blank being the one the point writer leaves.
// Containers come back here for their elements, so the call depth follows the nesting of the data.
GLogStream formatVariantForLog(GLogStream stream, const QVariant &value)
{
    if (stream.isNull())
        return stream;
    begin(stream);
    stream.writePart(QStringLiteral("QVariant("));
    // An invalid variant has no type name; the null pointer becomes an empty string and the result
    // reads "QVariant(, unknown)".
    stream.writePart(QString::fromUtf8(value.typeName()));
    stream.writePart(QStringLiteral(", "));

    // The cases go by the exact type held, so a value whose type has no case takes the default
    // branch even if it would convert to a listed one.
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        stream.writePart(QStringLiteral("unknown"));
        break;
    case QMetaType::Bool:
        stream.writePart(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::Int:
        writeNumber(stream, value.toInt());
        break;
    case QMetaType::UInt:
        writeNumber(stream, value.toUInt());
        break;
    case QMetaType::LongLong:
        stream.writePart(QString::number(value.toLongLong(), 10));
        break;
    case QMetaType::ULongLong:
        stream.writePart(QString::number(value.toULongLong(), 10));
        break;
    case QMetaType::Double:
        writeNumber(stream, value.toDouble());
        break;
    case QMetaType::QString:
        stream.writePart(quoted(value.toString()));
        break;
    case QMetaType::QByteArray:
        // The bytes are read as UTF-8; invalid sequences come out as replacement characters.
        stream.writePart(quoted(QString::fromUtf8(value.toByteArray())));
        break;
    case QMetaType::Char:
        // A char is one byte, shown as the Latin-1 character of that value, in single quotes to
        // tell it from a string.
        stream.writePart(QLatin1Char('\'') + QString(QLatin1Char(value.value<char>())) + QLatin1Char('\''));
        break;
    case QMetaType::QVariantMap:
        // This writer and those called in the cases below take the stream by value, so the
        // returned one is stored back; it comes with auto-space on.
        stream = stream << value.toMap();
        break;
    case QMetaType::QVariantList:
        stream = stream << value.toList();
        break;
    case QMetaType::QStringList:
        stream = stream << value.toStringList();
        break;
    case QMetaType::QVariantHash:
        stream = stream << value.toHash();
        break;
    case QMetaType::QDate:
        stream = stream << value.toDate();
        break;
    case QMetaType::QTime:
        stream = stream << value.toTime();
        break;
    case QMetaType::QDateTime:
        stream = stream << value.toDateTime();
        break;
    case QMetaType::QUrl:
        stream = stream << value.toUrl();
        break;
    case QMetaType::QRect:
        stream = stream << value.toRect();
        break;
    case QMetaType::QRectF:
        stream = stream << value.toRectF();
        break;
    case QMetaType::QSize:
        stream = stream << value.toSize();
        break;
    case QMetaType::QSizeF:
        stream = stream << value.toSizeF();
        break;
    case QMetaType::QLine:
        stream = stream << value.toLine();
        break;
    case QMetaType::QLineF:
        stream = stream << value.toLineF();
        break;
    case QMetaType::QPoint:
        stream = stream << value.toPoint();
        break;
    case QMetaType::QPointF:
        stream = stream << value.toPointF();
        break;
    default:
        // Types such as float have no case and show as quoted text, so 1.5 held as a float becomes
        // QVariant(float, "1.5"). A type that QVariant cannot turn into a string gives empty
        // quotes.
        stream.writePart(quoted(value.toString()));
        break;
    }

    // A nested writer in the switch may have turned auto-space on again. Without this line the
    // closing bracket would then get the automatic blank as well as the one from end().
    stream.setAutoSpace(false);
    stream.writePart(QStringLiteral(")"));
    end(stream);
    return stream;
}

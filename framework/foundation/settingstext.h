#ifndef SETTINGSTEXT_H
#define SETTINGSTEXT_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// The text of a settings file in the store's INI format, made and read in memory, for the settings
// store to write its file and to check what reached the disk. It reads every text as the store's
// own reader does. Keys are full paths ("tracer/zoom"), as that reader lists them.
namespace SettingsText {

using Values = QMap<QString, QVariant>;

// A key's line as it stands in a file, with the section line it was under.
struct Line
{
    QByteArray section;
    QByteArray text;
};
using Lines = QMap<QString, Line>;

struct Contents
{
    Values values;
    // The line each key was read from.
    Lines lines;
    // False when a line is of no known kind, as the store's reader reports it.
    bool wellFormed = true;
};

// The text of values; a value this writer cannot give back as it is keeps its line from
// asTheyStand, when it has one there that still reads as the value.
QByteArray write(const Values &values, const Lines &asTheyStand = Lines());
Contents read(const QByteArray &text);
// The value a reader gets back for value once it has been written.
QVariant asRead(const QVariant &value);
// Whether two values are the same for the store: of one type and equal, a NaN the same as itself.
bool same(const QVariant &a, const QVariant &b);

// Why text does not hold exactly values; empty when it does.
QString differences(const Values &values, const QByteArray &text);

} // namespace SettingsText

#endif

#ifndef SETTINGSTEXT_H
#define SETTINGSTEXT_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// The text of a settings file in the store's INI format, made and read in memory: the settings
// store writes its file through it, and its check reads back what reached the disk with it.
// Keys are full paths ("tracer/zoom"); a key without a group lives in the section [General].
// What write makes, the store's own reader reads back to the same values.
namespace SettingsText {

using Values = QMap<QString, QVariant>;

QByteArray write(const Values &values);
// The values the text holds, as the store's reader gives them (numbers and truth values as
// text, a list of one as its one text); nothing when the text is not wholly of the form write
// makes: a line of no known kind, a value that does not decode whole.
std::optional<Values> read(const QByteArray &text);
// The value a reader gets back for value once it has been written.
QVariant asRead(const QVariant &value);

// Why text does not hold exactly values; empty when it does. The rules, each for a way a file
// can fail to be what was written: a file cut inside a line is cut, however its keys read; it
// must read whole; every key must be there with its value; no other key may be there.
QString differences(const Values &values, const QByteArray &text);

} // namespace SettingsText

#endif

#ifndef SETTINGSTEXT_H
#define SETTINGSTEXT_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// The text of a settings file in the store's INI format, made and read in memory, for the settings
// store to write its file and to check what reached the disk. Keys are full paths ("tracer/zoom").
namespace SettingsText {

using Values = QMap<QString, QVariant>;

QByteArray write(const Values &values);
// The values the text holds, as the store's reader gives them; nothing when the text is not wholly
// of the form write makes.
std::optional<Values> read(const QByteArray &text);
// The value a reader gets back for value once it has been written.
QVariant asRead(const QVariant &value);

// Why text does not hold exactly values; empty when it does.
QString differences(const Values &values, const QByteArray &text);

} // namespace SettingsText

#endif

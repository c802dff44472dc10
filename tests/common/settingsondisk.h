#ifndef SETTINGSONDISK_H
#define SETTINGSONDISK_H

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

// What Qt's own reader of the settings format takes from a file, every key from the top, apart
// from the code under test: read through a copy of its own, since settings objects on one path
// share what they hold.
namespace SettingsOnDisk {

inline QMap<QString, QVariant> values(const QString &path)
{
    static int serial = 0;
    const QString copy = path + QStringLiteral(".read-%1").arg(++serial);
    QMap<QString, QVariant> values;
    if (!QFile::copy(path, copy))
        return values;
    {
        QSettings reader(copy, QSettings::IniFormat);
        for (const QString &key : reader.allKeys())
            values.insert(key, reader.value(key));
    }
    QFile::remove(copy);
    return values;
}

} // namespace SettingsOnDisk

#endif

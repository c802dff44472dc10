/*
 * Hands out the entries by copy; label() asks the virtual data(), so it also finds a subclass's
 * entries.
 */
#include "genumdescription.h"

GEnumDescription::GEnumDescription(const QStringList &values,
                                   const QHash<QString, QString> &labels)
    : m_data{values, labels}
{
}

GEnumDescription::Data GEnumDescription::data() const
{
    return m_data;
}

QString GEnumDescription::label(const QString &value) const
{
    return data().labels.value(value);
}

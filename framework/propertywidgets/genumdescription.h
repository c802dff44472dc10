#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The enumeration a GEnumComboBox is filled from: the stored texts in display order and a
// label for each. Subclasses that read their entries from elsewhere override data(); the
// plain class holds the entries it was given. A value type handed over by reference, never
// deleted through a base pointer, so it needs no virtual destructor.
class GEnumDescription
{
public:
    struct Data
    {
        QStringList values;
        QHash<QString, QString> labels;
    };

    GEnumDescription() = default;
    GEnumDescription(const QStringList &values, const QHash<QString, QString> &labels);

    virtual Data data() const;
    // Empty when the stored text has no label.
    QString label(const QString &value) const;

private:
    Data m_data;
};

#pragma once

#include <QMetaType>
#include <QString>

// One file path as a value of its own, registered with Qt's meta-type system as "GFileName" so
// it can travel through signals, slots and properties; converts to and from QString.
class GFileName
{
public:
    GFileName() = default;
    GFileName(const QString &path) : m_path(path) {}

    operator QString() const { return m_path; }
    QString toString() const { return m_path; }
    bool isEmpty() const { return m_path.isEmpty(); }

    bool operator==(const GFileName &other) const { return m_path == other.m_path; }
    bool operator!=(const GFileName &other) const { return m_path != other.m_path; }

    // Registers the type and its conversions; safe to call more than once.
    static int registerMetaType();

private:
    QString m_path;
};

Q_DECLARE_METATYPE(GFileName)

#ifndef EXPORTERPARAMETER_H
#define EXPORTERPARAMETER_H

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// One value an exporter declares for the project, a body or a fixture. Owned by the Exporter
// whose list holds it; everybody else keeps plain pointers.
struct ExporterParameter
{
    ExporterParameter();

    QString name;
    QString type;
    QString displayName;
    QString description;
    QString shortDescription;
    QVariant minValue;
    QVariant maxValue;
    QVariant defaultValue;
    bool isBitfield;
    int bitfieldSize;
    // (stored value, display text) in definition order
    QList<QPair<QString, QString>> enumValues;
};

#endif

#ifndef EXPORTERFIXTURE_H
#define EXPORTERFIXTURE_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Exporter folders for tests, written into a temporary directory next to the expectation.
namespace ExporterFixture {

// The smallest definition the loader accepts, with `extra` elements inside <exporter>.
inline QByteArray definition(const QString &name, const QByteArray &extra = QByteArray(),
                             const QByteArray &engine = "box2d")
{
    return "<?xml version=\"1.0\"?>\n<exporter>\n"
           "  <name>" + name.toUtf8() + "</name>\n"
           "  <displayName>" + name.toUtf8() + " exporter</displayName>\n"
           "  <yAxisDirection>up</yAxisDirection>\n"
           "  <origin><type>anchorpoint</type></origin>\n"
           "  <physicsEngine>" + engine + "</physicsEngine>\n"
           + extra + "\n</exporter>\n";
}

// Creates `folder` and writes `xml` as its exporter.xml; returns the folder path.
inline QString writeFolder(const QString &folder, const QByteArray &xml)
{
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/exporter.xml"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(xml);
    return folder;
}

} // namespace ExporterFixture

#endif

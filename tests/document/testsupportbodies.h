/*
 * Writes test inputs to disk: an exporter folder described by a small spec and loaded through the
 * real Exporter::load, and single-colour images. The spec's defaults already describe a complete
 * exporter, so a test sets just the fields it is about. Both helpers write into a place the caller
 * chooses, so the caller's directory has to live as long as something still reads from it.
 */
#ifndef TESTSUPPORTBODIES_H
#define TESTSUPPORTBODIES_H

#include "exporter.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace bodies {

struct ExporterSpec
{
    // Also the folder name below dir, so two specs with the same name in one directory write the
    // same exporter.xml.
    QString name = QStringLiteral("testexporter");
    QString aliases;
    QString yAxis = QStringLiteral("down");
    QString originType = QStringLiteral("anchorpoint");
    double originX = 0.0;
    double originY = 0.0;
    double anchorX = 0.5;
    double anchorY = 0.5;
    QString orientation; // empty: the generic engine's "not given"
    QString extraXml;    // parameter groups
};

// Writes an exporter folder below dir and loads it; the caller owns the result.
inline std::unique_ptr<Exporter> makeExporter(const QTemporaryDir &dir, const ExporterSpec &spec = ExporterSpec())
{
    const QString folder = dir.path() + QLatin1Char('/') + spec.name;
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/exporter.xml"));
    file.open(QIODevice::WriteOnly);
    // The three-string arg() fills %1 to %3 in one pass, and each later arg() fills the lowest
    // marker left, so the calls must keep this order: anchor into %4 and %5, type into %6, origin
    // into %7 and %8. Texts go in unescaped and have to be valid XML content already.
    QString xml = QStringLiteral(
        "<exporter><name>%1</name><aliases>%2</aliases><displayName>%1 display</displayName>"
        "<template>t.txt</template><fileExtension>txt</fileExtension>"
        "<yAxisDirection>%3</yAxisDirection>"
        "<anchorPoint><enabled>true</enabled><relX>%4</relX><relY>%5</relY></anchorPoint>"
        "<origin><type>%6</type><relX>%7</relX><relY>%8</relY></origin>"
        "<physicsEngine>generic</physicsEngine>")
        .arg(spec.name, spec.aliases, spec.yAxis)
        .arg(spec.anchorX).arg(spec.anchorY)
        .arg(spec.originType)
        .arg(spec.originX).arg(spec.originY);
    if (!spec.orientation.isEmpty())
        xml += QStringLiteral("<polygonOrientation>%1</polygonOrientation>").arg(spec.orientation);
    // Lands directly below the root element, so extraXml has to hold complete elements.
    xml += spec.extraXml + QStringLiteral("</exporter>");
    file.write(xml.toUtf8());
    file.close();
    return Exporter::load(folder);
}

// Paints a plain image of the given size into path.
inline bool writeImage(const QString &path, int width, int height, const QColor &color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image.save(path);
}

} // namespace bodies

#endif

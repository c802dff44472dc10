#ifndef TESTSUPPORTPUBLISH_H
#define TESTSUPPORTPUBLISH_H

#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "multifileoutput.h"
#include "renderprotocol.h"

#include <QDir>
#include <QFile>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <memory>

// Exporter folders with a template of the test's own, and documents built in code.
namespace publish {

struct ExporterFolder
{
    QString name = QStringLiteral("tiny");
    QString yAxis = QStringLiteral("up");
    QString origin = QStringLiteral("<type>anchorpoint</type>");
    QString engine = QStringLiteral("generic");
    QString orientation; // empty: not given
    bool multiFile = false;
    QString parameters;  // <global>, <body>, <fixture>, <collision> groups
    QString templateName = QStringLiteral("template.txt");
    QByteArray templateText;
};

inline QString writeExporterFolder(const QString &parent, const ExporterFolder &spec)
{
    const QString folder = parent + QLatin1Char('/') + spec.name;
    QDir().mkpath(folder);
    QString xml = QStringLiteral(
        "<exporter><name>%1</name><displayName>%1</displayName><template>%2</template>"
        "<fileExtension>txt</fileExtension><multiFileMode>%3</multiFileMode>"
        "<yAxisDirection>%4</yAxisDirection><physicsEngine>%5</physicsEngine>"
        "<anchorPoint><enabled>true</enabled><relX>0.5</relX><relY>0.5</relY></anchorPoint>"
        "<origin>%6</origin>")
        .arg(spec.name, spec.templateName, spec.multiFile ? "true" : "false", spec.yAxis,
             spec.engine, spec.origin);
    if (!spec.orientation.isEmpty())
        xml += QStringLiteral("<polygonOrientation>%1</polygonOrientation>").arg(spec.orientation);
    xml += spec.parameters + QStringLiteral("</exporter>");
    QFile definition(folder + QStringLiteral("/exporter.xml"));
    if (definition.open(QIODevice::WriteOnly))
        definition.write(xml.toUtf8());
    if (!spec.templateText.isNull()) {
        QFile templateFile(folder + QLatin1Char('/') + spec.templateName);
        if (templateFile.open(QIODevice::WriteOnly))
            templateFile.write(spec.templateText);
    }
    return folder;
}

inline std::unique_ptr<Exporter> loadExporter(const QString &parent, const ExporterFolder &spec)
{
    return Exporter::load(writeExporterFolder(parent, spec));
}

// A body of the given size with its anchor point in internal coordinates, appended as a row.
inline Element *addBody(ElementListModel &document, const QString &name, const QSize &size,
                        const QPointF &anchor)
{
    auto *body = new Element(&document);
    body->setNameDirect(name);
    body->setSizeDirect(size);
    body->setAnchorPointAbs(anchor);
    document.appendRow(body);
    return body;
}

inline FixturePolygon *addPolygon(Element *body, const QPolygonF &points)
{
    auto *fixture = new FixturePolygon(body);
    fixture->setPoints(points);
    body->addFixture(fixture);
    return fixture;
}

inline FixtureCircle *addCircle(Element *body, const QPointF &center, double radius)
{
    auto *fixture = new FixtureCircle(body);
    fixture->setCircle(GCircle(center, radius));
    body->addFixture(fixture);
    return fixture;
}

// A point map of the template data, or one read back from a published file.
inline QPointF pointOf(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    return QPointF(map.value("x").toDouble(), map.value("y").toDouble());
}

// Twice the shoelace sum; positive for counter-clockwise vertices in a y-up frame.
inline double doubleArea(const QVariantList &points)
{
    double sum = 0;
    for (int i = 0; i < points.size(); ++i) {
        const QPointF a = pointOf(points.at(i));
        const QPointF b = pointOf(points.at((i + 1) % points.size()));
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum;
}

// Writes the whole bytes of a single-file publish to path by a publish's own road: staged as
// they arrive, in the renderer's pieces, then put in place. Throws Error, with what the file
// holds then.
inline void writePublishedFile(const QString &path, const QByteArray &bytes)
{
    auto output = std::make_unique<SingleFileOutput>(path);
    for (qsizetype at = 0; at < bytes.size(); at += RenderProtocol::partSize)
        output->take(QByteArrayView(bytes.constData() + at, std::min<qsizetype>(RenderProtocol::partSize, bytes.size() - at)));
    RenderedWrite(std::move(output)).write();
}

} // namespace publish

#endif

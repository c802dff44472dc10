// Builds a small project the way a user would end up with it: three sprites added to a new
// project, one body with a hand-placed polygon and two wheel circles, two bodies traced with the
// tracer's defaults and a coarser tolerance, the Box2D exporter chosen, an export file named.
//
// Usage: ostrel_sampleproject <folder>   (writes the sprites and sample.okr into the folder)

#include "element.h"
#include "elementlistmodel.h"
#include "error.h"
#include "exporterregistry.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "outlinetracer.h"
#include "projectfilewriter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// A new QImage holds uninitialised memory, so it must be filled before painting; what the painter
// leaves untouched stays transparent around the shape.
QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Image coordinates (y down) of the buggy's chassis outline.
const QPolygonF BuggyChassis({QPointF(14, 104), QPointF(14, 66), QPointF(68, 60), QPointF(94, 24),
                              QPointF(162, 24), QPointF(188, 60), QPointF(226, 70), QPointF(226, 104)});
// Wheel centres, also with y down. The painter and the circle fixtures both read them, so moving a
// wheel here moves its picture and its shape together.
const QPointF BuggyWheels[] = {QPointF(64, 110), QPointF(180, 110)};
const double BuggyWheelRadius = 28;

// Paints from the same constants that writeSample turns into fixtures, which keeps the shapes on
// the pixels. The canvas must hold them: the wheels reach down to 110 + 28 = 138 of 150.
QImage buggyImage()
{
    QImage image = transparentImage(240, 150);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Runs from y 24 to 104, the top and bottom of the chassis outline, and has to follow if that
    // outline changes.
    QLinearGradient paint(0, 24, 0, 104);
    paint.setColorAt(0, QColor(0x4a, 0x9a, 0xd8));
    paint.setColorAt(1, QColor(0x1f, 0x5a, 0x94));
    painter.setPen(QPen(QColor(0x0e, 0x2a, 0x48), 3));
    painter.setBrush(paint);
    painter.drawPolygon(BuggyChassis);
    painter.setBrush(QColor(0xe4, 0xf3, 0xfb));
    painter.setPen(QPen(QColor(0x2c, 0x4a, 0x5a), 2));
    painter.drawPolygon(QPolygonF({QPointF(78, 60), QPointF(100, 32), QPointF(124, 32), QPointF(124, 60)}));
    painter.drawPolygon(QPolygonF({QPointF(132, 60), QPointF(132, 32), QPointF(156, 32), QPointF(178, 60)}));
    // Drawn last so that the wheels cover the lower edge of the chassis.
    for (const QPointF &centre : BuggyWheels) {
        QRadialGradient tyre(centre, BuggyWheelRadius);
        tyre.setColorAt(0.0, QColor(0x55, 0x55, 0x55));
        tyre.setColorAt(1.0, QColor(0x18, 0x18, 0x18));
        // A pen would widen the tyre beyond the radius that its circle fixture uses.
        painter.setPen(Qt::NoPen);
        painter.setBrush(tyre);
        painter.drawEllipse(centre, BuggyWheelRadius, BuggyWheelRadius);
        painter.setBrush(QColor(0xc8, 0xc8, 0xc8));
        painter.drawEllipse(centre, 11, 11);
    }
    return image;
}

QImage crateImage()
{
    QImage image = transparentImage(120, 120);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor wood(0xc9, 0x8b, 0x4a);
    const QColor dark(0x6e, 0x42, 0x1c);
    // The dark fill reaches every border, so the crate is opaque to its edges; the wood then
    // leaves a frame 10 pixels wide.
    painter.fillRect(QRectF(0, 0, 120, 120), dark);
    painter.fillRect(QRectF(10, 10, 100, 100), wood);
    painter.setPen(QPen(dark, 3));
    // Gives plank lines at y 35, 60 and 85; 110, the lower edge of the wood, is excluded.
    for (int y = 35; y < 110; y += 25)
        painter.drawLine(QPointF(10, y), QPointF(110, y));
    painter.setPen(QPen(dark, 12, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(14, 14), QPointF(106, 106));
    return image;
}

QImage rockImage()
{
    QImage image = transparentImage(200, 130);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(8, 124);
    path.cubicTo(2, 90, 30, 62, 52, 48);
    path.cubicTo(70, 20, 104, 4, 128, 16);
    path.cubicTo(150, 24, 160, 46, 176, 58);
    path.cubicTo(196, 76, 198, 104, 192, 124);
    // Closes the curve with a straight base at y 124, from x 192 back to x 8.
    path.closeSubpath();
    QLinearGradient stone(0, 0, 0, 130);
    stone.setColorAt(0, QColor(0xa8, 0xa6, 0x9e));
    stone.setColorAt(1, QColor(0x5d, 0x5b, 0x55));
    painter.setPen(QPen(QColor(0x3a, 0x38, 0x33), 3));
    painter.setBrush(stone);
    painter.drawPath(path);
    // The cracks are translucent and lie inside the rock, so they leave its silhouette as it was.
    painter.setPen(QPen(QColor(0x3a, 0x38, 0x33, 140), 2));
    painter.drawLine(QPointF(90, 40), QPointF(112, 70));
    painter.drawLine(QPointF(112, 70), QPointF(104, 96));
    return image;
}

// The shape editor keeps polygons with the y axis up: the origin is the image's bottom-left.
QPointF yUp(const QPointF &point, int height)
{
    // The height must be that of the image the point belongs to: a wheel centre at (64, 110) in
    // the 150-pixel buggy becomes (64, 40).
    return QPointF(point.x(), height - point.y());
}

// What the tracer dialog hands to the editor for the whole image.
QPolygonF traced(const QImage &image, float tolerance)
{
    // The tracer keeps the result of trace(), and simplifiedOutline() then reduces it, so the
    // order matters. A larger tolerance gives a coarser outline.
    OutlineTracer tracer;
    tracer.trace(image, 0, OutlineTracer::Natural);
    return tracer.simplifiedOutline(tolerance);
}

// The image is saved first because the project loads the sprite from that path. The returned
// element is the one in the last row, so nothing else may be added in between.
Element *addSprite(ElementListModel &project, const QString &path, const QImage &image)
{
    if (!image.save(path))
        throw Error(QStringLiteral("Failed to write %1").arg(path));
    project.addSpriteFromFile(path);
    return project.elementAt(project.rowCount() - 1);
}

// Expects points that already have y upwards; the fixture is created with the body as its
// constructor argument and then added to it.
void addPolygon(Element *body, const QPolygonF &points)
{
    auto *fixture = new FixturePolygon(body);
    fixture->setPoints(points);
    body->addFixture(fixture);
}

void addCircle(Element *body, const QPointF &centre, double radius)
{
    auto *fixture = new FixtureCircle(body);
    fixture->setCircle(GCircle(centre, radius));
    body->addFixture(fixture);
}

void writeSample(const QString &folder)
{
    // The result is not checked here: if the folder cannot be made, saving the first sprite fails
    // and throws.
    QDir().mkpath(folder);
    const QDir dir(folder);

    // Fills the registry that the lookup by name searches, so it has to come first.
    ExporterRegistry::scanFolder(QStringLiteral(OSTREL_RESOURCES_DIR "/exporters"));
    Exporter *exporter = ExporterRegistry::findByName(QStringLiteral("box2d-json"));
    if (!exporter)
        throw Error(QStringLiteral("The built-in exporters are missing: build the project first"));

    ElementListModel project;
    project.setExporter(exporter);

    const QImage buggy = buggyImage();
    Element *buggyBody = addSprite(project, dir.filePath(QStringLiteral("buggy.png")), buggy);
    // Flipping y mirrors the outline, so the points keep their order but run round in the opposite
    // direction. The first one, (14, 104), becomes (14, 46).
    QPolygonF chassis;
    for (const QPointF &point : BuggyChassis)
        chassis.append(yUp(point, buggy.height()));
    addPolygon(buggyBody, chassis);
    for (const QPointF &wheel : BuggyWheels)
        addCircle(buggyBody, yUp(wheel, buggy.height()), BuggyWheelRadius);
    buggyBody->setValue(QStringLiteral("bodyType"), QStringLiteral("dynamic"));
    // Between the axles, as typed into the Image box (Box2D counts y upwards).
    buggyBody->setAnchorPointFromView(QPointF(120, 40));

    const QImage crate = crateImage();
    Element *crateBody = addSprite(project, dir.filePath(QStringLiteral("crate.png")), crate);
    // The traced outline goes in as the tracer returns it, without yUp(), unlike the hand-placed
    // chassis.
    addPolygon(crateBody, traced(crate, 1.0f));

    const QImage rock = rockImage();
    Element *rockBody = addSprite(project, dir.filePath(QStringLiteral("rock.png")), rock);
    // Three times the crate's tolerance, so the curved rock is described more coarsely.
    addPolygon(rockBody, traced(rock, 3.0f));
    rockBody->setValue(QStringLiteral("bodyType"), QStringLiteral("static"));

    // Names the export target in the project; no export is run here.
    project.setExportFileName(dir.filePath(QStringLiteral("shapes.json")));

    const QString projectFile = dir.filePath(QStringLiteral("sample.okr"));
    if (!ProjectFileWriter().write(projectFile, &project))
        throw Error(QStringLiteral("Failed to write %1").arg(projectFile));
    // Standard output carries only the path of the finished project, while errors go to standard
    // error.
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(projectFile)));
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt reads the platform when the application object is built, so this comes before it. The
    // default needs no display, and a platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes argc by reference and removes the options Qt itself recognises, so the count below
    // covers what remains.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Failures below arrive as Error and end with exit code 1, distinct from 2 for wrong usage.
    try {
        writeSample(QString::fromLocal8Bit(argv[1]));
    } catch (const Error &error) {
        std::fprintf(stderr, "ERROR: %s\n", qPrintable(error.text()));
        return 1;
    }
    return 0;
}

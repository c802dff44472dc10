#ifndef STARBODIES_H
#define STARBODIES_H

#include "element.h"
#include "elementlistmodel.h"
#include "fixturepolygon.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QString>
#include <QStringList>

#include <cmath>

// The bodies of the write benchmarks' projects: eight painted 128 by 128 sprites saved into a
// folder, and bodies of two star outlines each, whose size and tips differ from body to body.
// Shared by the benchmarks that publish the same projects from the event loop and from the
// command line.
namespace StarBodies {

inline QPolygonF star(double cx, double cy, double radius, int points, double turn)
{
    QPolygonF polygon;
    for (int i = 0; i < 2 * points; ++i) {
        const double angle = turn + M_PI * i / points;
        const double r = i % 2 ? radius * 0.5 : radius;
        polygon << QPointF(cx + r * std::cos(angle), cy + r * std::sin(angle));
    }
    return polygon;
}

// Paints the sprites into folder and adds that many bodies to document.
inline void add(ElementListModel &document, const QString &folder, int bodies)
{
    QStringList sprites;
    for (int i = 0; i < 8; ++i) {
        QImage image(128, 128, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setBrush(QColor::fromHsv(i * 40, 200, 200));
        painter.drawEllipse(QRect(4 + i, 4, 120 - 2 * i, 120));
        painter.end();
        sprites << folder + QStringLiteral("/sprite%1.png").arg(i);
        image.save(sprites.last());
    }
    for (int b = 0; b < bodies; ++b) {
        auto *body = new Element(&document);
        body->setNameDirect(QStringLiteral("body %1").arg(b));
        const QString sprite = sprites.at(b % sprites.size());
        body->setValueDirect(QStringLiteral("imageFileNames"), QStringList({sprite}));
        body->setValueDirect(QStringLiteral("currentImageName"), sprite);
        body->setSizeDirect(QSize(128, 128));
        body->setAnchorPointAbs(QPointF(64, 64));
        document.appendRow(body);
        for (int f = 0; f < 2; ++f) {
            auto *fixture = new FixturePolygon(body);
            fixture->setPoints(star(40 + 40 * f, 64, 20 + b % 7, 5 + (b + f) % 4, 0.1 * f + 0.01 * (b % 5)));
            body->addFixture(fixture);
        }
    }
}

} // namespace StarBodies

#endif

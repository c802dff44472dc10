#ifndef TESTSUPPORTPANELS_H
#define TESTSUPPORTPANELS_H

#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "exportsettings.h"
#include "fixturepolygon.h"
#include "genericsettingsfield.h"
#include "imagedetails.h"
#include "mainwindow.h"
#include "sidebar.h"

#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace panels {

// A window's publish ends later, between events: the test waits for it as a person waits for
// the progress to go, with no deadline of its own (the test's time-out bounds it).
inline void waitForPublish(const MainWindow &window)
{
    while (window.isPublishing())
        QTest::qWait(5);
}

// The exporters shipped with the program, loaded once per test process.
inline QStringList loadBuiltInExporters()
{
    if (ExporterRegistry::instance().isEmpty())
        ExporterRegistry::scanFolder(QStringLiteral(OSTREL_SOURCE_DIR "/resources/exporters"));
    QStringList names = ExporterRegistry::instance().keys();
    names.sort();
    return names;
}

inline QString writePng(const QTemporaryDir &dir, const QString &name, int width = 100, int height = 50)
{
    const QString path = dir.filePath(name);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    image.save(path, "PNG");
    return path;
}

// A project with one body (one polygon fixture) on a 100 by 50 image, for the given exporter.
struct Project
{
    explicit Project(const QString &exporterName = QString())
    {
        model.setExporter(exporterName.isEmpty() ? nullptr : ExporterRegistry::findByName(exporterName));
        model.addSpriteFromFile(writePng(dir, QStringLiteral("crate.png")));
        body = model.elementAt(0);
        fixture = new FixturePolygon(body);
        body->addFixture(fixture);
        model.clearUndoStack();
        model.setModified(false);
    }

    QTemporaryDir dir;
    ElementListModel model;
    Element *body = nullptr;
    FixturePolygon *fixture = nullptr;
};

// Feeds the side-bar panels the way the document window does: every exporter change rebuilds the
// three parameter panels and binds them to the project, the body and its first fixture.
inline void wireSideBar(SideBar &bar, ElementListModel *model, Element *body)
{
    QObject::connect(bar.exportSettings(), &ExportSettings::exporterChanged, bar.imageDetails(),
                     &ImageDetails::exporterChanged);
    QObject::connect(bar.exportSettings(), &ExportSettings::exporterChanged, &bar,
                     [&bar, model, body](Exporter *exporter) {
                         bar.globalParameters()->setParameters(exporter->globalParameters(), model);
                         bar.globalParameters()->setGenericDataProvider(model);
                         bar.bodyParameters()->setParameters(exporter->bodyParameters(), model);
                         bar.bodyParameters()->setGenericDataProvider(body);
                         Fixture *fixture = body && !body->fixtures().isEmpty() ? body->fixtures().first()
                                                                                : nullptr;
                         bar.fixtureParameters()->setParameters(exporter->fixtureParameters(), model);
                         bar.fixtureParameters()->setGenericDataProvider(fixture);
                     });
    QObject::connect(model, &ElementListModel::globalValueChanged, bar.fixtureParameters(),
                     &GenericSettingsField::refreshData);
    bar.exportSettings()->setModel(model);
    bar.imageDetails()->setElement(body);
}

// The field of a parameter in a side-bar panel (or anywhere in the side bar), found by its label
// as the user finds it: a shown label whose buddy is shown.
template <typename Field = QWidget>
Field *parameterField(const QWidget *within, const QString &label)
{
    const QList<QLabel *> labels = within->findChildren<QLabel *>();
    for (QLabel *each : labels) {
        if (each->text() == label && each->isVisible() && each->buddy() && each->buddy()->isVisible())
            return qobject_cast<Field *>(each->buddy());
    }
    return nullptr;
}

} // namespace panels

#endif

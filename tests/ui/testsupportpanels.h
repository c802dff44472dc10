#ifndef TESTSUPPORTPANELS_H
#define TESTSUPPORTPANELS_H

#include "element.h"
#include "elementlistmodel.h"
#include "exporter.h"
#include "exporterregistry.h"
#include "exportsettings.h"
#include "focusedkeys.h"
#include "fixturepolygon.h"
#include "genericsettingsfield.h"
#include "imagedetails.h"
#include "mainwindow.h"
#include "elementlist.h"
#include "sidebar.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace panels {

// How long a test waits for a window's publish: far past what a machine that also compiles
// takes, so that only a publish that never ends fails, inside the test program's own limit.
constexpr int publishWaitMs = 120000;

// A window's publish ends later, between events, and starts once the system has said whether
// its folder is there: the test waits for it as a person waits for the progress to go; false
// when it has not ended within the bound.
[[nodiscard]] inline bool publishEnds(const MainWindow &window, int ms = publishWaitMs)
{
    QElapsedTimer waited;
    waited.start();
    while ((window.isPublishing() || window.isLookingAtFiles()) && !waited.hasExpired(ms))
        QTest::qWait(5);
    return !window.isPublishing() && !window.isLookingAtFiles();
}

// The window has the keyboard again, as the desktop gives it back when a dialog of the window
// goes; the offscreen platform has no window manager to do it after a publish's progress. False
// when it does not become active.
[[nodiscard]] inline bool activeAgain(QWidget *window)
{
    if (!window->isActiveWindow()) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
    return QTest::qWaitForWindowActive(window, FocusedKeys::focusWaitMs);
}

// The window's publish progress dialog, while it shows.
inline QDialog *visibleProgress(const QWidget *window)
{
    for (QDialog *dialog : window->findChildren<QDialog *>()) {
        if (dialog->isVisible() && dialog->findChild<QProgressBar *>())
            return dialog;
    }
    return nullptr;
}

// What a window's status bar said while the spy listened, in order. A message shows for a few
// seconds only: a test on a busy machine listens for it instead of reading what is shown when
// it gets there.
inline QStringList saidBy(const QSignalSpy &messages)
{
    QStringList said;
    for (const QList<QVariant> &message : messages) {
        if (!message.isEmpty() && !message.first().toString().isEmpty())
            said.append(message.first().toString());
    }
    return said;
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

// The window shown and active, as the desktop makes a window that opens; nullptr when there is
// no window or it does not become active.
[[nodiscard]] inline std::unique_ptr<MainWindow> shownActive(std::unique_ptr<MainWindow> window)
{
    if (!window)
        return nullptr;
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    return window;
}

// The body of that name made current in the window's body list, as a click on its row does;
// returns the list, or nullptr when no row has the name.
inline QListView *chooseBody(MainWindow &window, const QString &name)
{
    auto *list = window.bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
    if (!list)
        return nullptr;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString() == name) {
            list->setCurrentIndex(index);
            return list;
        }
    }
    return nullptr;
}

// Files dropped on the window's body list, as a person drags them there from a file manager:
// false when the list refused the drag before the drop, or never took what was dropped.
[[nodiscard]] inline bool dropOnBodyList(MainWindow &window, const QList<QUrl> &urls, bool waitForTheSprites = true)
{
    auto *view = window.bodyList()->findChild<QListView *>(QStringLiteral("elementList"));
    if (!view)
        return false;
    QWidget *viewport = view->viewport();
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!enter.isAccepted() || !move.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // What was dropped is looked at off the window's thread; the sprites come after.
    return !waitForTheSprites || QTest::qWaitFor([&window] { return !window.model()->isTakingDrops(); }, publishWaitMs);
}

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

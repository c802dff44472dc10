/*
 * Builds small on-disk documents for editor tests and feeds synthetic input to a graphics scene.
 * Document saves a sprite image into a temporary directory, puts one element for it into a model
 * and lets a test add fixtures, read the undo texts or send the project through the file writer
 * and reader. SceneMouse and sendKey deliver their events synchronously, so a test can check the
 * outcome as soon as a call returns. SceneMouse keeps positions and modifiers between calls, so a
 * press has to come before its moves and release.
 */
#ifndef TESTSUPPORTEDITOR_H
#define TESTSUPPORTEDITOR_H

#include "element.h"
#include "elementlistmodel.h"
#include "fixturecircle.h"
#include "fixturepolygon.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPolygonF>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

namespace editortest {

// A document with one body over a plain image of the given size; the document owns the body.
struct Document
{
    explicit Document(const QSize &imageSize = QSize(100, 50), const QColor &color = QColor(0, 128, 0))
    {
        const QString path = dir.path() + QStringLiteral("/sprite.png");
        QImage image(imageSize, QImage::Format_ARGB32);
        image.fill(color);
        // The image must be on disk before the element is built, because the element is given the
        // path and not the pixels.
        image.save(path);
        element = new Element(&model, QStringLiteral("sprite"), path);
        model.appendRow(element);
    }

    explicit Document(const QImage &image)
    {
        const QString path = dir.path() + QStringLiteral("/sprite.png");
        image.save(path);
        element = new Element(&model, QStringLiteral("sprite"), path);
        model.appendRow(element);
    }

    // Without a body the fixture goes to the document's own element. The points are set first, so
    // addFixture() receives a finished shape.
    FixturePolygon *addPolygon(const QPolygonF &points, Element *body = nullptr)
    {
        auto *fixture = new FixturePolygon(body ? body : element);
        fixture->setPoints(points);
        (body ? body : element)->addFixture(fixture);
        return fixture;
    }

    FixtureCircle *addCircle(const QPointF &centre, double radius)
    {
        auto *fixture = new FixtureCircle(element);
        fixture->setCircle(GCircle(centre, radius));
        element->addFixture(fixture);
        return fixture;
    }

    QUndoStack *stack() { return model.undoStack(); }
    QStringList stackTexts()
    {
        QStringList texts;
        for (int i = 0; i < stack()->count(); ++i)
            texts << stack()->text(i);
        return texts;
    }

    // Saves the project as the window does and reads it back as opening it does; null on failure.
    std::unique_ptr<ElementListModel> saveAndReopen()
    {
        // The project lies beside sprite.png. The directory is removed with the Document, so use
        // the reopened model while the Document is alive.
        const QString path = dir.filePath(QStringLiteral("project.okr"));
        if (!ProjectFileWriter().write(path, &model))
            return nullptr;
        return ProjectFileReader().load(path);
    }
    // Goes by the number of commands, not the current index, so a command that was undone but is
    // still on the stack counts as the last.
    QString lastText() { return stack()->count() ? stack()->text(stack()->count() - 1) : QString(); }

    // Declared before the model and so destroyed after it: the image stays on disk for the whole
    // life of the model.
    QTemporaryDir dir;
    ElementListModel model;
    Element *element = nullptr;
};

// Compares coordinates exactly, not with Qt's fuzzy point comparison.
inline bool samePoints(const QPolygonF &a, const QPolygonF &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).x() != b.at(i).x() || a.at(i).y() != b.at(i).y())
            return false;
    }
    return true;
}

inline QPolygonF square(double size = 10)
{
    // The first corner is not repeated at the end: size 10 gives (0,0), (10,0), (10,10), (0,10).
    return QPolygonF({QPointF(0, 0), QPointF(size, 0), QPointF(size, size), QPointF(0, size)});
}

// Sends synthetic mouse events to a scene in scene coordinates, the way a view delivers them.
class SceneMouse
{
public:
    explicit SceneMouse(QGraphicsScene *scene) : m_scene(scene) {}

    void press(const QPointF &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        m_down = pos;
        // Kept for the whole gesture, so the moves and the release carry the modifiers of the
        // press.
        m_modifiers = modifiers;
        send(QEvent::GraphicsSceneMousePress, pos, Qt::LeftButton, Qt::LeftButton);
    }
    void move(const QPointF &pos) { send(QEvent::GraphicsSceneMouseMove, pos, Qt::NoButton, Qt::LeftButton); }
    void release(const QPointF &pos) { send(QEvent::GraphicsSceneMouseRelease, pos, Qt::LeftButton, Qt::NoButton); }
    void drag(const QPointF &from, const QPointF &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(from, modifiers);
        // A stop halfway makes two moves of every drag: from (0,0) to (10,20) it passes (5,10).
        move((from + to) / 2);
        move(to);
        release(to);
    }
    void click(const QPointF &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(pos, modifiers);
        release(pos);
    }
    void doubleClick(const QPointF &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        click(pos, modifiers);
        // Follows Qt's order of press, release, double-click press, release. The modifiers stored
        // by click() still apply here.
        secondPress(pos);
        release(pos);
    }
    // The press of a double click, after a first click.
    void secondPress(const QPointF &pos)
    {
        m_down = pos;
        send(QEvent::GraphicsSceneMouseDoubleClick, pos, Qt::LeftButton, Qt::LeftButton);
    }
    bool contextMenu(const QPointF &pos)
    {
        QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
        event.setScenePos(pos);
        event.setScreenPos(pos.toPoint());
        event.setReason(QGraphicsSceneContextMenuEvent::Mouse);
        QCoreApplication::sendEvent(m_scene, &event);
        return event.isAccepted();
    }

private:
    void send(QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setScreenPos(pos.toPoint());
        event.setLastScenePos(m_last);
        event.setLastScreenPos(m_last.toPoint());
        event.setButtonDownScenePos(Qt::LeftButton, m_down);
        event.setButtonDownScreenPos(Qt::LeftButton, m_down.toPoint());
        event.setButton(button);
        event.setButtons(buttons);
        event.setModifiers(m_modifiers);
        QCoreApplication::sendEvent(m_scene, &event);
        // Updated after delivery, so an event reports the position of the one before it; the first
        // reports (0,0).
        m_last = pos;
    }

    QGraphicsScene *m_scene;
    QPointF m_down;
    QPointF m_last;
    Qt::KeyboardModifiers m_modifiers;
};

inline void sendKey(QGraphicsScene *scene, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(scene, &event);
}

} // namespace editortest

#endif

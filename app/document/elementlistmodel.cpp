#include "elementlistmodel.h"

#include "dragdrophelper.h"
#include "element.h"
#include "elementcloner.h"
#include "exporter.h"
#include "filelook.h"
#include "filetools.h"
#include "fixture.h"
#include "projectvisitor.h"
#include "undoaddelement.h"
#include "undodeleteelement.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>

#include <memory>

namespace {

const QString UriListFormat = QStringLiteral("text/uri-list");

} // namespace

ElementListModel::ElementListModel()
{
    qRegisterMetaType<Element *>();
    setHorizontalHeaderLabels(QStringList() << QStringLiteral("Bodies"));
    connect(&m_undoStack, &QUndoStack::cleanChanged, this, &ElementListModel::updateModified);

    // Rows come and go through the base model's own operations too (the undo steps, loading,
    // clearing), so the index follows its signals.
    connect(this, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    indexNames(first, last);
            });
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    unindexNames(first, last);
            });
    connect(this, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (!topLeft.parent().isValid())
                    reindexNames(topLeft.row(), bottomRight.row());
            });
    connect(this, &QAbstractItemModel::modelReset, this, &ElementListModel::rebuildNameIndex);
    connect(this, &QAbstractItemModel::rowsMoved, this, &ElementListModel::rebuildNameIndex);
}

ElementListModel::~ElementListModel()
{
    // Commands hold plain pointers into the document, so they go first; the views following
    // the modified state are not told about a document on its way out.
    disconnect(&m_undoStack, nullptr, this, nullptr);
    m_undoStack.clear();
    freeUnreachable();
    // The rows go last, with the base model, when the index is gone already.
    disconnect(this, nullptr, this, nullptr);
}

QStringList ElementListModel::mimeTypes() const
{
    return QStringList() << UriListFormat;
}

bool ElementListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int, int column,
                                    const QModelIndex &)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (column > 0)
        return false;
    if (!data || !data->hasFormat(UriListFormat))
        return false;
    // What was dropped is looked at off the window's thread, which a folder on a volume that
    // does not answer would hold; the sprites come once it answers.
    const QStringList dropped = DragDropHelper::filesFromMimeData(data);
    auto files = std::make_shared<QStringList>();
    ++m_dropsLookedAt;
    FileLook::await(
            this,
            [dropped, files](FileLook::Looker &looker) {
                // A folder reached through a link and ".." is entered where it really is; named
                // by the dropped text, its files would be looked for in another folder.
                QStringList named = dropped;
                for (QString &path : named) {
                    if (looker.isDir(path))
                        path = looker.canonical(path);
                }
                *files = FileTools::expandFiles(named, QStringList() << QStringLiteral("*.png") << QStringLiteral("*.jpg")
                                                                     << QStringLiteral("*.bmp"));
            },
            [this, files] {
                --m_dropsLookedAt;
                addSpritesFromFiles(*files);
            },
            [this](const QString &path) { emit pathDoesNotAnswer(path); });
    return true;
}

Qt::DropActions ElementListModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::ItemFlags ElementListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

QStringList ElementListModel::stringListValue(const QString &key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return QStringList();
    return stored.toStringList();
}

void ElementListModel::setStringListValue(const QString &key, const QStringList &list)
{
    setValue(key, list);
}

void ElementListModel::notifyChanged()
{
    emit globalValueChanged();
}

void ElementListModel::pushCommand(QUndoCommand *command)
{
    m_undoStack.push(command);
    freeUnreachable();
}

void ElementListModel::setModified(bool modified)
{
    m_changedOutsideHistory = modified;
    if (!modified)
        m_undoStack.setClean();
    updateModified();
}

void ElementListModel::updateModified()
{
    const bool modified = m_changedOutsideHistory || !m_undoStack.isClean();
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

QVariant ElementListModel::defaultValue(const QString &key) const
{
    return m_exporter ? m_exporter->globalParameterDefault(key) : QVariant();
}

void ElementListModel::setExporter(Exporter *exporter)
{
    if (m_exporter == exporter)
        return;
    m_exporter = exporter;
    // A body without a stored name takes the exporter's default one.
    rebuildNameIndex();
}

QString ElementListModel::exporterName() const
{
    return m_exporter ? m_exporter->name() : QString();
}

QString ElementListModel::exporterDisplayName() const
{
    return m_exporter ? m_exporter->displayName() : QString();
}

QString ElementListModel::exportFileName() const
{
    return value(QStringLiteral("exportFileName")).toString();
}

void ElementListModel::setExportFileName(const QString &path)
{
    setValue(QStringLiteral("exportFileName"), path);
}

QAction *ElementListModel::createUndoAction()
{
    QAction *action = m_undoStack.createUndoAction(this, QString());
    action->setShortcut(QKeySequence::Undo);
    return action;
}

QAction *ElementListModel::createRedoAction()
{
    QAction *action = m_undoStack.createRedoAction(this, QString());
    action->setShortcut(QKeySequence::Redo);
    return action;
}

void ElementListModel::clearUndoStack()
{
    // Without its history the document cannot return to the saved state: unsaved changes stay so.
    m_changedOutsideHistory = m_modified;
    m_undoStack.clear();
    freeUnreachable();
    updateModified();
}

Element *ElementListModel::elementAt(int row) const
{
    QStandardItem *it = item(row, 0);
    if (!it || it->type() != Element::Type)
        return nullptr;
    return static_cast<Element *>(it);
}

bool ElementListModel::addSpriteFromFile(const QString &path, QString *reason)
{
    auto element = std::make_unique<Element>(this, uniqueName(QFileInfo(path).baseName()), path);
    if (!element->isImageLoaded()) {
        if (reason)
            *reason = element->imageError();
        return false;
    }
    pushCommand(new UndoAddElement(QStringLiteral("Add file"), this, element.release()));
    return true;
}

void ElementListModel::addSpritesFromFiles(const QStringList &paths)
{
    QStringList skipped;
    for (const QString &path : paths) {
        QString reason;
        if (!addSpriteFromFile(path, &reason))
            skipped.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
    }
    if (!skipped.isEmpty())
        emit spritesSkipped(skipped);
}

void ElementListModel::addElement(const QString &text, Element *element)
{
    pushCommand(new UndoAddElement(text, this, element));
}

bool ElementListModel::cloneElement(const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    Element *source = elementAt(index.row());
    if (!source)
        return false;
    ElementCloner cloner;
    Element *copy = cloner.clone(source);
    copy->setNameDirect(uniqueName(copy->name()));
    // A copy without a current image picks its first one here; as an undo step of its own that
    // choice would outlive the copy once the clone step is discarded and the copy freed.
    copy->setUndoEnabled(false);
    copy->loadCurrentImage();
    copy->setUndoEnabled(true);
    pushCommand(new UndoAddElement(QStringLiteral("clone body"), this, copy));
    return true;
}

void ElementListModel::deleteElement(Element *element)
{
    pushCommand(new UndoDeleteElement(this, element));
}

int ElementListModel::takeElement(Element *element)
{
    const QModelIndex index = indexFromItem(element);
    if (!index.isValid())
        return -1;
    const int row = index.row();
    takeRow(row);
    return row;
}

void ElementListModel::appendRow(Element *element)
{
    QStandardItemModel::appendRow(element);
}

void ElementListModel::insertElement(int row, Element *element)
{
    QStandardItemModel::insertRow(qBound(0, row, rowCount()), element);
}

QString ElementListModel::uniqueName(const QString &candidate) const
{
    return m_names.uniqueName(candidate);
}

void ElementListModel::elementRenamed(Element *element)
{
    if (m_names.contains(element))
        m_names.insert(element, element->name());
}

void ElementListModel::indexNames(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        if (const Element *element = elementAt(row))
            m_names.insert(element, element->name());
    }
}

void ElementListModel::unindexNames(int first, int last)
{
    for (int row = first; row <= last; ++row)
        m_names.remove(elementAt(row));
}

void ElementListModel::reindexNames(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        // A row whose item was deleted in place leaves no trace of what it was: count afresh.
        if (!item(row, 0)) {
            rebuildNameIndex();
            return;
        }
        if (const Element *element = elementAt(row))
            m_names.insert(element, element->name());
    }
}

void ElementListModel::rebuildNameIndex()
{
    m_names.clear();
    indexNames(0, rowCount() - 1);
}

void ElementListModel::elementChanged(Element *element)
{
    emit itemChanged(element);
    emit redisplayElement(element);
}

void ElementListModel::accept(ProjectVisitor &visitor)
{
    visitor.visitModel(this);
}

void ElementListModel::holdElement(Element *element)
{
    ++m_elementHolds[element];
    m_releasedElements.remove(element);
}

void ElementListModel::releaseElement(Element *element)
{
    auto it = m_elementHolds.find(element);
    if (it == m_elementHolds.end())
        return;
    if (--it.value() <= 0) {
        m_elementHolds.erase(it);
        m_releasedElements.insert(element);
    }
}

void ElementListModel::holdFixture(Fixture *fixture)
{
    ++m_fixtureHolds[fixture];
    m_releasedFixtures.remove(fixture);
}

void ElementListModel::releaseFixture(Fixture *fixture)
{
    auto it = m_fixtureHolds.find(fixture);
    if (it == m_fixtureHolds.end())
        return;
    if (--it.value() <= 0) {
        m_fixtureHolds.erase(it);
        m_releasedFixtures.insert(fixture);
    }
}

// Runs after the stack has discarded commands, never inside a command's destructor, so bodies
// are still alive while their fixtures are examined.
void ElementListModel::freeUnreachable()
{
    const QSet<Fixture *> fixtures = std::exchange(m_releasedFixtures, {});
    for (Fixture *fixture : fixtures) {
        if (!fixture->element()->fixtures().contains(fixture))
            delete fixture;
    }
    const QSet<Element *> elements = std::exchange(m_releasedElements, {});
    for (Element *element : elements) {
        if (element->model() == this && indexFromItem(element).isValid())
            continue;
        for (Fixture *fixture : element->fixtures()) {
            m_fixtureHolds.remove(fixture);
            m_releasedFixtures.remove(fixture);
        }
        delete element;
    }
}

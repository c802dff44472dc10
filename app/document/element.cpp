/*
 * Keeps one sprite body of a project: its name, image files, size and anchor point live as keyed
 * values, while the loaded image, its load state, the row icon and the fixture list are plain
 * members. Edits that can be undone go through setValue or a pushed command; the Direct variants
 * write the value at once. Image changes end in loadImage, which stores the size read from the
 * file and drops the old icon. Anchor points are stored in absolute image coordinates and
 * converted with that size and the exporter's frame, so an image has to be loaded before a
 * relative anchor is set.
 */
#include "element.h"

#include "elementlistmodel.h"
#include "exporter.h"
#include "fixture.h"
#include "gsvgpixmap.h"
#include "imagefile.h"
#include "imagesizecache.h"
#include "projectvisitor.h"
#include "spriteimagecache.h"
#include "undocurrentimagechange.h"
#include "undofixturelistchange.h"
#include "undomoveanchorpoint.h"

#include <QColor>
#include <QCoreApplication>
#include <QUndoCommand>
#include <QUndoStack>

namespace {
const QString NameKey = QStringLiteral("name");
const QString ImageFileNamesKey = QStringLiteral("imageFileNames");
const QString CurrentImageNameKey = QStringLiteral("currentImageName");
const QString SizeKey = QStringLiteral("size");
const QString AnchorPointKey = QStringLiteral("anchorPointAbs");
} // namespace

Element::Element(ElementListModel *document)
    : m_document(document)
{
}

// The order matters: the current name is stored before loading, so loadCurrentImage need not pick
// one from the list, and loading stores the size that resetAnchorPoint multiplies by. For a
// 200x100 image, an exporter default of (0.5, 0.5) becomes (100, 50) before the conversion from
// export coordinates.
Element::Element(ElementListModel *document, const QString &name, const QString &imageFileName)
    : m_document(document)
{
    setValueDirect(NameKey, name);
    setValueDirect(CurrentImageNameKey, imageFileName);
    addImageFileDirect(imageFileName);
    loadCurrentImage();
    if (exporter())
        resetAnchorPoint();
}

Element::~Element()
{
    // The body owns the fixtures that are in its list at this moment; one taken out by an edit
    // before is not deleted here.
    qDeleteAll(m_fixtures);
}

void Element::notifyChanged()
{
    changed();
}

void Element::pushCommand(QUndoCommand *command)
{
    // A body outside any project has no undo history: the change applies at once.
    if (!m_document) {
        // Running redo once is what applies a command. It is deleted right after, so a caller must
        // not touch the command once it has handed it over.
        command->redo();
        delete command;
        return;
    }
    m_document->pushCommand(command);
}

QVariant Element::defaultValue(const QString &key) const
{
    const Exporter *current = exporter();
    // Without an exporter there are no defaults, and the result is an invalid QVariant.
    return current ? current->bodyParameterDefault(key) : QVariant();
}

QVariant Element::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return name();
    case Qt::DecorationRole:
        return rowIcon();
    case Qt::ForegroundRole:
        // The name turns red while no image is loaded, be it unreadable or not set at all. In
        // size-only mode a valid size counts as loaded.
        if (m_imageLoaded)
            return QStandardItem::data(role);
        return QColor(255, 0, 0);
    default:
        return QVariant();
    }
}

void Element::setData(const QVariant &value, int role)
{
    // Other roles are dropped, since data() works out the icon and the colour from the body's
    // state instead of storing them.
    if (role != Qt::EditRole)
        return;
    setValue(NameKey, value.toString());
    emitDataChanged();
}

Exporter *Element::exporter() const
{
    // Null for a body outside a project, so callers check the result before using it.
    return m_document ? m_document->exporter() : nullptr;
}

void Element::accept(ProjectVisitor &visitor)
{
    visitor.visitElement(this);
}

QString Element::name() const
{
    return value(NameKey).toString();
}

void Element::setName(const QString &name)
{
    setValue(NameKey, name);
    // Without undo the value is stored and nobody is told.
    if (m_document)
        m_document->elementRenamed(this);
}

void Element::setNameDirect(const QString &name)
{
    setValueDirect(NameKey, name);
    if (m_document)
        m_document->elementRenamed(this);
}

QSize Element::size() const
{
    return value(SizeKey).toSize();
}

void Element::setSize(const QSize &size)
{
    setValue(SizeKey, size);
}

void Element::setSizeDirect(const QSize &size)
{
    setValueDirect(SizeKey, size);
}

QStringList Element::imageFileNames() const
{
    return value(ImageFileNamesKey).toStringList();
}

int Element::imageCount() const
{
    return int(imageFileNames().size());
}

QString Element::imageFileName(int index) const
{
    const QStringList list = imageFileNames();
    if (list.isEmpty())
        return QString();
    // An index out of range is clamped: with three images, 7 gives the last one and -1 the first.
    // The empty list has to be handled before this, as its upper bound would be -1.
    return list.at(qBound(0, index, int(list.size()) - 1));
}

QPixmap Element::imagePixmap(int index) const
{
    return SpriteImageCache::instance().pixmap(imageFrame(index));
}

QImage Element::imageFrame(int index) const
{
    const QString path = imageFileName(index);
    if (path.isEmpty())
        return QImage();
    return SpriteImageCache::instance().image(path);
}

void Element::storeImageList(const QStringList &list, bool undoable)
{
    if (undoable)
        setValue(ImageFileNamesKey, list);
    else
        setValueDirect(ImageFileNamesKey, list);
}

void Element::addImage(const QString &path, bool undoable)
{
    QStringList list = imageFileNames();
    if (list.contains(path))
        return;
    list.append(path);
    // Sorting can shift indexes: adding a.png to a list holding b.png moves b.png from 0 to 1. The
    // current image is kept by name, so it stays the same.
    list.sort(Qt::CaseSensitive);
    storeImageList(list, undoable);
    notifyObservers();
    emitDataChanged();
}

void Element::addImageFile(const QString &path)
{
    addImage(path, true);
}

void Element::addImageFileDirect(const QString &path)
{
    addImage(path, false);
}

void Element::removeImageFile(const QString &path)
{
    QStringList list = imageFileNames();
    if (!list.contains(path))
        return;
    // Null when there is no project or undo is off; the macro is then neither opened nor closed,
    // and both changes apply on their own.
    list.removeAll(path);
    // The list and the current image change together, so one undo brings both back.
    QUndoStack *stack = m_document && undoEnabled() ? m_document->undoStack() : nullptr;
    if (stack)
        stack->beginMacro(QCoreApplication::translate("UndoGenericValueChange", "value change (%1)")
                              .arg(ImageFileNamesKey));
    storeImageList(list, true);
    // The first remaining image takes over, or none when the list is now empty.
    if (currentImageName() == path)
        setCurrentImageName(list.isEmpty() ? QString() : list.first());
    if (stack)
        stack->endMacro();
    notifyObservers();
    emitDataChanged();
}

void Element::removeImageFileDirect(const QString &path)
{
    QStringList list = imageFileNames();
    if (!list.contains(path))
        return;
    list.removeAll(path);
    storeImageList(list, false);
    if (currentImageName() == path) {
        const QString next = list.isEmpty() ? QString() : list.first();
        // Loads before the name is stored, for the reason given in setCurrentImageNameDirect.
        loadImage(next);
        if (currentImageName() != next)
            setValueDirect(CurrentImageNameKey, next);
        notifyObservers();
        emitDataChanged();
    }
    notifyObservers();
    emitDataChanged();
}

QString Element::currentImageName() const
{
    return value(CurrentImageNameKey).toString();
}

void Element::setCurrentImageName(const QString &path)
{
    const QString current = currentImageName();
    if (current == path) {
        // Choosing the same image again makes no undo step, but it does retry the load when no
        // pixels are held, as after a failed or size-only load.
        loadImage(path);
        return;
    }
    if (!undoEnabled()) {
        setCurrentImageNameDirect(path);
        return;
    }
    // Its own command, not a plain value change: undo and redo must load the image as well.
    pushCommand(new UndoCurrentImageChange(this, current, path));
}

void Element::setCurrentImageNameDirect(const QString &path)
{
    // Must come before the name is stored: loadImage returns early when an image is held and the
    // stored name equals the path, so with the new name already in place the old picture would
    // stay.
    loadImage(path);
    if (currentImageName() == path)
        return;
    setValueDirect(CurrentImageNameKey, path);
    notifyObservers();
    emitDataChanged();
}

void Element::loadImage(const QString &path, ImageContent content, ImageSizeCache *sizes)
{
    // Skips work only when pixels are held; after a size-only load m_image is null, so the same
    // path is read again.
    if (!m_image.isNull() && currentImageName() == path)
        return;
    if (content == ImageContent::SizeOnly) {
        m_image = QImage();
        // A shared size cache is used when the caller passes one; otherwise the size is read from
        // the file itself.
        const QSize size = path.isEmpty() ? QSize()
                           : sizes        ? sizes->size(path, &m_imageError)
                                          : ImageFile::readSize(path, &m_imageError);
        if (path.isEmpty())
            m_imageError.clear();
        // A failed read leaves the stored size as it was; the full load below does the same.
        m_imageLoaded = size.isValid();
        if (m_imageLoaded) {
            setValueDirect(SizeKey, size);
            m_icon = QPixmap();
        }
        return;
    }
    m_image = path.isEmpty() ? QImage() : SpriteImageCache::instance().image(path, &m_imageError);
    if (path.isEmpty())
        m_imageError.clear();
    // The row icon shows what is loaded now, also when that is nothing.
    m_icon = QPixmap();
    if (m_image.isNull()) {
        m_imageLoaded = false;
        return;
    }
    setValueDirect(SizeKey, m_image.size());
    m_imageLoaded = true;
}

void Element::loadCurrentImage(ImageContent content, ImageSizeCache *sizes)
{
    QString name = value(CurrentImageNameKey).toString();
    const QStringList list = imageFileNames();
    // Null means that no name was ever stored, and the first image of the list is taken. A name
    // that is empty but not null does not get this fallback.
    if (name.isNull() && !list.isEmpty()) {
        name = list.first();
        // setCurrentImageName can't pass on the content mode or the size cache, so the name is
        // written directly here and the loadImage call below does the reading.
        if (content == ImageContent::SizeOnly)
            setValueDirect(CurrentImageNameKey, name);
        else
            setCurrentImageName(name);
    }
    loadImage(name, content, sizes);
}

QPixmap Element::pixmap() const
{
    return SpriteImageCache::instance().pixmap(m_image);
}

QPixmap Element::rowIcon() const
{
    // Built on first use and kept until loadImage clears it; a null icon is the sign to rebuild.
    if (m_icon.isNull()) {
        if (!m_imageLoaded) {
            m_icon = GSvgPixmap(QStringLiteral(":tov_icons/tree/missing.svg"), QSize(32, 32));
        } else {
            // The image is scaled to cover 64x64 and then cropped from the top left: 200x100
            // becomes 128x64, of which the left half is kept. The pixel ratio of 2 shows it at
            // 32x32, the size of the missing-image icon.
            const QImage scaled = m_image.scaled(64, 64, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            m_icon = QPixmap::fromImage(scaled.copy(0, 0, 64, 64));
            m_icon.setDevicePixelRatio(2.0);
        }
    }
    return m_icon;
}

QPointF Element::anchorPointAbs() const
{
    return value(AnchorPointKey).toPointF();
}

QPointF Element::anchorPointRel() const
{
    return absToRel(anchorPointAbs());
}

QPointF Element::exportAnchorPointAbs() const
{
    return toExportCoordinates(anchorPointAbs());
}

QPointF Element::exportAnchorPointRel() const
{
    return absToRel(exportAnchorPointAbs());
}

// Takes a point in stored coordinates, makes no undo step and tells the observers.
void Element::setAnchorPointAbs(const QPointF &point)
{
    setValueDirect(AnchorPointKey, point);
    notifyObservers();
}

void Element::setAnchorPointFromView(const QPointF &exportPoint)
{
    setAnchorPointAbs(fromExportCoordinates(exportPoint));
}

// The ratio is in export coordinates: it is first scaled by the size, then converted to stored
// ones. setAnchorPointRelScaled skips that second step.
void Element::setAnchorPointRel(const QPointF &exportRelative)
{
    setAnchorPointAbs(fromExportCoordinates(relToAbs(exportRelative)));
}

void Element::setAnchorPointRelScaled(const QPointF &relative)
{
    setValueDirect(AnchorPointKey, relToAbs(relative));
    notifyObservers();
}

void Element::resetAnchorPoint()
{
    if (const Exporter *current = exporter())
        setAnchorPointRel(current->anchorPointRel());
}

void Element::changeAnchorPointAbs(const QPointF &exportPoint)
{
    // The old point is already in stored coordinates, so only the new one is converted; the
    // command then holds both in the same system.
    pushCommand(new UndoMoveAnchorPoint(this, anchorPointAbs(), fromExportCoordinates(exportPoint), true));
}

void Element::changeAnchorPointRel(const QPointF &exportRelative)
{
    pushCommand(new UndoMoveAnchorPoint(this, anchorPointAbs(), fromExportCoordinates(relToAbs(exportRelative)),
                                        true));
}

void Element::moveAnchorPointAbs(const QPointF &oldPoint, const QPointF &newPoint)
{
    pushCommand(new UndoMoveAnchorPoint(this, oldPoint, newPoint, true));
}

void Element::moveAnchorPointRel(const QPointF &oldRelative, const QPointF &newRelative)
{
    // The final argument is false because both points are ratios of the size; the other callers
    // pass true with absolute points.
    pushCommand(new UndoMoveAnchorPoint(this, oldRelative, newRelative, false));
}

QPointF Element::relToAbs(const QPointF &relative) const
{
    const QSize s = size();
    return QPointF(s.width() * relative.x(), s.height() * relative.y());
}

QPointF Element::absToRel(const QPointF &point) const
{
    const QSize s = size();
    // Needs a stored size with no zero side: the division is in floating point, so a zero gives
    // infinity or NaN rather than stopping.
    return QPointF(point.x() / double(s.width()), point.y() / double(s.height()));
}

QPointF Element::toExportCoordinates(const QPointF &point) const
{
    return exportFrame().toExport(point);
}

ExportFrame Element::exportFrame() const
{
    // Built anew on each call, so it follows the present exporter, size and anchor point.
    return ExportFrame(exporter(), size(), anchorPointAbs());
}

QPointF Element::fromExportCoordinates(const QPointF &point) const
{
    // The same mapping serves both directions, which relies on it undoing itself when applied
    // twice, as a mirroring does. A change to ExportFrame::toExport that breaks this needs a
    // separate inverse here.
    return toExportCoordinates(point);
}

void Element::addFixture(Fixture *fixture)
{
    // A fixture must not be listed twice, or the destructor would delete it twice.
    if (!m_fixtures.contains(fixture))
        m_fixtures.append(fixture);
}

void Element::addFixtureUndoable(Fixture *fixture)
{
    if (m_fixtures.contains(fixture))
        return;
    const QList<Fixture *> oldFixtures = m_fixtures;
    QList<Fixture *> newFixtures = m_fixtures;
    newFixtures.append(fixture);
    // The command gets the whole list before and after, so undo restores the order as well.
    pushCommand(new UndoFixtureListChange(QStringLiteral("add fixture"), this, oldFixtures, newFixtures));
}

void Element::deleteFixture(Fixture *fixture)
{
    const QList<Fixture *> oldFixtures = m_fixtures;
    QList<Fixture *> newFixtures = m_fixtures;
    // The fixture is only taken out of the new list, not deleted, because the old list kept for
    // undo still points to it.
    newFixtures.removeAll(fixture);
    pushCommand(new UndoFixtureListChange(QStringLiteral("delete fixture"), this, oldFixtures, newFixtures));
}

void Element::changed()
{
    // Refreshes the row in the views first, then tells the project, if there is one.
    emitDataChanged();
    if (m_document)
        m_document->elementChanged(this);
}

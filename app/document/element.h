#ifndef ELEMENT_H
#define ELEMENT_H

#include "exportframe.h"
#include "genericdataprovider.h"
#include "observable.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QStandardItem>
#include <QStringList>

class ElementListModel;
class Exporter;
class ImageSizeCache;
class Fixture;
class ProjectVisitor;

// One body of the project: a sprite with its image files, anchor point, body parameter values and
// fixtures; a row of the document's model. The document owns it while it is a row; it owns its
// fixtures.
class Element : public GenericDataProvider, public QStandardItem, public Observable
{
public:
    enum { Type = QStandardItem::UserType + 1 };

    explicit Element(ElementListModel *document);
    Element(ElementListModel *document, const QString &name, const QString &imageFileName);
    ~Element() override;

    void notifyChanged() override;
    void pushCommand(QUndoCommand *command) override;
    QVariant defaultValue(const QString &key) const override;

    QVariant data(int role = Qt::UserRole + 1) const override;
    void setData(const QVariant &value, int role = Qt::UserRole + 1) override;
    int type() const override { return Type; }

    ElementListModel *model() const { return m_document; }
    Exporter *exporter() const;
    void accept(ProjectVisitor &visitor);

    QString name() const;
    void setName(const QString &name);
    void setNameDirect(const QString &name);
    QSize size() const;
    void setSize(const QSize &size);
    void setSizeDirect(const QSize &size);

    QStringList imageFileNames() const;
    int imageCount() const;
    QString imageFileName(int index) const;
    QPixmap imagePixmap(int index) const;
    // The decoded image of one of the files, shared with every other user of that file.
    QImage imageFrame(int index) const;
    void addImageFile(const QString &path);
    void addImageFileDirect(const QString &path);
    void removeImageFile(const QString &path);
    void removeImageFileDirect(const QString &path);
    QString currentImageName() const;
    void setCurrentImageName(const QString &path);
    void setCurrentImageNameDirect(const QString &path);
    // What a load takes from the image file: its pixels, or only its size where nothing will be
    // drawn (publishing from the command line). With sizes given, a size is taken from there.
    enum class ImageContent { Pixels, SizeOnly };
    void loadImage(const QString &path, ImageContent content = ImageContent::Pixels,
                   ImageSizeCache *sizes = nullptr);
    void loadCurrentImage(ImageContent content = ImageContent::Pixels, ImageSizeCache *sizes = nullptr);
    bool isImageLoaded() const { return m_imageLoaded; }
    // Why the current image could not be read; empty when it was, or when there is none.
    QString imageError() const { return m_imageError; }
    QImage image() const { return m_image; }
    QPixmap pixmap() const;
    QPixmap rowIcon() const;

    QPointF anchorPointAbs() const;
    QPointF anchorPointRel() const;
    QPointF exportAnchorPointAbs() const;
    QPointF exportAnchorPointRel() const;
    void setAnchorPointAbs(const QPointF &point);
    void setAnchorPointFromView(const QPointF &exportPoint);
    void setAnchorPointRel(const QPointF &exportRelative);
    void setAnchorPointRelScaled(const QPointF &relative);
    void resetAnchorPoint();
    void changeAnchorPointAbs(const QPointF &exportPoint);
    void changeAnchorPointRel(const QPointF &exportRelative);
    void moveAnchorPointAbs(const QPointF &oldPoint, const QPointF &newPoint);
    void moveAnchorPointRel(const QPointF &oldRelative, const QPointF &newRelative);

    QPointF relToAbs(const QPointF &relative) const;
    QPointF absToRel(const QPointF &point) const;
    // Turns the y axis when the exporter's points down; its own inverse.
    QPointF toExportCoordinates(const QPointF &point) const;
    // The coordinates the body's geometry is published in, as the body is now.
    ExportFrame exportFrame() const;
    QPointF fromExportCoordinates(const QPointF &point) const;

    QList<Fixture *> fixtures() const { return m_fixtures; }
    void setFixtures(const QList<Fixture *> &fixtures) { m_fixtures = fixtures; }
    void addFixture(Fixture *fixture);
    void addFixtureUndoable(Fixture *fixture);
    void deleteFixture(Fixture *fixture);

    void changed();

private:
    void storeImageList(const QStringList &list, bool undoable);
    void addImage(const QString &path, bool undoable);

    QList<Fixture *> m_fixtures;
    QImage m_image;
    mutable QPixmap m_icon;
    QString m_imageError;
    ElementListModel *const m_document;
    bool m_imageLoaded = false;
};

// Queued connections carry bodies (ElementListModel::redisplayElement).
Q_DECLARE_METATYPE(Element *)

#endif

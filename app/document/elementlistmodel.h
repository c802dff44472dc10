#ifndef ELEMENTLISTMODEL_H
#define ELEMENTLISTMODEL_H

#include "bodynameindex.h"
#include "genericdataprovider.h"

#include <QHash>
#include <QSet>
#include <QStandardItemModel>
#include <QStringList>
#include <QUndoStack>

class Element;
class Exporter;
class Fixture;
class ProjectVisitor;
class QAction;

// The project document: its bodies as rows, its global values, the current exporter, the
// modified state and the undo history. Owned by the document window; it owns its rows, and frees
// the bodies and fixtures that only discarded undo steps still referred to.
class ElementListModel : public QStandardItemModel, public GenericDataProvider
{
    Q_OBJECT

public:
    ElementListModel();
    ~ElementListModel() override;

    QStringList mimeTypes() const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    virtual QStringList stringListValue(const QString &key) const;
    virtual void setStringListValue(const QString &key, const QStringList &list);

    void notifyChanged() override;
    void pushCommand(QUndoCommand *command) override;
    QVariant defaultValue(const QString &key) const override;

    Exporter *exporter() const { return m_exporter; }
    void setExporter(Exporter *exporter);
    QString exporterName() const;
    QString exporterDisplayName() const;
    QString exportFileName() const;
    void setExportFileName(const QString &path);
    QString text() const { return m_text; }

    // Modified while the undo history stands away from the saved state, or after a change that
    // the history cannot take back (a repaired image path, another exporter) until the next save.
    bool isModified() const { return m_modified; }
    // False marks the present state as saved; true keeps the project modified until then.
    void setModified(bool modified);
    QAction *createUndoAction();
    QAction *createRedoAction();
    void clearUndoStack();
    QUndoStack *undoStack() { return &m_undoStack; }

    Element *elementAt(int row) const;
    // Adds a body for an image file; a file that is not a readable image adds nothing and
    // returns false with the reason.
    bool addSpriteFromFile(const QString &path, QString *reason = nullptr);
    // Adds a body per readable image; the files left out are announced through spritesSkipped.
    void addSpritesFromFiles(const QStringList &paths);
    // Dropped files and folders are being looked at; their sprites come once the system answers.
    bool isTakingDrops() const { return m_dropsLookedAt > 0; }
    void addElement(const QString &text, Element *element);
    bool cloneElement(const QModelIndex &index);
    void deleteElement(Element *element);
    // Takes the body's row out, keeping the body; returns the row it had, -1 when none.
    int takeElement(Element *element);
    QString uniqueName(const QString &candidate) const;
    // Names split into base and counter so far (by uniqueName and by keeping its index).
    quint64 namesRead() const { return m_names.namesSplit(); }
    // A row renamed without a notification (a direct setter) is counted under its new name.
    void elementRenamed(Element *element);
    void elementChanged(Element *element);
    void accept(ProjectVisitor &visitor);

    using QStandardItemModel::appendRow;
    void appendRow(Element *element);
    // Puts the body in at that row, or at the end when the row lies beyond it.
    void insertElement(int row, Element *element);

    // Undo steps that can bring a body or fixture back keep it alive through these; once nothing
    // holds it and it is neither a row nor in a body's list, it is freed.
    void holdElement(Element *element);
    void releaseElement(Element *element);
    void holdFixture(Fixture *fixture);
    void releaseFixture(Fixture *fixture);

signals:
    void redisplayElement(Element *element);
    void globalValueChanged();
    void modifiedChanged(bool modified);
    // One line per file that was not added: its path and why.
    void spritesSkipped(const QStringList &lines);
    // A dropped path has not answered for a while; its sprites come once it does.
    void pathDoesNotAnswer(const QString &path);

private:
    void freeUnreachable();
    void updateModified();
    void indexNames(int first, int last);
    void unindexNames(int first, int last);
    void reindexNames(int first, int last);
    void rebuildNameIndex();

    QUndoStack m_undoStack;
    QString m_text;
    Exporter *m_exporter = nullptr;
    bool m_modified = false;
    int m_dropsLookedAt = 0;
    bool m_changedOutsideHistory = false;
    QHash<Element *, int> m_elementHolds;
    QHash<Fixture *, int> m_fixtureHolds;
    QSet<Element *> m_releasedElements;
    QSet<Fixture *> m_releasedFixtures;
    // The names of the rows, kept with every row that comes, goes or is renamed.
    BodyNameIndex m_names;
};

#endif

#ifndef GHELPZONE_H
#define GHELPZONE_H

#include "ghelpitem.h"

#include <QHash>
#include <QWidget>

class GHelpBox;
class GHelpItemProvider;
class IProjectIgnoreList;
class QVBoxLayout;

// A strip of help notices above or below a window's content: one GHelpBox per notice of every
// provider's latest list, categories in name order, leaving out what the user dismissed globally
// or in the document. Owns its providers and boxes; reports which notices became shown or hidden.
class GHelpZone : public QWidget
{
    Q_OBJECT

public:
    GHelpZone(QWidget *parent, IProjectIgnoreList *projectIgnoreList);
    ~GHelpZone() override;

    void addProvider(GHelpItemProvider *provider);
    QList<GHelpBox *> boxes() const { return m_boxes; }

signals:
    void helpItemShown(const QString &id, int type);
    void helpItemHidden(const QString &id);
    void helpItemSolutionTriggered(const QString &id, int index);
    void helpItemDismissed(const QString &id, const QString &how);
    void helpItemUrlClicked(const QString &id, const QString &url);

public slots:
    void onHelpItemsUpdated(const QString &category, const QList<GHelpItem> &items);

private:
    bool addHelpBox(const GHelpItem &item);
    void rebuild();
    void updateShownItems(const QHash<QString, int> &shown);

    IProjectIgnoreList *m_projectIgnoreList;
    QVBoxLayout *m_layout;
    QList<GHelpBox *> m_boxes;
    QList<GHelpItemProvider *> m_providers;
    QHash<QString, QList<GHelpItem>> m_itemsPerCategory;
    QHash<QString, int> m_shownItems;
};

#endif

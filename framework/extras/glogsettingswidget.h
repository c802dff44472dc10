#ifndef GLOGSETTINGSWIDGET_H
#define GLOGSETTINGSWIDGET_H

#include <QWidget>

class QStandardItem;
class QStandardItemModel;
class QTreeView;

// Switches the log levels DEBG, WARN and FUNC per facility at run time: a tree of the facilities
// the logger has met, split into name components, with one check box per node and level that sets
// or clears the bit in the logger's own mask of that node's facility. The top row "/" governs the
// root facility, from which every facility without a mask of its own inherits. Built once; meant
// to be embedded in a diagnostics dialog.
class GLogSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    GLogSettingsWidget();
    ~GLogSettingsWidget() override;

    QTreeView *treeView() const { return m_view; }

public slots:
    void onItemChanged(QStandardItem *item);

private:
    QList<QStandardItem *> levelCells(const QString &path);

    QStandardItemModel *m_model = nullptr;
    QStandardItem *m_root = nullptr;
    QTreeView *m_view = nullptr;
};

#endif

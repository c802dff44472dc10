/*
 * Builds a tree of check boxes from the logger's facility names and writes each toggle back to the
 * logger. The constructor splits the names into nodes, and levelCells gives each node a row of
 * cells that carry their facility path and level bit as item data. onItemChanged works from that
 * data alone, so it needs no position in the tree. Without a logger instance only the root row
 * appears, unchecked, and toggles do nothing.
 */
#include "glogsettingswidget.h"

#include "glogserver.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const int pathRole = Qt::UserRole + 1;
const int levelRole = Qt::UserRole + 2;
// The order has to match the header labels, since levelCells makes one column per entry.
const int levels[] = {GLogServer::Debug, GLogServer::Warn, GLogServer::Func};

} // namespace

GLogSettingsWidget::GLogSettingsWidget()
{
    auto *layout = new QVBoxLayout(this);
    m_view = new QTreeView(this);
    layout->addWidget(m_view);
    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels({tr("Facility"), QStringLiteral("DEBG"), QStringLiteral("WARN"),
                                        QStringLiteral("FUNC")});

    GLogServer *server = GLogServer::instance();
    m_root = new QStandardItem(QStringLiteral("/"));
    m_root->setEditable(false);
    m_model->appendRow(QList<QStandardItem *>{m_root} + levelCells(QStringLiteral("/")));

    QStringList facilities = server ? server->facilities() : QStringList();
    // The logger keeps its facilities as a set; a sorted tree is easier to find one's way in.
    facilities.sort(Qt::CaseInsensitive);
    for (const QString &facility : std::as_const(facilities)) {
        const QString separator = facility.contains(QStringLiteral("::")) ? QStringLiteral("::") : QStringLiteral("/");
        const QStringList parts = facility.split(separator, Qt::KeepEmptyParts);
        QStandardItem *node = m_root;
        QString path;
        for (const QString &part : parts) {
            // For a/b/c the paths are a, a/b and a/b/c, so a parent node gets its own check boxes
            // even if the logger has met only the full name.
            path = path.isEmpty() ? part : path + separator + part;
            QStandardItem *child = nullptr;
            for (int row = 0; row < node->rowCount() && !child; ++row) {
                if (node->child(row, 0)->text() == part)
                    child = node->child(row, 0);
            }
            if (!child) {
                child = new QStandardItem(part);
                child->setEditable(false);
                node->appendRow(QList<QStandardItem *>{child} + levelCells(path));
            }
            node = child;
        }
    }

    connect(m_model, &QStandardItemModel::itemChanged, this, &GLogSettingsWidget::onItemChanged);
    m_view->setModel(m_model);
    m_view->expandAll();
    // The header has sections only once the model is set, so the column modes have to follow
    // setModel.
    m_view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_view->header()->setStretchLastSection(false);
    for (int column = 1; column < 4; ++column)
        m_view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

GLogSettingsWidget::~GLogSettingsWidget()
{
    // The view is a child widget and outlives this body, so it lets go of the model first.
    // Deleting the model also frees its items, m_root among them.
    m_view->setModel(nullptr);
    delete m_model;
}

QList<QStandardItem *> GLogSettingsWidget::levelCells(const QString &path)
{
    GLogServer *server = GLogServer::instance();
    const QByteArray facility = path.toUtf8();
    QList<QStandardItem *> cells;
    for (int level : levels) {
        auto *cell = new QStandardItem;
        cell->setEditable(false);
        cell->setCheckable(true);
        cell->setData(path, pathRole);
        cell->setData(level, levelRole);
        const bool enabled = path == QLatin1String("/") ? server && (server->facilityLevels(path) & level)
                                                         : server && server->isEnabled(facility.constData(), level);
        cell->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
        cells.append(cell);
    }
    return cells;
}

void GLogSettingsWidget::onItemChanged(QStandardItem *item)
{
    const QString path = item->data(pathRole).toString();
    GLogServer *server = GLogServer::instance();
    if (path.isEmpty() || !server)
        return;
    const int bit = item->data(levelRole).toInt();
    int mask = server->facilityLevels(path);
    // Only this cell's bit changes: with a mask of 5, unchecking bit 4 leaves 1 and checking bit 2
    // gives 7.
    mask = item->checkState() == Qt::Checked ? (mask | bit) : (mask & ~bit);
    server->setFacilityLevels(path.toUtf8().constData(), mask);
}

/*
 * Checks that the settings widget turns the facilities known to GLogServer into a tree with one
 * checkbox column per level, and that ticking a box changes the server's masks. The facilities are
 * set up once, before a widget is built, and both tests then build their own widget over the same
 * server. Masks changed by one test therefore stay in force for whatever runs later in the
 * process.
 */
#include "glogserver.h"
#include "glogsettingswidget.h"

#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

// The widget over facilities the test makes the logger meet.
class TestLogSettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void treeOfFacilities();
    void checkBoxesChangeTheMasks();

private:
    static QStandardItem *child(QStandardItem *node, const QString &name);
    QStandardItemModel *model(GLogSettingsWidget &widget)
    {
        return qobject_cast<QStandardItemModel *>(widget.treeView()->model());
    }
};

void TestLogSettingsWidget::initTestCase()
{
    GLogServer *server = GLogServer::instance();
    // Asking about a facility is enough to make the server know it, so these names appear in the
    // tree without having a mask of their own.
    for (const char *facility : {"Alpha::first", "Alpha::second", "net/http", "a::b/c", "x::::y"})
        server->isEnabled(facility, GLogServer::Warn);
    server->setFacilityLevels("Alpha", GLogServer::Warn);
}

QStandardItem *TestLogSettingsWidget::child(QStandardItem *node, const QString &name)
{
    // A null node is accepted and gives null, so lookups can be nested and a missing level fails
    // the outer QVERIFY without a crash.
    for (int row = 0; node && row < node->rowCount(); ++row) {
        if (node->child(row, 0)->text() == name)
            return node->child(row, 0);
    }
    return nullptr;
}

void TestLogSettingsWidget::treeOfFacilities()
{
    GLogSettingsWidget widget;
    QStandardItemModel *items = model(widget);
    QCOMPARE(items->columnCount(), 4);
    QCOMPARE(items->headerData(1, Qt::Horizontal).toString(), QStringLiteral("DEBG"));
    QCOMPARE(items->headerData(3, Qt::Horizontal).toString(), QStringLiteral("FUNC"));
    QCOMPARE(items->rowCount(), 1);
    QStandardItem *root = items->item(0, 0);
    QCOMPARE(root->text(), QStringLiteral("/"));

    QStandardItem *alpha = child(root, "Alpha");
    QVERIFY(alpha);
    QCOMPARE(alpha->rowCount(), 2);
    QVERIFY(child(alpha, "first") && child(alpha, "second"));
    QVERIFY(child(child(root, "net"), "http"));
    // Split at "::" only; the part with "/" stays one node.
    QVERIFY(child(child(root, "a"), "b/c"));
    // Two separators in a row give a node without a name.
    QVERIFY(child(child(child(root, "x"), ""), "y"));

    // Alpha's own mask lets WARN pass only; its children inherit it.
    const QStandardItem *first = child(alpha, "first");
    // The checkboxes of a facility are siblings of its name item: same parent, same row, columns 1
    // to 3 for DEBG, WARN and FUNC.
    const int row = first->row();
    QCOMPARE(alpha->child(row, 1)->checkState(), Qt::Unchecked);
    QCOMPARE(alpha->child(row, 2)->checkState(), Qt::Checked);
    // Each checkbox carries what is needed to change a mask: the full facility name in UserRole +
    // 1 and the level's value in UserRole + 2.
    QCOMPARE(alpha->child(row, 2)->data(Qt::UserRole + 1).toString(), QStringLiteral("Alpha::first"));
    QCOMPARE(alpha->child(row, 3)->data(Qt::UserRole + 2).toInt(), int(GLogServer::Func));
    QVERIFY(widget.treeView()->isExpanded(items->indexFromItem(alpha)));
}

void TestLogSettingsWidget::checkBoxesChangeTheMasks()
{
    GLogSettingsWidget widget;
    GLogServer *server = GLogServer::instance();
    QStandardItem *net = child(model(widget)->item(0, 0), "net");
    // Column 0 holds only the name, so the DEBG box is reached through the parent with the same
    // row.
    QStandardItem *netRow = net->parent()->child(net->row(), 1);
    QCOMPARE(server->facilityLevels("net"), int(GLogServer::AllLevels));

    // Checking DEBG on a facility without a mask leaves it at all levels.
    netRow->setCheckState(Qt::Unchecked);
    netRow->setCheckState(Qt::Checked);
    QCOMPARE(server->facilityLevels("net"), int(GLogServer::AllLevels));
    QStandardItem *warn = net->parent()->child(net->row(), 2);
    // Clearing one box removes just that bit from the mask. net/http has no mask of its own and
    // follows net: WARN is off, DEBG still on.
    warn->setCheckState(Qt::Unchecked);
    QCOMPARE(server->facilityLevels("net"), int(GLogServer::AllLevels) & ~int(GLogServer::Warn));
    QVERIFY(!server->isEnabled("net/http", GLogServer::Warn));
    QVERIFY(server->isEnabled("net/http", GLogServer::Debug));

    // The top row governs the root facility.
    QStandardItem *rootFunc = model(widget)->item(0, 3);
    rootFunc->setCheckState(Qt::Unchecked);
    QCOMPARE(server->facilityLevels("/"), int(GLogServer::AllLevels) & ~int(GLogServer::Func));
    // A name that was never configured falls back to the root's mask.
    QVERIFY(!server->isEnabled("Unconfigured", GLogServer::Func));
}

QTEST_MAIN(TestLogSettingsWidget)
#include "tst_logsettingswidget.moc"

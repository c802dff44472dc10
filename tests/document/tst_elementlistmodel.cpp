#include "element.h"
#include "elementlistmodel.h"
#include "testsupportbodies.h"

#include <QAction>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

using namespace bodies;

class TestElementListModel : public QObject
{
    Q_OBJECT

private slots:
    void newDocument();
    void uniqueName_data();
    void uniqueName();
    void addingTheSameFileTwice();
    void cloneGetsNextCounter();
    void cloneWithoutCurrentImageIsOneStep();
    void dropFolderAddsImagesOnly();
    void dropEdgeCases();
    void flags();
    void modifiedFlagRules();
    void globalValues();
    void undoActions();

private:
    static Element *addBody(ElementListModel &model, const QString &name);
};

Element *TestElementListModel::addBody(ElementListModel &model, const QString &name)
{
    auto *body = new Element(&model);
    body->setNameDirect(name);
    model.appendRow(body);
    return body;
}

void TestElementListModel::newDocument()
{
    ElementListModel model;
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Bodies"));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.exporter());
    QVERIFY(!model.isModified());
    QCOMPARE(model.undoStack()->count(), 0);
    QVERIFY(model.exporterName().isEmpty());
    QVERIFY(model.text().isEmpty());
    QCOMPARE(model.mimeTypes(), QStringList() << "text/uri-list");
    QCOMPARE(model.supportedDropActions(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

void TestElementListModel::uniqueName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList() << "tree" << "tree";
    QTest::newRow("taken") << QStringList({"tree"}) << "tree" << "tree (2)";
    QTest::newRow("after-five") << QStringList({"tree", "tree (5)"}) << "tree" << "tree (6)";
    QTest::newRow("copy-of-copy") << QStringList({"tree", "tree (2)"}) << "tree (2)" << "tree (3)";
    QTest::newRow("counter-one") << QStringList() << "tree (1)" << "tree";
    QTest::newRow("trimmed") << QStringList({"tree"}) << "  tree  " << "tree (2)";
    QTest::newRow("greedy") << QStringList({"a (2) (3)"}) << "a (2) (1)" << "a (2) (4)";
    QTest::newRow("case-sensitive") << QStringList({"Tree"}) << "tree" << "tree";
    QTest::newRow("untrimmed-existing") << QStringList({"tree "}) << "tree" << "tree";
    QTest::newRow("percent-in-name") << QStringList({"50%1"}) << "50%1" << "50%1 (2)";
    QTest::newRow("leading-zeros") << QStringList({"tree (007)"}) << "tree" << "tree (8)";
    QTest::newRow("int-max") << QStringList({"tree (2147483647)"}) << "tree (2147483647)"
                             << "tree (2147483648)";
    QTest::newRow("int64-max") << QStringList({"tree", "tree (9223372036854775807)"}) << "tree"
                               << "tree (9223372036854775808)";
    QTest::newRow("carry") << QStringList({"tree (99999999999999999999)"}) << "tree (3)"
                           << "tree (100000000000000000000)";
}

void TestElementListModel::uniqueName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, candidate);
    QFETCH(QString, expected);
    ElementListModel model;
    for (const QString &name : existing)
        addBody(model, name);
    QCOMPARE(model.uniqueName(candidate), expected);
}

void TestElementListModel::addingTheSameFileTwice()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tree.png");
    QVERIFY(writeImage(path, 8, 8));
    ElementListModel model;
    model.addSpriteFromFile(path);
    model.addSpriteFromFile(path);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.elementAt(0)->name(), QString("tree"));
    QCOMPARE(model.elementAt(1)->name(), QString("tree (2)"));
    QCOMPARE(model.undoStack()->count(), 2);
    QCOMPARE(model.undoStack()->text(1), QString("Add file"));
    QVERIFY(model.isModified());
}

void TestElementListModel::cloneGetsNextCounter()
{
    ElementListModel model;
    addBody(model, "tree");
    addBody(model, "tree (2)");
    QVERIFY(model.cloneElement(model.index(1, 0)));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.elementAt(2)->name(), QString("tree (3)"));
    QCOMPARE(model.undoStack()->text(0), QString("clone body"));
    QVERIFY(!model.cloneElement(QModelIndex()));
}

// Bodies of old files list images without a current one; the copy picks its first image without
// an undo step of its own, which would outlive the copy once the clone step is discarded.
void TestElementListModel::cloneWithoutCurrentImageIsOneStep()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tree.png");
    QVERIFY(writeImage(path, 8, 4));
    ElementListModel model;
    Element *source = addBody(model, "tree");
    source->addImageFileDirect(path);
    Element *other = addBody(model, "rock");
    QVERIFY(source->currentImageName().isNull());

    QVERIFY(model.cloneElement(model.index(0, 0)));
    QCOMPARE(model.undoStack()->count(), 1);
    QCOMPARE(model.undoStack()->text(0), QString("clone body"));
    Element *copy = model.elementAt(2);
    QCOMPARE(copy->currentImageName(), path);
    QVERIFY(copy->isImageLoaded());
    QCOMPARE(copy->size(), QSize(8, 4));

    // Undo the clone, discard it with a new step, then walk back through the whole history.
    model.undoStack()->undo();
    other->setName("stone");
    while (model.undoStack()->canUndo())
        model.undoStack()->undo();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(other->name(), QString("rock"));
}

void TestElementListModel::dropFolderAddsImagesOnly()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sprites");
    QVERIFY(writeImage(dir.filePath("sprites/a.png"), 4, 4));
    QFile gif(dir.filePath("sprites/b.gif"));
    QVERIFY(gif.open(QIODevice::WriteOnly));
    gif.close();
    ElementListModel model;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath("sprites"))});
    QVERIFY(model.dropMimeData(&data, Qt::CopyAction, -1, 0, QModelIndex()));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.elementAt(0)->name(), QString("a"));
    QCOMPARE(model.undoStack()->count(), 1);
}

void TestElementListModel::dropEdgeCases()
{
    QTemporaryDir dir;
    QVERIFY(writeImage(dir.filePath("a.png"), 4, 4));
    ElementListModel model;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath("a.png"))});
    QVERIFY(model.dropMimeData(&data, Qt::IgnoreAction, 0, 0, QModelIndex()));
    QVERIFY(!model.dropMimeData(&data, Qt::CopyAction, 0, 1, QModelIndex()));
    QMimeData text;
    text.setText("a.png");
    QVERIFY(!model.dropMimeData(&text, Qt::CopyAction, 0, 0, QModelIndex()));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.isModified());
}

void TestElementListModel::flags()
{
    ElementListModel model;
    addBody(model, "a");
    QCOMPARE(int(model.flags(model.index(0, 0))), 35);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled));
    QCOMPARE(int(model.flags(QModelIndex())), 8);
}

void TestElementListModel::modifiedFlagRules()
{
    ElementListModel model;
    Element *body = addBody(model, "a");
    QVERIFY(!model.isModified());
    model.setExportFileName("/out/data.json");
    QVERIFY(model.isModified());
    model.undoStack()->undo();
    QVERIFY(model.isModified());
    model.setModified(false);
    model.undoStack()->redo();
    QVERIFY(!model.isModified());
    model.undoStack()->undo();
    QVERIFY(!model.isModified());
    body->setName("b");
    QVERIFY(model.isModified());
    model.setModified(false);
    body->setName("b");
    QVERIFY(!model.isModified());
    model.deleteElement(body);
    QVERIFY(model.isModified());
    QCOMPARE(model.rowCount(), 0);
}

void TestElementListModel::globalValues()
{
    ElementListModel model;
    QSignalSpy changed(&model, &ElementListModel::globalValueChanged);
    QVERIFY(model.stringListValue("filter_bitfield").isEmpty());
    model.setStringListValue("filter_bitfield", {"wall", "player"});
    QCOMPARE(model.stringListValue("filter_bitfield"), QStringList({"wall", "player"}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.undoStack()->text(0), QString("value change (filter_bitfield)"));

    QTemporaryDir dir;
    ExporterSpec spec;
    spec.extraXml = "<global><parameter><name>scale</name><type>int</type><default>3</default></parameter></global>";
    auto exporter = makeExporter(dir, spec);
    model.setExporter(exporter.get());
    QCOMPARE(model.value("scale").toInt(), 3);
    QCOMPARE(model.exporterName(), QString("testexporter"));
    QCOMPARE(model.exporterDisplayName(), QString("testexporter display"));
}

void TestElementListModel::undoActions()
{
    ElementListModel model;
    std::unique_ptr<QAction> undo(model.createUndoAction());
    std::unique_ptr<QAction> redo(model.createRedoAction());
    QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(redo->shortcut(), QKeySequence(QKeySequence::Redo));
    QVERIFY(!undo->isEnabled());
    model.setExportFileName("x");
    QVERIFY(undo->isEnabled());
    model.clearUndoStack();
    QVERIFY(!undo->isEnabled());
}

QTEST_MAIN(TestElementListModel)
#include "tst_elementlistmodel.moc"

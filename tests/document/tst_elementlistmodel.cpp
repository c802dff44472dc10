/*
 * Drives a document model whose rows are bodies: naming them, cloning, taking dropped files,
 * undoing and tracking unsaved changes. The naming tests hold the model's answer against fixed
 * examples and against a slow reference that splits every row's name again, so the two must agree
 * after any mix of edits. Tests build a model of their own and put image files in temporary
 * folders. A drop is finished later than the call that starts it, so the drop tests wait for the
 * model to become idle before they count rows. Bodies added directly leave no undo step, which
 * lets tests count only the steps they mean to make.
 */
#include "element.h"
#include "elementlistmodel.h"
#include "projectfilereader.h"
#include "projectfilewriter.h"
#include "testsupportbodies.h"

#include <QAction>
#include <QFileInfo>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace bodies;

class TestElementListModel : public QObject
{
    Q_OBJECT

private slots:
    void newDocument();
    void uniqueName_data();
    void uniqueName();
    void namesAsTheRowWalkGives_data();
    void namesAsTheRowWalkGives();
    void oneAddReadsNoOtherName_data();
    void oneAddReadsNoOtherName();
    void addingTheSameFileTwice();
    void cloneGetsNextCounter();
    void cloneWithoutCurrentImageIsOneStep();
    void dropFolderAddsImagesOnly();
    void dropEdgeCases();
    void dropSkipsFilesThatAreNoImages();
    void dropFolderThroughLinkAndParent();
    void flags();
    void modifiedFlagRules();
    void globalValues();
    void undoActions();

private:
    static Element *addBody(ElementListModel &model, const QString &name);
};

namespace {

// The naming rule as written, over every row: the plain reference for the document's index.
// Counters are compared as digit strings, so any number of digits is taken by value.
QString digitsWithoutLeadingZeros(const QString &digits)
{
    qsizetype first = 0;
    // Stops before the last digit, so "007" gives "7" and "000" gives "0" rather than an empty
    // string.
    while (first + 1 < digits.size() && digits.at(first) == u'0')
        ++first;
    return digits.mid(first);
}

// Holds only for digit strings without leading zeros: a longer string is then the larger number,
// and strings of equal length compare digit by digit. "9" is below "10" by length, "19" below "20"
// by its first digit.
bool counterBelow(const QString &a, const QString &b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Adds one from the right, turning nines to zeros until a digit can take the carry: "199" becomes
// "200".
QString counterPlusOne(const QString &digits)
{
    QString result = digits;
    qsizetype i = result.size() - 1;
    while (i >= 0 && result.at(i) == u'9')
        result[i--] = u'0';
    // Nothing but nines: the digits are zeros by now and need a new leading one, so "99" gives
    // "100".
    if (i < 0)
        return QStringLiteral("1") + result;
    result[i] = QChar(result.at(i).unicode() + 1);
    return result;
}

// Splits a name into base and counter. The first group is greedy, so only the last bracket counts:
// "a (2) (3)" gives "a (2)" and "3". A name without a counter gets "1", which makes "tree" and
// "tree (1)" equal. "tree ()" and "tree (5) " with its trailing blank do not match and stay whole
// as bases.
void splitByRule(const QString &name, QString &base, QString &counter)
{
    static const QRegularExpression rule(QStringLiteral("^(.*) \\((\\d+)\\)$"));
    const QRegularExpressionMatch match = rule.match(name);
    base = match.hasMatch() ? match.captured(1) : name;
    counter = match.hasMatch() ? digitsWithoutLeadingZeros(match.captured(2)) : QStringLiteral("1");
}

// Starts from the candidate's own counter and raises it past each row with the same base. With
// rows "tree" and "tree (5)", the candidate "tree" goes from 1 to 2 to 6 and comes out as "tree
// (6)". Only the candidate is trimmed; row names are taken with their blanks.
QString nameByRowWalk(const ElementListModel &model, const QString &candidate)
{
    QString base;
    QString counter;
    splitByRule(candidate.trimmed(), base, counter);
    for (int row = 0; row < model.rowCount(); ++row) {
        const Element *body = model.elementAt(row);
        if (!body)
            continue;
        QString otherBase;
        QString otherCounter;
        splitByRule(body->name(), otherBase, otherCounter);
        // One above the highest counter is wanted, not the lowest free one, so gaps left by
        // removed bodies are not filled.
        const QString next = counterPlusOne(otherCounter);
        if (otherBase == base && counterBelow(counter, next))
            counter = next;
    }
    // Counters 0 and 1 are not written out, so "tree (1)" comes back as "tree". Both arguments go
    // into one arg call because chained calls would also fill a "%1" inside a base such as "50%1".
    return counterBelow(counter, QStringLiteral("2")) ? base : QStringLiteral("%1 (%2)").arg(base, counter);
}

} // namespace

// Sets the name as given, without asking for a free one, so tests can seed blanks, duplicates and
// huge counters. The row is added outside the undo history.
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
    // The base is "a (2)" on both sides; the counters are 3 in the row and 1 in the candidate, so
    // the next is 4.
    QTest::newRow("greedy") << QStringList({"a (2) (3)"}) << "a (2) (1)" << "a (2) (4)";
    QTest::newRow("case-sensitive") << QStringList({"Tree"}) << "tree" << "tree";
    // The row's trailing blank is part of its base, so it does not clash with the trimmed
    // candidate.
    QTest::newRow("untrimmed-existing") << QStringList({"tree "}) << "tree" << "tree";
    QTest::newRow("percent-in-name") << QStringList({"50%1"}) << "50%1" << "50%1 (2)";
    QTest::newRow("leading-zeros") << QStringList({"tree (007)"}) << "tree" << "tree (8)";
    // From here the counters pass the ranges of 32-bit and 64-bit integers, so an index that kept
    // them as plain integers would overflow.
    QTest::newRow("int-max") << QStringList({"tree (2147483647)"}) << "tree (2147483647)"
                             << "tree (2147483648)";
    QTest::newRow("int64-max") << QStringList({"tree", "tree (9223372036854775807)"}) << "tree"
                               << "tree (9223372036854775808)";
    // Twenty nines plus one carry into a 21-digit number, which outranks the candidate's own 3.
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

// Seeded runs of adds, clones, renames (undoable and direct), removals, undo, redo and a save
// and load, each state asked for names against the rule walked over every row.
void TestElementListModel::namesAsTheRowWalkGives_data()
{
    // The seed is the row's name, so a failing run can be repeated with the same sequence of
    // steps.
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 16; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed-%1").arg(seed))) << seed;
}

// Changes the document at random and, after each of 240 steps, compares the model's name for every
// probe with the one found by walking the rows. A name that an edit, undo or redo failed to add to
// or take out of the model's index shows up at the step that caused it.
void TestElementListModel::namesAsTheRowWalkGives()
{
    QFETCH(quint32, seed);
    QTemporaryDir dir;
    const QStringList fileNames = {"tree.png", "tree (2).png", "a (2) (3).png", " tree.png", "Tree.png",
                                   "tree (007).png", "a (2).png", "b.x.png", "tree (99999999999999999999).png"};
    QStringList files;
    for (const QString &name : fileNames) {
        files << dir.filePath(name);
        QVERIFY(writeImage(files.last(), 4, 4));
    }
    const QStringList renames = {"tree", "tree (2)", "tree ", " tree (3)", "a (2) (3)", "a (2)", "A",
                                 "tree (0)", "tree (01)", "tree ()", "tree (5) ", "", "b", "tree (100000000000000000000)"};
    QStringList probes = renames;
    // baseName cuts at the first dot, so "b.x.png" is probed as "b".
    for (const QString &file : files)
        probes << QFileInfo(file).baseName();
    probes << "  tree  " << "tree (1)" << "a (2) (1)" << "x";

    QRandomGenerator random(seed);
    auto model = std::make_unique<ElementListModel>();
    // Gives null for an empty model. It captures the pointer variable by reference, so after a
    // reload it picks from the new model.
    const auto randomBody = [&]() -> Element * {
        return model->rowCount() ? model->elementAt(random.bounded(model->rowCount())) : nullptr;
    };
    for (int step = 0; step < 240; ++step) {
        // Kinds 0 and 1 both add a file, so the document tends to grow. On an empty model kinds 2
        // to 5 match no branch, and the step only checks the names again.
        const int kind = random.bounded(9);
        Element *body = randomBody();
        if (kind <= 1) {
            QVERIFY(model->addSpriteFromFile(files.at(random.bounded(files.size()))));
        } else if (kind == 2 && body) {
            QVERIFY(model->cloneElement(model->indexFromItem(body)));
        } else if (kind == 3 && body) {
            body->setData(renames.at(random.bounded(renames.size())), Qt::EditRole);
        } else if (kind == 4 && body) {
            body->setNameDirect(renames.at(random.bounded(renames.size())));
        } else if (kind == 5 && body) {
            model->deleteElement(body);
        } else if (kind == 6) {
            // QUndoStack ignores an undo or redo that has nothing to act on, so neither needs a
            // check first.
            model->undoStack()->undo();
        } else if (kind == 7) {
            model->undoStack()->redo();
        } else if (kind == 8 && step % 5 == 0) {
            // The loaded model has to know the names from the project file alone, with no edits of
            // its own to learn them from. Assigning it destroys the old model and its history.
            const QString project = dir.filePath("names.okr");
            QVERIFY(ProjectFileWriter().write(project, model.get()));
            model = ProjectFileReader().load(project);
            QVERIFY(model);
        }
        QStringList asked = probes;
        // Drawn afresh, because the step may have removed the earlier body or replaced the whole
        // model.
        if (Element *other = randomBody())
            asked << other->name();
        for (const QString &candidate : std::as_const(asked))
            QCOMPARE(model->uniqueName(candidate), nameByRowWalk(*model, candidate));
    }
}

// The name of one new body comes from the names that share its base, not from every row.
void TestElementListModel::oneAddReadsNoOtherName_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("10") << 10;
    QTest::newRow("1000") << 1000;
}

// Measures cost by the model's count of names read instead of by time, which makes the result
// exact. The same two reads are expected with 10 rows and with 1000.
void TestElementListModel::oneAddReadsNoOtherName()
{
    QFETCH(int, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath("tree.png");
    QVERIFY(writeImage(path, 4, 4));
    ElementListModel model;
    // These rows share a base, but not the one of the file added below, so their names should stay
    // unread.
    for (int i = 0; i < rows; ++i)
        addBody(model, QStringLiteral("body (%1)").arg(i));
    addBody(model, "tree");
    // Taken once the rows are in place, so reads made while filling the model do not count.
    const quint64 before = model.namesRead();
    QVERIFY(model.addSpriteFromFile(path));
    // The filler takes rows 0 to rows - 1 and the plain "tree" takes row rows, so the added body
    // is at rows + 1.
    QCOMPARE(model.elementAt(rows + 1)->name(), QStringLiteral("tree (2)"));
    // The candidate's and the new row's own.
    QCOMPARE(model.namesRead() - before, quint64(2));
}

// The same image may back several bodies: the second add is not refused or merged, but gets the
// next counter and an undo step of its own.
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

// A clone goes to the end and counts on from the shared base, so copying "tree (2)" gives "tree
// (3)" and not "tree (2) (2)".
void TestElementListModel::cloneGetsNextCounter()
{
    ElementListModel model;
    addBody(model, "tree");
    addBody(model, "tree (2)");
    QVERIFY(model.cloneElement(model.index(1, 0)));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.elementAt(2)->name(), QString("tree (3)"));
    QCOMPARE(model.undoStack()->text(0), QString("clone body"));
    // An index that names no row is refused.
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
    // Lists the image without making it current, as the null name checked below confirms.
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
    // Pushing a step while the clone is undone makes the stack drop the clone step for good.
    other->setName("stone");
    // Only the rename is left to undo. A leftover image step would act here on a body that is no
    // longer in the document.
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
    // A row of -1 is Qt's way of saying that the drop was not aimed between rows. True means only
    // that the drop was taken; the rows come later.
    QVERIFY(model.dropMimeData(&data, Qt::CopyAction, -1, 0, QModelIndex()));
    // What was dropped is looked at off the window's thread first.
    QTRY_VERIFY(!model.isTakingDrops());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.elementAt(0)->name(), QString("a"));
    // The gif in the folder adds neither a row nor a step.
    QCOMPARE(model.undoStack()->count(), 1);
}

void TestElementListModel::dropEdgeCases()
{
    QTemporaryDir dir;
    QVERIFY(writeImage(dir.filePath("a.png"), 4, 4));
    ElementListModel model;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath("a.png"))});
    // Qt expects an ignored drop to be reported as handled, though nothing is added.
    QVERIFY(model.dropMimeData(&data, Qt::IgnoreAction, 0, 0, QModelIndex()));
    // The model has a single column, so a drop into column 1 is refused.
    QVERIFY(!model.dropMimeData(&data, Qt::CopyAction, 0, 1, QModelIndex()));
    QMimeData text;
    text.setText("a.png");
    // A file name as plain text is no drop; the data must carry URLs.
    QVERIFY(!model.dropMimeData(&text, Qt::CopyAction, 0, 0, QModelIndex()));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.isModified());
}

// Files named like images that are none, and a named pipe that the image reader would wait on
// forever, add no body; one notice lists each of them with its reason.
void TestElementListModel::dropSkipsFilesThatAreNoImages()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("drop"));
    QVERIFY(writeImage(dir.filePath("drop/good.png"), 6, 4));
    QFile text(dir.filePath("drop/text.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not an image\n");
    text.close();
    QFile empty(dir.filePath("drop/empty.png"));
    // Opening for writing and closing at once leaves a file of zero bytes, which has an image's
    // name but no content.
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QStringList bad = {dir.filePath("drop/empty.png"), dir.filePath("drop/text.png")};
#ifdef Q_OS_UNIX
    // Listing a folder leaves pipes out; dropped by name, one reaches the model.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe.png")).constData(), 0600) == 0);
    bad.append(dir.filePath("pipe.png"));
#endif

    ElementListModel model;
    // Must listen before the drop starts, or the notice could be missed.
    QSignalSpy skipped(&model, &ElementListModel::spritesSkipped);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath("drop")), QUrl::fromLocalFile(dir.filePath("pipe.png"))});
    QVERIFY(model.dropMimeData(&data, Qt::CopyAction, -1, 0, QModelIndex()));
    // What was dropped is looked at off the window's thread first.
    QTRY_VERIFY(!model.isTakingDrops());

    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.elementAt(0)->name(), QString("good"));
    QCOMPARE(model.elementAt(0)->size(), QSize(6, 4));
    QCOMPARE(model.undoStack()->count(), 1);
    QCOMPARE(skipped.count(), 1);
    const QStringList lines = skipped.first().at(0).toStringList();
    QCOMPARE(lines.size(), bad.size());
    // Lines are found by their path, so their order within the notice is left open.
    for (const QString &path : bad) {
        const auto line = std::find_if(lines.cbegin(), lines.cend(), [&path](const QString &l) {
            return l.startsWith(QDir::toNativeSeparators(path) + ": ");
        });
        QVERIFY2(line != lines.cend(), qPrintable(path));
        // The 2 is the length of ": ", so a longer line has some reason after it.
        QVERIFY(line->size() > path.size() + 2);
    }

    // Adding one such file by name says why as well.
    QString reason;
    QVERIFY(!model.addSpriteFromFile(dir.filePath("drop/text.png"), &reason));
    QVERIFY(!reason.isEmpty());
    QCOMPARE(model.rowCount(), 1);
}

// A folder dropped as root/loop/.., where loop links elsewhere, is the folder the system enters;
// its files are named where they really are, so their images load.
void TestElementListModel::dropFolderThroughLinkAndParent()
{
    QTemporaryDir dir;
    // The link root/loop will lead to real/inner, whose parent is real. Shortening root/loop/.. as
    // text would give root instead, which holds no image.
    QVERIFY(QDir(dir.path()).mkpath("real/inner"));
    QVERIFY(QDir(dir.path()).mkdir("root"));
    QVERIFY(writeImage(dir.filePath("real/b.png"), 4, 4));
    if (!QFile::link(dir.filePath("real/inner"), dir.filePath("root/loop")))
        QSKIP("symbolic links cannot be made here");

    ElementListModel model;
    QSignalSpy skipped(&model, &ElementListModel::spritesSkipped);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath("root/loop/.."))});
    QVERIFY(model.dropMimeData(&data, Qt::CopyAction, -1, 0, QModelIndex()));
    // What was dropped is looked at off the window's thread first.
    QTRY_VERIFY(!model.isTakingDrops());
    QCOMPARE(skipped.count(), 0);
    QCOMPARE(model.rowCount(), 1);
    const Element *body = model.elementAt(0);
    // The body keeps the path with links resolved, real/b.png, not the one that went through
    // root/loop.
    QCOMPARE(body->currentImageName(), QFileInfo(dir.filePath("real/b.png")).canonicalFilePath());
    QVERIFY(body->isImageLoaded());
}

void TestElementListModel::flags()
{
    ElementListModel model;
    addBody(model, "a");
    // 35 is selectable (1), editable (2) and enabled (32) in Qt's item flags.
    QCOMPARE(int(model.flags(model.index(0, 0))), 35);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled));
    // The area outside the rows has drop enabled (8) and nothing else, so files can be dropped
    // there.
    QCOMPARE(int(model.flags(QModelIndex())), 8);
}

// The project is modified exactly while its history stands away from the saved state, or after a
// change the history cannot take back, until the next save.
void TestElementListModel::modifiedFlagRules()
{
    ElementListModel model;
    QSignalSpy changes(&model, &ElementListModel::modifiedChanged);
    Element *body = addBody(model, "a");
    // Stands for a save throughout this test: the current place in the history becomes the saved
    // state.
    model.setModified(false);
    QVERIFY(!model.isModified());
    changes.clear();

    model.setExportFileName("/out/data.json");
    QVERIFY(model.isModified());
    model.undoStack()->undo();
    QVERIFY(!model.isModified());
    model.undoStack()->redo();
    QVERIFY(model.isModified());
    // One signal each for the change, the undo and the redo, since each of them flipped the flag.
    QCOMPARE(changes.size(), 3);

    // Saved after the name: undoing it is an unsaved change, redoing it is the saved state again.
    model.setModified(false);
    // The saved state now lies ahead in the history, so stepping back is a change and stepping
    // forward ends it.
    model.undoStack()->undo();
    QVERIFY(model.isModified());
    model.undoStack()->redo();
    QVERIFY(!model.isModified());

    // An unchanged value is no step and no change.
    body->setName("a");
    QVERIFY(!model.isModified());
    // A new step after undoing past the saved state leaves that state out of reach.
    body->setName("b");
    // Saved at "b", then undone to "a". Naming it "c" drops the step that led to "b", so no undo
    // or redo can reach the saved state again, and the second undo to "a" still counts as
    // modified.
    model.setModified(false);
    model.undoStack()->undo();
    body->setName("c");
    QVERIFY(model.isModified());
    model.undoStack()->undo();
    QVERIFY(model.isModified());
    model.setModified(false);

    // A change outside the history (a repaired image path, another exporter) stays unsaved
    // whatever is undone, until the project is saved.
    model.setModified(true);
    body->setName("d");
    model.undoStack()->undo();
    QVERIFY(model.isModified());
    // An emptied QUndoStack counts as clean, so the model has to remember the outside change apart
    // from the stack.
    model.clearUndoStack();
    QVERIFY(model.isModified());
    model.setModified(false);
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
    // The step's text carries the name of the changed value.
    QCOMPARE(model.undoStack()->text(0), QString("value change (filter_bitfield)"));

    QTemporaryDir dir;
    ExporterSpec spec;
    spec.extraXml = "<global><parameter><name>scale</name><type>int</type><default>3</default></parameter></global>";
    auto exporter = makeExporter(dir, spec);
    model.setExporter(exporter.get());
    // Nothing was set for this name, so the value comes from the default that the exporter
    // declares.
    QCOMPARE(model.value("scale").toInt(), 3);
    QCOMPARE(model.exporterName(), QString("testexporter"));
    QCOMPARE(model.exporterDisplayName(), QString("testexporter display"));
}

void TestElementListModel::undoActions()
{
    ElementListModel model;
    // The caller owns the actions, hence the smart pointers. Their enabled state follows the stack
    // without further calls.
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

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included at the end.
QTEST_MAIN(TestElementListModel)
#include "tst_elementlistmodel.moc"

/*
 * Checks which objects GDeleter deletes, in what order and how often. Each Tracked object appends
 * its name to the shared list deleted from its destructor, and the tests compare that list with
 * the expected names. The list is emptied before each test, while the deleter returned by
 * GDeleter::instance() is shared by them. A batch runs from the event loop, which QTRY_COMPARE
 * keeps turning, or through a direct runDeletion() call.
 */
#include "gdeleter.h"
#include "gdeletelater.h"

#include <QTest>

namespace {

QStringList deleted;

// Records its deletion; may own another object, or hand a new one over while it dies.
class Tracked : public GDeleteLater
{
public:
    explicit Tracked(const QString &name) : m_name(name) {}
    ~Tracked() override
    {
        // The name is recorded before the owned object is deleted, so an owner stands ahead of its
        // child in the list.
        deleted.append(m_name);
        delete owned;
        if (handOver)
            GDeleter::instance()->enqueue(handOver);
    }

    Tracked *owned = nullptr;
    Tracked *handOver = nullptr;

private:
    QString m_name;
};

} // namespace

class TestGDeleter : public QObject
{
    Q_OBJECT

private slots:
    void init() { deleted.clear(); }
    // Qt Test runs the slots in declaration order, so this one has to stay ahead of the tests that
    // enqueue.
    void destroyingCreatesTheDeleter();
    void oneBatchInOrder();
    void handedOverTwiceDeletedOnce();
    void deletedDirectlyLeavesTheQueue();
    void ownedObjectLeavesTheBatch();
    void handedOverDuringABatch();
};

void TestGDeleter::destroyingCreatesTheDeleter()
{
    // Runs first: no deleter exists yet.
    { Tracked alone(QStringLiteral("alone")); }
    QVERIFY(GDeleter::instance());
    QCOMPARE(deleted, QStringList{"alone"});
}

void TestGDeleter::oneBatchInOrder()
{
    GDeleter *deleter = GDeleter::instance();
    deleter->enqueue(new Tracked(QStringLiteral("a")));
    // A null entry leaves no trace: the batch still gives a, b, c.
    deleter->enqueue(nullptr);
    deleter->enqueue(new Tracked(QStringLiteral("b")));
    deleter->enqueue(new Tracked(QStringLiteral("c")));
    QVERIFY(deleted.isEmpty());
    QCoreApplication::sendPostedEvents();
    QTest::qWait(0);
    QTRY_COMPARE(deleted, (QStringList{"a", "b", "c"}));
}

void TestGDeleter::handedOverTwiceDeletedOnce()
{
    auto *twice = new Tracked(QStringLiteral("twice"));
    GDeleter::instance()->enqueue(twice);
    GDeleter::instance()->enqueue(twice);
    QTRY_COMPARE(deleted, QStringList{"twice"});
    QTest::qWait(10);
    QCOMPARE(deleted, QStringList{"twice"});
}

void TestGDeleter::deletedDirectlyLeavesTheQueue()
{
    auto *object = new Tracked(QStringLiteral("direct"));
    GDeleter::instance()->enqueue(object);
    // The marker enqueued next shows when the batch has run; by then "direct" must be listed just
    // once.
    delete object;
    GDeleter::instance()->enqueue(new Tracked(QStringLiteral("marker")));
    QTRY_COMPARE(deleted, (QStringList{"direct", "marker"}));
}

void TestGDeleter::ownedObjectLeavesTheBatch()
{
    auto *owner = new Tracked(QStringLiteral("owner"));
    auto *child = new Tracked(QStringLiteral("child"));
    owner->owned = child;
    GDeleter::instance()->enqueue(owner);
    // The child waits in the same batch in which its owner's destructor deletes it.
    GDeleter::instance()->enqueue(child);
    QTRY_COMPARE(deleted, (QStringList{"owner", "child"}));
    QTest::qWait(10);
    QCOMPARE(deleted.size(), 2);
}

void TestGDeleter::handedOverDuringABatch()
{
    auto *first = new Tracked(QStringLiteral("first"));
    first->handOver = new Tracked(QStringLiteral("later"));
    GDeleter::instance()->enqueue(first);
    GDeleter::instance()->runDeletion();
    // The new object waits for the next single shot.
    QCOMPARE(deleted, QStringList{"first"});
    QTRY_COMPARE(deleted, (QStringList{"first", "later"}));
}

QTEST_GUILESS_MAIN(TestGDeleter)
#include "tst_gdeleter.moc"

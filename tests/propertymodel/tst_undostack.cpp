/*
 * Exercises the undo stack of a GProject: bulk macros, rollback, merging, clean state and the log
 * dump. init() gives each test a new project, and cleanup() destroys it and checks that no bulk
 * operation was left open. Tests on PropertyInt let setValue push the commands and count
 * notifications with a CountingObserver. Tests of merging and of the clean state build commands on
 * a plain Target instead, because there they can choose old value, new value, setter and flags
 * freely. ChangeManager and GLogServer are singletons shared by all tests, so what a test opens or
 * redirects there has to be put back.
 */
#include "bulkoperationcommands.h"
#include "changemanager.h"
#include "glogserver.h"
#include "gproject.h"
#include "propertyvalues.h"
#include "testsupportproperties.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

using IntCommand = GenericUndoCommand<PropertyT<qint32>, qint32>;

// An object with two setters, so that commands differing only in the setter can be made.
struct Target
{
    int a = 0;
    int b = 0;
    void setA(const int &value) { a = value; }
    void setB(const int &value) { b = value; }
};

// Lists direct children only, so a nested macro appears as its own text and its content stays
// hidden.
QStringList childTexts(const QUndoCommand *macro)
{
    QStringList texts;
    for (int i = 0; i < macro->childCount(); ++i)
        texts << macro->child(i)->text();
    return texts;
}

// Redirects the log to a temporary file while the action runs and returns the messages of the
// GUndoStack lines. The log is pointed elsewhere before the file is read, and the texts are copied
// out because the directory disappears on return.
QStringList logLines(const std::function<void()> &action)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    GLogServer::instance()->setLogFile(path);
    action();
    GLogServer::instance()->setLogFile(QString());
    QFile file(path);
    // An unreadable file yields an empty list, which fails the callers' comparisons, since they
    // expect at least the "-----" line.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // section() with start 3 drops the first three " | " fields and keeps everything after
        // them, so "x | y | z | clean index: 0" becomes "clean index: 0". A separator inside the
        // message itself survives.
        if (line.contains("GUndoStack"))
            texts << QString::fromUtf8(line).section(" | ", 3).trimmed();
    }
    return texts;
}

} // namespace

class TestUndoStack : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bulkMacroNotifiesEachPropertyOnce();
    void emptyBulkGuardLeavesTwoCommands();
    void rolledBackGuardLeavesNoTrace();
    void sharedGuardFinishesWithLastCopy();
    void plainGuardNestsWithoutBulk();
    void mergeRules_data();
    void mergeRules();
    void pushOfEqualValuesPushesNothing();
    void undoAndDiscardDropsRedoHistory();
    void effectivelyClean_data();
    void effectivelyClean();
    void dumpWritesTextsAndCleanIndex();

private:
    std::unique_ptr<GProject> m_project;
};

void TestUndoStack::init()
{
    // No property descriptions are needed, because the tests create their own properties on the
    // project.
    m_project = std::make_unique<GProject>(QList<PropertyDescription *>());
}

void TestUndoStack::cleanup()
{
    // The project goes first, since a failing QCOMPARE returns at once and would otherwise leave
    // it alive.
    m_project.reset();
    QCOMPARE(ChangeManager::instance().bulkDepth(), 0);
}

void TestUndoStack::bulkMacroNotifiesEachPropertyOnce()
{
    GProject *p = m_project.get();
    PropertyInt a(p, 1), b(p, 10);
    CountingObserver observer;
    a.addObserver(&observer);
    b.addObserver(&observer);
    GUndoStack *stack = p->undoStack();

    {
        // The guard's scope is the macro: it closes at the end of the block, and only then are the
        // observers told.
        GUndoMacroGuard guard = stack->beginMacroGuard("edit both", true);
        a.setValue(2, "a");
        a.setValue(3, "a");
        b.setValue(11, "b");
        // The new value can be read at once; only the notification waits.
        QCOMPARE(a.value(), 3);
        QCOMPARE(observer.total(), 0); // held back until the bulk operation ends
    }
    QCOMPARE(observer.count(&a), 1);
    QCOMPARE(observer.count(&b), 1);
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("edit both"));
    // The two changes of a merged inside the macro.
    QCOMPARE(childTexts(stack->command(0)),
             QStringList({"start bulk operation", "a", "b", "finish bulk operation"}));

    observer.reset();
    // A macro undoes its children in reverse, so "finish bulk operation" is undone first and
    // "start bulk operation" last. The depth of 0 checked below shows that the pair also balances
    // in this direction.
    stack->undo();
    QCOMPARE(a.value(), 1);
    QCOMPARE(b.value(), 10);
    QCOMPARE(observer.count(&a), 1);
    QCOMPARE(observer.count(&b), 1);
    QCOMPARE(ChangeManager::instance().bulkDepth(), 0);

    observer.reset();
    stack->redo();
    QCOMPARE(a.value(), 3);
    QCOMPARE(observer.count(&a), 1);
    QCOMPARE(observer.count(&b), 1);
}

void TestUndoStack::emptyBulkGuardLeavesTwoCommands()
{
    GUndoStack *stack = m_project->undoStack();
    PropertyInt a(m_project.get(), 1);
    CountingObserver observer;
    a.addObserver(&observer);
    {
        GUndoMacroGuard guard(stack, "nothing changed", true);
    }
    QCOMPARE(stack->count(), 1);
    // The two children are the start and finish commands, which stay on the stack even with
    // nothing between them. Undoing and redoing them must notify nobody.
    QCOMPARE(stack->command(0)->childCount(), 2);
    stack->undo();
    stack->redo();
    QCOMPARE(observer.total(), 0);
}

void TestUndoStack::rolledBackGuardLeavesNoTrace()
{
    GProject *p = m_project.get();
    PropertyInt a(p, 1), b(p, 10);
    GUndoStack *stack = p->undoStack();
    b.setValue(20, "before");
    // Marks index 1 as clean, so the isClean() check at the end can tell whether the rollback
    // really returned to this point.
    stack->setClean();

    {
        GUndoMacroGuard guard = stack->beginMacroGuard("to be dropped", true);
        a.setValue(5, "a");
        b.setValue(30, "b");
        // The guard is still destroyed at the end of the block and must add nothing then: the
        // stack keeps its single command "before".
        guard.rollBack();
    }
    QCOMPARE(a.value(), 1);
    QCOMPARE(b.value(), 20);
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->index(), 1);
    QCOMPARE(stack->text(0), QString("before"));
    // A plain undo would have left the macro available for redo; a rollback removes it.
    QVERIFY(!stack->canRedo());
    QVERIFY(stack->isClean());
}

void TestUndoStack::sharedGuardFinishesWithLastCopy()
{
    GUndoStack *stack = m_project->undoStack();
    PropertyInt a(m_project.get(), 1);
    QSharedPointer<GUndoMacroGuard> first = stack->beginSharedMacroGuard("shared", false);
    QSharedPointer<GUndoMacroGuard> second = first;
    a.setValue(2, "a");
    first.reset();
    QCOMPARE(stack->index(), 0); // still inside the macro
    // QUndoStack refuses undo while a macro is being composed, and its index moves only when the
    // macro ends.
    QVERIFY(!stack->canUndo());
    second.reset();
    QCOMPARE(stack->index(), 1);
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("shared"));
    // Without the bulk flag there are no start and finish commands, only the change of a.
    QCOMPARE(stack->command(0)->childCount(), 1);
}

void TestUndoStack::plainGuardNestsWithoutBulk()
{
    GUndoStack *stack = m_project->undoStack();
    PropertyInt a(m_project.get(), 1);
    {
        GUndoMacroGuard outer(stack, "outer", false);
        {
            GUndoMacroGuard inner(stack, "inner", false);
            a.setValue(2, "a");
        }
        a.setValue(3, "a");
    }
    QCOMPARE(stack->count(), 1);
    // The second change of a is not merged with the first, because its predecessor in the outer
    // macro is the macro "inner", not a command for a. Undo therefore steps from 3 over 2 to 1.
    QCOMPARE(childTexts(stack->command(0)), QStringList({"inner", "a"}));
    stack->undo();
    QCOMPARE(a.value(), 1);
}

void TestUndoStack::mergeRules_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("merges");
    QTest::newRow("continues the change") << "continues" << true;
    QTest::newRow("old value differs") << "gap" << false;
    QTest::newRow("other object, colliding id") << "object" << false;
    QTest::newRow("other setter") << "setter" << false;
    QTest::newRow("other instantiation") << "type" << false;
}

void TestUndoStack::mergeRules()
{
    QFETCH(QString, other);
    QFETCH(bool, merges);
    using TargetCommand = GenericUndoCommand<Target, int>;
    Target target, otherTarget;
    // The last two arguments say whether the command may merge and whether it counts as modifying.
    TargetCommand first(&target, &Target::setA, 1, 2, "first", true, true);

    std::unique_ptr<QUndoCommand> second;
    // Each refused row differs from the continuing command 2 to 3 in one respect; "gap" starts at
    // 5 although first ends at 2. The last row can pass a null target because second is only
    // offered for merging and never run.
    if (other == "continues")
        second.reset(new TargetCommand(&target, &Target::setA, 2, 3, "second", true, true));
    else if (other == "gap")
        second.reset(new TargetCommand(&target, &Target::setA, 5, 6, "second", true, true));
    else if (other == "object")
        second.reset(new TargetCommand(&otherTarget, &Target::setA, 2, 3, "second", true, true));
    else if (other == "setter")
        second.reset(new TargetCommand(&target, &Target::setB, 2, 3, "second", true, true));
    else
        second.reset(new IntCommand(nullptr, &PropertyT<qint32>::setValueWithoutUndo, 2, 3,
                                    "second", true, true));

    // Called directly, as the stack would on equal ids, so that even colliding ids are covered.
    QCOMPARE(first.mergeWith(second.get()), merges);
    // A merge takes over the new value and text of second, giving 1 to 3. A refused merge must
    // leave first as it was, 1 to 2, so undo ends at 1 either way.
    first.redo();
    QCOMPARE(target.a, merges ? 3 : 2);
    QCOMPARE(first.text(), merges ? QString("second") : QString("first"));
    first.undo();
    QCOMPARE(target.a, 1);

    QCOMPARE(first.id(), genericUndoMergeId(&target));
    TargetCommand unmergeable(&target, &Target::setA, 1, 2, "x", false, false);
    // QUndoStack never tries to merge a command whose id is -1.
    QCOMPARE(unmergeable.id(), -1);
    QVERIFY(!unmergeable.isModifying());
}

void TestUndoStack::pushOfEqualValuesPushesNothing()
{
    GUndoStack *stack = m_project->undoStack();
    QSignalSpy indexSpy(stack, &QUndoStack::indexChanged);
    Target target;
    pushGenericUndoCommand<Target, int>(stack, &target, &Target::setA, 4, 4, "same", false, true);
    QCOMPARE(stack->count(), 0);
    QCOMPARE(indexSpy.count(), 0);
    // The old value 4 is only stored for undo; target.a is still 0 until the push calls setA(5).
    pushGenericUndoCommand<Target, int>(stack, &target, &Target::setA, 4, 5, "changed", false, true);
    QCOMPARE(stack->count(), 1);
    QCOMPARE(target.a, 5); // pushing ran it
}

void TestUndoStack::undoAndDiscardDropsRedoHistory()
{
    GUndoStack *stack = m_project->undoStack();
    PropertyInt a(m_project.get(), 1), b(m_project.get(), 1);
    a.setValue(2, "a");
    b.setValue(2, "b");
    // Makes index 2 the clean one. Discarding the second command puts that index out of reach, so
    // the clean index must become -1.
    stack->setClean();
    stack->undoAndDiscard();
    QCOMPARE(b.value(), 1);
    QCOMPARE(stack->count(), 1);
    QVERIFY(!stack->canRedo());
    QCOMPARE(stack->cleanIndex(), -1);
}

// Four commands; the clean index and the current index are set per row.
void TestUndoStack::effectivelyClean_data()
{
    QTest::addColumn<QString>("commands"); // m modifying, n not, M a macro
    QTest::addColumn<int>("cleanIndex");   // -1: clean state made obsolete
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("clean");
    QTest::newRow("really clean") << "mmmm" << 4 << 4 << true;
    QTest::newRow("non-modifying between") << "mmnn" << 2 << 4 << true;
    // Going from 2 down to 0 crosses only the commands 0 and 1, so the modifying ones at 2 and 3
    // do not matter.
    QTest::newRow("undone below clean") << "nnmm" << 2 << 0 << true;
    QTest::newRow("modifying between") << "mmnm" << 2 << 4 << false;
    // A macro counts as modifying even though the only command in it is not.
    QTest::newRow("macro between") << "mmnM" << 2 << 4 << false;
    QTest::newRow("no clean state") << "nnnn" << -1 << 4 << false;
}

void TestUndoStack::effectivelyClean()
{
    QFETCH(QString, commands);
    QFETCH(int, cleanIndex);
    QFETCH(int, index);
    QFETCH(bool, clean);
    GUndoStack *stack = m_project->undoStack();
    Target target;
    for (int i = 0; i < commands.size(); ++i) {
        // Before command i is pushed the stack stands at index i, so setClean() records exactly
        // that number. This relies on the commands being unmergeable, as a merge would leave fewer
        // commands than letters.
        if (i == cleanIndex)
            stack->setClean();
        const QChar kind = commands.at(i);
        if (kind == 'M') {
            stack->beginMacro("macro");
            stack->push(new GenericUndoCommand<Target, int>(&target, &Target::setA, i, i + 1,
                                                            "in macro", false, false));
            stack->endMacro();
        } else {
            stack->push(new GenericUndoCommand<Target, int>(&target, &Target::setA, i, i + 1,
                                                            "c", false, kind == 'm'));
        }
    }
    // The loop stops at index 3, so a clean index of 4 has to be set after the last push.
    if (cleanIndex == commands.size())
        stack->setClean();
    // A new stack is clean at index 0, so having no clean state must be brought about explicitly.
    if (cleanIndex < 0) {
        stack->setClean();
        stack->resetClean();
    }
    stack->setIndex(index);
    // Confirms that the setup reached the intended clean index before the real check.
    QCOMPARE(stack->cleanIndex(), cleanIndex);
    QCOMPARE(stack->isEffectivelyClean(), clean);
}

void TestUndoStack::dumpWritesTextsAndCleanIndex()
{
    GUndoStack *stack = m_project->undoStack();
    // An empty stack still writes the separator and the clean index.
    QCOMPARE(logLines([stack] { stack->dump(); }), QStringList({"-----", "clean index: 0"}));

    PropertyInt a(m_project.get(), 1), b(m_project.get(), 1), c(m_project.get(), 1);
    a.setValue(2, "first");
    b.setValue(2, "second");
    c.setValue(2, "third");
    stack->undo(); // commands at and above the index are not listed
    QCOMPARE(logLines([stack] { stack->dump(); }),
             QStringList({"-----", "0 \"first\"", "1 \"second\"", "clean index: 0"}));
}

QTEST_GUILESS_MAIN(TestUndoStack)
#include "tst_undostack.moc"

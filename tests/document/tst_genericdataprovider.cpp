/*
 * Checks a keyed value store in which reads fall back to defaults and changes run as undo
 * commands. The tests send changes through setValue, which hands a command to the provider's
 * pushCommand; the stack runs it at once, and its redo or undo writes the store and raises
 * notifyChanged. setValueDirect, remove and setValues bypass that path, so tests use them to
 * prepare state without steps or notifications. The two counters tell the paths apart: pushes
 * counts commands handed over, notifications counts changes announced.
 */
#include "genericdataprovider.h"
#include "undogenericvaluechange.h"

#include <QTest>
#include <QUndoStack>

namespace {

// A provider the way the document uses one: commands go onto a stack that runs them at once,
// defaults come from a fixed table.
class StackProvider : public GenericDataProvider
{
public:
    void notifyChanged() override { ++notifications; }
    void pushCommand(QUndoCommand *command) override
    {
        ++pushes;
        // QUndoStack takes ownership of the command and calls its redo() inside push, so the new
        // value is already readable when setValue returns.
        stack.push(command);
    }
    // A key outside the table gives an invalid QVariant, which is how a lookup reports that there
    // is neither a stored value nor a default.
    QVariant defaultValue(const QString &key) const override { return defaults.value(key); }

    QUndoStack stack;
    QVariantHash defaults{{"friction", 0.2}};
    int notifications = 0;
    int pushes = 0;
};

} // namespace

class TestGenericDataProvider : public QObject
{
    Q_OBJECT

private slots:
    void lookupFallsBackToDefault();
    void storedInvalidHidesDefault();
    void unchangedValueIsNoStep();
    void changeUndoRedo();
    void absentKeySetToDefaultIsStillAStep();
    void twoChangesTwoSteps();
    void undoDisabledWritesSilently();
    void setValuesReplacesStore();
    void valuesIsACopy();
};

void TestGenericDataProvider::lookupFallsBackToDefault()
{
    StackProvider provider;
    QCOMPARE(provider.value("friction"), QVariant(0.2));
    QVERIFY(!provider.value("unknown").isValid());
    provider.setValueDirect("friction", 0.7);
    QCOMPARE(provider.value("friction"), QVariant(0.7));
    QCOMPARE(provider.notifications, 0);
}

void TestGenericDataProvider::storedInvalidHidesDefault()
{
    StackProvider provider;
    // A stored invalid value still counts as present, so the lookup stops there; the key has to be
    // removed before the default 0.2 shows again.
    provider.setValueDirect("friction", QVariant());
    QVERIFY(!provider.value("friction").isValid());
    provider.remove("friction");
    QCOMPARE(provider.value("friction"), QVariant(0.2));
}

void TestGenericDataProvider::unchangedValueIsNoStep()
{
    StackProvider provider;
    provider.setValueDirect("name", "crate");
    // Both calls end up holding a QString, since QVariant turns a char literal into one, so the
    // comparison sees equal values and no command is built.
    provider.setValue("name", QString("crate"));
    QCOMPARE(provider.pushes, 0);
    QCOMPARE(provider.stack.count(), 0);
    QCOMPARE(provider.notifications, 0);
}

void TestGenericDataProvider::changeUndoRedo()
{
    StackProvider provider;
    provider.setValueDirect("name", "crate");
    provider.setValue("name", QString("barrel"));
    QCOMPARE(provider.stack.count(), 1);
    QCOMPARE(provider.stack.text(0), QString("value change (name)"));
    QCOMPARE(provider.value("name"), QVariant("barrel"));
    QCOMPARE(provider.notifications, 1);

    // Undo and redo each announce a change too, so the count goes from 1 to 2 to 3.
    provider.stack.undo();
    QCOMPARE(provider.value("name"), QVariant("crate"));
    QCOMPARE(provider.notifications, 2);
    provider.stack.redo();
    QCOMPARE(provider.value("name"), QVariant("barrel"));
    QCOMPARE(provider.notifications, 3);
}

void TestGenericDataProvider::absentKeySetToDefaultIsStillAStep()
{
    StackProvider provider;
    // The effective value is 0.2 before and after, but the key is absent from the store, and that
    // alone makes this a step.
    provider.setValue("friction", 0.2);
    QCOMPARE(provider.pushes, 1);
    provider.stack.undo();
    // The former default is now stored explicitly; reading it gives the same as before.
    QVERIFY(provider.contains("friction"));
    QCOMPARE(provider.value("friction"), QVariant(0.2));

    provider.stack.clear();
    provider.remove("friction");
    provider.setValue("friction", 0.9);
    provider.stack.undo();
    // values() is read here instead of value() because its hash knows no defaults: finding 0.2 in
    // it proves that undo wrote the former default into the store.
    QCOMPARE(provider.values().value("friction"), QVariant(0.2));
}

void TestGenericDataProvider::twoChangesTwoSteps()
{
    StackProvider provider;
    provider.setValue("density", 1.0);
    provider.setValue("density", 2.0);
    QCOMPARE(provider.stack.count(), 2);
    // Same key and same text, yet the two commands stay separate; merging them would lose the stop
    // at 1.0 checked below.
    QCOMPARE(provider.stack.text(0), provider.stack.text(1));
    provider.stack.undo();
    QCOMPARE(provider.value("density"), QVariant(1.0));
    provider.stack.undo();
    QVERIFY(!provider.value("density").isValid());
    // Before the first change the key had neither value nor default, so undo stores an invalid
    // QVariant rather than removing the key.
    QVERIFY(provider.contains("density"));
}

void TestGenericDataProvider::undoDisabledWritesSilently()
{
    StackProvider provider;
    provider.setUndoEnabled(false);
    provider.setValue("density", 3.0);
    QCOMPARE(provider.value("density"), QVariant(3.0));
    QCOMPARE(provider.pushes, 0);
    QCOMPARE(provider.notifications, 0);
    provider.setUndoEnabled(true);
    provider.setValue("density", 4.0);
    QCOMPARE(provider.pushes, 1);
}

void TestGenericDataProvider::setValuesReplacesStore()
{
    StackProvider provider;
    provider.setValueDirect("friction", 0.5);
    provider.setValueDirect("name", "crate");
    provider.setValues({{"name", "box"}});
    QCOMPARE(provider.value("name"), QVariant("box"));
    // The key is missing from the new hash, so its stored 0.5 is dropped and the default answers
    // again.
    QCOMPARE(provider.value("friction"), QVariant(0.2));
    QCOMPARE(provider.pushes, 0);
    QCOMPARE(provider.notifications, 0);
}

void TestGenericDataProvider::valuesIsACopy()
{
    StackProvider provider;
    provider.setValueDirect("name", "crate");
    const QVariantHash copy = provider.values();
    provider.setValueDirect("name", "barrel");
    QCOMPARE(copy.value("name"), QVariant("crate"));
}

QTEST_GUILESS_MAIN(TestGenericDataProvider)
#include "tst_genericdataprovider.moc"

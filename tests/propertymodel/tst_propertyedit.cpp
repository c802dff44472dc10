/*
 * Checks when a property editor redraws and which of its three displays it picks. A test editor
 * derived from the base writes each chosen display to a log. Binding properties refreshes
 * immediately; a later change in a bound property only marks an update as pending and leaves the
 * refresh to a zero-delay shot, so tests compare the log before and after running the event loop.
 */
#include "gproject.h"
#include "propertydescription.h"
#include "propertyedit.h"
#include "propertyvalues.h"

#include <QLabel>
#include <QTest>
#include <memory>

namespace {

// Logs which display the base chose; the log outlives the editor.
class LoggingEdit : public PropertyEdit
{
public:
    LoggingEdit(PropertyDescription *description, GProject *project, QStringList *log)
        : PropertyEdit(description, project), m_log(log)
    {
    }

    QWidget *editorWidget() const override { return widget; }
    // Compares the bound properties with the first one. With nothing bound the loop body is not
    // entered, so first() is not called on an empty list and the result is false.
    bool hasMultipleValues() const override
    {
        const QList<Property *> bound = properties();
        for (Property *property : bound) {
            if (!property->valueEquals(bound.first()))
                return true;
        }
        return false;
    }
    void showNoValue() override { m_log->append("none"); }
    void showValue() override { m_log->append("value"); }
    void showMultipleValues() override { m_log->append("multiple"); }

    using PropertyEdit::multipleValuesText;
    using PropertyEdit::updateToolTip;
    QWidget *widget = nullptr;

private:
    QStringList *m_log;
};

// Lets the 0 ms single shots of the editors run.
void runEventLoop()
{
    // qWait() processes events while it waits, so shots already due are run before it returns.
    QTest::qWait(10);
}

} // namespace

class TestPropertyEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setPropertiesRefreshesAtOnce();
    void manyChangesGiveOneRefresh();
    void rebindingStopsFollowingOldProperties();
    void directRefreshLeavesTimerRunning();
    void destroyedEditorNeverRefreshes();
    void toolTip_data();
    void toolTip();

private:
    std::unique_ptr<PropertyDescriptionT<qint32>> m_description;
    std::unique_ptr<GProject> m_project;
    std::unique_ptr<PropertyInt> m_a;
    std::unique_ptr<PropertyInt> m_b;
    QStringList m_log;
};

void TestPropertyEdit::init()
{
    m_description = std::make_unique<PropertyDescriptionT<qint32>>("count", "Count", "How many", 0);
    m_project = std::make_unique<GProject>(QList<PropertyDescription *>());
    m_a = std::make_unique<PropertyInt>(m_project.get(), 1);
    m_b = std::make_unique<PropertyInt>(m_project.get(), 1);
    m_log.clear();
}

void TestPropertyEdit::cleanup()
{
    m_a.reset();
    m_b.reset();
    m_project.reset();
}

void TestPropertyEdit::setPropertiesRefreshesAtOnce()
{
    LoggingEdit edit(m_description.get(), m_project.get(), &m_log);
    QCOMPARE(edit.multipleValuesText(), QString("multiple values"));
    QVERIFY(!edit.isUpdatePending());
    QCOMPARE(edit.description(), m_description.get());
    QCOMPARE(edit.project(), m_project.get());

    // Both hold 1, so one common value is shown without the event loop having run.
    edit.setProperties({m_a.get(), m_b.get()});
    QCOMPARE(m_log, QStringList({"value"}));
    // Now 1 and 2 are bound; the change is logged only once the loop runs, as multiple.
    m_b->setValueWithoutUndo(2);
    runEventLoop();
    QCOMPARE(m_log, QStringList({"value", "multiple"}));

    // An empty list unregisters and shows nothing at once.
    edit.setProperties({});
    QCOMPARE(m_log.last(), QString("none"));
    m_a->setValueWithoutUndo(5);
    QVERIFY(!edit.isUpdatePending());
    runEventLoop();
    QCOMPARE(m_log.size(), 3);
}

void TestPropertyEdit::manyChangesGiveOneRefresh()
{
    LoggingEdit edit(m_description.get(), m_project.get(), &m_log);
    edit.setProperties({m_a.get(), m_b.get()});
    m_log.clear();
    for (int i = 0; i < 5; ++i) {
        m_a->setValue(10 + i, "a");
        m_b->setValue(10 + i, "b");
    }
    // Ten changes are waiting behind a single pending flag. The refresh reads the values when it
    // runs, finds 14 and 14, and logs one value; intermediate pairs such as 10 and 1 are not
    // shown.
    QVERIFY(edit.isUpdatePending());
    QVERIFY(m_log.isEmpty());
    runEventLoop();
    QCOMPARE(m_log, QStringList({"value"}));
    QVERIFY(!edit.isUpdatePending());

    // Undo and redo reach the editor the same way.
    m_project->undoStack()->undo();
    // The latest step took m_b from 13 to 14, so undoing it leaves 14 against 13.
    runEventLoop();
    QCOMPARE(m_log, QStringList({"value", "multiple"}));
}

void TestPropertyEdit::rebindingStopsFollowingOldProperties()
{
    LoggingEdit edit(m_description.get(), m_project.get(), &m_log);
    edit.setProperties({m_a.get()});
    edit.setProperties({m_b.get()});
    m_log.clear();
    // m_a is no longer bound, so its change must not schedule anything, while m_b's does.
    m_a->setValueWithoutUndo(7);
    QVERIFY(!edit.isUpdatePending());
    m_b->setValueWithoutUndo(7);
    QVERIFY(edit.isUpdatePending());
    runEventLoop();
    QCOMPARE(m_log, QStringList({"value"}));
}

void TestPropertyEdit::directRefreshLeavesTimerRunning()
{
    LoggingEdit edit(m_description.get(), m_project.get(), &m_log);
    edit.setProperties({m_a.get()});
    m_log.clear();
    m_a->setValueWithoutUndo(3);
    // The direct refresh clears the pending flag but does not cancel the queued shot, which still
    // fires and gives the second value entry.
    edit.refresh();
    QVERIFY(!edit.isUpdatePending());
    runEventLoop();
    QCOMPARE(m_log, QStringList({"value", "value"}));
}

void TestPropertyEdit::destroyedEditorNeverRefreshes()
{
    auto edit = std::make_unique<LoggingEdit>(m_description.get(), m_project.get(), &m_log);
    edit->setProperties({m_a.get()});
    m_log.clear();
    m_a->setValueWithoutUndo(4);
    QVERIFY(edit->isUpdatePending());
    // Destroyed with a shot still queued, which must then not reach the editor or write to the
    // log.
    edit.reset();
    runEventLoop();
    QVERIFY(m_log.isEmpty());
    // Nor does the gone editor hear of later changes.
    m_a->setValueWithoutUndo(5);
}

void TestPropertyEdit::toolTip_data()
{
    QTest::addColumn<QString>("descriptionTip");
    QTest::addColumn<bool>("withWidget");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tip set") << "How many" << true << "How many";
    QTest::newRow("empty tip leaves widget's own") << "" << true << "own tip";
    QTest::newRow("no widget") << "How many" << false << "own tip";
}

void TestPropertyEdit::toolTip()
{
    QFETCH(QString, descriptionTip);
    QFETCH(bool, withWidget);
    QFETCH(QString, expected);
    PropertyDescriptionT<qint32> description("count", "Count", descriptionTip, 0);
    LoggingEdit edit(&description, m_project.get(), &m_log);
    QLabel label;
    label.setToolTip("own tip");
    // With no widget the update has nothing to act on and must not dereference null; the label
    // then keeps its own tip.
    edit.widget = withWidget ? &label : nullptr;
    edit.updateToolTip();
    QCOMPARE(label.toolTip(), expected);
}

// Unlike the tests of the model, this one creates a QLabel, which needs a full application object.
QTEST_MAIN(TestPropertyEdit)
#include "tst_propertyedit.moc"

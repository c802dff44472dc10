/*
 * Tests an editor that shows one QPointF property, or several at once, in an x and a y spin box.
 * Each test starts from the project, parent widget and editor that init() builds, binds properties
 * made by points(), and then changes either a box or a property. Results are read from the
 * property values and from the project's undo stack, which must gain one step per real edit and
 * none for mere display. A change on the property side reaches the boxes only after the event loop
 * has run.
 */
#include "gproject.h"
#include "propertypointfedit.h"
#include "propertyvalues.h"
#include "theme.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

namespace {

// Lets the editor's 0 ms redisplay run.
void runEventLoop()
{
    // qWait() keeps processing events for the whole 10 ms, so a zero timer that is already pending
    // fires before it returns.
    QTest::qWait(10);
}

// Goes from the label up to its parent and takes the first spin box found below that. This works
// only while each label shares a parent with just its own box; under one common parent "x:" and
// "y:" would yield the same box. Returns null when no label has that text.
QDoubleSpinBox *boxBehind(QWidget *container, const QString &label)
{
    for (QLabel *candidate : container->findChildren<QLabel *>()) {
        if (candidate->text() == label)
            return candidate->parentWidget()->findChild<QDoubleSpinBox *>();
    }
    return nullptr;
}

} // namespace

class TestPropertyPointFEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsEmptyAndDisabled();
    void singlePropertyShowsAndEdits();
    void disagreeingCoordinateStaysEmpty();
    void onlyPropertiesThatDifferChange();
    void valueAllHoldLeavesNoUndoStep();
    void redisplayRecordsNothing();
    void stepFollowsDecimals_data();
    void stepFollowsDecimals();
    void wheelLeavesValueAlone();
    void containerDeletedByParent();
    void look();

private:
    // The returned pointers are borrowed: m_points owns the properties until cleanup(), and
    // growing the vector moves only the owners, not the properties.
    QList<Property *> points(std::initializer_list<QPointF> values);
    void makeEdit(int decimals = 2);

    // The editor is built on a raw pointer to this, so it has to go before the description is
    // replaced.
    std::unique_ptr<PropertyDescriptionT<QPointF>> m_description;
    std::unique_ptr<GProject> m_project;
    std::vector<std::unique_ptr<PropertyPointF>> m_points;
    std::unique_ptr<QWidget> m_parent;
    std::unique_ptr<PropertyPointFEdit> m_edit;
    // Borrowed from the editor's widget tree. makeEdit() sets both again for each new editor, and
    // they dangle once that tree is deleted.
    QDoubleSpinBox *m_x = nullptr;
    QDoubleSpinBox *m_y = nullptr;
};

void TestPropertyPointFEdit::init()
{
    m_project = std::make_unique<GProject>(QList<PropertyDescription *>());
    m_parent = std::make_unique<QWidget>();
    makeEdit();
}

void TestPropertyPointFEdit::cleanup()
{
    // The editor goes first because it was given pointers to the parent, the description and the
    // project. The points go before the project they were created with.
    m_edit.reset();
    m_parent.reset();
    m_points.clear();
    m_project.reset();
}

void TestPropertyPointFEdit::makeEdit(int decimals)
{
    // The next statement destroys the old description, so the editor using it must already be
    // gone.
    m_edit.reset();
    // The limits differ per axis, 100 for x and 200 for y, so a mix-up of the two coordinates
    // shows in startsEmptyAndDisabled().
    m_description = std::make_unique<PropertyDescriptionT<QPointF>>(
        "anchor", "Anchor", "Where the body is held", QPointF(), QPointF(-100, -200),
        QPointF(100, 200), decimals);
    m_edit = std::make_unique<PropertyPointFEdit>(m_parent.get(), m_description.get(),
                                                  m_project.get());
    m_x = boxBehind(m_edit->editorWidget(), "x:");
    m_y = boxBehind(m_edit->editorWidget(), "y:");
    QVERIFY(m_x && m_y && m_x != m_y);
}

QList<Property *> TestPropertyPointFEdit::points(std::initializer_list<QPointF> values)
{
    QList<Property *> result;
    for (const QPointF &value : values) {
        m_points.push_back(std::make_unique<PropertyPointF>(m_project.get(), value));
        result.append(m_points.back().get());
    }
    return result;
}

void TestPropertyPointFEdit::startsEmptyAndDisabled()
{
    QCOMPARE(m_edit->editorWidget()->parentWidget(), m_parent.get());
    QCOMPARE(m_edit->editorWidget()->toolTip(), QString("Where the body is held"));
    QCOMPARE(m_x->minimum(), -100.0);
    QCOMPARE(m_y->maximum(), 200.0);
    for (QDoubleSpinBox *box : {m_x, m_y}) {
        QVERIFY(!box->isEnabled());
        QVERIFY(box->text().isEmpty());
    }
    // Binding and then unbinding must lead back to the blank, disabled state and not leave the 1
    // standing.
    m_edit->setProperties(points({QPointF(1, 2)}));
    m_edit->setProperties({});
    QVERIFY(!m_x->isEnabled());
    QVERIFY(m_x->text().isEmpty());
}

void TestPropertyPointFEdit::singlePropertyShowsAndEdits()
{
    const QList<Property *> bound = points({QPointF(1.5, -2.25)});
    m_edit->setProperties(bound);
    QVERIFY(m_x->isEnabled() && m_y->isEnabled());
    QCOMPARE(m_x->value(), 1.5);
    QCOMPARE(m_y->value(), -2.25);
    // Filling the boxes with 1.5 and -2.25 must not count as an edit.
    QCOMPARE(m_project->undoStack()->count(), 0);

    m_x->setValue(7.0); // as typing does
    auto *point = static_cast<PropertyPointF *>(bound.first());
    QCOMPARE(point->value(), QPointF(7.0, -2.25));
    GUndoStack *stack = m_project->undoStack();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("'Anchor' change"));

    runEventLoop();
    // The redisplay that follows the edit must not push a second command.
    QCOMPARE(stack->count(), 1);
    stack->undo();
    runEventLoop();
    QCOMPARE(point->value(), QPointF(1.5, -2.25));
    QCOMPARE(m_x->value(), 1.5);
    // An undone command still counts, so 1 means that neither the undo nor the redisplay pushed
    // another.
    QCOMPARE(stack->count(), 1);
}

void TestPropertyPointFEdit::disagreeingCoordinateStaysEmpty()
{
    // All three agree on x = 1, so that box shows it. The y values 10, 20 and 30 differ, so that
    // box is blank but stays enabled to take a common value.
    const QList<Property *> bound = points({QPointF(1, 10), QPointF(1, 20), QPointF(1, 30)});
    m_edit->setProperties(bound);
    QCOMPARE(m_x->value(), 1.0);
    QVERIFY(!m_x->text().isEmpty());
    QVERIFY(m_y->text().isEmpty());
    QVERIFY(m_y->isEnabled());

    m_y->setValue(50.0);
    GUndoStack *stack = m_project->undoStack();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("'Anchor' change (3x)"));
    for (Property *property : bound)
        QCOMPARE(static_cast<PropertyPointF *>(property)->value(), QPointF(1, 50));

    runEventLoop();
    QCOMPARE(m_y->value(), 50.0);
    // One undo gives each property its own y back, here 20 for the second, so the coordinates
    // disagree again and the box turns blank.
    stack->undo();
    runEventLoop();
    QCOMPARE(static_cast<PropertyPointF *>(bound.at(1))->value(), QPointF(1, 20));
    QVERIFY(m_y->text().isEmpty());
}

void TestPropertyPointFEdit::onlyPropertiesThatDifferChange()
{
    const QList<Property *> bound = points({QPointF(4, 0), QPointF(4, 0), QPointF(9, 0)});
    m_edit->setProperties(bound);
    QVERIFY(m_x->text().isEmpty());
    // Calls the slot directly, since a spin box emits nothing when setValue() gets the number it
    // already holds.
    m_edit->xChanged(4.0);
    GUndoStack *stack = m_project->undoStack();
    QCOMPARE(stack->count(), 1);
    // Two of the three already have x = 4. Only the 9 changes, so the text carries no "(3x)"
    // count.
    QCOMPARE(stack->text(0), QString("'Anchor' change"));
    // The macro holds the bulk brackets and the one changed property.
    QCOMPARE(stack->command(0)->childCount(), 3);
    QCOMPARE(static_cast<PropertyPointF *>(bound.at(2))->value(), QPointF(4, 0));
}

void TestPropertyPointFEdit::valueAllHoldLeavesNoUndoStep()
{
    // The points differ in y only. Setting x to 4 changes none of them, and not even an empty
    // macro may be pushed.
    m_edit->setProperties(points({QPointF(4, 1), QPointF(4, 2)}));
    m_edit->xChanged(4.0);
    QCOMPARE(m_project->undoStack()->count(), 0);
}

void TestPropertyPointFEdit::redisplayRecordsNothing()
{
    const QList<Property *> bound = points({QPointF(1, 1)});
    m_edit->setProperties(bound);
    static_cast<PropertyPointF *>(bound.first())->setValueWithoutUndo(QPointF(3, 4));
    runEventLoop();
    QCOMPARE(m_x->value(), 3.0);
    QCOMPARE(m_y->value(), 4.0);
    QCOMPARE(m_project->undoStack()->count(), 0);
}

// The step stays 1.0 up to three decimals and drops to 0.1 at four.
void TestPropertyPointFEdit::stepFollowsDecimals_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("step");
    QTest::newRow("2 decimals") << 2 << 1.0;
    QTest::newRow("3 decimals") << 3 << 1.0;
    QTest::newRow("4 decimals") << 4 << 0.1;
}

void TestPropertyPointFEdit::stepFollowsDecimals()
{
    QFETCH(int, decimals);
    QFETCH(double, step);
    // Replaces the two-decimal editor from init(); m_x and m_y now point into the new one.
    makeEdit(decimals);
    QCOMPARE(m_x->decimals(), decimals);
    QCOMPARE(m_x->singleStep(), step);
    QCOMPARE(m_y->singleStep(), step);
}

void TestPropertyPointFEdit::wheelLeavesValueAlone()
{
    m_edit->setProperties(points({QPointF(2, 2)}));
    m_parent->show();
    // An angle delta of 120 is one notch of an ordinary wheel. If the box took it, its step of 1.0
    // would turn 2.0 into 3.0.
    QWheelEvent wheel(QPointF(5, 5), m_x->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_x, &wheel);
    QCOMPARE(m_x->value(), 2.0);
    QCOMPARE(m_project->undoStack()->count(), 0);
}

void TestPropertyPointFEdit::containerDeletedByParent()
{
    const QList<Property *> bound = points({QPointF(1, 1)});
    m_edit->setProperties(bound);
    // The container is a child of m_parent and dies with it while the editor object lives on, so
    // the editor has to notice the loss.
    m_parent.reset();
    QCOMPARE(m_edit->editorWidget(), nullptr);
    // A later change must not reach the boxes that went with the container.
    static_cast<PropertyPointF *>(bound.first())->setValueWithoutUndo(QPointF(2, 2));
    runEventLoop();
    // Unbinding and destroying must both work without the boxes. Later cleanup() finds null
    // pointers, on which reset() does nothing.
    m_edit->setProperties({});
    m_edit.reset();
}

// Writes the editor in the light and the dark palette for a person to look at.
void TestPropertyPointFEdit::look()
{
    const QString path = qEnvironmentVariable("OSTREL_GRAB_DIR");
    if (path.isEmpty())
        QSKIP("set OSTREL_GRAB_DIR to write pictures of the editor");
    // Equal x and different y put a filled and a blank box into the same picture.
    m_edit->setProperties(points({QPointF(12.5, 3), QPointF(12.5, 4)}));
    auto *layout = new QVBoxLayout(m_parent.get());
    layout->addWidget(m_edit->editorWidget());
    m_parent->resize(320, 40);
    m_parent->show();
    QVERIFY(m_parent->grab().save(path + "/propertypointfedit-light.png"));
    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette());
    // Lets the widgets handle the palette change before the second picture is taken.
    QCoreApplication::processEvents();
    QVERIFY(m_parent->grab().save(path + "/propertypointfedit-dark.png"));
    // The palette belongs to the application, not to the fixture, so cleanup() would not put it
    // back.
    QApplication::setPalette(light);
}

QTEST_MAIN(TestPropertyPointFEdit)
#include "tst_propertypointfedit.moc"

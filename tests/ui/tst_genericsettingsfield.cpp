/*
 * Checks that a GenericSettingsField builds the right widgets from a list of exporter parameters
 * and moves values both ways between those widgets and a data provider. The tests follow one path:
 * setParameters() builds disabled widgets inside a box, setGenericDataProvider() enables and fills
 * them, and an edit reaches the provider as a step on the project's undo stack. That stack is the
 * main yardstick: filling must leave it empty, an edit must add one step, and undoing must bring
 * back the earlier value. Two tests also connect the model's globalValueChanged to refreshData(),
 * so that an edit reloads the very widgets it came from.
 */
#include "exporterparameter.h"
#include "genericparameterwidgets.h"
#include "gsidebarbox.h"
#include "testsupportpanels.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <limits>

// The generated parameter panels over every shipped exporter: the right widget per parameter,
// loading that writes nothing, and one undo step per edit.
class TestGenericSettingsField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs a slot ending in _data to fill the table for the slot of the same name, so the
    // two names must stay in step.
    void widgetsAndEdits_data();
    void widgetsAndEdits();
    void rebuildHidesEmptyBox();
    void unsignedValuesKeepTheirRange_data();
    void unsignedValuesKeepTheirRange();
    void bitNamesAreGlobalValues();
    void reloadWhileTypingKeepsTheCursor();
    void nullProviderDisables();
};

namespace {

// Unscoped on purpose of use: the values travel through an int column of the data table and are
// matched against plain ints in the two switches below.
enum Scope { Global, Body, FixtureScope };

// The three lists an exporter declares, picked by scope. Anything other than Global or Body falls
// through to the fixture list.
QList<ExporterParameter *> parametersOf(Exporter *exporter, int scope)
{
    switch (scope) {
    case Global:
        return exporter->globalParameters();
    case Body:
        return exporter->bodyParameters();
    default:
        return exporter->fixtureParameters();
    }
}

// Must pick by the same rule as parametersOf(), or a panel would edit values on the wrong object.
// For global parameters the provider is the model itself, not one of its elements.
GenericDataProvider *providerOf(panels::Project &project, int scope)
{
    switch (scope) {
    case Global:
        return &project.model;
    case Body:
        return project.body;
    default:
        return project.fixture;
    }
}

// The class each parameter must get, with bit masks folded into their bit-field editor.
QStringList expectedKinds(const QList<ExporterParameter *> &params)
{
    QStringList kinds;
    // True from a parameter of type "bitfield" until the next ordinary parameter. One such
    // parameter followed by two masks gives the single entry "GenericBitField++".
    bool inBitField = false;
    for (const ExporterParameter *p : params) {
        if (p->isBitfield && p->type == QLatin1String("bitfield")) {
            kinds << QStringLiteral("GenericBitField");
            inBitField = true;
            continue;
        }
        if (p->isBitfield) {
            // Masks with no open bit field before them leave no entry. The test also ensures that
            // last() is the bit field's entry and that the list is not empty.
            if (inBitField)
                kinds.last() += QLatin1Char('+');
            continue;
        }
        // An ordinary parameter closes the bit field, so masks that come after it are not counted
        // to the earlier editor.
        inBitField = false;
        if (p->type == QLatin1String("float"))
            kinds << QStringLiteral("GenericDoubleSpinBox");
        else if (p->type == QLatin1String("int"))
            kinds << QStringLiteral("GenericSpinBox");
        else if (p->type == QLatin1String("uint") || p->type == QLatin1String("uint16"))
            kinds << QStringLiteral("GenericUIntSpinBox");
        else if (p->type == QLatin1String("bool"))
            kinds << QStringLiteral("GenericCheckBox");
        else if (p->type == QLatin1String("enum"))
            kinds << QStringLiteral("GenericComboBox");
        else
            kinds << QStringLiteral("GenericLineEdit");
    }
    return kinds;
}

// Spells a built widget the way expectedKinds() spells the wanted one: the class name from the
// meta object, plus one '+' for each member a bit field has taken in. A changed spelling has to be
// changed in both.
QString kindOf(GenericParameterHelper *helper)
{
    QString kind = QString::fromLatin1(dynamic_cast<QObject *>(helper)->metaObject()->className());
    if (auto *bits = dynamic_cast<GenericBitField *>(helper))
        kind += QString(bits->members().size(), QLatin1Char('+'));
    return kind;
}

} // namespace

void TestGenericSettingsField::initTestCase()
{
    // The tests below open projects on four exporters by name, so the run stops here if fewer are
    // loaded.
    QVERIFY(panels::loadBuiltInExporters().size() >= 4);
}

// Makes three rows per exporter, one for each scope, so four exporters give twelve. Scopes without
// parameters stay in, as they check the hidden box.
void TestGenericSettingsField::widgetsAndEdits_data()
{
    QTest::addColumn<QString>("exporter");
    QTest::addColumn<int>("scope");
    for (const QString &name : panels::loadBuiltInExporters()) {
        QTest::newRow(qPrintable(name + QStringLiteral("/global"))) << name << int(Global);
        QTest::newRow(qPrintable(name + QStringLiteral("/body"))) << name << int(Body);
        QTest::newRow(qPrintable(name + QStringLiteral("/fixture"))) << name << int(FixtureScope);
    }
}

void TestGenericSettingsField::widgetsAndEdits()
{
    QFETCH(QString, exporter);
    QFETCH(int, scope);
    panels::Project project(exporter);
    const QList<ExporterParameter *> params = parametersOf(project.model.exporter(), scope);
    GenericDataProvider *provider = providerOf(project, scope);

    // The box is declared before the field that works on it: locals are destroyed in reverse
    // order, so the box outlives the field.
    GSideBarBox box(QStringLiteral("Box"));
    GenericSettingsField field(&box);
    field.setParameters(params, &project.model);

    QStringList kinds;
    for (GenericParameterHelper *helper : field.parameterWidgets())
        kinds << kindOf(helper);
    // Compares whole lists, so a missing, surplus or misplaced widget fails as well as one of the
    // wrong class.
    QCOMPARE(kinds, expectedKinds(params));
    QCOMPARE(box.isHidden(), kinds.isEmpty());
    // Without a provider there is nothing to edit, so the widgets have to start disabled.
    for (GenericParameterHelper *helper : field.parameterWidgets())
        QVERIFY(!dynamic_cast<QWidget *>(helper)->isEnabled());

    // Filling the widgets from the document writes nothing into it.
    field.setGenericDataProvider(provider);
    QUndoStack *stack = project.model.undoStack();
    QCOMPARE(stack->count(), 0);
    QVERIFY(!project.model.isModified());
    QVariantHash initial;
    for (const ExporterParameter *p : params) {
        // The provider holds no value of its own for the parameter yet; what value() gives in that
        // state is kept for the comparison after the undo.
        QVERIFY2(!provider->contains(p->name), qPrintable(p->name));
        initial.insert(p->name, provider->value(p->name));
    }

    for (GenericParameterHelper *helper : field.parameterWidgets()) {
        auto *widget = dynamic_cast<QWidget *>(helper);
        QVERIFY(widget->isEnabled());
        // Not const, because a bit field edits one of its members and the key is then that
        // member's name.
        QString key = helper->parameter()->name;
        const int before = stack->count();
        // Stays invalid when no branch below knows the widget, so a new widget class fails at the
        // isValid() check instead of passing untested.
        QVariant expected;
        if (auto *spin = dynamic_cast<GenericSpinBox *>(helper)) {
            spin->stepUp();
            expected = spin->value();
        } else if (auto *spin = dynamic_cast<GenericUIntSpinBox *>(helper)) {
            spin->stepUp();
            expected = spin->value();
        } else if (auto *spin = dynamic_cast<GenericDoubleSpinBox *>(helper)) {
            // The result is read back from the spin box, which may round or clamp what it was
            // given.
            spin->setValue(spin->value() + 1.5);
            expected = spin->value();
        } else if (auto *check = dynamic_cast<GenericCheckBox *>(helper)) {
            check->click();
            expected = check->isChecked();
        } else if (auto *combo = dynamic_cast<GenericComboBox *>(helper)) {
            // With a single entry the step below would wrap to the same index and change nothing.
            // With three entries, index 2 goes on to 0.
            QVERIFY(combo->count() > 1);
            combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            expected = combo->currentData().toString();
        } else if (auto *line = dynamic_cast<GenericLineEdit *>(helper)) {
            line->setFocus();
            QTest::keyClick(line, Qt::Key_X);
            expected = line->text();
        } else if (auto *bits = dynamic_cast<GenericBitField *>(helper)) {
            QVERIFY(!bits->members().isEmpty());
            key = bits->members().first()->name;
            // Flipping bits always yields another value, whatever was there: 0 becomes 5, 1
            // becomes 4, 5 becomes 0. An unchanged value could not show that a step was added.
            const uint value = provider->value(key).toUInt() ^ 0x5u;
            bits->setValue(0, value);
            expected = value;
        }
        QVERIFY2(expected.isValid(), qPrintable(key));
        QCOMPARE(stack->count(), before + 1);
        QCOMPARE(stack->text(stack->count() - 1), QStringLiteral("value change (%1)").arg(key));
        // Compared as text, so the variant's type does not count here;
        // unsignedValuesKeepTheirRange() checks the type too.
        QCOMPARE(provider->value(key).toString(), expected.toString());
        QVERIFY(project.model.isModified());
    }

    // Undo walks back every edit.
    while (stack->canUndo())
        stack->undo();
    for (const ExporterParameter *p : params)
        QVERIFY2(provider->value(p->name) == initial.value(p->name), qPrintable(p->name));
}

void TestGenericSettingsField::rebuildHidesEmptyBox()
{
    panels::Project project(QStringLiteral("chipmunk-json"));
    GSideBarBox box(QStringLiteral("Global"));
    GenericSettingsField field(&box);
    // Set up before the first setParameters(), so that the count of 2 at the end covers both the
    // filling and the emptying.
    QSignalSpy layout(&field, &GenericSettingsField::layoutChanged);

    // These parameters come from another exporter than the project's own: the field shows the list
    // it is handed.
    field.setParameters(ExporterRegistry::findByName(QStringLiteral("box2d-json"))->globalParameters(),
                        &project.model);
    QVERIFY(!box.isHidden());
    QCOMPARE(field.labels().size(), field.parameterWidgets().size());

    // The chipmunk exporter has no global parameters.
    field.setParameters(project.model.exporter()->globalParameters(), &project.model);
    QVERIFY(box.isHidden());
    QVERIFY(field.parameterWidgets().isEmpty());
    QVERIFY(field.labels().isEmpty());
    QCOMPARE(layout.count(), 2);
}

void TestGenericSettingsField::unsignedValuesKeepTheirRange_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("keys"); // "up", "down" or a text typed over the field
    QTest::addColumn<QVariant>("expected"); // invalid: the stored value stays
    QTest::addColumn<int>("steps");

    // A default-constructed QVariant is invalid, which the test reads as "the stored value stays".
    const QVariant unchanged;
    QTest::newRow("uint largest, down") << "uint" << QVariant(4294967295u) << "4294967295" << "down"
                                        << QVariant(4294967294u) << 1;
    QTest::newRow("uint largest, up") << "uint" << QVariant(4294967295u) << "4294967295" << "up" << unchanged << 0;
    QTest::newRow("uint past int, up") << "uint" << QVariant(2147483647u) << "2147483647" << "up"
                                       << QVariant(2147483648u) << 1;
    QTest::newRow("uint zero, down") << "uint" << QVariant(0u) << "0" << "down" << unchanged << 0;
    // Each digit typed is an edit of its own: 4, 42, 429 and so on, hence ten steps for ten
    // digits. The row after this has nine, as its tenth digit is refused.
    QTest::newRow("uint typed largest") << "uint" << QVariant(7u) << "7" << "4294967295" << QVariant(4294967295u)
                                        << 10;
    // The last digit would pass the largest value: refused, the value stays as typed before it.
    QTest::newRow("uint typed past largest") << "uint" << QVariant(7u) << "7" << "4294967296"
                                             << QVariant(429496729u) << 9;
    // The uint16 rows hold plain int variants while the uint rows hold unsigned ones. The test
    // compares type ids, so the suffix on these literals matters.
    QTest::newRow("uint16 largest, up") << "uint16" << QVariant(65535) << "65535" << "up" << unchanged << 0;
    QTest::newRow("uint16 largest, down") << "uint16" << QVariant(65535) << "65535" << "down" << QVariant(65534)
                                          << 1;
    // Values the type cannot hold show as the nearest end and stay stored until the user edits.
    QTest::newRow("uint16 stored above") << "uint16" << QVariant(70000) << "65535" << "" << unchanged << 0;
    QTest::newRow("uint stored negative") << "uint" << QVariant(-1) << "0" << "" << unchanged << 0;
}

// An unsigned parameter shows, steps and stores its whole range; nothing is stored that the
// user did not change.
void TestGenericSettingsField::unsignedValuesKeepTheirRange()
{
    QFETCH(QString, type);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QString, keys);
    QFETCH(QVariant, expected);
    QFETCH(int, steps);

    panels::Project project(QStringLiteral("chipmunk-json"));
    // Built by hand instead of taken from an exporter. The field gets its address, so it is
    // declared ahead of the field and outlives it.
    ExporterParameter parameter;
    parameter.name = QStringLiteral("tag");
    parameter.displayName = QStringLiteral("Tag");
    parameter.type = type;
    // Has to come before the provider is set, which loads the widget, and must not add an undo
    // step, since the steps are counted below.
    project.fixture->setValueDirect(parameter.name, stored);
    GSideBarBox box(QStringLiteral("Fixture"));
    GenericSettingsField field(&box);
    field.setParameters({&parameter}, &project.model);
    field.setGenericDataProvider(project.fixture);
    // value(0) gives a null pointer on an empty list, so a missing widget fails the check below
    // instead of crashing.
    auto *spin = dynamic_cast<GenericUIntSpinBox *>(field.parameterWidgets().value(0));
    QVERIFY(spin);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(spin->text(), shown);
    // Showing a clamped value must not write it back: with 70000 stored the field reads 65535 and
    // the fixture still holds 70000.
    QCOMPARE(project.fixture->value(parameter.name), stored);

    // In rows with empty keys the focus is all the field gets, and that alone must not count as an
    // edit.
    spin->setFocus();
    if (keys == QLatin1String("up") || keys == QLatin1String("down")) {
        QTest::keyClick(spin, keys == QLatin1String("up") ? Qt::Key_Up : Qt::Key_Down);
    } else if (!keys.isEmpty()) {
        // The first digit then replaces the shown value instead of joining it.
        spin->selectAll();
        QTest::keyClicks(spin, keys);
    }
    QUndoStack *stack = project.model.undoStack();
    QCOMPARE(stack->count(), steps);
    const QVariant now = project.fixture->value(parameter.name);
    if (expected.isValid()) {
        QCOMPARE(now, expected);
        QCOMPARE(now.typeId(), expected.typeId());
        QCOMPARE(spin->text(), expected.toString());
    } else {
        QCOMPARE(now, stored);
    }
    while (stack->canUndo())
        stack->undo();
    // Holds for every row: a value outside the type's range comes back as it was stored, not as it
    // was shown.
    QCOMPARE(project.fixture->value(parameter.name), stored);
}

void TestGenericSettingsField::bitNamesAreGlobalValues()
{
    panels::Project project(QStringLiteral("box2d-json"));
    // The bit names live in the model under a global key, although the field below edits a
    // fixture.
    project.model.setValueDirect(QStringLiteral("filterBits"), QStringList{"player", "wall"});
    GSideBarBox box(QStringLiteral("Fixture"));
    GenericSettingsField field(&box);
    connect(&project.model, &ElementListModel::globalValueChanged, &field, &GenericSettingsField::refreshData);
    field.setParameters(project.model.exporter()->fixtureParameters(), &project.model);
    field.setGenericDataProvider(project.fixture);

    GenericBitField *bits = nullptr;
    // Keeps the first bit field found and passes over later ones.
    for (GenericParameterHelper *helper : field.parameterWidgets())
        bits = bits ? bits : dynamic_cast<GenericBitField *>(helper);
    QVERIFY(bits);
    QCOMPARE(bits->bitCount(), 16);
    QCOMPARE(bits->columnCount(), 2);
    QCOMPARE(project.model.undoStack()->count(), 0);

    QStringList renamed{"hero", "wall"};
    // Emitting the signal stands in for a user renaming a bit. The whole list of names travels,
    // and the field has to write it to the model, not to its own provider.
    emit bits->labelsChanged(renamed);
    // The write sets off a refresh through the connection above, and that refresh must not add a
    // second step.
    QCOMPARE(project.model.undoStack()->count(), 1);
    QCOMPARE(project.model.stringListValue(QStringLiteral("filterBits")), renamed);
    project.model.undoStack()->undo();
    QCOMPARE(project.model.stringListValue(QStringLiteral("filterBits")), (QStringList{"player", "wall"}));
}

// The Global box reloads at every change of the project's values, its own keystrokes included:
// typing in the middle of a text goes on where the cursor is, and Undo in the field takes back
// the project's last step, the text following it.
void TestGenericSettingsField::reloadWhileTypingKeepsTheCursor()
{
    panels::Project project(QStringLiteral("generic-json"));
    ExporterParameter parameter;
    parameter.name = QStringLiteral("title");
    parameter.displayName = QStringLiteral("Title");
    parameter.type = QStringLiteral("string");
    QWidget window;
    // Owned by the window through its parent; the field on the stack is declared after the window
    // and so goes first.
    auto *box = new GSideBarBox(QStringLiteral("Global"), &window);
    GenericSettingsField field(box);
    connect(&project.model, &ElementListModel::globalValueChanged, &field, &GenericSettingsField::refreshData);
    field.setParameters({&parameter}, &project.model);
    field.setGenericDataProvider(&project.model);
    auto *edit = dynamic_cast<GenericLineEdit *>(field.parameterWidgets().value(0));
    QVERIFY(edit);
    // The window's Undo, as the document window has it.
    QAction *undo = project.model.createUndoAction();
    window.addAction(undo);
    window.show();
    // The check of focusWidget() further down needs an active window, hence the wait for
    // activation and not just for exposure.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("lvl"));
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Left);
    // The cursor stands after the first "l". Typing "e" gives "levl" with the cursor at 2, and "v"
    // then gives "levvl" with it at 3. Had the reload after "e" sent the cursor to the end, the
    // text would be "levlv".
    QTest::keyClicks(edit, QStringLiteral("e"));
    QTest::keyClicks(edit, QStringLiteral("v"));
    QCOMPARE(edit->text(), QStringLiteral("levvl"));
    QCOMPARE(edit->cursorPosition(), 3);
    QUndoStack *stack = project.model.undoStack();
    // Five characters make five steps; the two cursor moves add none.
    QCOMPARE(stack->count(), 5);
    QCOMPARE(project.model.value(parameter.name).toString(), QStringLiteral("levvl"));

    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    // The index falls from 5 to 4, which shows that the key took back a step of the project
    // instead of adding a new edit.
    QCOMPARE(stack->index(), 4);
    QCOMPARE(project.model.value(parameter.name).toString(), QStringLiteral("levl"));
    QCOMPARE(edit->text(), QStringLiteral("levl"));
    // The cursor now stands between "v" and "l", so the "e" typed next completes "level" without a
    // click or a cursor key.
    QCOMPARE(edit->cursorPosition(), 3);
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::keyClicks(edit, QStringLiteral("e"));
    QCOMPARE(edit->text(), QStringLiteral("level"));
    QCOMPARE(project.model.value(parameter.name).toString(), QStringLiteral("level"));
}

void TestGenericSettingsField::nullProviderDisables()
{
    panels::Project project(QStringLiteral("generic-xml"));
    project.body->setValueDirect(QStringLiteral("tag"), QStringLiteral("enemy"));
    GSideBarBox box(QStringLiteral("Body"));
    GenericSettingsField field(&box);
    field.setParameters(project.model.exporter()->bodyParameters(), &project.model);
    field.setGenericDataProvider(project.body);
    // Taking the provider away disables the widgets and their labels but does not clear them: the
    // line edits go on showing the last loaded text.
    field.setGenericDataProvider(nullptr);

    for (GenericParameterHelper *helper : field.parameterWidgets()) {
        QVERIFY(!dynamic_cast<QWidget *>(helper)->isEnabled());
        QVERIFY(!helper->label()->isEnabled());
        if (auto *line = dynamic_cast<GenericLineEdit *>(helper))
            QCOMPARE(line->text(), QStringLiteral("enemy"));
    }
}

// Supplies a main() that creates the QApplication the widgets need and runs the test slots. The
// moc include after it is needed because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(TestGenericSettingsField)
#include "tst_genericsettingsfield.moc"

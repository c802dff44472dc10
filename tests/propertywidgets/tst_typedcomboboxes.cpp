/*
 * Tests combo boxes that hold a double, an int, an unsigned int or an enum text, and the size
 * widget made of two such fields. Input comes from edited text, a chosen item, setValue() or a
 * bound property. The checks cover the validation message, the signals and their order, and what
 * reached the property. Texture and ShapeHolder are the bound objects and log every write;
 * SizeChecks counts how often a validator runs. As bindings can write while they show a value,
 * several tests clear the log or start recording only after binding.
 */
#include "genumcombobox.h"
#include "genumdescription.h"
#include "gglobalignorelist.h"
#include "gpopupicon.h"
#include "gsizewidget.h"
#include "gtypedcomboboxes.h"
#include "testsupportwidgets.h"
#include "widgetresources.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>

// Bound object for the double box and the size widget. Each setter logs first and compares
// afterwards, so the lists hold repeated writes that cause no signal.
class Texture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged)
    Q_PROPERTY(QSize size READ size WRITE setSize NOTIFY sizeChanged)

public:
    double scale() const { return m_scale; }
    void setScale(double scale)
    {
        scales << scale;
        if (scale == m_scale)
            return;
        m_scale = scale;
        emit scaleChanged(scale);
    }
    QSize size() const { return m_size; }
    void setSize(const QSize &size)
    {
        sizes << size;
        if (size == m_size)
            return;
        m_size = size;
        emit sizeChanged(size);
    }
    QList<double> scales;
    QList<QSize> sizes;

signals:
    void scaleChanged(double scale);
    void sizeChanged(const QSize &size);

private:
    // Equals the data of the second item in doubleBoxWritesAndFollows(), so binding has an item to
    // select there.
    double m_scale = 2.0;
    // A default QSize is (-1, -1), so any real size written counts as a change.
    QSize m_size;
};

// A text property that logs every write, so a test sees what a box wrote and how often.
class ShapeHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString shape READ shape WRITE setShape NOTIFY shapeChanged)

public:
    QString shape() const { return m_shape; }
    void setShape(const QString &shape)
    {
        // Logged before the comparison. That is why enumBoxFollowsProperty() sees "circle" twice:
        // the test's own write and the one the box sends back.
        writes << shape;
        if (shape == m_shape)
            return;
        m_shape = shape;
        emit shapeChanged(shape);
    }
    QStringList writes;

signals:
    void shapeChanged(const QString &shape);

private:
    // The second entry of shapes, not the first, so index 1 proves that a box shows the property
    // and not merely its first item.
    QString m_shape = QStringLiteral("polygon");
};

// A plain class whose member function serves as validator. It warns about a width above 4096, does
// not look at the height, and counts its runs.
class SizeChecks
{
public:
    GValidationStateList check(QWidget *, QSize size)
    {
        ++runs;
        if (size.width() > 4096)
            return GValidationState::warningList(QStringLiteral("big"), QStringLiteral("big"));
        return GValidationStateList();
    }
    int runs = 0;
};

class TestTypedComboBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void parseText_data();
    void parseText();
    void signalsInOrder();
    void doubleBoxWritesAndFollows();
    void doubleBoxEmptyValue();
    void intBoxEmptyValue();
    void unsignedBoxSetValue();
    void enumValuesFill_data();
    void enumValuesFill();
    void enumChoice_data();
    void enumChoice();
    void enumSetValue_data();
    void enumSetValue();
    void enumBoxFollowsProperty();
    void enumFillAfterBinding();
    void enumItemEnabled_data();
    void enumItemEnabled();

    void newSizeWidget();
    void sizeNeedsBothSides();
    void squaredWritesBothSides();
    void emptySides();
    void zeroSideIsAnError();
    void setValueIsSilent();
    void ignoreListRunsValidate();

private:
    QTemporaryDir m_dir;
};

void TestTypedComboBoxes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initWidgetResources();
}

void TestTypedComboBoxes::init()
{
    useFreshSettings(m_dir.path());
}

void TestTypedComboBoxes::parseText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // An empty error means the text is accepted. An empty value means that no typed signal may
    // come.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("value");

    const QString notFloat = QStringLiteral("Value must be an floating point number");
    const QString notInt = QStringLiteral("Value must be an integer number");
    const QString notUnsigned = QStringLiteral("Value must be a positive integer number");
    const QString empty = QStringLiteral("Value must not be empty");
    // kind 0 double, 1 int, 2 unsigned
    QTest::newRow("double with blanks") << 0 << " 2.5 " << "" << "2.5";
    // The comma is not taken as a decimal separator.
    QTest::newRow("double comma") << 0 << "2,5" << notFloat << "";
    QTest::newRow("double empty") << 0 << "" << empty << "";
    QTest::newRow("int") << 1 << "-42" << "" << "-42";
    QTest::newRow("int fraction") << 1 << "4.2" << notInt << "";
    // Blanks alone count as empty, while blanks around a number are ignored.
    QTest::newRow("int blanks") << 1 << "  " << empty << "";
    QTest::newRow("unsigned zero") << 2 << "0" << "" << "0";
    // 4294967295 is the largest 32-bit unsigned value. The next number has to be refused instead
    // of wrapping round to 0.
    QTest::newRow("unsigned largest") << 2 << "4294967295" << "" << "4294967295";
    QTest::newRow("unsigned negative") << 2 << "-1" << notUnsigned << "";
    QTest::newRow("unsigned beyond 32 bits") << 2 << "4294967296" << notUnsigned << "";
}

void TestTypedComboBoxes::parseText()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(QString, value);

    QWidget panel;
    GComboBox *box = nullptr;
    QString emitted;
    if (kind == 0) {
        auto *typed = new GDoubleComboBox(&panel);
        // QComboBox ignores setEditText() while it is not editable. The int and unsigned boxes
        // below are used without this call.
        typed->setEditable(true);
        // valueChanged exists without an argument too, so the overload with the typed value has to
        // be named.
        connect(typed, qOverload<double>(&GDoubleComboBox::valueChanged), this,
                [&emitted](double v) { emitted = QString::number(v); });
        box = typed;
    } else if (kind == 1) {
        auto *typed = new GIntComboBox(&panel);
        connect(typed, qOverload<int>(&GIntComboBox::valueChanged), this,
                [&emitted](int v) { emitted = QString::number(v); });
        box = typed;
    } else {
        auto *typed = new GUIntComboBox(&panel);
        connect(typed, qOverload<unsigned int>(&GUIntComboBox::valueChanged), this,
                [&emitted](unsigned int v) { emitted = QString::number(v); });
        box = typed;
    }
    // Gives every row a real change. Without it the "double empty" row would set the text an empty
    // box already has.
    box->setEditText(QStringLiteral("7"));
    emitted.clear();
    box->setEditText(text);
    const GValidationStateList states = box->validatorResults();
    // Refused text leaves a message in the results and emitted stays empty, since the typed signal
    // is held back.
    QCOMPARE(states.isEmpty() ? QString() : states.first().message(), error);
    QCOMPARE(emitted, value);
    if (kind == 2 && error.isEmpty())
        QCOMPARE(QString::number(static_cast<GUIntComboBox *>(box)->value()), value);
}

void TestTypedComboBoxes::signalsInOrder()
{
    GIntComboBox box;
    QStringList order;
    connect(&box, qOverload<>(&GComboBox::valueChanged), this,
            [&order] { order << QStringLiteral("changed()"); });
    connect(&box, qOverload<int>(&GIntComboBox::valueChanged), this,
            [&order](int v) { order << QStringLiteral("changed(%1)").arg(v); });
    box.setEditText(QStringLiteral("12"));
    // The signal without argument comes before the typed one, and a single edit sends each of them
    // once.
    QCOMPARE(order, (QStringList{"changed()", "changed(12)"}));
}

void TestTypedComboBoxes::doubleBoxWritesAndFollows()
{
    GDoubleComboBox box;
    box.setEditable(true);
    box.addItem(QStringLiteral("half"), 0.5);
    box.addItem(QStringLiteral("double"), 2.0);
    Texture texture;
    // With false as last argument the binding shows the property's value at once.
    box.bindProperty(&texture, "scale", false);
    // 2.0 is an item: it becomes current and the edit shows its number.
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(box.currentText(), QStringLiteral("2"));
    // Drops whatever the binding wrote, so that the checks below see only later writes.
    texture.scales.clear();

    // Choosing an item writes its data, 0.5, and not its label.
    box.setCurrentIndex(0);
    QCOMPARE(texture.scale(), 0.5);
    texture.setScale(3.14159265);
    // No item holds this number, so none is current and the text shows it with six significant
    // digits.
    QCOMPARE(box.currentIndex(), -1);
    QCOMPARE(box.currentText(), QStringLiteral("3.14159"));
    // Showing the value wrote nothing back: the property keeps its full precision.
    QCOMPARE(texture.scales.last(), 3.14159265);
    // A disabled box writes nothing; enabling it shows the property again.
    box.setEnabled(false);
    box.setEditText(QStringLiteral("9"));
    QCOMPARE(texture.scale(), 3.14159265);
    // The property moves on while the box is disabled and still shows 9. Enabling must discard the
    // 9 and select the item for 0.5.
    texture.setScale(0.5);
    box.setEnabled(true);
    QCOMPARE(box.currentIndex(), 0);
}

void TestTypedComboBoxes::doubleBoxEmptyValue()
{
    GDoubleComboBox box;
    box.setEditable(true);
    box.setAllowEmpty(true);
    Texture texture;
    box.bindProperty(&texture, "scale", true);
    // Moves the property away from its start value and gives the box a text that can be cleared.
    box.setEditText(QStringLiteral("5"));
    QSignalSpy changed(&box, qOverload<double>(&GDoubleComboBox::valueChanged));
    box.setEditText(QString());
    // An allowed empty text counts as 1.0 in this box, both in the property and in the signal.
    QCOMPARE(texture.scale(), 1.0);
    QCOMPARE(changed.last().first().toDouble(), 1.0);
}

void TestTypedComboBoxes::intBoxEmptyValue()
{
    GIntComboBox box;
    QCOMPARE(box.currentText(), QString());
    // A box without text reads as 0.
    QCOMPARE(box.value(), 0);
    // The second argument is the number that stands for empty, so setting -1 leaves the text
    // blank.
    box.setAllowEmpty(true, -1);
    box.setValue(-1);
    QCOMPARE(box.currentText(), QString());
    // With empty text no longer allowed, the same -1 appears as a number.
    box.setAllowEmpty(false, -1);
    box.setValue(-1);
    QCOMPARE(box.currentText(), QStringLiteral("-1"));
    box.setEditText(QStringLiteral("0"));
    // The text is "0" when 0 becomes the number for empty, and the call itself blanks it, even
    // though the first argument is false.
    box.setAllowEmpty(false, 0);
    QCOMPARE(box.currentText(), QString());
}

void TestTypedComboBoxes::unsignedBoxSetValue()
{
    GUIntComboBox box;
    box.addItem(QStringLiteral("64"), 64u);
    QSignalSpy changed(&box, qOverload<unsigned int>(&GUIntComboBox::valueChanged));
    // The item is found by its data, so it becomes current.
    box.setValue(64u);
    QCOMPARE(box.currentIndex(), 0);
    QCOMPARE(box.value(), 64u);
    // Larger than the int maximum of 2147483647, so a detour through a signed int would show up as
    // a wrong value.
    box.setValue(3000000000u);
    QCOMPARE(box.currentText(), QStringLiteral("3000000000"));
    QCOMPARE(box.value(), 3000000000u);
    QCOMPARE(changed.last().first().toUInt(), 3000000000u);
}

namespace {
// Stored texts and labels differ only in the capital letter, which lets the tests prove that a
// label is never matched as a value. The order makes circle index 0 and polygon index 1.
const GEnumDescription shapes(QStringList{QStringLiteral("circle"), QStringLiteral("polygon")},
                              {{QStringLiteral("circle"), QStringLiteral("Circle")},
                               {QStringLiteral("polygon"), QStringLiteral("Polygon")}});

// An item without data for the role yields an empty string, because an invalid QVariant converts
// to one.
QStringList itemTexts(const QComboBox &box, int role)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << (role == Qt::DisplayRole ? box.itemText(i) : box.itemData(i, role).toString());
    return texts;
}

// Records the base's announcement and the typed one in the order they come.
void recordSignals(GEnumComboBox *box, QStringList *order)
{
    // The box is also the context object, so the connection ends with it. The list is captured as
    // a pointer and must exist whenever the box emits.
    QObject::connect(box, qOverload<>(&GComboBox::valueChanged), box,
                     [order] { *order << QStringLiteral("valueChanged()"); });
    QObject::connect(box, qOverload<const QString &>(&GEnumComboBox::valueChanged), box,
                     [order](const QString &v) {
                         *order << QStringLiteral("valueChanged(\"%1\")").arg(v);
                     });
}
}

void TestTypedComboBoxes::enumValuesFill_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("fills");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("data");

    QTest::newRow("once") << QStringList{"polygon", "circle"} << 1
                          << QStringList{"first", "Polygon", "Circle"}
                          << QStringList{"", "polygon", "circle"};
    // Filling does not clear the box or skip texts it already has.
    QTest::newRow("twice lists every text twice")
        << QStringList{"circle"} << 2 << QStringList{"first", "Circle", "Circle"}
        << QStringList{"", "circle", "circle"};
    // A text without a label still gets an item: blank to look at, but with "chain" as its data.
    QTest::newRow("text without label") << QStringList{"circle", "chain"} << 1
                                        << QStringList{"first", "Circle", ""}
                                        << QStringList{"", "circle", "chain"};
}

void TestTypedComboBoxes::enumValuesFill()
{
    QFETCH(QStringList, values);
    QFETCH(int, fills);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, data);

    // Takes the values of the row but the labels of shapes, which has none for "chain".
    const GEnumDescription description(values, shapes.data().labels);
    GEnumComboBox box;
    // An item without data, there before the fill, so it shows whether filling keeps what exists.
    box.addItem(QStringLiteral("first"));
    for (int i = 0; i < fills; ++i)
        box.setEnumValues(description);
    QCOMPARE(itemTexts(box, Qt::DisplayRole), labels);
    QCOMPARE(itemTexts(box, Qt::UserRole), data);
    QCOMPARE(description.label(QStringLiteral("chain")), QString());
    // Filling appends: the first item stays current.
    QCOMPARE(box.currentIndex(), 0);
}

void TestTypedComboBoxes::enumChoice_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("objectGone");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("writes");

    const QStringList circle{"valueChanged()", "valueChanged(\"circle\")"};
    QTest::newRow("choice writes") << 0 << true << false << circle << QStringList{"circle"};
    // Being disabled stops only the write; both signals still come.
    QTest::newRow("disabled writes nothing") << 0 << false << false << circle << QStringList();
    // The bound object may die before the box. A later choice is announced as usual but has
    // nowhere to go.
    QTest::newRow("object deleted") << 0 << true << true << circle << QStringList();
    // An item without data announces an empty text, yet that must not overwrite the property.
    QTest::newRow("item without data")
        << 2 << true << false << QStringList{"valueChanged()", "valueChanged(\"\")"}
        << QStringList();
    // With nothing selected there is no value to announce, so both signals are held back and the
    // box turns invalid.
    QTest::newRow("no selection is an error") << -1 << true << false << QStringList()
                                              << QStringList();
}

void TestTypedComboBoxes::enumChoice()
{
    QFETCH(int, index);
    QFETCH(bool, enabled);
    QFETCH(bool, objectGone);
    QFETCH(QStringList, order);
    QFETCH(QStringList, writes);

    GEnumComboBox box;
    box.setEnumValues(shapes);
    // Index 2, the item without data that the table refers to.
    box.addItem(QStringLiteral("Other"));
    auto *holder = new ShapeHolder;
    box.bindProperty(holder, "shape", false);
    // The box starts on polygon, so each index in the table is a real change.
    QCOMPARE(box.currentIndex(), 1);
    holder->writes.clear();
    box.setEnabled(enabled);
    if (objectGone)
        delete holder;
    QStringList seen;
    // Recording begins after binding and enabling, so seen holds only what the choice itself
    // causes.
    recordSignals(&box, &seen);

    box.setCurrentIndex(index);
    QCOMPARE(seen, order);
    if (!objectGone) {
        QCOMPARE(holder->writes, writes);
        delete holder;
    }
    QCOMPARE(box.isValid(), index >= 0);
}

void TestTypedComboBoxes::enumSetValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("known text") << "circle" << 0
                                << QStringList{"valueChanged()", "valueChanged(\"circle\")"};
    // Setting the value already shown changes nothing and is silent.
    QTest::newRow("shown text") << "polygon" << 1 << QStringList();
    // An unknown text clears the selection instead of keeping the old one, and no signal announces
    // this.
    QTest::newRow("unknown text") << "chain" << -1 << QStringList();
    QTest::newRow("label is no stored text") << "Circle" << -1 << QStringList();
    // The item without data must not match an empty text.
    QTest::newRow("empty text") << "" << -1 << QStringList();
}

void TestTypedComboBoxes::enumSetValue()
{
    QFETCH(QString, value);
    QFETCH(int, index);
    QFETCH(QStringList, order);

    GEnumComboBox box;
    box.setEnumValues(shapes);
    box.addItem(QStringLiteral("Other"));
    // Puts the box on polygon, which makes "shown text" a call without effect and the others a
    // change.
    box.setCurrentIndex(1);
    QStringList seen;
    recordSignals(&box, &seen);
    box.setValue(value);
    QCOMPARE(box.currentIndex(), index);
    QCOMPARE(seen, order);
    if (index < 0) {
        QCOMPARE(box.currentText(), QString());
        // The cleared selection is not announced by a signal, but it does leave a validation
        // error.
        QCOMPARE(box.validatorResults().first().message(),
                 QStringLiteral("Value must not be empty"));
    }
}

void TestTypedComboBoxes::enumBoxFollowsProperty()
{
    GEnumComboBox box;
    box.setEnumValues(shapes);
    ShapeHolder holder;
    // With true as last argument the binding leaves the box as it is: the property holds polygon,
    // yet index 0 stays current and nothing is written.
    box.bindProperty(&holder, "shape", true);
    QCOMPARE(box.currentIndex(), 0);
    QVERIFY(holder.writes.isEmpty());

    box.bindProperty(&holder, "shape", false);
    QCOMPARE(box.currentIndex(), 1);
    // Showing the property wrote the same text back once; the round trip ends there.
    QCOMPARE(holder.writes, QStringList{"polygon"});
    holder.setShape(QStringLiteral("circle"));
    QCOMPARE(box.currentIndex(), 0);
    // The second entry is the test's own call, the third is the box writing back what it was
    // shown. ShapeHolder finds the text equal there and emits nothing.
    QCOMPARE(holder.writes, (QStringList{"polygon", "circle", "circle"}));

    // A choice made while disabled stays in the box; enabling shows the property again.
    box.setEnabled(false);
    box.setCurrentIndex(1);
    // The box has moved to polygon, but being disabled it did not write.
    QCOMPARE(holder.shape(), QStringLiteral("circle"));
    box.setEnabled(true);
    QCOMPARE(box.currentIndex(), 0);

    holder.setShape(QStringLiteral("chain"));
    QCOMPARE(box.currentIndex(), -1);
    // The box cannot show "chain" and has nothing selected. It must not write that emptiness back
    // over the property.
    QCOMPARE(holder.shape(), QStringLiteral("chain"));
}

void TestTypedComboBoxes::enumFillAfterBinding()
{
    GEnumComboBox box;
    ShapeHolder holder;
    // Bound while still without items, so "polygon" cannot be shown yet.
    box.bindProperty(&holder, "shape", false);
    QStringList seen;
    recordSignals(&box, &seen);
    // The first item becomes current by itself while filling; the property keeps its value
    // and the filled box shows it.
    box.setEnumValues(shapes);
    QCOMPARE(holder.shape(), QStringLiteral("polygon"));
    QVERIFY(!holder.writes.contains(QStringLiteral("circle")));
    QCOMPARE(box.currentIndex(), 1);
    // Only the last signal is checked; signals sent on the way, while the items come in, are left
    // open.
    QCOMPARE(seen.last(), QStringLiteral("valueChanged(\"polygon\")"));
}

void TestTypedComboBoxes::enumItemEnabled_data()
{
    QTest::addColumn<QString>("value");
    // Selects the overload: a C string when true, a QString when false. Both must find the item by
    // its stored text.
    QTest::addColumn<bool>("literal");
    QTest::addColumn<QList<bool>>("enabled");

    QTest::newRow("by text") << "polygon" << false << QList<bool>{true, false};
    QTest::newRow("by literal") << "circle" << true << QList<bool>{false, true};
    // A text that no item holds disables nothing.
    QTest::newRow("unknown text") << "chain" << false << QList<bool>{true, true};
    QTest::newRow("label is no stored text") << "Circle" << true << QList<bool>{true, true};
}

void TestTypedComboBoxes::enumItemEnabled()
{
    QFETCH(QString, value);
    QFETCH(bool, literal);
    QFETCH(QList<bool>, enabled);

    GEnumComboBox box;
    box.setEnumValues(shapes);
    // The temporary byte array lives until the end of the statement, so the pointer stays good for
    // the whole call.
    if (literal)
        box.setItemEnabled(value.toUtf8().constData(), false);
    else
        box.setItemEnabled(value, false);
    // A QComboBox uses a QStandardItemModel unless it is given another model. The enabled flag is
    // read from its items.
    auto *model = qobject_cast<QStandardItemModel *>(box.model());
    QVERIFY(model);
    QList<bool> seen;
    for (int row = 0; row < model->rowCount(); ++row)
        seen << model->item(row)->isEnabled();
    QCOMPARE(seen, enabled);

    // Enabling again goes through the QString overload for all rows, and must undo what the C
    // string overload did.
    box.setItemEnabled(value, true);
    for (int row = 0; row < model->rowCount(); ++row)
        QVERIFY(model->item(row)->isEnabled());
}

void TestTypedComboBoxes::newSizeWidget()
{
    GSizeWidget widget;
    // One blank item with -1 as data, then ten sizes up to 16384.
    QCOMPARE(widget.widthField()->count(), 11);
    QCOMPARE(widget.widthField()->itemText(0), QString());
    QCOMPARE(widget.widthField()->itemData(0).toInt(), -1);
    QCOMPARE(widget.heightField()->itemText(10), QStringLiteral("16384"));
    // Two blank sides read as (0, 0) here, although the signal in sizeNeedsBothSides() reports an
    // incomplete size as (-1, -1).
    QCOMPARE(widget.value(), QSize(0, 0));
}

void TestTypedComboBoxes::sizeNeedsBothSides()
{
    GSizeWidget widget;
    Texture texture;
    widget.bindProperty(&texture, "size", true);
    QSignalSpy changed(&widget, &GSizeWidget::sizeChanged);
    // Item 4 is 256. With the height still blank the size is incomplete, so the signal carries
    // (-1, -1) and the property is not written.
    widget.widthField()->setCurrentIndex(4);
    QCOMPARE(changed.last().first().toSize(), QSize(-1, -1));
    QVERIFY(texture.sizes.isEmpty());
    // Item 5 is 512. Now both sides exist, and the whole size is written in one go.
    widget.heightField()->setCurrentIndex(5);
    QCOMPARE(changed.last().first().toSize(), QSize(256, 512));
    QCOMPARE(texture.size(), QSize(256, 512));
}

void TestTypedComboBoxes::squaredWritesBothSides()
{
    GSizeWidget widget;
    Texture texture;
    widget.bindProperty(&texture, "size", true);
    widget.setSquared(true);
    // The widget is never shown, so isVisible() would tell nothing. isHidden() reports whether the
    // field itself was hidden.
    QVERIFY(widget.heightField()->isHidden());
    QSignalSpy changed(&widget, &GSizeWidget::sizeChanged);
    // Only the width is chosen; the hidden height takes the same 512.
    widget.widthField()->setCurrentIndex(5);
    QCOMPARE(changed.last().first().toSize(), QSize(512, 512));
    QCOMPARE(texture.size(), QSize(512, 512));
    widget.setSquared(false);
    QVERIFY(!widget.heightField()->isHidden());
}

void TestTypedComboBoxes::emptySides()
{
    GSizeWidget widget;
    widget.setAllowEmpty(true);
    QSignalSpy changed(&widget, &GSizeWidget::sizeChanged);
    widget.widthField()->setEditText(QStringLiteral("100"));
    // With empty sides allowed, a blank height travels as -1 beside the real width, instead of
    // making the whole size (-1, -1).
    QCOMPARE(changed.last().first().toSize(), QSize(100, -1));
    // A typed -1 means the same as a blank side, so the field stays valid and the reported size
    // does not change.
    widget.heightField()->setEditText(QStringLiteral("-1"));
    QVERIFY(widget.heightField()->isValid());
    QCOMPARE(changed.last().first().toSize(), QSize(100, -1));
}

void TestTypedComboBoxes::zeroSideIsAnError()
{
    GSizeWidget widget;
    // 0 is a proper integer, so it passes the parsing and is stopped only by the rule for sizes.
    widget.widthField()->setEditText(QStringLiteral("0"));
    QCOMPARE(widget.widthField()->validatorResults().first().message(),
             QStringLiteral("Size must be a positive integer value"));
}

void TestTypedComboBoxes::setValueIsSilent()
{
    GSizeWidget widget;
    SizeChecks checks;
    widget.addValidator(&checks, &SizeChecks::check);
    Texture texture;
    widget.bindProperty(&texture, "size", true);
    QSignalSpy changed(&widget, &GSizeWidget::sizeChanged);
    // Setting the size from code fills both fields but neither emits sizeChanged nor writes to the
    // property.
    widget.setValue(QSize(64, 128));
    QCOMPARE(widget.value(), QSize(64, 128));
    QCOMPARE(changed.count(), 0);
    QVERIFY(texture.sizes.isEmpty());
    // Both sides changed, yet the check ran once for the whole size and not once per side.
    QCOMPARE(checks.runs, 1);
    // The size checks show through the widget's own icon and never hold the size back.
    widget.widthField()->setEditText(QStringLiteral("8192"));
    // 8192 exceeds the limit of 4096 in SizeChecks and brings a warning, but the size is written
    // all the same, with the height of 128 kept.
    QCOMPARE(texture.size(), QSize(8192, 128));
    QCOMPARE(widget.popupIcon()->validationStates().size(), 1);
}

void TestTypedComboBoxes::ignoreListRunsValidate()
{
    GSizeWidget widget;
    SizeChecks checks;
    widget.addValidator(&checks, &SizeChecks::check);
    // The list is shared by the whole process, and a change to it makes the widget run its checks
    // again. "x" is not an id that SizeChecks uses, so the run does not depend on a match.
    GGlobalIgnoreList::instance()->ignoreTemporarily(QStringLiteral("x"));
    QCOMPARE(checks.runs, 1);
    // The icon's signal is the second way to start the checks, and adds exactly one run.
    emit widget.popupIcon()->revalidate();
    QCOMPARE(checks.runs, 2);
}

QTEST_MAIN(TestTypedComboBoxes)
#include "tst_typedcomboboxes.moc"

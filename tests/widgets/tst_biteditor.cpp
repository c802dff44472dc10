/*
 * Exercises a grid of check boxes, hex fields and name fields that together edit bit values, using
 * simulated clicks and typing. A test usually builds its own editor, reaches the widgets by grid
 * cell, and attaches a QSignalSpy just before the step whose signals it counts, so that
 * preparation is not counted. Signals, hex text and boxes are then compared with each other,
 * because the same value has to appear in all three. Rows of the _data functions reach their test
 * through QFETCH, which looks columns up by name and type, so both sides must be changed together.
 */
#include "gbiteditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// Finds the editor's parts by their grid cells: names in column 0, value column n in grid
// column n + 1 with its boxes in rows 1 to b, its field in row b + 2 and its buttons below.
class BitEditorParts
{
public:
    // The editor must already have a QGridLayout, because at() uses the result of this cast
    // without checking it. Only a reference to the editor is kept, so the editor has to outlive
    // this object.
    explicit BitEditorParts(GBitEditor &editor)
        : m_editor(editor)
        , m_grid(qobject_cast<QGridLayout *>(editor.layout()))
    {
    }

    // The type asked for is part of the lookup: a cell holding another kind of widget gives null
    // just as an empty cell does.
    template<typename T>
    T *at(int row, int column) const
    {
        // itemAtPosition() returns null for a cell nothing occupies, and widget() returns null for
        // a spacer or nested layout, which qobject_cast passes on as null.
        QLayoutItem *item = m_grid->itemAtPosition(row, column);
        return item ? qobject_cast<T *>(item->widget()) : nullptr;
    }
    // Searches the whole child tree, so name fields and value fields are counted together.
    QList<QLineEdit *> lineEdits() const { return m_editor.findChildren<QLineEdit *>(); }
    QLineEdit *nameField(int bit) const { return at<QLineEdit>(bit + 1, 0); }
    QLineEdit *valueField(int column) const
    {
        // With 16 bits the field of column 0 is looked up in row 18, grid column 1. The bit count
        // is read on each call, so the helper works for editors of any height.
        return at<QLineEdit>(m_editor.bitCount() + 2, column + 1);
    }
    QCheckBox *box(int column, int bit) const { return at<QCheckBox>(bit + 1, column + 1); }
    // Buttons are told apart by their text, so their order within the three rows may change
    // without breaking a test. With 16 bits the rows searched are 20 to 22.
    QToolButton *button(int column, const QString &text) const
    {
        for (int row = 4; row <= 6; ++row) {
            auto *button = at<QToolButton>(m_editor.bitCount() + row, column + 1);
            if (button && button->text() == text)
                return button;
        }
        return nullptr;
    }
    // Bits come out in ascending order, so the result can be compared directly with an expected
    // list. The column must exist, because the box pointers are used unchecked.
    QList<int> checkedBits(int column) const
    {
        QList<int> bits;
        for (int i = 0; i < m_editor.bitCount(); ++i)
            if (box(column, i)->isChecked())
                bits.append(i);
        return bits;
    }

private:
    GBitEditor &m_editor;
    QGridLayout *m_grid;
};

class TestBitEditor : public QObject
{
    Q_OBJECT

private slots:
    void buildsNameAndValueColumns_data();
    void buildsNameAndValueColumns();
    void allButton_data();
    void allButton();
    void inverseButton_data();
    void inverseButton();
    void noneAfterAllClearsEveryBit();
    void setValueUnchangedEmitsNothing();
    void setValueShowsBitsAndPaddedHex_data();
    void setValueShowsBitsAndPaddedHex();
    void clickingBoxUpdatesHexField();
    void typedHexSetsBoxesButKeepsText_data();
    void typedHexSetsBoxesButKeepsText();
    void unparsableHexClearsBoxes();
    void otherBitCountsStayInsideTheirBits();
    void labels();
    void editingNameEmitsAllLabels();
    void addColumnAfterConstruction();
    void signalSignaturesConnectByText();
};

void TestBitEditor::buildsNameAndValueColumns_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("maxLength");
    // A hex digit covers four bits, so the length limit is the bit count divided by four: 16 / 4 =
    // 4 and 32 / 4 = 8.
    QTest::newRow("16 bits") << 16 << 4;
    QTest::newRow("32 bits") << 32 << 8;
}

void TestBitEditor::buildsNameAndValueColumns()
{
    QFETCH(int, bits);
    QFETCH(int, maxLength);
    GBitEditor editor(nullptr, 2, bits);
    BitEditorParts parts(editor);
    QCOMPARE(editor.columnCount(), 2);
    // One name field for each bit plus one value field for each of the two columns, for example 16
    // + 2 = 18.
    QCOMPARE(parts.lineEdits().size(), bits + 2);
    QCOMPARE(editor.findChildren<QCheckBox *>().size(), 2 * bits);
    // Unnamed bits show their number as a hint only.
    QVERIFY(parts.nameField(0)->text().isEmpty());
    QCOMPARE(parts.nameField(0)->placeholderText(), QStringLiteral("bit_0"));
    QCOMPARE(parts.nameField(bits - 1)->placeholderText(), QStringLiteral("bit_%1").arg(bits - 1));
    QCOMPARE(parts.valueField(1)->maxLength(), maxLength);
    // The highest bit of the last column is the far corner of the box area; finding it shows that
    // the grid is filled to its end.
    QVERIFY(parts.box(1, bits - 1));
    QVERIFY(parts.button(1, QStringLiteral("All")));
    QVERIFY(parts.button(1, QStringLiteral("None")));
    QVERIFY(parts.button(1, QStringLiteral("Inv.")));
    QCOMPARE(parts.at<QLabel>(0, 0)->text(), QStringLiteral("Bit's name"));
    QCOMPARE(parts.at<QLabel>(bits + 2, 0)->text(), QStringLiteral("value (hex)"));
    // A new editor shows no text even though its boxes stand for 0; the padded zeros appear only
    // after a change.
    QVERIFY(parts.valueField(0)->text().isEmpty());
}

void TestBitEditor::allButton_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("16 bits") << 16 << quint32(0xFFFF) << QStringLiteral("ffff");
    // With 32 bits the mask fills the whole quint32. Shifting a 32-bit one left by 32 is undefined
    // in C++, so a mask cannot be built that way for this row.
    QTest::newRow("32 bits") << 32 << quint32(0xFFFFFFFF) << QStringLiteral("ffffffff");
}

void TestBitEditor::allButton()
{
    QFETCH(int, bits);
    QFETCH(quint32, value);
    QFETCH(QString, text);
    GBitEditor editor(nullptr, 2, bits);
    BitEditorParts parts(editor);
    QSignalSpy spy(&editor, &GBitEditor::valueChanged);
    QTest::mouseClick(parts.button(1, QStringLiteral("All")), Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    // The first signal argument is the column. Clicking in the second column must report 1, and
    // the first column has to stay empty.
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(spy.at(0).at(1).value<quint32>(), value);
    QCOMPARE(parts.valueField(1)->text(), text);
    QCOMPARE(parts.checkedBits(1).size(), bits);
    QVERIFY(parts.checkedBits(0).isEmpty());
}

void TestBitEditor::inverseButton_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("inverted");
    QTest::addColumn<QString>("text");
    // Inverting stays within the 16 bits: 0x00F0 xor 0xFFFF is 0xFF0F.
    QTest::newRow("16 bits") << 16 << quint32(0x00F0) << quint32(0xFF0F) << QStringLiteral("ff0f");
    QTest::newRow("32 bits") << 32 << quint32(0x8000F0F0) << quint32(0x7FFF0F0F)
                             << QStringLiteral("7fff0f0f");
    QTest::newRow("16 bits, zero") << 16 << quint32(0) << quint32(0xFFFF) << QStringLiteral("ffff");
}

void TestBitEditor::inverseButton()
{
    QFETCH(int, bits);
    QFETCH(quint32, start);
    QFETCH(quint32, inverted);
    QFETCH(QString, text);
    GBitEditor editor(nullptr, 1, bits);
    BitEditorParts parts(editor);
    editor.setValue(0, start);
    // Attached after setValue(), so the start value is not counted and exactly one signal belongs
    // to the click.
    QSignalSpy spy(&editor, &GBitEditor::valueChanged);
    QTest::mouseClick(parts.button(0, QStringLiteral("Inv.")), Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(1).value<quint32>(), inverted);
    QCOMPARE(parts.valueField(0)->text(), text);
    // Reads the value back from the boxes, which shows that they were changed along with the
    // signal and the text.
    QCOMPARE(editor.getValueFromBoxes(0), inverted);
}

void TestBitEditor::noneAfterAllClearsEveryBit()
{
    GBitEditor editor(nullptr, 1, 16);
    BitEditorParts parts(editor);
    // The boxes must hold something first: "None" on boxes that are already clear emits no signal,
    // and the count below would be 0.
    QTest::mouseClick(parts.button(0, QStringLiteral("All")), Qt::LeftButton);
    QSignalSpy spy(&editor, &GBitEditor::valueChanged);
    QTest::mouseClick(parts.button(0, QStringLiteral("None")), Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(1).value<quint32>(), quint32(0));
    // Zero is written with full padding here, unlike the empty field of a new editor.
    QCOMPARE(parts.valueField(0)->text(), QStringLiteral("0000"));
    QVERIFY(parts.checkedBits(0).isEmpty());
}

void TestBitEditor::setValueUnchangedEmitsNothing()
{
    GBitEditor editor(nullptr, 1, 16);
    BitEditorParts parts(editor);
    editor.setValue(0, 0x12);
    // A marker that no hex output could produce. If the second setValue() rewrote the field, the
    // text would become "0012". The absence of a signal also shows that setText() left the boxes
    // at 0x12, as only typed text is carried over to them.
    parts.valueField(0)->setText(QStringLiteral("x"));
    QSignalSpy spy(&editor, &GBitEditor::valueChanged);
    editor.setValue(0, 0x12);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(parts.valueField(0)->text(), QStringLiteral("x"));
    // A new editor's boxes already hold 0.
    GBitEditor fresh(nullptr, 1, 32);
    QSignalSpy freshSpy(&fresh, &GBitEditor::valueChanged);
    fresh.setValue(0, 0);
    QCOMPARE(freshSpy.size(), 0);
}

void TestBitEditor::setValueShowsBitsAndPaddedHex_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("checked");
    // 0x8005 is 0x8000 + 0x4 + 0x1, which gives bits 15, 2 and 0, listed in ascending order as
    // checkedBits() returns them.
    QTest::newRow("16 bits") << 16 << quint32(0x8005) << QStringLiteral("8005")
                             << QList<int>{0, 2, 15};
    QTest::newRow("16 bits, low") << 16 << quint32(0x1) << QStringLiteral("0001") << QList<int>{0};
    QTest::newRow("32 bits") << 32 << quint32(0x80010002) << QStringLiteral("80010002")
                             << QList<int>{1, 16, 31};
    // 0xA is binary 1010, so bits 1 and 3 are set, and the single digit is padded to eight.
    QTest::newRow("32 bits, low") << 32 << quint32(0xA) << QStringLiteral("0000000a")
                                  << QList<int>{1, 3};
}

void TestBitEditor::setValueShowsBitsAndPaddedHex()
{
    QFETCH(int, bits);
    QFETCH(quint32, value);
    QFETCH(QString, text);
    QFETCH(QList<int>, checked);
    GBitEditor editor(nullptr, 2, bits);
    BitEditorParts parts(editor);
    QSignalSpy spy(&editor, &GBitEditor::valueChanged);
    editor.setValue(1, value);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(spy.at(0).at(1).value<quint32>(), value);
    QCOMPARE(parts.valueField(1)->text(), text);
    QCOMPARE(parts.checkedBits(1), checked);
    // The value went to column 1, so column 0 must not have moved.
    QVERIFY(parts.checkedBits(0).isEmpty());
    QCOMPARE(editor.getValueFromBoxes(1), value);
}

void TestBitEditor::clickingBoxUpdatesHexField()
{
    GBitEditor editor(nullptr, 1, 32);
    BitEditorParts parts(editor);
    editor.show();
    QSignalSpy spy(&editor, &GBitEditor::valueChanged);
    parts.box(0, 31)->click();
    parts.box(0, 4)->click();
    QCOMPARE(spy.size(), 2);
    // The signal carries the whole value of the column and not just the clicked bit: 0x80000000 +
    // 0x10.
    QCOMPARE(spy.at(1).at(1).value<quint32>(), quint32(0x80000010));
    QCOMPARE(parts.valueField(0)->text(), QStringLiteral("80000010"));
    // Clicking the same box again clears bit 31 and leaves 0x10, still shown with eight digits.
    parts.box(0, 31)->click();
    QCOMPARE(spy.at(2).at(1).value<quint32>(), quint32(0x10));
    QCOMPARE(parts.valueField(0)->text(), QStringLiteral("00000010"));
}

void TestBitEditor::typedHexSetsBoxesButKeepsText_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<quint32>("value");
    QTest::newRow("16 bits, one digit") << 16 << QStringLiteral("1") << quint32(1);
    // Mixed case checks that parsing accepts both and that the field keeps the letters as typed.
    QTest::newRow("16 bits, four digits") << 16 << QStringLiteral("A0f1") << quint32(0xA0F1);
    QTest::newRow("32 bits") << 32 << QStringLiteral("deadbeef") << quint32(0xDEADBEEF);
}

void TestBitEditor::typedHexSetsBoxesButKeepsText()
{
    QFETCH(int, bits);
    QFETCH(QString, typed);
    QFETCH(quint32, value);
    GBitEditor editor(nullptr, 1, bits);
    BitEditorParts parts(editor);
    QSignalSpy spy(&editor, &GBitEditor::valueChanged);
    // Real key events are needed, because text set from code does not reach the boxes. The field
    // must not be reformatted meanwhile: padding "1" to "0001" would use up the four characters
    // allowed and leave no room for the next digit.
    QTest::keyClicks(parts.valueField(0), typed);
    // Typing several digits passes through intermediate values, so only the last signal is
    // compared with the expected value.
    QVERIFY(spy.size() >= 1);
    QCOMPARE(spy.last().at(1).value<quint32>(), value);
    QCOMPARE(editor.getValueFromBoxes(0), value);
    QCOMPARE(parts.valueField(0)->text(), typed);
}

void TestBitEditor::unparsableHexClearsBoxes()
{
    GBitEditor editor(nullptr, 1, 16);
    BitEditorParts parts(editor);
    // Starts from a value with bits set, so that the cleared boxes below are a visible change.
    editor.setValue(0, 0x0F0F);
    QSignalSpy spy(&editor, &GBitEditor::valueChanged);
    parts.valueField(0)->clear();
    QTest::keyClicks(parts.valueField(0), QStringLiteral("zz"));
    // The two typed characters account for the two signals: the second "z" is reported although
    // the value is already 0 after the first. Text that is no hex number counts as 0 but stays in
    // the field.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.last().at(1).value<quint32>(), quint32(0));
    QVERIFY(parts.checkedBits(0).isEmpty());
    QCOMPARE(parts.valueField(0)->text(), QStringLiteral("zz"));
    // The boxes already hold 0, so "None" changes nothing.
    QTest::mouseClick(parts.button(0, QStringLiteral("None")), Qt::LeftButton);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(parts.valueField(0)->text(), QStringLiteral("zz"));
}

// "All" and "Inv." must not report bits the editor has no boxes for.
void TestBitEditor::otherBitCountsStayInsideTheirBits()
{
    GBitEditor editor(nullptr, 1, 8);
    BitEditorParts parts(editor);
    QSignalSpy spy(&editor, &GBitEditor::valueChanged);
    QTest::mouseClick(parts.button(0, QStringLiteral("All")), Qt::LeftButton);
    QCOMPARE(spy.last().at(1).value<quint32>(), quint32(0xFF));
    QCOMPARE(parts.valueField(0)->text(), QStringLiteral("ff"));
    editor.setValue(0, 0x0F);
    QTest::mouseClick(parts.button(0, QStringLiteral("Inv.")), Qt::LeftButton);
    // 0x0F inverted within eight bits is 0xF0; a plain 32-bit complement would give 0xFFFFFFF0.
    QCOMPARE(spy.last().at(1).value<quint32>(), quint32(0xF0));
    QCOMPARE(editor.getValueFromBoxes(0), quint32(0xF0));
}

void TestBitEditor::labels()
{
    GBitEditor editor(nullptr, 1, 16);
    BitEditorParts parts(editor);
    QSignalSpy spy(&editor, &GBitEditor::labelsChanged);
    editor.setLabels({QStringLiteral("ground"), QStringLiteral("player"), QStringLiteral("enemy")});
    // Names set from code are not reported back; labelsChanged is for edits made by the user.
    QCOMPARE(spy.size(), 0);
    QCOMPARE(parts.nameField(0)->text(), QStringLiteral("ground"));
    QCOMPARE(parts.nameField(2)->text(), QStringLiteral("enemy"));
    QVERIFY(parts.nameField(3)->text().isEmpty());
    QCOMPARE(parts.nameField(3)->placeholderText(), QStringLiteral("bit_3"));
    QVERIFY(parts.nameField(15)->text().isEmpty());

    QStringList many;
    // Twenty names for sixteen bits: the surplus is ignored, and the last field shows the name
    // with index 15.
    for (int i = 0; i < 20; ++i)
        many.append(QStringLiteral("n%1").arg(i));
    editor.setLabels(many);
    QCOMPARE(parts.nameField(15)->text(), QStringLiteral("n15"));
    // An empty list clears names set earlier instead of leaving them in place.
    editor.setLabels({});
    QVERIFY(parts.nameField(0)->text().isEmpty());

    // Reloading the names while one is being typed keeps the cursor where the user is.
    editor.setLabels({QStringLiteral("ground"), QStringLiteral("plyer")});
    parts.nameField(1)->setCursorPosition(2);
    editor.setLabels({QStringLiteral("ground"), QStringLiteral("plyer")});
    QCOMPARE(parts.nameField(1)->cursorPosition(), 2);
}

// The names reported are the names shown: up to the last named bit, empty for unnamed ones, and
// none once the last name is cleared.
void TestBitEditor::editingNameEmitsAllLabels()
{
    // With no value columns the name column still exists and can be edited on its own.
    GBitEditor editor(nullptr, 0, 16);
    BitEditorParts parts(editor);
    QSignalSpy spy(&editor, &GBitEditor::labelsChanged);
    QTest::keyClicks(parts.nameField(1), QStringLiteral("x"));
    QCOMPARE(spy.size(), 1);
    // Bit 0 has no name but keeps its place as an empty string, so that a position in the list is
    // the bit number.
    QCOMPARE(spy.at(0).at(0).toStringList(), (QStringList{QString(), QStringLiteral("x")}));
    QTest::keyClicks(parts.nameField(15), QStringLiteral("z"));
    const QStringList labels = spy.last().at(0).toStringList();
    QCOMPARE(labels.size(), 16);
    QCOMPARE(labels.at(1), QStringLiteral("x"));
    QCOMPARE(labels.at(15), QStringLiteral("z"));
    // Removing the name of bit 15 first leaves "x" as the last name; removing that one as well
    // empties the list completely.
    QTest::keyClick(parts.nameField(15), Qt::Key_Backspace);
    QTest::keyClick(parts.nameField(1), Qt::Key_Backspace);
    QCOMPARE(spy.last().at(0).toStringList(), QStringList());
}

void TestBitEditor::addColumnAfterConstruction()
{
    GBitEditor editor(nullptr, 2, 16);
    // The new column gets the next index, 2, and its buttons must report that index and not the
    // one of an existing column.
    editor.addColumn();
    QCOMPARE(editor.columnCount(), 3);
    BitEditorParts parts(editor);
    editor.setColumnTitle(2, QStringLiteral("third"));
    QSignalSpy spy(&editor, &GBitEditor::valueChanged);
    QTest::mouseClick(parts.button(2, QStringLiteral("All")), Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(parts.valueField(2)->text(), QStringLiteral("ffff"));
    QVERIFY(parts.checkedBits(1).isEmpty());

    // An editor built without value columns gains them one by one.
    GBitEditor empty(nullptr, 0, 32);
    empty.addColumn();
    QCOMPARE(empty.columnCount(), 1);
    empty.setValue(0, 5);
    QCOMPARE(empty.getValueFromBoxes(0), quint32(5));
}

void TestBitEditor::signalSignaturesConnectByText()
{
    GBitEditor editor(nullptr, 1, 16);
    // The SIGNAL form is matched by its text at run time, so a renamed signal or a changed
    // argument type still compiles and shows up only as an invalid spy. These checks guard
    // connections written that way.
    QSignalSpy values(&editor, SIGNAL(valueChanged(int, quint32)));
    QSignalSpy labels(&editor, SIGNAL(labelsChanged(const QStringList &)));
    QVERIFY(values.isValid());
    QVERIFY(labels.isValid());
    editor.setValue(0, 3);
    QCOMPARE(values.size(), 1);
}

// Generates main() with the application object widgets need. The moc file is included after the
// class because Q_OBJECT is used in a source file here.
QTEST_MAIN(TestBitEditor)
#include "tst_biteditor.moc"

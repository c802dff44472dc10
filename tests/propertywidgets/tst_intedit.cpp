/*
 * Exercises GIntEdit as a user and a bound property would: through key presses, slider moves,
 * wheel turns and direct calls, checking the value, the text, the slider position and the emitted
 * signals against each other. Most tests start from the edit built by percentEdit(), with the
 * range 10 to 1000 and the value 100. Tests that type first give the line edit focus in an active
 * window. The binding tests use a small QObject that logs every write to its property, so
 * redundant writes show up as well as changes.
 */
#include "gintedit.h"
#include "testsupportwidgets.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>

// Target for the binding tests, with a property that can be read, written and watched through its
// notify signal.
class Zoom : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int percent READ percent WRITE setPercent NOTIFY percentChanged)

public:
    int percent() const { return m_percent; }
    void setPercent(int percent)
    {
        // Logged before the equality check, so that a write of the current value is counted too.
        // bindingTwiceWritesTwice() relies on this: its second write of 10 changes nothing but
        // must still appear.
        written << percent;
        // Only real changes are announced, so a value echoed back by a bound edit cannot start an
        // endless round of signals.
        if (percent == m_percent)
            return;
        m_percent = percent;
        emit percentChanged(percent);
    }
    QList<int> written;

signals:
    void percentChanged(int percent);

private:
    int m_percent = 100;
};

class TestIntEdit : public QObject
{
    Q_OBJECT

private slots:
    void setScaleShowsAndEmitsNothing();
    void setValueKeepsMatchingTypedText_data();
    void setValueKeepsMatchingTypedText();
    void setValueClampsSilently();
    void keys_data();
    void keys();
    void typingEmitsAcceptedValues();
    void focusOutRestoresText();
    void sliderMovesEmitOncePerPosition();
    void binding();
    void bindingTwiceWritesTwice();
    void stepSliderPercent();
    void wheelGoesToParent();

private:
    // Kept out of the slots section, since Qt Test would run a private slot as a test.
    static GIntEdit *percentEdit(QWidget *parent);
};

// The parent owns the edit. Callers that pass nullptr have to delete it themselves.
GIntEdit *TestIntEdit::percentEdit(QWidget *parent)
{
    auto *edit = new GIntEdit(parent, true, false);
    edit->setScale(GSliderScale(10, 100, 1000));
    edit->setValue(100);
    return edit;
}

void TestIntEdit::setScaleShowsAndEmitsNothing()
{
    GIntEdit edit;
    QCOMPARE(edit.value(), 0);
    QSignalSpy changed(&edit, &GIntEdit::valueChanged);
    edit.setScale(GSliderScale(10, 100, 1000));
    // The value is bounded to the new range and shown.
    QCOMPARE(edit.value(), 10);
    QCOMPARE(edit.lineEdit()->text(), QStringLiteral("10"));
    QCOMPARE(edit.slider()->maximum(), 9999);
    QCOMPARE(edit.slider()->singleStep(), 100);
    QCOMPARE(edit.slider()->pageStep(), 1000);
    QCOMPARE(edit.slider()->value(), 0);
    // The slider now counts powers: 2^9 = 512 is the last one not above 1000, so the positions run
    // from 0 to 9.
    edit.setScale(GSliderScale::powersOfTwo(1, 1000));
    QCOMPARE(edit.slider()->maximum(), 9);
    QCOMPARE(changed.count(), 0);
}

// Qt Test calls this before the slot of the same name without _data, then runs that slot once per
// row.
void TestIntEdit::setValueKeepsMatchingTypedText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("same value keeps the typed digits") << 50 << "50";
    QTest::newRow("other value shows it") << 60 << "60 %";
}

void TestIntEdit::setValueKeepsMatchingTypedText()
{
    QFETCH(int, value);
    QFETCH(QString, text);

    QWidget window;
    GIntEdit *edit = percentEdit(&window);
    QVERIFY(showWithFocus(&window, edit->lineEdit()));
    // With "100 %" selected, the typed digits replace the text instead of being added to it.
    edit->lineEdit()->selectAll();
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("50"));
    QCOMPARE(edit->value(), 50);
    // Taken after typing, to show that setting an equal value leaves the slider where it was.
    const int slider = edit->slider()->value();
    edit->setValue(value);
    QCOMPARE(edit->lineEdit()->text(), text);
    if (value == 50)
        QCOMPARE(edit->slider()->value(), slider);
    else
        QCOMPARE(edit->slider()->value(), edit->scale().positionOf(value));
}

void TestIntEdit::setValueClampsSilently()
{
    GIntEdit edit(nullptr, true, false);
    edit.setScale(GSliderScale(10, 100, 1000));
    QSignalSpy changed(&edit, &GIntEdit::valueChanged);
    edit.setValue(5000);
    QCOMPARE(edit.value(), 1000);
    QCOMPARE(edit.lineEdit()->text(), QStringLiteral("1000 %"));
    QCOMPARE(edit.slider()->value(), 9999);
    // -3 lies below the range and ends at 10, just as 5000 ended at 1000.
    edit.setValue(-3);
    QCOMPARE(edit.value(), 10);
    // No snapping to the scale's entries.
    edit.setValue(333);
    QCOMPARE(edit.value(), 333);
    QCOMPARE(changed.count(), 0);
}

void TestIntEdit::keys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("value");

    QTest::newRow("up") << 100 << int(Qt::Key_Up) << 101;
    QTest::newRow("down") << 100 << int(Qt::Key_Down) << 99;
    QTest::newRow("page up") << 100 << int(Qt::Key_PageUp) << 110;
    QTest::newRow("page down") << 100 << int(Qt::Key_PageDown) << 90;
    QTest::newRow("up at the maximum") << 1000 << int(Qt::Key_Up) << 1000;
    // 15 - 10 = 5 falls below the range, so the lower bound 10 is expected.
    QTest::newRow("page down near the minimum") << 15 << int(Qt::Key_PageDown) << 10;
}

void TestIntEdit::keys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, value);

    QWidget window;
    GIntEdit *edit = percentEdit(&window);
    edit->setValue(start);
    QVERIFY(showWithFocus(&window, edit->lineEdit()));
    // Created after the start value is set, so that it records the key press alone.
    QSignalSpy changed(edit, &GIntEdit::valueChanged);
    QTest::keyClick(edit->lineEdit(), Qt::Key(key));
    // Emitted even when the bounded value stays the same.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), value);
    QCOMPARE(edit->value(), value);
    QCOMPARE(edit->lineEdit()->text(), QStringLiteral("%1 %").arg(value));
}

void TestIntEdit::typingEmitsAcceptedValues()
{
    QWidget window;
    GIntEdit *edit = percentEdit(&window);
    QVERIFY(showWithFocus(&window, edit->lineEdit()));
    edit->lineEdit()->selectAll();
    QList<int> values;
    connect(edit, &GIntEdit::valueChanged, this, [&values](int value) { values << value; });
    // "2" is below the range and only partly typed; "25" and "250" are values.
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("250"));
    QCOMPARE(values, (QList<int>{25, 250}));
    QCOMPARE(edit->slider()->value(), edit->scale().positionOf(250));
    // The suffix typed after the digits keeps the value.
    QTest::keyClicks(edit->lineEdit(), QStringLiteral(" %"));
    QCOMPARE(values.last(), 250);
    QCOMPARE(edit->value(), 250);
}

void TestIntEdit::focusOutRestoresText()
{
    QWidget window;
    GIntEdit *edit = percentEdit(&window);
    auto *other = new QLineEdit(&window);
    // Added before the window is shown, so it is shown along with it and can take the focus later.
    other->move(0, 60);
    QVERIFY(showWithFocus(&window, edit->lineEdit()));
    edit->lineEdit()->selectAll();
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("5"));
    // 5 is below the minimum of 10, so the typed text does not become the value and 100 stays in
    // force until the focus leaves.
    QCOMPARE(edit->value(), 100);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edit->lineEdit()->text(), QStringLiteral("100 %"));
}

void TestIntEdit::sliderMovesEmitOncePerPosition()
{
    GIntEdit *edit = percentEdit(nullptr);
    QSignalSpy changed(edit, &GIntEdit::valueChanged);
    edit->slider()->setValue(5278);
    // QSlider does not signal a position it already has, so three calls give two changes.
    edit->slider()->setValue(5278);
    edit->slider()->setValue(9999);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).first().toInt(), 150);
    QCOMPARE(changed.at(1).first().toInt(), 1000);
    QCOMPARE(edit->lineEdit()->text(), QStringLiteral("1000 %"));
    delete edit;
}

void TestIntEdit::binding()
{
    GIntEdit *edit = percentEdit(nullptr);
    Zoom zoom;
    zoom.setPercent(200);
    // Drops the 200 logged by the direct call above; otherwise the check for writes made by
    // binding would fail.
    zoom.written.clear();
    edit->bindProperty(&zoom, "percent", false);
    QCOMPARE(edit->value(), 200);
    QVERIFY(zoom.written.isEmpty());
    // Changes of the property reach the edit without being written back.
    zoom.setPercent(300);
    QCOMPARE(edit->value(), 300);
    // The single 300 comes from the direct call. A write back from the edit would add a second
    // one.
    QCOMPARE(zoom.written, QList<int>{300});
    // User changes are written.
    edit->slider()->setValue(9999);
    QCOMPARE(zoom.percent(), 1000);
    delete edit;
    // The destroyed edit is disconnected; the property lives on.
    zoom.setPercent(400);
}

void TestIntEdit::bindingTwiceWritesTwice()
{
    GIntEdit *edit = percentEdit(nullptr);
    Zoom zoom;
    edit->bindProperty(&zoom, "percent", true);
    edit->bindProperty(&zoom, "percent", true);
    // Position 0 stands for the minimum 10, which each of the two bindings writes once.
    edit->slider()->setValue(0);
    QCOMPARE(zoom.written, (QList<int>{10, 10}));
    delete edit;
}

void TestIntEdit::stepSliderPercent()
{
    GIntEdit *edit = percentEdit(nullptr);
    QSignalSpy changed(edit, &GIntEdit::valueChanged);
    edit->stepSliderPercent(100);
    QCOMPARE(edit->value(), 1000);
    // From the top of the slider, a step of -200 percent overshoots the lower end and stops at 10.
    edit->stepSliderPercent(-200);
    QCOMPARE(edit->value(), 10);
    QCOMPARE(changed.count(), 0);
    delete edit;
}

// A wheel turn over the slider must scroll the surrounding panel and leave the value alone.
void TestIntEdit::wheelGoesToParent()
{
    WheelCatcher panel;
    panel.resize(300, 100);
    GIntEdit *edit = percentEdit(&panel);
    edit->setGeometry(10, 10, 250, 30);
    panel.show();
    // turnWheel() needs the native window handle and a laid-out window to aim at, so the panel has
    // to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    turnWheel(edit->slider());
    QCOMPARE(panel.wheels, 1);
    QCOMPARE(edit->value(), 100);
}

// The classes with Q_OBJECT are defined in this source file, so the generated moc code is included
// below them, where their definitions are visible.
QTEST_MAIN(TestIntEdit)
#include "tst_intedit.moc"

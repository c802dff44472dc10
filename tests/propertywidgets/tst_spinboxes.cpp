/*
 * Tests the double and the integer spin box: which text they accept, how they finish and size it,
 * how they show errors, how they write to a bound property and what they do with the wheel. Most
 * cases are tables in a _data function whose rows the function of the same name runs one by one.
 * The widget resources are loaded once, while the settings are renewed before every row. Counter
 * is the bound object and logs what the integer box writes.
 */
#include "gdoublespinbox.h"
#include "gpopupicon.h"
#include "gspinbox.h"
#include "testsupportwidgets.h"
#include "widgetresources.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

// Stands at the other end of a binding. It separates writes from changes: a repeated value is
// logged in written but emits no signal.
class Counter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    int count() const { return m_count; }
    void setCount(int count)
    {
        // Logged before the comparison, so that writing an unchanged value is seen too.
        written << count;
        // Ends the round trip: when the box writes back the value it was just shown, no new signal
        // goes out.
        if (count == m_count)
            return;
        m_count = count;
        emit countChanged(count);
    }
    QList<int> written;

signals:
    void countChanged(int count);

private:
    int m_count = 5;
};

class TestSpinBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void doubleTyping_data();
    void doubleTyping();
    void doubleValidate_data();
    void doubleValidate();
    void fitWidth();
    void doubleSizeHints();
    void intRefusesSeparators_data();
    void intRefusesSeparators();
    void setErrorColoursAndIcon_data();
    void setErrorColoursAndIcon();
    void boundIntWritesEveryValue();
    void wheelGoesToParent_data();
    void wheelGoesToParent();

private:
    QTemporaryDir m_dir;
};

void TestSpinBoxes::initTestCase()
{
    // A failure here keeps all the tests from running, as init() needs the directory for the
    // settings.
    QVERIFY(m_dir.isValid());
    initWidgetResources();
}

// Qt Test calls this before each data row as well, so no row sees the settings of another.
void TestSpinBoxes::init()
{
    useFreshSettings(m_dir.path());
}

void TestSpinBoxes::doubleTyping_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("whileTyping");
    QTest::addColumn<QString>("afterEdit");
    QTest::addColumn<double>("value");

    // Only the comma is lost; the 5 after it still goes in, which makes "15". Leaving the box then
    // formats it as "15.00".
    QTest::newRow("comma refused") << 2 << "1,5" << "15" << "15.00" << 15.0;
    // The surplus decimal may stand while typing, and is rounded away only when the edit ends.
    QTest::newRow("third decimal completed") << 2 << "1.234" << "1.234" << "1.23" << 1.23;
    QTest::newRow("two decimals") << 2 << "7.25" << "7.25" << "7.25" << 7.25;
    QTest::newRow("negative") << 2 << "-3.5" << "-3.5" << "-3.50" << -3.5;
    QTest::newRow("letters refused") << 2 << "4x" << "4" << "4.00" << 4.0;
    // Three decimals configured: the third typed decimal is taken, a fourth is completed.
    QTest::newRow("three decimals") << 3 << "1.234" << "1.234" << "1.234" << 1.234;
    // The fourth decimal rounds the third one up: 1.2346 becomes 1.235.
    QTest::newRow("fourth of three") << 3 << "1.2346" << "1.2346" << "1.235" << 1.235;
}

void TestSpinBoxes::doubleTyping()
{
    QFETCH(int, decimals);
    QFETCH(QString, typed);
    QFETCH(QString, whileTyping);
    QFETCH(QString, afterEdit);
    QFETCH(double, value);

    QWidget window;
    auto *box = new GDoubleSpinBox(&window);
    box->setDecimals(decimals);
    // Exists only to take the focus, because losing it is what ends the edit in the box.
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    QLineEdit *edit = box->findChild<QLineEdit *>();
    QVERIFY(showWithFocus(&window, edit));
    // The typed text has to replace the number the box starts with, not join it.
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), whileTyping);
    other->setFocus();
    // The focus change may arrive late, so this polls instead of checking once.
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(box->text(), afterEdit);
    QCOMPARE(box->value(), value);
}

void TestSpinBoxes::doubleValidate_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");

    const int invalid = QValidator::Invalid;
    const int intermediate = QValidator::Intermediate;
    const int acceptable = QValidator::Acceptable;
    // Intermediate covers text that more typing or fixup() can turn into a number, so the keys are
    // let through.
    QTest::newRow("empty") << 2 << "" << intermediate;
    QTest::newRow("minus") << 2 << "-" << intermediate;
    QTest::newRow("point") << 2 << "." << intermediate;
    QTest::newRow("minus point") << 2 << "-." << intermediate;
    QTest::newRow("number") << 2 << "12" << acceptable;
    QTest::newRow("trailing point") << 2 << "12." << acceptable;
    QTest::newRow("leading point") << 2 << ".5" << acceptable;
    QTest::newRow("two decimals") << 2 << "1.25" << acceptable;
    // Too many decimals are Intermediate, not Invalid. This is what lets doubleTyping() enter
    // "1.234" with two decimals configured.
    QTest::newRow("three of two") << 2 << "1.255" << intermediate;
    QTest::newRow("three of three") << 3 << "1.255" << acceptable;
    QTest::newRow("four of three") << 3 << "1.2555" << intermediate;
    QTest::newRow("no decimals") << 0 << "1.5" << intermediate;
    // No further typing could make a number of this or the rows below, so they are Invalid and the
    // key is refused.
    QTest::newRow("comma") << 2 << "1,5" << invalid;
    QTest::newRow("blank") << 2 << "1 " << invalid;
    QTest::newRow("exponent") << 2 << "1e5" << invalid;
    QTest::newRow("two points") << 2 << "1.2.3" << invalid;
}

void TestSpinBoxes::doubleValidate()
{
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QFETCH(int, state);

    GDoubleSpinBox box;
    box.setDecimals(decimals);
    int pos = 0;
    QCOMPARE(int(box.validate(text, pos)), state);
    // fixup() is tried with the decimals of every row. With 3 the text already fits and must stay
    // as it is; with 0 it becomes "2". For 2 the expected text is computed, because the rounding
    // of 2.345 depends on how the double is stored.
    QString fixed = QStringLiteral("2.345");
    box.fixup(fixed);
    QCOMPARE(fixed, decimals >= 3 ? QStringLiteral("2.345")
                                  : QString::number(2.345, 'f', decimals));
}

void TestSpinBoxes::fitWidth()
{
    GDoubleSpinBox box;
    QCOMPARE(box.locale(), QLocale::c());
    QCOMPARE(box.decimals(), 2);
    QCOMPARE(box.singleStep(), 0.1);
    QCOMPARE(box.maximum(), 99999999999999.0);
    QSignalSpy changed(&box, &QDoubleSpinBox::valueChanged);
    const QSize before = box.minimumSize();
    // The box already holds 0, so there must be neither a signal nor a new minimum size.
    box.setValueAndFitWidth(0.0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(box.minimumSize(), before);
    box.setValueAndFitWidth(123456789.5);
    QCOMPARE(changed.count(), 1);
    // The width is measured on the text as displayed, with both decimals, not on the number as
    // passed in.
    QCOMPARE(box.minimumSize(), box.sizeForText(QStringLiteral("123456789.50")));
    QVERIFY(box.minimumSize().width() > box.sizeForText(QStringLiteral("9.9")).width());
}

void TestSpinBoxes::doubleSizeHints()
{
    GDoubleSpinBox box;
    const QFontMetrics metrics = box.fontMetrics();
    // The hints are the width of a sample text plus 35 pixels. Measuring with the box's own font
    // keeps the test independent of the platform font.
    QCOMPARE(box.sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("-1000.00")) + 35);
    QCOMPARE(box.minimumSizeHint().width(), metrics.horizontalAdvance(QStringLiteral("9.9")) + 35);
    QCOMPARE(box.sizeHint().height(), box.minimumSizeHint().height());
}

void TestSpinBoxes::intRefusesSeparators_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");

    QTest::newRow("number") << "1234" << int(QValidator::Acceptable);
    // The point is refused as well, since an integer has no use for it either as decimal or as
    // group separator.
    QTest::newRow("point") << "1.234" << int(QValidator::Invalid);
    QTest::newRow("comma") << "1,234" << int(QValidator::Invalid);
    QTest::newRow("minus") << "-" << int(QValidator::Intermediate);
}

void TestSpinBoxes::intRefusesSeparators()
{
    QFETCH(QString, text);
    QFETCH(int, state);

    GSpinBoxInt box;
    // A locale with group separators would otherwise take "1,234" as one thousand and more.
    box.setLocale(QLocale(QLocale::English));
    int pos = 0;
    QCOMPARE(int(box.validate(text, pos)), state);
}

void TestSpinBoxes::setErrorColoursAndIcon_data()
{
    QTest::addColumn<int>("severity");
    QTest::addColumn<bool>("red");

    // Both severities show the icon, but only 3 makes the box invalid, turns its text red and
    // reserves a margin of 24.
    QTest::newRow("warning") << 2 << false;
    QTest::newRow("error") << 3 << true;
}

void TestSpinBoxes::setErrorColoursAndIcon()
{
    QFETCH(int, severity);
    QFETCH(bool, red);

    QWidget panel;
    auto *box = new GSpinBoxInt(&panel);
    box->resize(120, 30);
    box->setError(GValidationStateList{GValidationState(severity, QStringLiteral("id"), nullptr,
                                                        QStringLiteral("message"))});
    QCOMPARE(box->isValid(), !red);
    QCOMPARE(box->styleSheet(), red ? QStringLiteral("color:red") : QString());
    QCOMPARE(box->lineEdit()->textMargins().right(), red ? 24 : 0);
    // The panel is never shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the icon would appear along with the panel.
    QVERIFY(box->popupIcon()->isVisibleTo(&panel));
    // Without an argument the call clears the error, and all traces of it must go.
    box->setError();
    QVERIFY(box->isValid());
    QCOMPARE(box->styleSheet(), QString());
    QVERIFY(!box->popupIcon()->isVisibleTo(&panel));
}

void TestSpinBoxes::boundIntWritesEveryValue()
{
    QWidget window;
    auto *box = new GSpinBoxInt(&window);
    QCOMPARE(box->minimum(), std::numeric_limits<int>::min());
    QCOMPARE(box->maximum(), std::numeric_limits<int>::max());
    Counter counter;
    box->bindProperty(&counter, "count", false);
    QCOMPARE(box->value(), 5);
    // Showing the value is a value change too, and every value change is written.
    QCOMPARE(counter.written, QList<int>{5});
    counter.written.clear();
    QVERIFY(showWithFocus(&window, box));
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);
    // Each key press steps by one from 5 and is written at once, not collected until the edit
    // ends.
    QCOMPARE(counter.written, (QList<int>{6, 7, 8}));
    // The other direction: a change of the property shows in the box.
    counter.setCount(-40);
    QCOMPARE(box->value(), -40);
    // Disabled or not, every change is written.
    box->setEnabled(false);
    box->setValue(3);
    QCOMPARE(counter.count(), 3);
}

void TestSpinBoxes::wheelGoesToParent_data()
{
    QTest::addColumn<bool>("integer");
    QTest::newRow("double") << false;
    QTest::newRow("int") << true;
}

void TestSpinBoxes::wheelGoesToParent()
{
    QFETCH(bool, integer);

    WheelCatcher panel;
    panel.resize(300, 100);
    // The two box types have no common pointer type that the conditional could deduce, so one side
    // is cast to the base class.
    QAbstractSpinBox *box = integer ? static_cast<QAbstractSpinBox *>(new GSpinBoxInt(&panel))
                                    : new GDoubleSpinBox(&panel);
    box->setGeometry(10, 10, 150, 30);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QString before = box->text();
    turnWheel(box);
    // The box must pass the event on exactly once, and its own text must not move.
    QCOMPARE(panel.wheels, 1);
    QCOMPARE(box->text(), before);
}

QTEST_MAIN(TestSpinBoxes)
#include "tst_spinboxes.moc"

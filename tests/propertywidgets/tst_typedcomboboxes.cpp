#include "gglobalignorelist.h"
#include "gpopupicon.h"
#include "gsizewidget.h"
#include "gtypedcomboboxes.h"
#include "testsupportwidgets.h"
#include "widgetresources.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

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
    double m_scale = 2.0;
    QSize m_size;
};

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
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("value");

    const QString notFloat = QStringLiteral("Value must be an floating point number");
    const QString notInt = QStringLiteral("Value must be an integer number");
    const QString notUnsigned = QStringLiteral("Value must be a positive integer number");
    const QString empty = QStringLiteral("Value must not be empty");
    // kind 0 double, 1 int, 2 unsigned
    QTest::newRow("double with blanks") << 0 << " 2.5 " << "" << "2.5";
    QTest::newRow("double comma") << 0 << "2,5" << notFloat << "";
    QTest::newRow("double empty") << 0 << "" << empty << "";
    QTest::newRow("int") << 1 << "-42" << "" << "-42";
    QTest::newRow("int fraction") << 1 << "4.2" << notInt << "";
    QTest::newRow("int blanks") << 1 << "  " << empty << "";
    QTest::newRow("unsigned zero") << 2 << "0" << "" << "0";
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
        typed->setEditable(true);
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
    box->setEditText(QStringLiteral("7"));
    emitted.clear();
    box->setEditText(text);
    const GValidationStateList states = box->validatorResults();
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
    QCOMPARE(order, (QStringList{"changed()", "changed(12)"}));
}

void TestTypedComboBoxes::doubleBoxWritesAndFollows()
{
    GDoubleComboBox box;
    box.setEditable(true);
    box.addItem(QStringLiteral("half"), 0.5);
    box.addItem(QStringLiteral("double"), 2.0);
    Texture texture;
    box.bindProperty(&texture, "scale", false);
    // 2.0 is an item: it becomes current and the edit shows its number.
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(box.currentText(), QStringLiteral("2"));
    texture.scales.clear();

    box.setCurrentIndex(0);
    QCOMPARE(texture.scale(), 0.5);
    texture.setScale(3.14159265);
    QCOMPARE(box.currentIndex(), -1);
    QCOMPARE(box.currentText(), QStringLiteral("3.14159"));
    // Showing the value wrote nothing back: the property keeps its full precision.
    QCOMPARE(texture.scales.last(), 3.14159265);
    // A disabled box writes nothing; enabling it shows the property again.
    box.setEnabled(false);
    box.setEditText(QStringLiteral("9"));
    QCOMPARE(texture.scale(), 3.14159265);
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
    box.setEditText(QStringLiteral("5"));
    QSignalSpy changed(&box, qOverload<double>(&GDoubleComboBox::valueChanged));
    box.setEditText(QString());
    QCOMPARE(texture.scale(), 1.0);
    QCOMPARE(changed.last().first().toDouble(), 1.0);
}

void TestTypedComboBoxes::intBoxEmptyValue()
{
    GIntComboBox box;
    QCOMPARE(box.currentText(), QString());
    QCOMPARE(box.value(), 0);
    box.setAllowEmpty(true, -1);
    box.setValue(-1);
    QCOMPARE(box.currentText(), QString());
    box.setAllowEmpty(false, -1);
    box.setValue(-1);
    QCOMPARE(box.currentText(), QStringLiteral("-1"));
    box.setEditText(QStringLiteral("0"));
    box.setAllowEmpty(false, 0);
    QCOMPARE(box.currentText(), QString());
}

void TestTypedComboBoxes::unsignedBoxSetValue()
{
    GUIntComboBox box;
    box.addItem(QStringLiteral("64"), 64u);
    QSignalSpy changed(&box, qOverload<unsigned int>(&GUIntComboBox::valueChanged));
    box.setValue(64u);
    QCOMPARE(box.currentIndex(), 0);
    QCOMPARE(box.value(), 64u);
    box.setValue(3000000000u);
    QCOMPARE(box.currentText(), QStringLiteral("3000000000"));
    QCOMPARE(box.value(), 3000000000u);
    QCOMPARE(changed.last().first().toUInt(), 3000000000u);
}

void TestTypedComboBoxes::newSizeWidget()
{
    GSizeWidget widget;
    QCOMPARE(widget.widthField()->count(), 11);
    QCOMPARE(widget.widthField()->itemText(0), QString());
    QCOMPARE(widget.widthField()->itemData(0).toInt(), -1);
    QCOMPARE(widget.heightField()->itemText(10), QStringLiteral("16384"));
    QCOMPARE(widget.value(), QSize(0, 0));
}

void TestTypedComboBoxes::sizeNeedsBothSides()
{
    GSizeWidget widget;
    Texture texture;
    widget.bindProperty(&texture, "size", true);
    QSignalSpy changed(&widget, &GSizeWidget::sizeChanged);
    widget.widthField()->setCurrentIndex(4);
    QCOMPARE(changed.last().first().toSize(), QSize(-1, -1));
    QVERIFY(texture.sizes.isEmpty());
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
    QVERIFY(widget.heightField()->isHidden());
    QSignalSpy changed(&widget, &GSizeWidget::sizeChanged);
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
    QCOMPARE(changed.last().first().toSize(), QSize(100, -1));
    widget.heightField()->setEditText(QStringLiteral("-1"));
    QVERIFY(widget.heightField()->isValid());
    QCOMPARE(changed.last().first().toSize(), QSize(100, -1));
}

void TestTypedComboBoxes::zeroSideIsAnError()
{
    GSizeWidget widget;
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
    widget.setValue(QSize(64, 128));
    QCOMPARE(widget.value(), QSize(64, 128));
    QCOMPARE(changed.count(), 0);
    QVERIFY(texture.sizes.isEmpty());
    QCOMPARE(checks.runs, 1);
    // The size checks show through the widget's own icon and never hold the size back.
    widget.widthField()->setEditText(QStringLiteral("8192"));
    QCOMPARE(texture.size(), QSize(8192, 128));
    QCOMPARE(widget.popupIcon()->validationStates().size(), 1);
}

void TestTypedComboBoxes::ignoreListRunsValidate()
{
    GSizeWidget widget;
    SizeChecks checks;
    widget.addValidator(&checks, &SizeChecks::check);
    GGlobalIgnoreList::instance()->ignoreTemporarily(QStringLiteral("x"));
    QCOMPARE(checks.runs, 1);
    emit widget.popupIcon()->revalidate();
    QCOMPARE(checks.runs, 2);
}

QTEST_MAIN(TestTypedComboBoxes)
#include "tst_typedcomboboxes.moc"

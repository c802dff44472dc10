/*
 * Checks how widgets are bound to properties of an object, and how pluggable validators are run. A
 * small model offers properties with different notify signals, and two minimal widgets bind to
 * them: binding reads the value into a slot, a notify signal keeps it current, and edits travel
 * back through writeBoundProperty(). Failed connections are detected through the log, so init()
 * gives each test or data row its own log file. The validator test is separate and uses neither
 * model nor log.
 */
#include "glogserver.h"
#include "gpluggablevalidator.h"
#include "gpropertywidget.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// The model side: properties with a fitting notify signal, an argument-free one, none at all.
class Model : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(int silent READ silent WRITE setSilent)
    Q_PROPERTY(int bare READ bare WRITE setBare NOTIFY bareChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)

public:
    // The four properties cover the cases: count and label notify with their value, bare notifies
    // without one, silent has no signal.
    int count() const { return m_count; }
    void setCount(int count)
    {
        // Setting the same value emits nothing, so tests must pick a new number to see a
        // notification.
        if (count == m_count)
            return;
        m_count = count;
        emit countChanged(count);
    }
    int silent() const { return m_silent; }
    void setSilent(int value) { m_silent = value; }
    int bare() const { return m_bare; }
    void setBare(int value)
    {
        m_bare = value;
        // Carries no value, so a slot that takes an int cannot be fed from it.
        emit bareChanged();
    }
    QString label() const { return m_label; }
    void setLabel(const QString &label)
    {
        m_label = label;
        emit labelChanged(label);
    }

signals:
    void countChanged(int count);
    void bareChanged();
    void labelChanged(const QString &label);

private:
    int m_count = 7;
    int m_silent = 3;
    int m_bare = 5;
    QString m_label = QStringLiteral("seven");
};

// The smallest bound widget: shows an int, writes user edits back.
class IntField : public QWidget, public GPropertyWidget
{
    Q_OBJECT

public:
    // Fixes the value type and the slot for this widget. The slot is given as a signature string,
    // so renaming setValue() or changing its parameter means changing the text as well.
    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override
    {
        GPropertyWidget::bindProperty<int>(object, propertyName, this, "setValue(int)",
                                           writeOnly);
    }
    // Stores the value before writing it back, so the widget keeps the edit even if no object is
    // bound any more. With count bound, the write comes back through countChanged() as one more
    // call of setValue().
    void userEdit(int value)
    {
        m_value = value;
        writeBoundProperty(value);
    }

    // No model property starts at -1, so this value means that nothing has been shown yet.
    int m_value = -1;
    // Counts calls of setValue(), which exposes doubled connections that the value alone would
    // hide.
    int shown = 0;

public slots:
    void setValue(int value)
    {
        ++shown;
        m_value = value;
    }
};

// A text widget bound to an int property reads it converted.
class TextField : public QWidget, public GPropertyWidget
{
    Q_OBJECT

public:
    void bindProperty(QObject *object, const char *propertyName, bool writeOnly) override
    {
        GPropertyWidget::bindProperty<QString>(object, propertyName, this,
                                               "setText(QString)", writeOnly);
    }
    // Tells a widget that was never filled from one that was given an empty text.
    QString m_text = QStringLiteral("unset");

public slots:
    void setText(const QString &text) { m_text = text; }
};

// A plain class without QObject: validators are registered as an object pointer plus a member
// function. The functions return one, two or no states, so the merged list shows both order and
// flattening.
class Checks
{
public:
    GValidationStateList first(QWidget *, int value)
    {
        return GValidationState::errorList(QStringLiteral("first %1").arg(value));
    }
    GValidationStateList second(QWidget *, int)
    {
        return GValidationStateList{
                GValidationState::warning(QStringLiteral("w"), nullptr, "second a"),
                GValidationState::error(QStringLiteral("second b"))};
    }
    GValidationStateList none(QWidget *, int) { return GValidationStateList(); }
    GValidationStateList third(QWidget *widget, int)
    {
        seen = widget;
        return GValidationState::errorList(QStringLiteral("third"));
    }
    // Set by third() to show that the widget given to validate() reaches the validators.
    QWidget *seen = nullptr;
};

class Validated : public QWidget, public GPluggableValidator<int>
{
};

class TestPropertyBinding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void bindShowsAndFollows();
    void failedBindings_data();
    void failedBindings();
    void writeOnlyRecordsOnly();
    void bindingTwiceConnectsOnce();
    void writeBackOnlyWhileObjectLives();
    void convertedRead_data();
    void convertedRead();
    void validatorsRunInOrder();

private:
    QString logText() const;

    QTemporaryDir m_dir;
    QString m_logPath;
    int m_run = 0;
};

void TestPropertyBinding::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The level mask has to include Crit, because failedBindings() looks for that level in the
    // log.
    GLogServer::setGlobalLevelMask(GLogServer::Warn | GLogServer::Crit | GLogServer::Info);
}

void TestPropertyBinding::init()
{
    // Counted up before use: log1.txt, log2.txt and so on, so messages of an earlier row cannot be
    // counted again.
    m_logPath = m_dir.filePath(QStringLiteral("log%1.txt").arg(++m_run));
    GLogServer::instance()->setLogFile(m_logPath);
}

void TestPropertyBinding::cleanupTestCase()
{
    // Runs while m_dir still exists, so the shared log server no longer points into the directory
    // when it is removed with the test object.
    GLogServer::instance()->setLogFile(QString());
}

QString TestPropertyBinding::logText() const
{
    QFile file(m_logPath);
    // A file that cannot be opened reads as empty, so tests expecting silence also pass when
    // nothing ever created the log.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Follows one value in each direction: 7 is read on binding, 9 arrives through the notify signal,
// and 12 goes from the widget to the model.
void TestPropertyBinding::bindShowsAndFollows()
{
    Model model;
    IntField field;
    field.bindProperty(&model, "count", false);
    QCOMPARE(field.m_value, 7);
    QCOMPARE(field.boundObject(), &model);
    QCOMPARE(QByteArray(field.boundPropertyName()), QByteArray("count"));
    model.setCount(9);
    QCOMPARE(field.m_value, 9);
    field.userEdit(12);
    QCOMPARE(model.count(), 12);
    QVERIFY(logText().isEmpty());
}

// The current value is shown even though the connection fails. An unknown property has no value
// and shows as 0, which still differs from the initial -1.
void TestPropertyBinding::failedBindings_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("followsChanges");

    QTest::newRow("no notify signal") << QByteArray("silent") << 3 << false;
    QTest::newRow("notify without value") << QByteArray("bare") << 5 << false;
    QTest::newRow("unknown property") << QByteArray("nothing") << 0 << false;
}

void TestPropertyBinding::failedBindings()
{
    QFETCH(QByteArray, property);
    QFETCH(int, shown);
    QFETCH(bool, followsChanges);

    Model model;
    IntField field;
    field.bindProperty(&model, property.constData(), false);
    QCOMPARE(field.m_value, shown);

    const QString log = logText();
    // Exactly one message per failed binding, neither none nor a repeated one.
    QCOMPARE(log.count(QStringLiteral("connection to property")), 1);
    QVERIFY2(log.contains(QStringLiteral("CRIT")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("connectPropertyToSlot")), qPrintable(log));
    // The two spaces on each side of the name are part of the expected text.
    QVERIFY2(log.contains(QStringLiteral("connection to property  %1  failed.")
                                  .arg(QString::fromLatin1(property))),
             qPrintable(log));

    // For the undeclared name this creates a dynamic property on the model, which is why the write
    // of 77 below can be read back in that row too.
    model.setProperty(property.constData(), 42);
    QCOMPARE(field.m_value == 42, followsChanges);
    // Edits are written back all the same.
    field.userEdit(77);
    QCOMPARE(model.property(property.constData()).toInt(), 77);
}

void TestPropertyBinding::writeOnlyRecordsOnly()
{
    Model model;
    IntField field;
    field.bindProperty(&model, "silent", true);
    // Neither read nor connected: the field keeps its initial value, and the missing notify signal
    // of silent is not logged, unlike in failedBindings().
    QCOMPARE(field.m_value, -1);
    QCOMPARE(field.shown, 0);
    QVERIFY(logText().isEmpty());
    field.userEdit(4);
    QCOMPARE(model.silent(), 4);
    model.setCount(100);
    QCOMPARE(field.shown, 0);
}

void TestPropertyBinding::bindingTwiceConnectsOnce()
{
    Model model;
    IntField field;
    field.bindProperty(&model, "count", false);
    field.bindProperty(&model, "count", false);
    // Each binding reads the value once, which makes two calls. The change to 8 must add one,
    // giving 3; a second connection would give 4.
    QCOMPARE(field.shown, 2);
    model.setCount(8);
    QCOMPARE(field.shown, 3);
}

void TestPropertyBinding::writeBackOnlyWhileObjectLives()
{
    auto *model = new Model;
    IntField field;
    field.bindProperty(model, "count", false);
    delete model;
    // The widget does not own the object and notices its deletion, so the edit below changes only
    // the field.
    QVERIFY(!field.boundObject());
    field.userEdit(5);
    QCOMPARE(field.m_value, 5);

    // Rebinding replaces the object; the old object's changes no longer matter.
    Model first;
    Model second;
    field.bindProperty(&first, "count", false);
    field.bindProperty(&second, "label", true);
    // The label is a string property, so 31 is stored as text and converted back for the check.
    // The first model keeps its initial 7.
    field.userEdit(31);
    QCOMPARE(first.count(), 7);
    QCOMPARE(second.property("label").toInt(), 31);
}

void TestPropertyBinding::convertedRead_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("shown");

    QTest::newRow("int as text") << QByteArray("count") << "7";
    QTest::newRow("text as text") << QByteArray("label") << "seven";
    // The field starts as "unset", so an empty text proves that the slot was called even for an
    // unknown property.
    QTest::newRow("unknown gives empty") << QByteArray("nothing") << "";
}

void TestPropertyBinding::convertedRead()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, shown);

    Model model;
    TextField field;
    field.bindProperty(&model, property.constData(), false);
    QCOMPARE(field.m_text, shown);
    // An int property whose text does not read as a number gives 0 for an int widget.
    Model other;
    other.setLabel(QStringLiteral("not a number"));
    IntField intField;
    intField.bindProperty(&other, "label", false);
    QCOMPARE(intField.m_value, 0);
}

void TestPropertyBinding::validatorsRunInOrder()
{
    // Declared before the widget and so destroyed after it, which keeps the registered pointer
    // valid for the widget's whole life.
    Checks checks;
    Validated widget;
    // Without validators the result is an empty list.
    QVERIFY(widget.validate(&widget, 1).isEmpty());
    widget.addValidator(&checks, &Checks::first);
    widget.addValidator(&checks, &Checks::none);
    widget.addValidator(&checks, &Checks::second);
    widget.addValidator(&checks, &Checks::third);
    const GValidationStateList states = widget.validate(&widget, 4);
    QStringList messages;
    for (const GValidationState &state : states)
        messages << state.message();
    // The value 4 reaches the first validator, the empty result leaves no gap, and the two states
    // of second() keep their order. The extra parentheses stop the macro from splitting the list
    // at its commas.
    QCOMPARE(messages, (QStringList{"first 4", "second a", "second b", "third"}));
    QCOMPARE(checks.seen, &widget);
}

QTEST_MAIN(TestPropertyBinding)
#include "tst_propertybinding.moc"

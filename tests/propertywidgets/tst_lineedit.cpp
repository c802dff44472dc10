/*
 * Exercises GLineEdit, a field that validates its text, shows the result by colour, margin and
 * icon, and writes accepted text to a bound property. TextChecks decides between error, warning
 * and clean text, Note logs the writes, and signal spies or lambdas catch what the field
 * announces. Most tests attach a validator, a property or both first and then type or set a text,
 * so that state, colour, writes and signals can be compared for the same input. The settings are
 * renewed before each test function and data row.
 */
#include "gglobalignorelist.h"
#include "glineedit.h"
#include "gpopupicon.h"
#include "testsupportwidgets.h"
#include "widgetresources.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

// A text property whose setter notifies on every write, changed or not.
class Note : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString quiet READ quiet WRITE setQuiet)

public:
    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        // Logged before storing and without comparing, so the list counts setter calls and a
        // repeated write of the same text still shows up.
        written << text;
        m_text = text;
        emit textChanged(text);
    }
    QString quiet() const { return m_quiet; }
    // With no notify signal the field can't hear about this write, so what a test counts comes
    // from the field alone.
    void setQuiet(const QString &text)
    {
        written << text;
        m_quiet = text;
    }
    QStringList written;

signals:
    void textChanged(const QString &text);

private:
    // Not empty, so a test can see that binding loads the property's value into the field.
    QString m_text = QStringLiteral("start");
    QString m_quiet;
};

// "bad" is an error, "odd" a warning that can be ignored.
class TextChecks
{
public:
    GValidationStateList check(QWidget *, QString text)
    {
        ++runs;
        // The error is looked for first, so a text holding both words is an error. The match is
        // case-sensitive and finds the word anywhere, as in "bad one".
        if (text.contains(QLatin1String("bad")))
            return GValidationState::errorList(QStringLiteral("bad text"));
        if (text.contains(QLatin1String("odd")))
            return GValidationState::warningList(QStringLiteral("odd"), QStringLiteral("odd"));
        return GValidationStateList();
    }
    int runs = 0;
};

class TestLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void typingWritesAcceptedTexts_data();
    void typingWritesAcceptedTexts();
    void initialTextIsUnchanged();
    void warningThenIgnored();
    void signalsInOrder();
    void setInitialText();
    void updateTextWritesTwiceForANewText();
    void notifyingOnEveryWriteEnds();
    void destroyedObjectIsNotWritten();
    void returnReportsOnlyAcceptable();
    void followsColourSchemeChange();

private:
    // A member, so the directory outlives all tests and is removed with the test object.
    QTemporaryDir m_dir;
};

void TestLineEdit::initTestCase()
{
    // A failure here keeps Qt Test from running the test functions at all.
    QVERIFY(m_dir.isValid());
    initWidgetResources();
}

void TestLineEdit::init()
{
    useFreshSettings(m_dir.path());
}

// Texts are typed key by key. For "bad" the field accepts "b" and "ba" and refuses only the third
// key's text, so the last text written is "ba". The margin column also tells whether the icon is
// expected: 0 means hidden.
void TestLineEdit::typingWritesAcceptedTexts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("margin");

    QTest::newRow("valid") << "fine" << int(GBaseValidatingLineEdit::Valid) << "fine" << 0;
    QTest::newRow("warning") << "odd" << int(GBaseValidatingLineEdit::Warning) << "odd" << 30;
    QTest::newRow("error") << "bad" << int(GBaseValidatingLineEdit::Invalid) << "ba" << 30;
}

void TestLineEdit::typingWritesAcceptedTexts()
{
    QFETCH(QString, typed);
    QFETCH(int, state);
    QFETCH(QString, written);
    QFETCH(int, margin);

    QWidget window;
    auto *edit = new GLineEdit(&window);
    edit->resize(200, 30);
    TextChecks checks;
    edit->addValidator(&checks, &TextChecks::check);
    Note note;
    edit->bindProperty(&note, "quiet", false);
    QSignalSpy announced(edit, &GLineEdit::stringValueChanged);
    // The field must really have focus, or the clearFocus() further down would do nothing and
    // prove nothing.
    QVERIFY(showWithFocus(&window, edit));
    QTest::keyClicks(edit, typed);

    QCOMPARE(int(edit->inputState()), state);
    QCOMPARE(note.quiet(), written);
    // In the error row this is "ba" too: a refused text is neither written nor announced.
    QCOMPARE(announced.last().first().toString(), written);
    QCOMPARE(edit->textMargins().right(), margin);
    QCOMPARE(edit->popupIcon()->isVisible(), margin != 0);
    const QColor text = edit->palette().color(QPalette::Active, QPalette::Text);
    // Compares two truth values, so red is demanded for Invalid and forbidden for Valid and
    // Warning.
    QCOMPARE(text == QColor(Qt::red), state == GBaseValidatingLineEdit::Invalid);
    if (margin) {
        // In the 200 by 30 field this is x = 200 - 16 - 10 = 174 and y = 15 - 8 = 7. The margin of
        // 30 therefore keeps text clear of the icon and its gap of 10.
        QCOMPARE(edit->popupIcon()->geometry(),
                 QRect(edit->width() - 16 - 10, edit->height() / 2 - 8, 16, 16));
    }
    // Focus leaving changes nothing.
    const int writes = note.written.size();
    edit->clearFocus();
    // The number of writes is compared, since writing the same text again would leave quiet()
    // looking unchanged.
    QCOMPARE(note.written.size(), writes);
}

void TestLineEdit::initialTextIsUnchanged()
{
    GLineEdit edit;
    TextChecks checks;
    edit.addValidator(&checks, &TextChecks::check);
    Note note;
    edit.bindProperty(&note, "quiet", true);
    QCOMPARE(int(edit.inputState()), int(GBaseValidatingLineEdit::Unchanged));

    edit.setInitialText(QStringLiteral("abc"));
    QCOMPARE(int(edit.inputState()), int(GBaseValidatingLineEdit::Unchanged));
    QVERIFY(note.written.isEmpty());

    QSignalSpy validBool(&edit, qOverload<bool>(&GBaseValidatingLineEdit::validChanged));
    QSignalSpy validPlain(&edit, qOverload<>(&GBaseValidatingLineEdit::validChanged));
    QSignalSpy announced(&edit, &GLineEdit::stringValueChanged);
    edit.setText(QStringLiteral("abcd"));
    QCOMPARE(int(edit.inputState()), int(GBaseValidatingLineEdit::Valid));
    QCOMPARE(note.written, QStringList{"abcd"});
    // Going back to the initial text makes the state Unchanged, which validChanged reports as
    // false. The text is neither written nor announced, so the property keeps "abcd".
    edit.setText(QStringLiteral("abc"));
    QCOMPARE(int(edit.inputState()), int(GBaseValidatingLineEdit::Unchanged));
    // One change from Unchanged to Valid and one back; each emits both overloads once.
    QCOMPARE(validBool.count(), 2);
    QCOMPARE(validBool.last().first().toBool(), false);
    QCOMPARE(validPlain.count(), 2);
    QCOMPARE(note.written, QStringList{"abcd"});
    QCOMPARE(announced.count(), 1);

    // The initial text's messages are shown, though its state stays Unchanged.
    edit.setInitialText(QStringLiteral("bad one"));
    QCOMPARE(int(edit.inputState()), int(GBaseValidatingLineEdit::Unchanged));
    QCOMPARE(edit.validationStates().size(), 1);

    // With an empty initial text the state is never Unchanged.
    GLineEdit plain;
    plain.setText(QStringLiteral("x"));
    plain.setText(QString());
    QCOMPARE(int(plain.inputState()), int(GBaseValidatingLineEdit::Valid));
}

void TestLineEdit::warningThenIgnored()
{
    QWidget window;
    auto *edit = new GLineEdit(&window);
    edit->resize(200, 30);
    TextChecks checks;
    edit->addValidator(&checks, &TextChecks::check);
    // The icon's isVisible() can only be true while its window is shown.
    window.show();
    QSignalSpy validBool(edit, qOverload<bool>(&GBaseValidatingLineEdit::validChanged));
    edit->setText(QStringLiteral("odd"));
    QCOMPARE(int(edit->inputState()), int(GBaseValidatingLineEdit::Warning));
    QCOMPARE(validBool.last().first().toBool(), false);
    // A warning keeps the normal text colour; only the icon and margin mark it.
    QCOMPARE(edit->palette().color(QPalette::Active, QPalette::Text),
             window.palette().color(QPalette::Active, QPalette::Text));

    // The user ignores it through the bubble: the field validates again and is Valid.
    edit->popupIcon()->showPopup();
    // findChild() returns one push button of possibly several, hence the check of its label before
    // the click.
    QPushButton *always = edit->popupIcon()->popup()->findChild<QPushButton *>();
    QVERIFY(always);
    QCOMPARE(always->text(), QStringLiteral("Ignore always"));
    QTest::mouseClick(always, Qt::LeftButton);
    // Keeps the event loop running while it waits, so revalidation may also come after the click
    // has returned. The text isn't set again in between.
    QTRY_COMPARE(int(edit->inputState()), int(GBaseValidatingLineEdit::Valid));
    QCOMPARE(validBool.last().first().toBool(), true);
    QCOMPARE(edit->textMargins().right(), 0);
    QVERIFY(!edit->popupIcon()->isVisible());
    QVERIFY(GGlobalIgnoreList::instance()->storedIgnoredWarnings().contains("odd"));
}

void TestLineEdit::signalsInOrder()
{
    GLineEdit edit;
    TextChecks checks;
    edit.addValidator(&checks, &TextChecks::check);
    QStringList order;
    connect(&edit, qOverload<bool>(&GBaseValidatingLineEdit::validChanged), this,
            [&order](bool valid) { order << (valid ? "valid(1)" : "valid(0)"); });
    connect(&edit, qOverload<>(&GBaseValidatingLineEdit::validChanged), this,
            [&order] { order << QStringLiteral("valid()"); });
    connect(&edit, &GLineEdit::stringValueChanged, this,
            [&order](const QString &text) { order << QStringLiteral("value ") + text; });
    edit.setText(QStringLiteral("a"));
    edit.setText(QStringLiteral("ab"));
    edit.setText(QStringLiteral("bad"));
    // "a" changes the state, so both validity signals come before the value. "ab" stays Valid and
    // gives only a value. "bad" turns Invalid and gives no value.
    QCOMPARE(order, (QStringList{"valid(1)", "valid()", "value a", "value ab", "valid(0)",
                                 "valid()"}));
}

void TestLineEdit::setInitialText()
{
    GLineEdit edit;
    edit.setInitialText(QStringLiteral("abc"));
    // Gray marks a text equal to the initial one; the edit to "abcd" below ends it.
    QCOMPARE(edit.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::gray));
    QCOMPARE(edit.property("initialText").toString(), QStringLiteral("abc"));
    edit.setText(QStringLiteral("abcd"));
    QVERIFY(edit.palette().color(QPalette::Active, QPalette::Text) != QColor(Qt::gray));

    // The same initial text without force does nothing; with force it sets the text again.
    edit.setInitialText(QStringLiteral("abc"));
    QCOMPARE(edit.text(), QStringLiteral("abcd"));
    edit.setInitialText(QStringLiteral("abc"), true);
    QCOMPARE(edit.text(), QStringLiteral("abc"));
    QCOMPARE(edit.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::gray));

    edit.setErrorColor(Qt::blue);
    edit.setProperty("errorColor", QColor(Qt::magenta));
    QCOMPARE(edit.errorColor(), QColor(Qt::magenta));
}

void TestLineEdit::updateTextWritesTwiceForANewText()
{
    GLineEdit edit;
    Note note;
    edit.bindProperty(&note, "quiet", true);
    QSignalSpy announced(&edit, &GLineEdit::stringValueChanged);
    edit.updateText(QStringLiteral("new"));
    // A new text reaches the property twice and is announced twice. Repeating it adds a single
    // write, which makes 3.
    QCOMPARE(note.written, (QStringList{"new", "new"}));
    QCOMPARE(announced.count(), 2);
    edit.updateText(QStringLiteral("new"));
    QCOMPARE(note.written.size(), 3);
}

// Note notifies even when nothing changed, so a field answering each notification with a write
// would loop without end. Exactly one write of "next" is expected.
void TestLineEdit::notifyingOnEveryWriteEnds()
{
    GLineEdit edit;
    Note note;
    edit.bindProperty(&note, "text", false);
    QCOMPARE(edit.text(), QStringLiteral("start"));
    // Drops whatever binding itself may have written.
    note.written.clear();
    edit.setText(QStringLiteral("next"));
    QCOMPARE(note.text(), QStringLiteral("next"));
    QCOMPARE(note.written, QStringList{"next"});
    // Changes of the model reach the field.
    note.setText(QStringLiteral("from model"));
    QCOMPARE(edit.text(), QStringLiteral("from model"));
}

void TestLineEdit::destroyedObjectIsNotWritten()
{
    GLineEdit edit;
    // On the heap, so that it can be destroyed while the field still lives.
    auto *note = new Note;
    edit.bindProperty(note, "text", false);
    delete note;
    QSignalSpy announced(&edit, &GLineEdit::stringValueChanged);
    edit.setText(QStringLiteral("kept"));
    QCOMPARE(edit.text(), QStringLiteral("kept"));
    // With its object gone the field still accepts and announces text.
    QCOMPARE(announced.count(), 1);
}

void TestLineEdit::returnReportsOnlyAcceptable()
{
    QWidget window;
    auto *edit = new GLineEdit(&window);
    TextChecks checks;
    edit->addValidator(&checks, &TextChecks::check);
    connect(edit, SIGNAL(returnPressed()), edit, SLOT(slotReturnPressed()));
    QSignalSpy returned(edit, &GBaseValidatingLineEdit::validReturnPressed);
    QVERIFY(showWithFocus(&window, edit));
    QTest::keyClicks(edit, QStringLiteral("bad"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(returned.count(), 0);
    QCOMPARE(int(edit->inputState()), int(GBaseValidatingLineEdit::Invalid));
    // Without this the field would hold "badok", which still contains "bad", and the second Return
    // would report nothing.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("ok"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(returned.count(), 1);
}

void TestLineEdit::followsColourSchemeChange()
{
    const QPalette original = QApplication::palette();
    QWidget window;
    auto *edit = new GLineEdit(&window);
    TextChecks checks;
    edit->addValidator(&checks, &TextChecks::check);
    edit->setText(QStringLiteral("fine"));
    QPalette dark = original;
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    // The palette belongs to the whole application. The colours are therefore read into variables
    // and compared only after the saved palette is back: a failing QCOMPARE leaves the function at
    // once and would hand the dark palette to later tests.
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    const QColor shown = edit->palette().color(QPalette::Active, QPalette::Text);
    edit->setText(QStringLiteral("bad"));
    const QColor error = edit->palette().color(QPalette::Active, QPalette::Text);
    // Leaving the error state must bring back the new palette's colour, not one remembered from
    // before the change.
    edit->setText(QStringLiteral("fine again"));
    const QColor again = edit->palette().color(QPalette::Active, QPalette::Text);
    QApplication::setPalette(original);
    QCOMPARE(shown, QColor(230, 230, 230));
    QCOMPARE(error, QColor(Qt::red));
    QCOMPARE(again, QColor(230, 230, 230));
}

// The classes with Q_OBJECT live in this source file, so their moc output has to be included at
// its end.
QTEST_MAIN(TestLineEdit)
#include "tst_lineedit.moc"

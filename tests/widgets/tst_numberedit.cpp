/*
 * Tests GNumberEdit, an abstract pairing of a slider and a line edit, through a small concrete
 * subclass. Slider moves by the user reach the subclass through sliderMoved() and typing reaches
 * it through textEdited(); the subclass then updates the other half itself. Losing focus ends an
 * edit and calls updateText(), which writes the current value back. Several tests need real
 * keyboard focus and first bring their window to the front with focusInWindow().
 */
#include "gintvalidator.h"
#include "gnumberedit.h"
#include "gsliderscale.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

// A percent editor over a split scale, as the zoom control builds one; it counts the calls the
// base makes so the tests can see which moves the editor reports.
class PercentEdit : public GNumberEdit
{
public:
    // The position count is set before the value, because setValue() places the slider at a
    // position of the scale. The range comes from the scale, so validator and slider agree on 10
    // to 1000.
    explicit PercentEdit(QWidget *parent = nullptr)
        : GNumberEdit(parent)
        , m_scale(10, 100, 1000)
    {
        m_validator.setRange(m_scale.minimum(), m_scale.maximum());
        lineEdit()->setValidator(&m_validator);
        setSliderPositionCount(m_scale.count());
        setValue(100);
    }
    // The base destructor deletes the validator still installed on the line edit. m_validator is a
    // member, not a heap object, so it has to be taken out before the base runs.
    ~PercentEdit() override { lineEdit()->setValidator(nullptr); }

    void bindProperty(QObject *, const char *, bool) override {}

    // Clamps first, so slider and text show the stored value and not the one asked for. The slider
    // is placed through setSliderPosition(), which does not come back as sliderMoved().
    void setValue(int value)
    {
        m_value = m_scale.clamp(value);
        setSliderPosition(m_scale.positionOf(m_value));
        showValue();
    }
    int value() const { return m_value; }

    QList<int> moves;
    int textUpdates = 0;
    QStringList keys;

protected:
    // The slider already stands at the new position, so only the value and the text follow.
    void sliderMoved(int position) override
    {
        moves.append(position);
        m_value = m_scale.valueAt(position);
        showValue();
    }
    // Input that is incomplete or out of range leaves value and slider alone. The text is not
    // rewritten here, since that would change what the user is still typing.
    void textEdited(const QString &text) override
    {
        if (!lineEdit()->hasAcceptableInput())
            return;
        m_value = m_validator.valueFromText(text);
        setSliderPosition(m_scale.positionOf(m_value));
    }
    // The count lets tests tell the end of an edit from the keystrokes before it.
    void updateText() override
    {
        ++textUpdates;
        showValue();
    }
    // The four key handlers record their name and leave the value unchanged, so a test can check
    // which key reached which handler.
    void stepUp() override { keys.append(QStringLiteral("up")); }
    void stepDown() override { keys.append(QStringLiteral("down")); }
    void pageUp() override { keys.append(QStringLiteral("pageup")); }
    void pageDown() override { keys.append(QStringLiteral("pagedown")); }

private:
    void showValue() { lineEdit()->setText(QStringLiteral("%1 %").arg(m_value)); }

    GSliderScale m_scale;
    GIntValidator m_validator{true, false};
    // Replaced by the constructor's setValue(100); 0 lies outside the scale.
    int m_value = 0;
};

class TestNumberEdit : public QObject
{
    Q_OBJECT

private slots:
    void layoutAndNames();
    void sliderFromDefaultScale();
    void userSliderMovesReachSubclassOnce();
    void ownSliderMovesAreNotReported();
    void typedTextMovesSlider_data();
    void typedTextMovesSlider();
    void returnEndsEditThroughFocusOut_data();
    void returnEndsEditThroughFocusOut();
    void arrowAndPageKeys();
    void lineEditStyleFollowsFocusAndInput();
    void wheelOverSliderKeepsValue();
    void destructorDeletesInstalledValidator();

private:
    // Returns false if the window does not become active or the target gets no focus in time, so
    // callers wrap it in QVERIFY.
    static bool focusInWindow(QWidget *window, QWidget *target);
};

bool TestNumberEdit::focusInWindow(QWidget *window, QWidget *target)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    // Focus takes effect in the active window, which is why activation is awaited first.
    target->setFocus();
    return QTest::qWaitFor([target]() { return target->hasFocus(); });
}

void TestNumberEdit::layoutAndNames()
{
    PercentEdit edit;
    QCOMPARE(edit.slider()->objectName(), QStringLiteral("GNumberEdit.slider"));
    QCOMPARE(edit.lineEdit()->objectName(), QStringLiteral("GNumberEdit.lineedit"));
    QCOMPARE(edit.lineEdit()->width(), 50);
    QCOMPARE(edit.slider()->minimumWidth(), 120);
    QCOMPARE(edit.focusProxy(), static_cast<QWidget *>(edit.slider()));
    // Renaming the editor renames its line edit to the new name plus "LineEdit", while the slider
    // keeps its default name.
    edit.setObjectName(QStringLiteral("zoom"));
    QCOMPARE(edit.lineEdit()->objectName(), QStringLiteral("zoomLineEdit"));
    QCOMPARE(edit.slider()->objectName(), QStringLiteral("GNumberEdit.slider"));
}

void TestNumberEdit::sliderFromDefaultScale()
{
    PercentEdit edit;
    // The scale has 10000 positions, numbered from 0. The steps match a hundredth and a tenth of
    // that count, 100 and 1000.
    QCOMPARE(edit.slider()->minimum(), 0);
    QCOMPARE(edit.slider()->maximum(), 9999);
    QCOMPARE(edit.slider()->singleStep(), 100);
    QCOMPARE(edit.slider()->pageStep(), 1000);
    // With 10 positions the same integer division gives 10 / 100 = 0 for the single step and 10 /
    // 10 = 1 for the page step.
    edit.setSliderPositionCount(10);
    QCOMPARE(edit.slider()->maximum(), 9);
    QCOMPARE(edit.slider()->singleStep(), 0);
    QCOMPARE(edit.slider()->pageStep(), 1);
}

void TestNumberEdit::userSliderMovesReachSubclassOnce()
{
    PercentEdit edit;
    QVERIFY(edit.moves.isEmpty());
    // Setting the slider directly bypasses setSliderPosition(), so the editor treats it like a
    // move by the user.
    edit.slider()->setValue(9999);
    QCOMPARE(edit.moves, QList<int>{9999});
    QCOMPARE(edit.value(), 1000);
    QCOMPARE(edit.lineEdit()->text(), QStringLiteral("1000 %"));
    // One page down from 9999 is 8999, and it must add exactly one entry to the list.
    edit.slider()->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(edit.moves, (QList<int>{9999, 8999}));
    QCOMPARE(edit.sliderPosition(), 8999);
    QCOMPARE(edit.lineEdit()->text(), QStringLiteral("%1 %").arg(edit.value()));
}

void TestNumberEdit::ownSliderMovesAreNotReported()
{
    PercentEdit edit;
    edit.setValue(150);
    // 100 sits at 4999, the middle of the slider, so the 900 percent above it share the upper half
    // and 150 is only a little further right.
    QCOMPARE(edit.slider()->value(), 5278);
    QVERIFY(edit.moves.isEmpty());
    // Setting the position the slider already has must stay silent as well.
    edit.setSliderPosition(edit.sliderPosition());
    QVERIFY(edit.moves.isEmpty());
    QCOMPARE(edit.lineEdit()->text(), QStringLiteral("150 %"));
}

void TestNumberEdit::typedTextMovesSlider_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");
    QTest::newRow("mid") << "100" << 100 << 4999;
    QTest::newRow("with percent") << "150 %" << 150 << 5278;
    QTest::newRow("minimum") << "10%" << 10 << 0;
    QTest::newRow("maximum") << "1000" << 1000 << 9999;
}

void TestNumberEdit::typedTextMovesSlider()
{
    QFETCH(QString, typed);
    QFETCH(int, value);
    QFETCH(int, position);
    PercentEdit edit;
    // 500 differs from the values in the rows. Without it the "mid" row would pass even if typing
    // had no effect, because the editor starts at 100.
    edit.setValue(500);
    edit.lineEdit()->clear();
    // Characters arrive one at a time, so "150 %" is seen as "1", "15", "150" and so on, and the
    // last acceptable text decides the value.
    QTest::keyClicks(edit.lineEdit(), typed);
    QCOMPARE(edit.value(), value);
    QCOMPARE(edit.slider()->value(), position);
    QVERIFY(edit.moves.isEmpty());
    // The text stays as typed, so "10%" is not turned into "10 %" while the line edit has focus.
    QCOMPARE(edit.lineEdit()->text(), typed);
}

void TestNumberEdit::returnEndsEditThroughFocusOut_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("enter") << int(Qt::Key_Enter);
    QTest::newRow("escape") << int(Qt::Key_Escape);
}

void TestNumberEdit::returnEndsEditThroughFocusOut()
{
    QFETCH(int, key);
    QWidget window;
    auto *edit = new PercentEdit(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(edit);
    QVERIFY(focusInWindow(&window, edit->lineEdit()));
    // Selecting the text makes the "5" replace "100 %" and not add to it.
    edit->lineEdit()->selectAll();
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("5"));
    QCOMPARE(edit->textUpdates, 0);
    QTest::keyClick(edit->lineEdit(), Qt::Key(key));
    // The key hands the focus to the slider, and the resulting focus loss is what calls
    // updateText(). A count of exactly 1 shows that the key handling does not call it a second
    // time.
    QVERIFY(edit->slider()->hasFocus());
    QCOMPARE(edit->textUpdates, 1);
    // "5" is below the range, so the value stayed and the text shows it again.
    QCOMPARE(edit->lineEdit()->text(), QStringLiteral("100 %"));
}

void TestNumberEdit::arrowAndPageKeys()
{
    QWidget window;
    auto *edit = new PercentEdit(&window);
    QVERIFY(focusInWindow(&window, edit->lineEdit()));
    QTest::keyClick(edit->lineEdit(), Qt::Key_Up);
    QTest::keyClick(edit->lineEdit(), Qt::Key_Down);
    QTest::keyClick(edit->lineEdit(), Qt::Key_PageUp);
    QTest::keyClick(edit->lineEdit(), Qt::Key_PageDown);
    QCOMPARE(edit->keys, (QStringList{QStringLiteral("up"), QStringLiteral("down"),
                                      QStringLiteral("pageup"), QStringLiteral("pagedown")}));
    // The keys belong to the line edit only.
    edit->slider()->setFocus();
    QTest::keyClick(edit->slider(), Qt::Key_Up);
    QCOMPARE(edit->keys.size(), 4);
}

void TestNumberEdit::lineEditStyleFollowsFocusAndInput()
{
    QWidget window;
    auto *edit = new PercentEdit(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    // The style sheets are compared as whole strings, so a change of spacing in the widget fails
    // this test too.
    const QString plain = QStringLiteral("border:none; margin:1px; background:rgba(0,0,0,0)");
    QCOMPARE(edit->lineEdit()->styleSheet(), plain);
    QVERIFY(focusInWindow(&window, edit->lineEdit()));
    QCOMPARE(edit->lineEdit()->styleSheet(),
             QStringLiteral("border:1px solid palette(shadow); background:palette(base)"));
    edit->lineEdit()->selectAll();
    // "5" is below the minimum of 10, so the background changes while the line edit keeps its
    // focus border.
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("5"));
    QCOMPARE(edit->lineEdit()->styleSheet(),
             QStringLiteral("border:1px solid palette(shadow); background:#e0a0a0"));
    // Leaving restores the plain style even though the last input was not acceptable.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edit->lineEdit()->styleSheet(), plain);
    QCOMPARE(edit->textUpdates, 1);
}

void TestNumberEdit::wheelOverSliderKeepsValue()
{
    QScrollArea area;
    auto *content = new QWidget;
    // The content is far taller than the 200-pixel area, the situation in which a wheel turn is
    // meant for scrolling.
    content->setMinimumHeight(2000);
    auto *edit = new PercentEdit(content);
    area.setWidget(content);
    area.resize(300, 200);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // The slider starts at 4999, away from both ends, so a step in either direction would be
    // noticed.
    const int position = edit->slider()->value();
    const QPoint centre = edit->slider()->rect().center();
    // An angle delta of -120 is one notch of an ordinary mouse wheel, turned towards the user.
    QWheelEvent wheel(centre, edit->slider()->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit->slider(), &wheel);
    QCOMPARE(edit->slider()->value(), position);
    QVERIFY(edit->moves.isEmpty());
    // Left unaccepted, a real wheel event travels on to the scroll area.
    QVERIFY(!wheel.isAccepted());
}

void TestNumberEdit::destructorDeletesInstalledValidator()
{
    // QPointer becomes null when its object is deleted, which makes the deletion visible to the
    // test.
    QPointer<GIntValidator> validator = new GIntValidator(false, false);
    {
        PercentEdit edit;
        edit.lineEdit()->setValidator(validator);
    }
    // PercentEdit clears its own validator, so the installed one is not deleted here...
    QVERIFY(!validator.isNull());

    // ...but a validator still installed when the base is destroyed goes with it.
    class Bare : public GNumberEdit
    {
    public:
        void bindProperty(QObject *, const char *, bool) override {}

    protected:
        void sliderMoved(int) override {}
        void textEdited(const QString &) override {}
        void updateText() override {}
        void stepUp() override {}
        void stepDown() override {}
        void pageUp() override {}
        void pageDown() override {}
    };
    {
        Bare bare;
        bare.lineEdit()->setValidator(validator);
    }
    QVERIFY(validator.isNull());
}

QTEST_MAIN(TestNumberEdit)
#include "tst_numberedit.moc"

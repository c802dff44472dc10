/*
 * Exercises the widget helper functions and the TovWindows11Style class on small widget trees that
 * each test builds for itself. Input events and shortcut signals are sent by hand, so those tests
 * need neither a visible window nor keyboard focus; ownedDialog() runs a dialog's own event loop.
 * Several tests put an EventSpy on a widget before the helper adds its filter. Qt calls the filter
 * installed last first and stops at the one that returns true, so the spy then records just what
 * the helper let through. windows11StylePolish() comes last and leaves its style installed.
 */
#include "testsupporttheme.h"
#include "tovwindows11style.h"
#include "widgethelpers.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Records which event types reached the object it watches.
class EventSpy : public QObject
{
public:
    using QObject::QObject;
    // In order of arrival, with repeats. A test that sends the same event type twice has to clear
    // the list in between.
    QList<QEvent::Type> seen;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false passes the event on to the remaining filters and to the widget, so
        // watching does not change the outcome.
        seen.append(event->type());
        return false;
    }
};

// Filled with one colour, so that a single pixel is enough to tell which image file a pixmap came
// from, even after scaling.
QImage solidImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestWidgetHelpers : public QObject
{
    Q_OBJECT

private slots:
    void wheelEaterLeavesWheelToParent();
    void shortcutOverrideEater();
    void shortcutOverrideEaterOfKeys_data();
    void shortcutOverrideEaterOfKeys();
    void toolTipsIgnored();
    void copyToolTips();
    void wrapping();
    void helpTableLabel_data();
    void helpTableLabel();
    void widgetShortcut();
    void ownedDialog_data();
    void ownedDialog();
    void hiDpiPixmap_data();
    void hiDpiPixmap();
    void alignColumns();
    void tabOrder();
    void previousFocus();
    void expandingAndFont();
    void darkModeFromScheme();
    void windows11StylePolish();
};

void TestWidgetHelpers::wheelEaterLeavesWheelToParent()
{
    QWidget panel;
    auto *slider = new QSlider(Qt::Horizontal, &panel);
    slider->setRange(0, 100);
    slider->setValue(50);
    auto *spy = new EventSpy(slider);
    // Has to come before installWheelEater(): the later filter runs first, so a swallowed wheel
    // event does not get here.
    slider->installEventFilter(spy);
    installWheelEater(slider);

    // Swallowed but left unaccepted, so that Qt offers a platform wheel event to the parents.
    const QPoint pos = slider->rect().center();
    QWheelEvent wheel(pos, slider->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A true result with the event left unaccepted is the combination wanted: the slider's own
    // handling is skipped, so the value stays at 50, while the event does not count as used.
    QVERIFY(QApplication::sendEvent(slider, &wheel));
    QVERIFY(!wheel.isAccepted());
    QCOMPARE(slider->value(), 50);
    QVERIFY(!spy->seen.contains(QEvent::Wheel));

    // Other events pass.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(slider, &key);
    // One single step to the right from 50, which shows that the key press reached the slider.
    QCOMPARE(slider->value(), 51);
}

void TestWidgetHelpers::shortcutOverrideEater()
{
    QLineEdit edit;
    installShortcutOverrideEater(&edit);
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    // Accepted beforehand, so that the unaccepted state afterwards can only come from the eater
    // clearing the flag.
    override.accept();
    QVERIFY(QApplication::sendEvent(&edit, &override));
    QVERIFY(!override.isAccepted());

    // The wheel passes a shortcut-override eater untouched.
    auto *spy = new EventSpy(&edit);
    edit.installEventFilter(spy);
    QWheelEvent wheel(QPointF(), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&edit, &wheel);
    QVERIFY(spy->seen.contains(QEvent::Wheel));
}

// With a key list, just the matching sequences are eaten. Ctrl+Z and Ctrl+Shift+Z match undo and
// redo; Ctrl+A is not in the list, and Z without a modifier shows that the modifiers are compared
// too.
void TestWidgetHelpers::shortcutOverrideEaterOfKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("eaten");

    QTest::newRow("undo") << int(Qt::Key_Z) << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("redo") << int(Qt::Key_Z) << (Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("select all") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("plain letter") << int(Qt::Key_Z) << Qt::KeyboardModifiers(Qt::NoModifier) << false;
}

void TestWidgetHelpers::shortcutOverrideEaterOfKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, eaten);

    QWidget field;
    // Installed first, so it sees what the eater leaves to the field.
    auto *spy = new EventSpy(&field);
    field.installEventFilter(spy);
    installShortcutOverrideEater(&field, {QKeySequence::Undo, QKeySequence::Redo});

    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
    // The flag starts as accepted and a bare QWidget leaves it alone. It therefore ends up cleared
    // for an eaten key and still set for one that passes, which is the opposite of the eaten
    // column.
    override.accept();
    QApplication::sendEvent(&field, &override);
    QCOMPARE(override.isAccepted(), !eaten);
    QCOMPARE(spy->seen.contains(QEvent::ShortcutOverride), !eaten);
}

void TestWidgetHelpers::toolTipsIgnored()
{
    QWidget panel;
    auto *button = new QPushButton(&panel);
    button->setToolTip(QStringLiteral("tip"));
    button->setStatusTip(QStringLiteral("status"));
    auto *spy = new EventSpy(button);
    button->installEventFilter(spy);
    // The call names the panel, but the event below goes to the button inside it, so the helper
    // has to cover child widgets. Enter events and status tips must keep working.
    ignoreToolTips(&panel);

    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), button->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(button, &help);
    QVERIFY(!spy->seen.contains(QEvent::ToolTip));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    QVERIFY(spy->seen.contains(QEvent::Enter));
    QCOMPARE(button->statusTip(), QStringLiteral("status"));

    // Tool tips on enter: the event still reaches the widget.
    showToolTipsOnEnter(&panel);
    // An Enter event is already on record from the first half; without clearing the list the check
    // below would pass on that one.
    spy->seen.clear();
    QApplication::sendEvent(button, &enter);
    QVERIFY(spy->seen.contains(QEvent::Enter));
}

void TestWidgetHelpers::copyToolTips()
{
    QWidget panel;
    auto *label = new QLabel(QStringLiteral("Name"), &panel);
    auto *edit = new QLineEdit(&panel);
    edit->setToolTip(QStringLiteral("old"));
    label->setBuddy(edit);
    label->setToolTip(QStringLiteral("The body's name"));
    // A label without a tool tip is copied as well: its buddy loses the text it had. A field that
    // is no label's buddy, such as loose, keeps its own.
    auto *emptyLabel = new QLabel(&panel);
    auto *other = new QLineEdit(&panel);
    other->setToolTip(QStringLiteral("other"));
    emptyLabel->setBuddy(other);
    auto *loose = new QLineEdit(&panel);
    loose->setToolTip(QStringLiteral("loose"));

    copyLabelToolTipsToBuddies(&panel);
    QCOMPARE(edit->toolTip(), QStringLiteral("The body's name"));
    QCOMPARE(other->toolTip(), QString());
    QCOMPARE(loose->toolTip(), QStringLiteral("loose"));
}

void TestWidgetHelpers::wrapping()
{
    QWidget parent;
    auto *first = new QLabel;
    auto *third = new QLabel;
    // The null widget is skipped and leaves no gap, so three arguments give two layout items. The
    // last two numbers are the spacing, 7, and the margin on all four sides, 3.
    QWidget *box = wrapInHBox(&parent, first, nullptr, third, 7, 3);
    QCOMPARE(box->parentWidget(), &parent);
    auto *h = qobject_cast<QHBoxLayout *>(box->layout());
    QVERIFY(h);
    QCOMPARE(h->count(), 2);
    QCOMPARE(h->itemAt(0)->widget(), first);
    QCOMPARE(h->itemAt(1)->widget(), third);
    QCOMPARE(h->spacing(), 7);
    QCOMPARE(h->contentsMargins(), QMargins(3, 3, 3, 3));
    // The labels were created without a parent. Wrapping makes them children of the box, which is
    // itself a child of the given parent, so they are deleted with it.
    QCOMPARE(first->parentWidget(), box);

    QWidget *vbox = wrapInVBox(&parent, new QLabel, new QLabel, nullptr, 0, 0);
    QVERIFY(qobject_cast<QVBoxLayout *>(vbox->layout()));
    QCOMPARE(vbox->layout()->count(), 2);

    auto *left = new QLabel;
    QWidget *l = wrapLeftAligned(&parent, left, 2);
    QCOMPARE(l->layout()->itemAt(0)->widget(), left);
    QVERIFY(l->layout()->itemAt(1)->spacerItem());
    // The spacer's stretch of 100 takes the spare width and keeps the widget at the left edge. For
    // right alignment the same two items come in reverse order.
    QCOMPARE(static_cast<QBoxLayout *>(l->layout())->stretch(1), 100);
    auto *right = new QLabel;
    QWidget *r = wrapRightAligned(&parent, right, 2);
    QVERIFY(r->layout()->itemAt(0)->spacerItem());
    QCOMPARE(r->layout()->itemAt(1)->widget(), right);
    QCOMPARE(r->layout()->contentsMargins(), QMargins(2, 2, 2, 2));
}

// A line break starts a new row and a bar a new cell. Cells after the first begin with three
// non-breaking spaces, which keep the columns apart.
void TestWidgetHelpers::helpTableLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::newRow("one cell") << "plain" << "<table><tr><td>plain</td></tr></table>";
    QTest::newRow("two by two")
        << "a|b\nc|d"
        << "<table><tr><td>a</td><td>&nbsp;&nbsp;&nbsp;b</td></tr><tr><td>c</td><td>&nbsp;&nbsp;&nbsp;d</td></tr></table>";
}

void TestWidgetHelpers::helpTableLabel()
{
    QFETCH(QString, text);
    QWidget parent;
    QLabel *label = createHelpTableLabel(text, &parent);
    QTEST(label->text(), "html");
    QCOMPARE(label->parentWidget(), &parent);
    QCOMPARE(label->property("type").toString(), QStringLiteral("helpLabel"));
}

void TestWidgetHelpers::widgetShortcut()
{
    QPushButton button;
    QSignalSpy clicked(&button, &QPushButton::clicked);
    // The last argument decides whether an ambiguous activation also runs the action. With true,
    // one normal and one ambiguous signal give two clicks; with false, the ambiguous signal gives
    // none.
    addWidgetShortcut(&button, QKeySequence(Qt::Key_F2), [&button] { button.click(); }, true);
    // The shortcut is found as a child of the button, so it goes away with the button that its
    // action refers to.
    const QList<QShortcut *> shortcuts = button.findChildren<QShortcut *>();
    QCOMPARE(shortcuts.size(), 1);
    QCOMPARE(shortcuts.first()->context(), Qt::WidgetShortcut);
    QCOMPARE(shortcuts.first()->key(), QKeySequence(Qt::Key_F2));
    emit shortcuts.first()->activated();
    emit shortcuts.first()->activatedAmbiguously();
    QCOMPARE(clicked.count(), 2);

    QPushButton plain;
    QSignalSpy plainClicked(&plain, &QPushButton::clicked);
    addWidgetShortcut(&plain, QKeySequence(Qt::Key_F3), [&plain] { plain.click(); }, false);
    emit plain.findChild<QShortcut *>()->activatedAmbiguously();
    QCOMPARE(plainClicked.count(), 0);
}

void TestWidgetHelpers::ownedDialog_data()
{
    QTest::addColumn<bool>("parentGoes");
    QTest::addColumn<int>("result");
    QTest::newRow("accepted") << false << int(QDialog::Accepted);
    QTest::newRow("parent deleted while it runs") << true << int(QDialog::Rejected);
}

// The real event loop of the dialog runs; a timer ends it as a user or the program would.
void TestWidgetHelpers::ownedDialog()
{
    QFETCH(bool, parentGoes);
    QFETCH(int, result);
    auto *window = new QWidget;
    const QPointer<QWidget> windowGuard(window);
    auto *dialog = new QDialog(window);
    const QPointer<QDialog> dialogGuard(dialog);
    // Fires once an event loop runs, which here is the one inside execOwned(). In the second row
    // it deletes the window, and with it the child dialog, while that loop is still active.
    QTimer::singleShot(0, dialog, [dialog, window, parentGoes] {
        if (parentGoes)
            delete window;
        else
            dialog->accept();
    });
    // If the parent goes first, the dialog no longer exists when the loop ends, so the result must
    // be Rejected without reading it from the dialog. Otherwise execOwned() deletes the dialog
    // itself and the window stays.
    QCOMPARE(execOwned(dialog), result);
    QVERIFY(dialogGuard.isNull());
    QCOMPARE(windowGuard.isNull(), parentGoes);
    // The guard is null if the window is already gone, and deleting null does nothing. The plain
    // window pointer would dangle in that case.
    delete windowGuard.data();
}

void TestWidgetHelpers::hiDpiPixmap_data()
{
    QTest::addColumn<bool>("plain");
    QTest::addColumn<bool>("hiDpi");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QSize>("pixels");

    // The plain file is red and 10 pixels wide, the @2x file blue and 20 pixels wide, so the
    // colour tells which one was chosen.
    const QColor red(Qt::red), blue(Qt::blue);
    QTest::newRow("ratio 1, both") << true << true << 1.0 << QSize(10, 10) << red << QSize(10, 10);
    QTest::newRow("ratio 2, both") << true << true << 2.0 << QSize(10, 10) << blue << QSize(20, 20);
    QTest::newRow("ratio 1, only 2x") << false << true << 1.0 << QSize(10, 10) << blue << QSize(10, 10);
    // The pixel size is the logical size times the ratio: 10 x 1.5 = 15. The plain image would
    // have to be enlarged for that, so the 2x image is scaled down from 20.
    QTest::newRow("ratio 1.5") << true << true << 1.5 << QSize(10, 10) << blue << QSize(15, 15);
    // A logical size of 0 by 0 asks for the image's own size.
    QTest::newRow("own size") << true << true << 1.0 << QSize(0, 0) << red << QSize(10, 10);
    QTest::newRow("neither") << false << false << 1.0 << QSize(10, 10) << QColor() << QSize();
}

void TestWidgetHelpers::hiDpiPixmap()
{
    QFETCH(bool, plain);
    QFETCH(bool, hiDpi);
    QFETCH(double, ratio);
    QFETCH(QSize, logical);
    QFETCH(QColor, colour);
    QFETCH(QSize, pixels);

    QTemporaryDir dir;
    const QString name = dir.filePath("about.png");
    if (plain)
        QVERIFY(solidImage(10, 10, Qt::red).save(name));
    if (hiDpi)
        QVERIFY(solidImage(20, 20, Qt::blue).save(dir.filePath("about@2x.png")));
    const QPixmap pixmap = loadHiDpiPixmap(name, ratio, logical.width(), logical.height());
    // An invalid colour marks the row without any file, where a null pixmap is expected and there
    // is nothing further to compare.
    if (!colour.isValid()) {
        QVERIFY(pixmap.isNull());
        return;
    }
    QCOMPARE(pixmap.size(), pixels);
    QCOMPARE(pixmap.toImage().pixelColor(pixels.width() / 2, pixels.height() / 2), colour);
    if (pixels != QSize(10, 10) || ratio == 1.0)
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
}

void TestWidgetHelpers::alignColumns()
{
    QWidget a, b;
    auto *grid = new QGridLayout(&a);
    auto *shortLabel = new QLabel(QStringLiteral("x"));
    auto *longLabel = new QLabel(QStringLiteral("A rather long label text"));
    grid->addWidget(shortLabel, 0, 0);
    grid->addWidget(new QLineEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("y")), 1, 0);
    auto *form = new QFormLayout(&b);
    auto *formLabel = new QLabel(QStringLiteral("Id"));
    form->addRow(formLabel, new QLineEdit);
    form->addRow(longLabel, new QLineEdit);
    // Neither a grid nor a form. It is passed along to check that other kinds of layout in the
    // list are tolerated.
    QHBoxLayout other;

    alignLabelColumns({grid, form, &other});
    // The widest label sits in the form, so the grid can reach this width only if the maximum is
    // taken over all the layouts. The grid gets it as the minimum width of column 0, the form as a
    // minimum width on its labels.
    const int widest = longLabel->sizeHint().width();
    QCOMPARE(grid->columnMinimumWidth(0), widest);
    QCOMPARE(formLabel->minimumWidth(), widest);
}

void TestWidgetHelpers::tabOrder()
{
    QWidget window;
    auto *first = new QWidget(&window);
    auto *edit = new QLineEdit(first);
    new QLabel(QStringLiteral("label"), first);
    auto *frame = new QFrame(first);
    auto *check = new QCheckBox(frame);
    auto *second = new QWidget(&window);
    auto *spin = new QSpinBox(second);
    auto *lateEdit = new QLineEdit(&window);

    // Creation order puts lateEdit last; the list order puts second before first.
    chainTabOrder({second, first});
    // A spin box's own line edit is chained with it; the next stop outside it is the edit.
    QWidget *afterSpin = spin->nextInFocusChain();
    while (spin->isAncestorOf(afterSpin))
        afterSpin = afterSpin->nextInFocusChain();
    QCOMPARE(afterSpin, edit);
    // The focus chain also holds widgets that take no focus, such as the label and the frame
    // created between these two. Finding check directly behind edit means the helper linked the
    // tab stops to each other.
    QCOMPARE(edit->nextInFocusChain(), check);
    QVERIFY(check->nextInFocusChain() != spin);
    Q_UNUSED(lateEdit);

    // The check box accepts focus by Tab. A plain QFrame or QWidget has no focus policy by default
    // and must not count as a stop.
    QVERIFY(isTabStopWidget(check));
    QVERIFY(!isTabStopWidget(frame));
    QVERIFY(!isTabStopWidget(first));
}

void TestWidgetHelpers::previousFocus()
{
    QWidget window;
    auto *only = new QLineEdit(&window);
    new QLabel(QStringLiteral("label"), &window);
    // The focus chain is a ring, so walking back from the sole stop leads to the widget itself.
    // The result must then be null, not that widget.
    QCOMPARE(previousFocusWidget(only), nullptr);
    auto *next = new QLineEdit(&window);
    // The label created between the two edits lies on the way back and has to be skipped.
    QCOMPARE(previousFocusWidget(next), only);
}

void TestWidgetHelpers::expandingAndFont()
{
    QLabel label;
    // Each direction has its own flag: true gives the Expanding policy with a stretch of 100,
    // false gives Minimum with a stretch of 0.
    setExpanding(&label, true, false);
    QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(label.sizePolicy().horizontalStretch(), 100);
    QCOMPARE(label.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(label.sizePolicy().verticalStretch(), 0);

    QFont font = label.font();
    // Set explicitly, so the result does not depend on the platform's default font. 10.0 x 0.85 =
    // 8.5, and the fraction must survive.
    font.setPointSizeF(10.0);
    label.setFont(font);
    scaleFont(&label, 0.85);
    QCOMPARE(label.font().pointSizeF(), 8.5);
}

// Two switches in a row show that isDarkMode() follows the current scheme and does not hold on to
// its first answer. No application set-up is needed for it.
void TestWidgetHelpers::darkModeFromScheme()
{
    SWITCH_SCHEME(true);
    QVERIFY(isDarkMode());
    SWITCH_SCHEME(false);
    QVERIFY(!isDarkMode());
}

void TestWidgetHelpers::windows11StylePolish()
{
    // Gives the new style the same starting point on every platform. setStyle() takes ownership of
    // the style passed to it, so the raw pointer below stays valid as long as that style is
    // installed.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    auto *style = new TovWindows11Style;
    QCOMPARE(style->objectName(), QStringLiteral("tov windows11"));
    QApplication::setStyle(style);
    QCOMPARE(QApplication::style(), style);

    QScrollArea filled;
    filled.viewport()->setAutoFillBackground(true);
    // Setting an invalid QVariant removes a dynamic property, so the viewport starts with no
    // recorded fill state. polish() must then record the current one, true.
    filled.viewport()->setProperty("_q_original_autofill_background", QVariant());
    style->polish(&filled);
    QCOMPARE(filled.viewport()->property("_q_original_autofill_background"), QVariant(true));

    QScrollArea recorded;
    recorded.viewport()->setAutoFillBackground(true);
    // A value recorded earlier wins over the current state: the viewport fills its background, yet
    // the record must stay false. Overwriting it would lose the state to go back to.
    recorded.viewport()->setProperty("_q_original_autofill_background", false);
    style->polish(&recorded);
    QCOMPARE(recorded.viewport()->property("_q_original_autofill_background"), QVariant(false));

    QScrollArea unpolished;
    unpolished.viewport()->setAutoFillBackground(true);
    // Without a record there is nothing to restore. An invalid QVariant converts to false, so
    // applying it anyway would switch the fill off; unpolish() has to leave it on.
    unpolished.viewport()->setProperty("_q_original_autofill_background", QVariant());
    style->unpolish(&unpolished);
    QVERIFY(unpolished.viewport()->autoFillBackground());

    // A label is no scroll area and must come out of polish() and unpolish() without the property.
    QLabel label;
    style->polish(&label);
    style->unpolish(&label);
    QVERIFY(!label.property("_q_original_autofill_background").isValid());
}

QTEST_MAIN(TestWidgetHelpers)
#include "tst_widgethelpers.moc"

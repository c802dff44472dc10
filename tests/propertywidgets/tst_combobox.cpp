/*
 * Checks when GComboBox accepts a value, when it announces it with valueChanged, and how it shows
 * errors and text. Text that counts as empty is the box's own error: it is shown and holds the
 * announcement back, while errors set from outside are only shown. The multi-state suspends this
 * validation until the next choice is made. QSignalSpy counts the announcements, and LabelRecorder
 * stands in as the style to catch the text that is really painted.
 */
#include "gcombobox.h"
#include "gpopupicon.h"
#include "testsupportwidgets.h"
#include "widgetresources.h"

#include <QLineEdit>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>

namespace {

// Notes the label text of every combo box it draws.
class LabelRecorder : public QProxyStyle
{
public:
    // In drawing order, so the last entry belongs to the latest painting.
    QStringList labels;

    // The style interface makes this method const, hence the cast to note the label. The drawing
    // itself is still passed on to the base style.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ComboBoxLabel)
            const_cast<LabelRecorder *>(this)->labels.append(
                qstyleoption_cast<const QStyleOptionComboBox *>(option)->currentText);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

class TestComboBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void emptyTextIsAnError_data();
    void emptyTextIsAnError();
    void typingAgainAnnounces();
    void selectionAnnounces();
    void multiState();
    void externalErrorsShowButNeverBlock();
    void iconSize_data();
    void iconSize();
    void suppressedAnnouncesNothing();
    void wheelGoesToParent();
    void followsColourSchemeChange();
    void paintsTheShownText_data();
    void paintsTheShownText();

private:
    QTemporaryDir m_dir;
};

void TestComboBox::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initWidgetResources();
}

void TestComboBox::init()
{
    useFreshSettings(m_dir.path());
}

void TestComboBox::emptyTextIsAnError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<bool>("error");

    QTest::newRow("empty") << "" << false << true;
    // Text made only of blanks counts as empty.
    QTest::newRow("blanks") << "   " << false << true;
    QTest::newRow("text") << "a" << false << false;
    QTest::newRow("empty allowed") << "" << true << false;
}

void TestComboBox::emptyTextIsAnError()
{
    QFETCH(QString, text);
    QFETCH(bool, allowEmpty);
    QFETCH(bool, error);

    QWidget panel;
    auto *box = new GComboBox(&panel);
    box->setEditable(true);
    box->setAllowEmpty(allowEmpty);
    box->resize(200, 30);
    // A first text makes the following setEditText a real change even for the empty rows. The spy
    // is created after it and does not count it.
    box->setEditText(QStringLiteral("start"));
    QSignalSpy changed(box, &GComboBox::valueChanged);
    box->setEditText(text);
    QCOMPARE(changed.count(), error ? 0 : 1);
    QCOMPARE(box->isValid(), !error);
    // The right margin keeps the text clear of the icon and must go back to 0 once there is no
    // error.
    QCOMPARE(box->lineEdit()->textMargins().right(), error ? 24 : 0);
    QCOMPARE(box->lineEdit()->palette().color(QPalette::Text) == QColor(Qt::red), error);
    QCOMPARE(box->popupIcon()->isVisibleTo(&panel), error);
    if (error)
        QCOMPARE(box->popupIcon()->validationStates().first().message(),
                 QStringLiteral("Value must not be empty"));
}

void TestComboBox::typingAgainAnnounces()
{
    QWidget panel;
    auto *box = new GComboBox(&panel);
    box->setEditable(true);
    // The panel has to be visible, as the last check uses isVisible(), which is false for any
    // child of a hidden window.
    QVERIFY(showWithFocus(&panel, box->lineEdit()));
    QTest::keyClicks(box->lineEdit(), QStringLiteral("ab"));
    QSignalSpy changed(box, &GComboBox::valueChanged);
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    // Going from "ab" to "a" is announced; going from "a" to nothing is an error and stays silent.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!box->isValid());
    // The valid text ends the error, so it is announced and the icon disappears.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("c"));
    QCOMPARE(changed.count(), 2);
    QVERIFY(box->isValid());
    QVERIFY(!box->popupIcon()->isVisible());
}

void TestComboBox::selectionAnnounces()
{
    GComboBox box;
    box.addItems(QStringList{"one", "two"});
    QSignalSpy changed(&box, &GComboBox::valueChanged);
    // Filling an empty QComboBox selects its first entry, so index 1 is a real change. A box that
    // is not editable announces it once.
    box.setCurrentIndex(1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(box.isValid());
}

void TestComboBox::multiState()
{
    QWidget panel;
    auto *box = new GComboBox(&panel);
    box->setEditable(true);
    box->addItems(QStringList{"one", "two"});
    // Set beforehand to show that entering the multi-state clears outside errors.
    box->setExternalErrors(GValidationState::errorList(QStringLiteral("outside")));
    QSignalSpy changed(box, &GComboBox::valueChanged);

    box->setMultiState(true, QStringLiteral("several"));
    QVERIFY(box->isMultiState());
    QCOMPARE(box->currentText(), QString());
    QCOMPARE(box->lineEdit()->placeholderText(), QStringLiteral("several"));
    // No complaint about the empty text, no announcement, external errors gone.
    QVERIFY(box->isValid());
    QCOMPARE(changed.count(), 0);
    QVERIFY(box->externalErrors().isEmpty());
    // An explicit validation must not bring the complaint about empty text back while the
    // multi-state lasts.
    box->reValidate();
    QVERIFY(box->isValid());

    // The first choice leaves the multi-state and validates normally.
    box->setCurrentIndex(1);
    QVERIFY(!box->isMultiState());
    QCOMPARE(box->lineEdit()->placeholderText(), QString());
    // An editable box hears the choice twice: as a new index and as a new text.
    QCOMPARE(changed.count(), 2);
    // Shows that the empty text is refused again now that the multi-state is over.
    box->setEditText(QString());
    QVERIFY(!box->isValid());
}

void TestComboBox::externalErrorsShowButNeverBlock()
{
    QWidget panel;
    auto *box = new GComboBox(&panel);
    box->setEditable(true);
    box->setExternalError(QStringLiteral("<b>file</b>.png is missing"));
    // An outside error makes the box invalid, yet the change to "x" below is announced all the
    // same.
    QVERIFY(!box->isValid());
    QCOMPARE(box->lineEdit()->palette().color(QPalette::Text), QColor(Qt::red));
    // Outside text is shown as typed.
    QCOMPARE(box->popupIcon()->validationStates().first().message(),
             QStringLiteral("&lt;b&gt;file&lt;/b&gt;.png is missing"));
    QSignalSpy changed(box, &GComboBox::valueChanged);
    box->setEditText(QStringLiteral("x"));
    QCOMPARE(changed.count(), 1);
    box->setExternalError(QString());
    QVERIFY(box->isValid());
    // With the error gone the line edit returns to the text colour of the box itself.
    QCOMPARE(box->lineEdit()->palette().color(QPalette::Text),
             box->palette().color(QPalette::Text));
}

void TestComboBox::iconSize_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("side");

    QTest::newRow("12 high") << 12 << true << 8;
    QTest::newRow("40 high") << 40 << true << 20;
    QTest::newRow("40 high, not editable") << 40 << false << 20;
}

void TestComboBox::iconSize()
{
    QFETCH(int, height);
    QFETCH(bool, editable);
    QFETCH(int, side);

    QWidget panel;
    auto *box = new GComboBox(&panel);
    box->setEditable(editable);
    box->setMinimumHeight(0);
    box->setFixedSize(200, height);
    box->setExternalErrors(GValidationState::errorList(QStringLiteral("bad")));
    // The panel is never shown, so the test asks for the placement itself instead of relying on
    // layout and resize events.
    box->placePopupIcon();
    QCOMPARE(box->popupIcon()->size(), QSize(side, side));
    if (!editable) {
        // With a side of 20 in a box 200 wide, x = 160 leaves 20 pixels free to the right of the
        // icon.
        QCOMPARE(box->popupIcon()->x(), 160);
        // Centred on the height: 40 / 2 - 20 / 2 = 10.
        QCOMPARE(box->popupIcon()->y(), height / 2 - side / 2);
    } else {
        QLineEdit *edit = box->lineEdit();
        // Where the line edit lies inside the box depends on the style, so the expected place is
        // measured rather than fixed.
        const QPoint origin = edit->mapTo(box, QPoint(0, 0));
        // The icon ends 2 pixels before the right edge of the line edit.
        QCOMPARE(box->popupIcon()->x(), origin.x() + edit->width() - side - 2);
    }
}

void TestComboBox::suppressedAnnouncesNothing()
{
    GComboBox box;
    box.addItems(QStringList{"one", "two"});
    box.setValueChangedSuppressed(true);
    QSignalSpy changed(&box, &GComboBox::valueChanged);
    // The selection itself still changes; only its announcement is held back.
    box.setCurrentIndex(1);
    QCOMPARE(changed.count(), 0);
}

void TestComboBox::wheelGoesToParent()
{
    WheelCatcher panel;
    panel.resize(300, 100);
    auto *box = new GComboBox(&panel);
    box->addItems(QStringList{"one", "two", "three"});
    box->setGeometry(10, 10, 150, 30);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    turnWheel(box);
    // A plain QComboBox may use the wheel to change its selection, so the count on the panel shows
    // that this box passed the event on.
    QCOMPARE(panel.wheels, 1);
    QCOMPARE(box->currentIndex(), 0);
}

void TestComboBox::followsColourSchemeChange()
{
    // Kept to be restored before the first QCOMPARE: a failing comparison returns at once and
    // would leave the dark palette to the tests that follow.
    const QPalette original = QApplication::palette();
    QWidget panel;
    auto *box = new GComboBox(&panel);
    box->setEditable(true);
    box->setEditText(QStringLiteral("x"));
    QPalette dark = original;
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    QApplication::setPalette(dark);
    // Lets the palette change reach the box before its colours are read.
    QCoreApplication::processEvents();
    const QPalette shown = box->lineEdit()->palette();
    // Causes the empty-text error while the dark palette is in force, to show that red still wins
    // over the new text colour.
    box->setEditText(QString());
    const QColor error = box->lineEdit()->palette().color(QPalette::Text);
    QApplication::setPalette(original);
    QCOMPARE(shown.color(QPalette::Base), QColor(20, 20, 20));
    QCOMPARE(shown.color(QPalette::Text), QColor(230, 230, 230));
    QCOMPARE(error, QColor(Qt::red));
}

void TestComboBox::paintsTheShownText_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("painted");
    const QString entry = QStringLiteral("A rather long exporter name that needs room");
    QTest::newRow("wide") << 600 << 0 << false << entry;
    // "elided" is a mark for the test function, not a text that gets painted; the exact cut
    // depends on the font.
    QTest::newRow("narrow") << 120 << 0 << false << QStringLiteral("elided");
    // Index -1 means no selection, so the placeholder is painted.
    QTest::newRow("nothing chosen") << 120 << -1 << false << QStringLiteral("choose one");
    // An editable box paints no label: its line edit shows the text.
    QTest::newRow("editable") << 120 << 0 << true << QString();
}

void TestComboBox::paintsTheShownText()
{
    QFETCH(int, width);
    QFETCH(int, index);
    QFETCH(bool, editable);
    QFETCH(QString, painted);
    // Declared before the box so that it outlives it: setStyle() does not take ownership.
    LabelRecorder style;
    GComboBox box;
    box.setStyle(&style);
    box.setEditable(editable);
    box.addItems({QStringLiteral("A rather long exporter name that needs room"), QStringLiteral("short")});
    box.setPlaceholderText(QStringLiteral("choose one"));
    box.setCurrentIndex(index);
    box.resize(width, box.sizeHint().height());
    // Renders the box into a pixmap without showing it, which is enough to run the style's drawing
    // calls.
    box.grab();
    if (painted.isEmpty()) {
        // Also accepts a style that draws the label of an editable box, provided it is the current
        // text.
        QVERIFY(style.labels.isEmpty() || style.labels.last() == box.currentText());
        return;
    }
    QVERIFY(!style.labels.isEmpty());
    const QString label = style.labels.last();
    if (painted == "elided") {
        // The character 0x2026 is the ellipsis. Without it, the label must be the beginning of the
        // full text, and shownText() must report the same shortened form.
        QVERIFY2(label.endsWith(QChar(0x2026)), qPrintable(label));
        QVERIFY(box.currentText().startsWith(label.chopped(1)));
        QCOMPARE(label, box.shownText());
    } else {
        QCOMPARE(label, painted);
    }
}

QTEST_MAIN(TestComboBox)
#include "tst_combobox.moc"

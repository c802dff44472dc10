/*
 * Drives the validation icon and its bubble as a user would, with real widgets in a shown window,
 * and checks what they show and when they close. Each test gets a fresh window and icon from
 * init(), feeds validation states in, opens the bubble with showPopup() or a synthetic hover, and
 * then inspects rows, timers and signals. The geometry tests instead call static functions of the
 * bubble class with plain rectangles. Where the lifetime of a bubble matters it is held in a
 * QPointer: null means deleted, while a bubble that is merely hidden keeps its pointer.
 */
#include "gfancypopup.h"
#include "gglobalignorelist.h"
#include "gpopupicon.h"
#include "gpopupiconvalidationbox.h"
#include "gseparatorwidget.h"
#include "gsettingsbase.h"
#include "gvalidatebutton.h"
#include "gvalidatingpopup.h"
#include "widgetresources.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Records whether the bubble was still visible when a link reached the desktop services.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    // Turns null if the bubble is deleted, in which case open() records false instead of touching
    // a dead widget.
    QPointer<QWidget> popup;
    // Grows in step with urls: entry n tells whether the bubble was visible when URL n arrived.
    QList<bool> popupVisible;
    QList<QUrl> urls;

public slots:
    // Must stay a slot with this name and a QUrl argument, because QDesktopServices looks the
    // handler up by name at run time.
    void open(const QUrl &url)
    {
        urls << url;
        popupVisible << (popup && popup->isVisible());
    }
};

class TestPopupIcon : public QObject
{
    Q_OBJECT

private slots:
    // The framework runs initTestCase() once, but init() and cleanup() around each test and each
    // data row, so the nine rows of placement() get nine windows.
    void initTestCase();
    void init();
    void cleanup();

    void placement_data();
    void placement();
    void bubblePathStaysInside();

    void iconFollowsStates_data();
    void iconFollowsStates();
    void bubbleRows_data();
    void bubbleRows();

    void hoverShowsAndHidesWithoutActions();
    void hoverKeepsBubbleWithActions();
    void hiddenIconOpensNoBubble();
    void newStatesCloseBubble();
    void linkHidesBubbleBeforeOpening();
    void noToolTip();
    void ignoreInFileThroughBubble();
    void outsideTextIsShownAsTyped();

private:
    void enter(QWidget *widget);
    void leave(QWidget *widget);

    QTemporaryDir m_dir;
    // Raised by init() before use, so the first settings file is s1.ini and no two rows share one.
    int m_run = 0;
    QWidget *m_window = nullptr;
    // Child of m_window and deleted with it, so it may be used only between init() and cleanup().
    GPopupIcon *m_icon = nullptr;
};

void TestPopupIcon::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initWidgetResources();
}

void TestPopupIcon::init()
{
    // A new file per row keeps settings saved by one row from reaching the next.
    GSettingsBase::setSettingsFile(m_dir.filePath(QStringLiteral("s%1.ini").arg(++m_run)));
    // The ignore list is a shared instance that outlives the window. Its reset is triggered by
    // hand, without waiting for a timer, because some rows ignore identifiers temporarily.
    GGlobalIgnoreList::instance()->onResetTimerTimeout();
    m_window = new QWidget;
    m_window->resize(300, 200);
    m_icon = new GPopupIcon(m_window);
    m_icon->move(100, 50);
    m_window->show();
    // isVisible() on a child is false while its window is hidden, so the visibility checks depend
    // on the window being up.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestPopupIcon::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

// Pretends that the cursor entered at the widget's centre, so no real mouse has to move.
// sendEvent() delivers at once, which lets a test check the effect on its next line.
void TestPopupIcon::enter(QWidget *widget)
{
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QEnterEvent event(local, widget->mapToGlobal(local), widget->mapToGlobal(local));
    QApplication::sendEvent(widget, &event);
}

// Counterpart of enter(). A plain QEvent is enough, as leaving carries no position.
void TestPopupIcon::leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// The rows give icon, bubble size and screen, then the expected top left corner and how far the
// arrow is shifted from the bubble's middle. The shift is the centred x minus the corrected x: for
// the right edge 950 + 8 - 100 = 858, corrected to 789, gives 69. In the touching row 891 + 8 -
// 100 = 799, and 799 + 200 = 999 just fits, so nothing moves.
void TestPopupIcon::placement_data()
{
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<QSize>("bubble");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("arrowOffset");

    // The last column is 999 and the last row 799, since QRect::right() and bottom() are one less
    // than origin plus size.
    const QRect screen(0, 0, 1000, 800);
    const QSize bubble(200, 80);
    // Centred: 500 + 8 - 100 = 408; y = 300 + 16 + 3.
    QTest::newRow("centred") << QRect(500, 300, 16, 16) << bubble << screen << QPoint(408, 319)
                             << 0;
    // Right edge: x + width would pass the last column (999); the bubble ends at 989.
    QTest::newRow("right edge") << QRect(950, 300, 16, 16) << bubble << screen
                                << QPoint(789, 319) << 69;
    // Left edge: starts ten pixels inside.
    QTest::newRow("left edge") << QRect(10, 300, 16, 16) << bubble << screen << QPoint(10, 319)
                               << -92;
    // Top and bottom: the vertical position is never corrected.
    QTest::newRow("top edge") << QRect(500, 0, 16, 16) << bubble << screen << QPoint(408, 19)
                              << 0;
    // 790 + 16 + 3 = 809 lies below the last row and is still expected unchanged.
    QTest::newRow("bottom edge") << QRect(500, 790, 16, 16) << bubble << screen
                                 << QPoint(408, 809) << 0;
    // An area that does not start at the origin (a second screen, a task bar on the left).
    const QRect second(1000, 40, 800, 600);
    // Centred x is 1005 + 8 - 100 = 913, left of the area, so the bubble starts at 1000 + 10 and
    // the arrow shifts by 913 - 1010 = -97.
    QTest::newRow("second screen left") << QRect(1005, 100, 16, 16) << bubble << second
                                        << QPoint(1010, 119) << -97;
    // Centred x is 1698 and would end at 1898, past the last column 1799. The bubble ends ten
    // pixels before that column instead: 1799 - 10 - 200 = 1589, and 1698 - 1589 = 109.
    QTest::newRow("second screen right") << QRect(1790, 100, 16, 16) << bubble << second
                                         << QPoint(1589, 119) << 109;
    // Exactly touching the last column is still inside.
    QTest::newRow("touching right") << QRect(891, 300, 16, 16) << bubble << screen
                                    << QPoint(799, 319) << 0;
    // Odd sizes: each half truncates on its own.
    QTest::newRow("odd sizes") << QRect(500, 300, 15, 15) << QSize(201, 80) << screen
                               << QPoint(407, 318) << 0;
}

void TestPopupIcon::placement()
{
    QFETCH(QRect, icon);
    QFETCH(QSize, bubble);
    QFETCH(QRect, screen);
    QFETCH(QPoint, position);
    QFETCH(int, arrowOffset);

    const GPopupPlacement result = GFancyPopup::placement(icon.topLeft(), icon.size(), bubble,
                                                          screen);
    QCOMPARE(result.position, position);
    QCOMPARE(result.arrowOffset, arrowOffset);
    // The chevron still points at the icon's centre.
    const int chevron = result.position.x() + result.arrowOffset + bubble.width() / 2;
    // For the right edge 789 + 69 + 100 = 958, which equals 950 + 8. One pixel of tolerance allows
    // for halves that truncate separately.
    QVERIFY(qAbs(chevron - (icon.x() + icon.width() / 2)) <= 1);
}

// The outline has to leave the last unit free on the right and at the bottom, hence 119 and 59 for
// a rectangle of 120 by 60.
void TestPopupIcon::bubblePathStaysInside()
{
    const QRectF r(0, 0, 120, 60);
    const QRectF bounds = GFancyPopup::bubblePath(r).boundingRect();
    QVERIFY(bounds.left() >= 0);
    QVERIFY(bounds.top() >= 0);
    QVERIFY(bounds.right() <= 119);
    QVERIFY(bounds.bottom() <= 59);
    // An empty path has an empty bounding rectangle and would pass the four checks above; the
    // minimum width rules that out.
    QVERIFY(bounds.width() > 115);
}

void TestPopupIcon::iconFollowsStates_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("shown");

    // e error, w warning, i info, W ignored warning
    QTest::newRow("nothing") << "" << false << 0;
    QTest::newRow("only ignored") << "W" << false << 0;
    QTest::newRow("ignored and error") << "We" << true << 1;
    QTest::newRow("info error warning") << "iew" << true << 3;
    QTest::newRow("info") << "i" << true << 1;
}

void TestPopupIcon::iconFollowsStates()
{
    QFETCH(QString, list);
    QFETCH(bool, visible);
    QFETCH(int, shown);

    // Registered before the messages are made, because a message can hold on to an ignore decision
    // it has already taken, as ignoreInFileThroughBubble() shows.
    GGlobalIgnoreList::instance()->ignoreTemporarily(QStringLiteral("ignored"));
    GValidationStateList states;
    for (const QChar c : list) {
        // Letters other than e, w and i end in the last branch, so W yields the warning whose
        // identifier was ignored above.
        if (c == QLatin1Char('e'))
            states << GValidationState::error(QStringLiteral("bad"));
        else if (c == QLatin1Char('w'))
            states << GValidationState::warning(QStringLiteral("w"), nullptr, "careful");
        else if (c == QLatin1Char('i'))
            states << GValidationState::info(QStringLiteral("i"), nullptr, "note");
        else
            states << GValidationState::warning(QStringLiteral("ignored"), nullptr, "hidden");
    }
    m_icon->setValidationStates(states);
    QCOMPARE(m_icon->isVisible(), visible);
    // The icon hands back the filtered list: for "We" two states go in and one comes out.
    QCOMPARE(m_icon->validationStates().size(), shown);
    if (visible) {
        // The severity icons are 16 by 16 SVGs.
        QCOMPARE(m_icon->size(), QSize(16, 16));
        QVERIFY(!m_icon->icon().isNull());
    }
}

// Errors offer no button, warnings and infos offer "Ignore always", and a message tied to a
// document adds "Ignore in file". Separators stand only between boxes, so three messages make five
// rows. The row "iew" also pins that messages keep the order given and are not sorted by severity.
void TestPopupIcon::bubbleRows_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("rows");

    // A row is "box:<message>:<buttons>" or "separator".
    QTest::newRow("one error") << "e" << QStringList{"box:bad:"};
    QTest::newRow("one warning") << "w"
                                 << QStringList{"box:careful:Ignore always"};
    QTest::newRow("warning for a document")
            << "d" << QStringList{"box:in file:Ignore always|Ignore in file"};
    QTest::newRow("two") << "ew"
                         << QStringList{"box:bad:", "separator", "box:careful:Ignore always"};
    QTest::newRow("three") << "iew"
                           << QStringList{"box:note:Ignore always", "separator", "box:bad:",
                                          "separator", "box:careful:Ignore always"};
}

void TestPopupIcon::bubbleRows()
{
    QFETCH(QString, list);
    QFETCH(QStringList, rows);

    // The letter d reaches the last branch and is tied to this object, which is what brings up the
    // second button.
    QObject document;
    GValidationStateList states;
    for (const QChar c : list) {
        if (c == QLatin1Char('e'))
            states << GValidationState::error(QStringLiteral("bad"));
        else if (c == QLatin1Char('w'))
            states << GValidationState::warning(QStringLiteral("w"), nullptr, "careful");
        else if (c == QLatin1Char('i'))
            states << GValidationState::info(QStringLiteral("i"), nullptr, "note");
        else
            states << GValidationState::warning(QStringLiteral("d"), &document, "in file");
    }
    m_icon->setValidationStates(states);
    m_icon->showPopup();
    GValidatingPopup *popup = m_icon->popup();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QVERIFY(popup->windowFlags().testFlag(Qt::ToolTip));

    QStringList found;
    // Turns the bubble into text, so that one comparison covers the kind, order, message and
    // buttons of its rows.
    for (QWidget *row : popup->rows()) {
        if (dynamic_cast<GSeparatorWidget *>(row)) {
            found << QStringLiteral("separator");
            continue;
        }
        auto *box = qobject_cast<GPopupIconValidationBox *>(row);
        QVERIFY(box);
        QStringList labels;
        const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        // Below zero, so that a first button at x = 0 passes the check.
        int lastX = -1;
        for (QPushButton *button : buttons) {
            labels << button->text();
            // Left to right in the order offered.
            QVERIFY(button->x() > lastX);
            lastX = button->x();
        }
        // Both values go into a single arg() call, so a percent sign in the message would not be
        // taken for a placeholder.
        found << QStringLiteral("box:%1:%2").arg(box->messageLabel()->text(), labels.join('|'));
    }
    QCOMPARE(found, rows);
}

void TestPopupIcon::hoverShowsAndHidesWithoutActions()
{
    m_icon->setValidationStates(GValidationState::errorList(QStringLiteral("bad")));
    enter(m_icon);
    QPointer<GValidatingPopup> popup = m_icon->popup();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    // Under the icon: three pixels below its bottom edge.
    QCOMPARE(popup->y(), m_icon->mapToGlobal(QPoint(0, 0)).y() + m_icon->height() + 3);

    leave(m_icon);
    QVERIFY(m_icon->hideTimer().isActive());
    // An error has no buttons to reach, so there is no delay. Even a zero interval fires only from
    // the event loop, which is why the bubble still exists on the next line and goes once
    // QTRY_VERIFY spins the loop.
    QCOMPARE(m_icon->hideTimer().interval(), 0);
    QVERIFY(popup);
    QTRY_VERIFY(!popup);
}

void TestPopupIcon::hoverKeepsBubbleWithActions()
{
    m_icon->setValidationStates(GValidationState::warningList(QStringLiteral("w"), "careful"));
    enter(m_icon);
    QPointer<GValidatingPopup> popup = m_icon->popup();
    QVERIFY(popup);

    leave(m_icon);
    // The delay gives the cursor time to cross the gap between icon and bubble and reach the
    // buttons.
    QCOMPARE(m_icon->hideTimer().interval(), 400);
    QVERIFY(m_icon->hideTimer().isActive());
    // Reaching the bubble in time keeps it open.
    enter(popup);
    QVERIFY(!m_icon->hideTimer().isActive());
    // Runs pending events, so a deletion that was already queued would clear the pointer.
    QTest::qWait(20);
    QVERIFY(popup);
    // Leaving the bubble starts the delay again; entering the icon stops it.
    leave(popup);
    QVERIFY(m_icon->hideTimer().isActive());
    enter(m_icon);
    QVERIFY(!m_icon->hideTimer().isActive());
    // Entering the icon again must reuse the open bubble, not build a second one.
    QCOMPARE(m_icon->popup(), popup.data());

    leave(m_icon);
    // The limit has to stay above the 400 ms delay.
    QTRY_VERIFY_WITH_TIMEOUT(!popup, 1000);
}

void TestPopupIcon::hiddenIconOpensNoBubble()
{
    // No states have been set yet, so the icon is hidden; the event is sent to it regardless.
    enter(m_icon);
    QVERIFY(!m_icon->popup());
    // Only ignored messages: still hidden, still no bubble.
    GGlobalIgnoreList::instance()->ignoreTemporarily(QStringLiteral("gone"));
    m_icon->setValidationStates(GValidationState::warningList(QStringLiteral("gone"), "m"));
    enter(m_icon);
    QVERIFY(!m_icon->isVisible());
    QVERIFY(!m_icon->popup());
}

void TestPopupIcon::newStatesCloseBubble()
{
    m_icon->setValidationStates(GValidationState::errorList(QStringLiteral("bad")));
    m_icon->showPopup();
    QPointer<GValidatingPopup> popup = m_icon->popup();
    // A second call while the bubble is open must leave the same object in place.
    m_icon->showPopup();
    QCOMPARE(m_icon->popup(), popup.data());
    m_icon->setValidationStates(GValidationState::errorList(QStringLiteral("worse")));
    // Checked without running the event loop, so the old bubble has to be deleted within
    // setValidationStates() and not later.
    QVERIFY(!popup);
    QVERIFY(m_icon->isVisible());
    m_icon->setValidationStates(GValidationStateList());
    QVERIFY(!m_icon->isVisible());
}

void TestPopupIcon::linkHidesBubbleBeforeOpening()
{
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("ostreltest"), &catcher, "open");
    m_icon->setValidationStates(GValidationState::errorList(
            QStringLiteral("see <a href=\"ostreltest://help\">help</a>")));
    m_icon->showPopup();
    catcher.popup = m_icon->popup();
    auto *box = m_icon->popup()->findChild<GPopupIconValidationBox *>();
    QVERIFY(box);
    // Emitting the label's signal replaces a click, which would depend on where the link is drawn.
    emit box->messageLabel()->linkActivated(QStringLiteral("ostreltest://help"));
    // Unregistered ahead of the comparisons, because a failing QCOMPARE returns at once and would
    // skip it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("ostreltest"));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("ostreltest://help"))});
    QCOMPARE(catcher.popupVisible, QList<bool>{false});
    // Hidden, not deleted.
    QVERIFY(catcher.popup);
}

void TestPopupIcon::noToolTip()
{
    m_icon->setToolTip(QStringLiteral("never"));
    m_icon->setValidationStates(GValidationState::errorList(QStringLiteral("bad")));
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), m_icon->mapToGlobal(QPoint(2, 2)));
    // Help events start out accepted. Clearing the flag first means that acceptance afterwards
    // comes from the handling of the event.
    event.ignore();
    QVERIFY(QApplication::sendEvent(m_icon, &event));
    QVERIFY(event.isAccepted());
}

void TestPopupIcon::ignoreInFileThroughBubble()
{
    QObject document;
    m_icon->setValidationStates(GValidationStateList{
            GValidationState::warning(QStringLiteral("d"), &document, "in file")});
    m_icon->showPopup();
    QPointer<GValidatingPopup> popup = m_icon->popup();
    QSignalSpy revalidate(m_icon, &GPopupIcon::revalidate);
    QPushButton *inFile = nullptr;
    // The button is found by its text, so a changed label makes the check for null below fail.
    for (QPushButton *button : popup->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Ignore in file"))
            inFile = button;
    }
    QVERIFY(inFile);
    QTest::mouseClick(inFile, Qt::LeftButton);
    // The action waits for the next turn of the event loop.
    QCOMPARE(revalidate.count(), 0);
    QTRY_COMPARE(revalidate.count(), 1);
    // The document keeps its ignored identifiers in a property of its own, here a dynamic one, as
    // a bare QObject declares none of that name.
    QCOMPARE(document.property("ignoredWarnings").toStringList(), QStringList{"d"});
    // Refiltering closed the bubble; the cached decision of the old message stands until the
    // owner validates again with fresh messages.
    QVERIFY(!popup);
    QVERIFY(GValidationState::warning(QStringLiteral("d"), &document, "m").isIgnored());
}

// Text passed to setErrorText() is escaped, so a file name that looks like markup appears
// literally. Messages given through setValidationStates() are different:
// linkHidesBubbleBeforeOpening() relies on a working link in one.
void TestPopupIcon::outsideTextIsShownAsTyped()
{
    const QString text = QStringLiteral("Failed to read <a href=\"file:///x\">x</a>.png");
    m_icon->setErrorText(text);
    m_icon->showPopup();
    auto *box = m_icon->popup()->findChild<GPopupIconValidationBox *>();
    QVERIFY(box);
    QCOMPARE(box->messageLabel()->textFormat(), Qt::RichText);
    QCOMPARE(box->messageLabel()->text(), text.toHtmlEscaped());
    m_icon->setErrorText(QString());
    QVERIFY(!m_icon->isVisible());
}

// Supplies main() with an application object for widgets. The moc include after it is needed
// because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestPopupIcon)
#include "tst_popupicon.moc"

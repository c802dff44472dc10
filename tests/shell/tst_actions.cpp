/*
 * Checks GAction, which connects its slot when built, and GToolBar, which holds a QToolBar and
 * prepares the actions put on it. The trigger callback belongs to the GAction class rather than to
 * one object, so the tests that set it clear it again; their lambdas refer to local variables. The
 * toolbar tests mostly put the bar on a QMainWindow and examine the widgets that QToolBar made for
 * the actions. Those that depend on final sizes or on tips first wait until the window is exposed.
 */
#include "gaction.h"
#include "gtoolbar.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

// Receives the triggers that GAction wires up at construction.
class SlotTarget : public QObject
{
    Q_OBJECT

public:
    int calls = 0;

public slots:
    void handle(bool) { ++calls; }
};

class TestActions : public QObject
{
    Q_OBJECT

private slots:
    void slotConnectedAtConstruction_data();
    void slotConnectedAtConstruction();
    void noMenuRoleAndNoSlot();
    void triggerCallback();
    void triggerCallbackRunsBeforeSlot();
    void separatorHasNoParent();
    void iconText_data();
    void iconText();
    void toolBarLook();
    void toolBarButtonsShowNoToolTips();
    void spacers();
    void toolBarKeepsEveryButtonWhole();
    void toolBarOutlivedByHolder();

private:
    bool toolTipShownFor(QWidget *widget);
};

enum class SlotForm { MemberFunction, Callable };
// QTest keeps table values by their meta type, so the enum needs one to serve as a column.
Q_DECLARE_METATYPE(SlotForm)

void TestActions::slotConnectedAtConstruction_data()
{
    QTest::addColumn<SlotForm>("form");
    QTest::addColumn<bool>("withIcon");
    QTest::newRow("member function, icon") << SlotForm::MemberFunction << true;
    QTest::newRow("member function, text only") << SlotForm::MemberFunction << false;
    QTest::newRow("callable, icon") << SlotForm::Callable << true;
    QTest::newRow("callable, text only") << SlotForm::Callable << false;
}

void TestActions::slotConnectedAtConstruction()
{
    QFETCH(SlotForm, form);
    QFETCH(bool, withIcon);
    SlotTarget target;
    // The parameter is auto because the two slot kinds have unrelated types, and each needs its
    // own instance of the GAction constructor. The icon is empty: the rows with one are there for
    // the other overload.
    const auto make = [&](auto slot) {
        return withIcon ? new GAction(QIcon(), QStringLiteral("Go"), &target, slot)
                        : new GAction(QStringLiteral("Go"), &target, slot);
    };
    GAction *action = form == SlotForm::MemberFunction
                          ? make(&SlotTarget::handle)
                          : make([&target]() { target.handle(false); });
    // Two triggers have to give two calls; a slot connected twice would give four.
    action->trigger();
    action->trigger();
    QCOMPARE(target.calls, 2);
    QCOMPARE(action->parent(), &target);
    QCOMPARE(action->text(), QString("Go"));
    QCOMPARE(action->menuRole(), QAction::NoRole);
}

void TestActions::noMenuRoleAndNoSlot()
{
    // Declared before the actions, so it is destroyed after them. The other way round the parent
    // would delete children that live on the stack.
    SlotTarget target;
    // A text that a platform would otherwise move into its application menu.
    GAction textOnly(QStringLiteral("Quit"), &target);
    GAction parentOnly(&target);
    // A plain QAction starts with TextHeuristicRole, by which Qt on macOS moves entries by their
    // text.
    QCOMPARE(textOnly.menuRole(), QAction::NoRole);
    QCOMPARE(parentOnly.menuRole(), QAction::NoRole);
    textOnly.trigger();
    parentOnly.trigger();
    QCOMPARE(target.calls, 0);
}

void TestActions::triggerCallback()
{
    QList<GAction *> seen;
    GAction::setTriggerCallback([&seen](GAction *action) { seen.append(action); });
    GAction first(QStringLiteral("First"), nullptr);
    GAction second(QStringLiteral("Second"), nullptr);
    first.trigger();
    second.trigger();
    QCOMPARE(seen, (QList<GAction *>{&first, &second}));

    // An empty callback switches the notice off: the third trigger leaves the list at two entries.
    GAction::setTriggerCallback({});
    first.trigger();
    QCOMPARE(seen.size(), 2);
}

void TestActions::triggerCallbackRunsBeforeSlot()
{
    QStringList order;
    GAction::setTriggerCallback([&order](GAction *) { order.append(QStringLiteral("callback")); });
    SlotTarget target;
    GAction action(QStringLiteral("Go"), &target, [&order]() { order.append(QStringLiteral("slot")); });
    action.trigger();
    // Cleared ahead of the comparison, which returns from the function on failure while the
    // callback would still refer to order.
    GAction::setTriggerCallback({});
    QCOMPARE(order, (QStringList{QStringLiteral("callback"), QStringLiteral("slot")}));
}

void TestActions::separatorHasNoParent()
{
    std::unique_ptr<GAction> separator(GAction::separator());
    QVERIFY(separator->isSeparator());
    QVERIFY(!separator->parent());
}

// A bracketed mnemonic such as (&S) is what makes GToolBar derive a text. Speichern (&S)... loses
// the bracket, the dots and the space before them, while Neu (&N) Projekt keeps the spaces from
// both sides and so has two in a row. The remaining rows expect a null string: no brackets, an
// escaped ampersand, a closing bracket in the mnemonic's place, or no text.
void TestActions::iconText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("iconText");
    QTest::newRow("translated word, mnemonic and dots") << QString("Speichern (&S)...") << QString("Speichern");
    QTest::newRow("mnemonic in the middle") << QString("Neu (&N) Projekt") << QString("Neu  Projekt");
    QTest::newRow("plain mnemonic") << QString("Save &As...") << QString();
    QTest::newRow("two ampersands") << QString("Save (&&)") << QString();
    QTest::newRow("closing bracket as mnemonic") << QString("Odd (&))") << QString();
    QTest::newRow("no text") << QString() << QString();
}

void TestActions::iconText()
{
    QFETCH(QString, text);
    QFETCH(QString, iconText);
    const QString result = GToolBar::iconTextFor(text);
    QCOMPARE(result, iconText);
    // QString compares null and empty as equal, so being null is checked apart.
    QCOMPARE(result.isNull(), iconText.isNull());
}

void TestActions::toolBarLook()
{
    QMainWindow window;
    GToolBar bar(QStringLiteral("Toolbar"), &window);
    QToolBar *toolBar = bar.toolBar();
    QCOMPARE(toolBar->parent(), &window);
    QCOMPARE(toolBar->windowTitle(), QString("Toolbar"));
    QCOMPARE(toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(!toolBar->isMovable());
    QCOMPARE(toolBar->objectName(), QString("GToolBar"));
    QCOMPARE(toolBar->iconSize(), QSize(24, 24));
    QVERIFY(!toolBar->styleSheet().isEmpty());

    GAction save(QStringLiteral("Speichern (&S)..."), &window);
    GAction saveAs(QStringLiteral("Save &As..."), &window);
    // Read before the action goes on the bar, to show that a text without a bracketed mnemonic
    // keeps the icon text Qt made.
    const QString toolkitIconText = saveAs.iconText();
    bar.addAction(&save);
    bar.addAction(&saveAs);
    QCOMPARE(save.iconText(), QString("Speichern"));
    QCOMPARE(saveAs.iconText(), toolkitIconText);
    QCOMPARE(toolBar->actions(), (QList<QAction *>{&save, &saveAs}));

    bar.addToMainWindow(&window);
    QCOMPARE(window.toolBarArea(toolBar), Qt::TopToolBarArea);
    bar.setIconSize(QSize(32, 32));
    QCOMPARE(toolBar->iconSize(), QSize(32, 32));
}

// Sends the help event straight to the widget, so no mouse has to hover and the answer is there
// when sendEvent() returns. QToolTip is shared by the whole program and does not say whose tip is
// up, hence the request to hide an earlier one first.
bool TestActions::toolTipShownFor(QWidget *widget)
{
    QToolTip::hideText();
    QTest::qWait(1);
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &event);
    return QToolTip::isVisible();
}

void TestActions::toolBarButtonsShowNoToolTips()
{
    QMainWindow window;
    GToolBar bar(QStringLiteral("Toolbar"), &window);
    bar.addToMainWindow(&window);
    QMenu menu;
    GAction action(QStringLiteral("Publish"), &window);
    action.setToolTip(QStringLiteral("Publish the project"));
    action.setStatusTip(QStringLiteral("Writes the data files"));
    bar.addAction(&action);
    menu.addAction(&action);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *button = qobject_cast<QToolButton *>(bar.toolBar()->widgetForAction(&action));
    QVERIFY(button);
    QVERIFY(!toolTipShownFor(button));
    // The same tip shows on an ordinary button, and the action keeps its tips for menus.
    QToolButton plain(&window);
    // The counter-check: without a tip appearing here, its absence on the bar's button would prove
    // nothing.
    plain.setToolTip(QStringLiteral("Publish the project"));
    plain.show();
    QVERIFY(toolTipShownFor(&plain));
    QToolTip::hideText();
    QCOMPARE(action.toolTip(), QString("Publish the project"));
    QCOMPARE(action.statusTip(), QString("Writes the data files"));
}

void TestActions::spacers()
{
    QMainWindow window;
    GToolBar bar(QStringLiteral("Toolbar"), &window);
    QAction *expanding = bar.addSpacer(true);
    QAction *fixed = bar.addSpacer(false);
    QWidget *wide = bar.toolBar()->widgetForAction(expanding);
    QWidget *narrow = bar.toolBar()->widgetForAction(fixed);
    QVERIFY(wide && narrow);
    QCOMPARE(wide->parent(), bar.toolBar());
    QCOMPARE(wide->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(wide->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    // 50 pixels wide where there is room.
    QCOMPARE(narrow->sizeHint().width(), 50);
    // Until the bar is shown in a window its layout has given the spacer no final width; 600
    // pixels leave room for the full 50.
    bar.addToMainWindow(&window);
    window.resize(600, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(narrow->width(), 50);
}

// Buttons whose texts (German ones, longer than English) leave less room than the gaps between
// the groups want all stay on the bar, whole: the gaps give way.
void TestActions::toolBarKeepsEveryButtonWhole()
{
    QMainWindow window;
    GToolBar bar(QStringLiteral("Toolbar"), &window);
    const QList<QStringList> groups = {{"Neues Projekt", "Projekt öffnen", "Projekt speichern"},
                                       {"Sprites hinzufügen", "Sprite entfernen", "Sprite klonen"},
                                       {"Veröffentlichen"}};
    QList<QAction *> actions;
    const auto add = [&](const QString &text) {
        auto *action = new GAction(text, &window);
        bar.addAction(action);
        actions.append(action);
    };
    for (const QStringList &group : groups) {
        for (const QString &text : group)
            add(text);
        bar.addSpacer(false);
    }
    bar.addSpacer(true);
    add(QStringLiteral("Tutorials"));
    add(QStringLiteral("Feedback"));
    bar.addToMainWindow(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Room for every button and three gaps of 20 pixels, where 50 are wanted.
    int buttons = 0;
    for (QAction *action : actions)
        buttons += bar.toolBar()->widgetForAction(action)->sizeHint().width();
    const QMargins margins = bar.toolBar()->contentsMargins();
    const int spacing = bar.toolBar()->layout()->spacing();
    // Nine actions and four spacers make the 13 spacings. Beyond the buttons, spacings and margins
    // there are 3 * 20 + 30 = 90 pixels, short of the 150 that three full gaps want.
    window.resize(buttons + 3 * 20 + (actions.size() + 4) * spacing + margins.left() + margins.right() + 30, 120);
    // The resize reaches the bar through the event loop. Once this holds, three gaps of 50 cannot
    // fit beside the buttons.
    QTRY_VERIFY(bar.toolBar()->width() < buttons + 3 * 50);
    for (QAction *action : actions) {
        QWidget *button = bar.toolBar()->widgetForAction(action);
        // QToolBar hides what does not fit behind its extension button, so a lost button would be
        // invisible here.
        QVERIFY2(button->isVisible(), qPrintable(action->text()));
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(action->text()));
        QVERIFY2(button->geometry().right() < bar.toolBar()->width(), qPrintable(action->text()));
    }
}

void TestActions::toolBarOutlivedByHolder()
{
    auto bar = std::make_unique<GToolBar>(QStringLiteral("Toolbar"), nullptr);
    {
        auto *window = new QMainWindow;
        GToolBar owned(QStringLiteral("Owned"), window);
        QPointer<QToolBar> toolBar = owned.toolBar();
        // The window deletes the bar as its child. The holder has to notice, both to return null
        // and to keep its destructor at the end of the block from deleting the bar again.
        delete window;
        QVERIFY(toolBar.isNull());
        QVERIFY(!owned.toolBar());
    }
    QPointer<QToolBar> parentless = bar->toolBar();
    bar.reset();
    QVERIFY(parentless.isNull());
}

QTEST_MAIN(TestActions)
#include "tst_actions.moc"

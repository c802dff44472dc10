/*
 * Tests the collapsible side bar from its parts upwards: the clickable title, the box that shows
 * or hides its content with that title, and the bar that stacks boxes in a column or a splitter. A
 * click passes from the title's button to the title, which emits toggleExpanded(), and the box
 * then follows. The state test saves to and restores from a settings file in a temporary directory
 * that initTestCase() sets up.
 */
#include "gexpandingtitle.h"
#include "gsettingsbase.h"
#include "gsidebar.h"
#include "gsidebarbox.h"
#include "gtextbutton.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

class TestSideBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickTogglesTitleAndContent();
    void nonExpandableTitleIgnoresClicks();
    void setExpandedEmitsNothing();
    void triangleIndentsText_data();
    void triangleIndentsText();
    void toolButtonsGatherRight();
    void setContentReplacesAtOnce();
    void plainBarStacksBoxesAndStretch();
    void splitterBarIgnoresStretch();
    void minimumSizeHint();
    void saveAndRestoreState();
    void textButtonSizeHint_data();
    void textButtonSizeHint();

private:
    // A member, so the directory lasts as long as the test object and is removed with it.
    QTemporaryDir m_settingsDir;
};

// Qt Test runs this before the test methods, so the settings objects they create use the temporary
// file and not the user's own settings.
void TestSideBar::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    GSettingsBase::setSettingsFile(m_settingsDir.filePath(QStringLiteral("settings.ini")));
}

void TestSideBar::clickTogglesTitleAndContent()
{
    GSideBarBox box(QStringLiteral("Body"));
    auto *content = new QLabel(QStringLiteral("content"));
    box.setContent(content);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(box.isExpanded());
    // isVisible() depends on the parents being visible too, which is why the box is shown before
    // its content is checked.
    QVERIFY(content->isVisible());

    QSignalSpy spy(box.title(), &GExpandingTitle::toggleExpanded);
    QTest::mouseClick(box.title()->button(), Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    // The signal carries the new state, so the first click on an open box reports false.
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QVERIFY(!box.isExpanded());
    QVERIFY(!content->isVisible());

    QTest::mouseClick(box.title()->button(), Qt::LeftButton);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), true);
    QVERIFY(box.isExpanded());
    QVERIFY(content->isVisible());
}

void TestSideBar::nonExpandableTitleIgnoresClicks()
{
    GSideBarBox box(QStringLiteral("Exporter"));
    box.setExpandable(false);
    QVERIFY(!box.isExpandable());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy spy(box.title(), &GExpandingTitle::toggleExpanded);
    // With expanding switched off the click is swallowed: there is no signal, and the content
    // stays open.
    QTest::mouseClick(box.title()->button(), Qt::LeftButton);
    QCOMPARE(spy.size(), 0);
    QVERIFY(box.isExpanded());
    QVERIFY(box.content()->isVisible());
}

void TestSideBar::setExpandedEmitsNothing()
{
    GSideBarBox box(QStringLiteral("Image"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy spy(box.title(), &GExpandingTitle::toggleExpanded);
    box.setExpanded(false);
    QVERIFY(!box.isExpanded());
    QVERIFY(!box.content()->isVisible());
    box.setExpanded(true);
    QVERIFY(box.content()->isVisible());
    box.setExpandable(false);
    // Being not expandable blocks clicks but not code: the title can still be collapsed directly.
    box.title()->setExpanded(false);
    QVERIFY(!box.title()->isExpanded());
    QCOMPARE(spy.size(), 0);
}

void TestSideBar::triangleIndentsText_data()
{
    QTest::addColumn<bool>("expandable");
    QTest::addColumn<int>("indent");
    QTest::newRow("expandable") << true << 13;
    QTest::newRow("not expandable") << false << 0;
}

// For a 24-pixel title the triangle is 6.8 deep, so the text starts at 13.
void TestSideBar::triangleIndentsText()
{
    QFETCH(bool, expandable);
    QFETCH(int, indent);
    GExpandingTitle title(QStringLiteral("Fixture"), nullptr, 1);
    title.setExpandable(expandable);
    title.setFixedSize(200, 24);
    // grab() paints the title without showing it, so the indent is checked after a paint.
    title.grab();
    QCOMPARE(title.button()->indent(), indent);
    title.setExpanded(false);
    title.grab();
    // The indent is the same collapsed as expanded, so the text does not shift when the title is
    // toggled.
    QCOMPARE(title.button()->indent(), indent);
}

void TestSideBar::toolButtonsGatherRight()
{
    GExpandingTitle title(QStringLiteral("Global"), nullptr, 0);
    QAction first(QStringLiteral("first"));
    QAction second(QStringLiteral("second"));
    title.addToolButton(&first);
    title.addToolButton(&second);
    title.resize(300, 24);
    title.show();
    QVERIFY(QTest::qWaitForWindowExposed(&title));
    const QList<QToolButton *> buttons = title.findChildren<QToolButton *>();
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0)->defaultAction(), &first);
    // Tool buttons sit to the right of the title's own button, in the order they were added.
    QVERIFY(buttons.at(0)->x() > title.button()->x());
    QVERIFY(buttons.at(1)->x() > buttons.at(0)->x());
    // A tool button takes no focus, so clicking it leaves the keyboard focus where it was.
    QCOMPARE(buttons.at(1)->focusPolicy(), Qt::NoFocus);
}

void TestSideBar::setContentReplacesAtOnce()
{
    GSideBarBox box(QStringLiteral("Body"));
    // QPointer shows whether the box deletes its first content widget.
    QPointer<QWidget> initial = box.content();
    QVERIFY(initial);
    QWidget otherParent;
    auto *panel = new QWidget(&otherParent);
    box.setContent(panel);
    // The old content is gone as soon as setContent() returns, with no event loop in between.
    // Pointers to it must not be used afterwards.
    QVERIFY(initial.isNull());
    // The box takes the panel over from its former parent, so it now belongs to the box.
    QCOMPARE(panel->parentWidget(), static_cast<QWidget *>(&box));
    QCOMPARE(box.content(), panel);
    auto *layout = new QVBoxLayout;
    box.setContentLayout(layout);
    QCOMPARE(box.contentLayout(), layout);

    // Setting the current content again must change nothing. Deleting the old content without this
    // check would destroy the panel being set.
    box.setContent(panel);
    QCOMPARE(box.content(), panel);
    QCOMPARE(box.contentLayout(), layout);
}

void TestSideBar::plainBarStacksBoxesAndStretch()
{
    GSideBar bar(nullptr, false);
    QVERIFY(!bar.splitter());
    auto *first = new GSideBarBox(QStringLiteral("Exporter"), nullptr, 0);
    auto *second = new GSideBarBox(QStringLiteral("Global"), nullptr, 1);
    bar.addBox(first);
    bar.addBox(second);
    bar.addStretch();
    auto *extra = new QLabel(QStringLiteral("footer"));
    bar.addWidget(extra);
    // boxes() lists what was added with addBox(), in order; the label from addWidget() is not
    // among them.
    QCOMPARE(bar.boxes(), (QList<GSideBarBox *>{first, second}));
    QCOMPARE(first->parentWidget(), bar.widget());
    QVERIFY(bar.widgetResizable());
    auto *layout = qobject_cast<QVBoxLayout *>(bar.widget()->layout());
    // Two boxes, the stretch and the label make four items, with the stretch at index 2.
    QCOMPARE(layout->count(), 4);
    QCOMPARE(layout->stretch(2), 100);
}

void TestSideBar::splitterBarIgnoresStretch()
{
    GSideBar bar(nullptr, true);
    QVERIFY(bar.splitter());
    QCOMPARE(bar.widget(), static_cast<QWidget *>(bar.splitter()));
    QCOMPARE(bar.splitter()->orientation(), Qt::Vertical);
    QVERIFY(!bar.splitter()->childrenCollapsible());
    bar.addBox(new GSideBarBox(QStringLiteral("A")));
    // A splitter shares out the space itself, so the stretch adds nothing and the count stays at
    // 2.
    bar.addStretch();
    bar.addBox(new GSideBarBox(QStringLiteral("B")));
    QCOMPARE(bar.splitter()->count(), 2);
}

void TestSideBar::minimumSizeHint()
{
    GSideBar bar(nullptr, false);
    bar.addBox(new GSideBarBox(QStringLiteral("Exporter")));
    const QSize column = bar.widget()->layout()->minimumSize();
    // The width leaves room for the vertical scroll bar so that it does not cover the column. The
    // height is 0 because the column can scroll.
    QCOMPARE(bar.minimumSizeHint(),
             QSize(column.width() + bar.verticalScrollBar()->sizeHint().width(), 0));
    bar.setMinimumHeight(50);
    QCOMPARE(bar.minimumSizeHint().height(), 50);
    bar.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a scroll bar no width is reserved for it, and the full height of the column is asked
    // for.
    QCOMPARE(bar.minimumSizeHint(), column);
}

void TestSideBar::saveAndRestoreState()
{
    {
        GSettingsBase settings;
        settings.remove(QString());
    }
    GSideBar bar(nullptr, true);
    bar.setObjectName(QStringLiteral("bar"));
    auto *open = new GSideBarBox(QStringLiteral("Open"));
    // The object names become part of the settings keys, so boxes saved in the same group need
    // distinct names.
    open->setObjectName(QStringLiteral("open"));
    auto *closed = new GSideBarBox(QStringLiteral("Closed"));
    closed->setObjectName(QStringLiteral("closed"));
    auto *fixed = new GSideBarBox(QStringLiteral("Fixed"));
    fixed->setObjectName(QStringLiteral("fixed"));
    fixed->setExpandable(false);
    bar.addBox(open);
    bar.addBox(closed);
    bar.addBox(fixed);
    closed->setExpanded(false);
    // The fixed box is collapsed through its title, so its reopening after the restore can be
    // seen.
    fixed->title()->setExpanded(false);
    {
        GSettingsBase settings;
        settings.beginGroup(QStringLiteral("panel"));
        bar.saveState(settings);
        settings.endGroup();
        // Keys are the group, the box's object name and "-expanded". The group is closed first, so
        // the full path is used here.
        QCOMPARE(settings.value(QStringLiteral("panel/open-expanded")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("panel/closed-expanded")).toBool(), false);
        // A box that is not expandable stores no state.
        QVERIFY(!settings.contains(QStringLiteral("panel/fixed-expanded")));
        QVERIFY(settings.contains(QStringLiteral("panel/barSplitter")));
    }

    // Both states are reversed before restoring, so the checks below fail if restoreState() does
    // nothing.
    open->setExpanded(false);
    closed->setExpanded(true);
    {
        GSettingsBase settings;
        settings.beginGroup(QStringLiteral("panel"));
        bar.restoreState(settings);
    }
    QVERIFY(open->isExpanded());
    QVERIFY(!closed->isExpanded());
    // Boxes without a stored key open, expandable or not.
    QVERIFY(fixed->isExpanded());
}

void TestSideBar::textButtonSizeHint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("indent");
    QTest::newRow("empty") << QString() << 2 << 0;
    // An empty text has no extent of its own, leaving 10 + 13 = 23 by 10.
    QTest::newRow("empty with indent") << QString() << 10 << 13;
    QTest::newRow("text") << QStringLiteral("Exporter") << 10 << 5;
}

void TestSideBar::textButtonSizeHint()
{
    QFETCH(QString, text);
    QFETCH(int, padding);
    QFETCH(int, indent);
    GTextButton button(text);
    button.setPadding(padding);
    button.setIndent(indent);
    const QRect bounds = QFontMetrics(button.font()).boundingRect(text);
    // The padding counts once in each direction, while the indent widens the button only.
    const QSize expected(bounds.width() + padding + indent, bounds.height() + padding);
    QCOMPARE(button.sizeHint(), expected);
    QCOMPARE(button.minimumSizeHint(), expected);
    if (text.isEmpty())
        QCOMPARE(button.sizeHint(), QSize(padding + indent, padding));
}

QTEST_MAIN(TestSideBar)
#include "tst_sidebar.moc"

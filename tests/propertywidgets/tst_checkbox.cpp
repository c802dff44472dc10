/*
 * Checks GCheckBox and its binding to an object's property in both directions. A new state runs
 * the validators, is written to the property unless one of them reports an error or the box is
 * disabled, and comes back through the notify signal. Flags plays the bound object and StateChecks
 * the validator, and both record what reaches them. The remaining tests cover text values, the
 * place and lifetime of the popup icon, the ignore list and the wheel.
 */
#include "gcheckbox.h"
#include "gglobalignorelist.h"
#include "gpopupicon.h"
#include "testsupportwidgets.h"
#include "widgetresources.h"

#include <QSignalSpy>
#include <QTemporaryDir>

class Flags : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString flag READ flag WRITE setFlag NOTIFY flagChanged)

public:
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled)
    {
        // Counts before the equality check, so a redundant write by the box shows up although it
        // changes nothing.
        ++writes;
        if (enabled == m_enabled)
            return;
        m_enabled = enabled;
        emit enabledChanged(enabled);
    }
    QString flag() const { return m_flag; }
    void setFlag(const QString &flag)
    {
        // Unlike setEnabled, this stores and signals equal texts too.
        m_flag = flag;
        emit flagChanged(flag);
    }

    int writes = 0;

signals:
    void enabledChanged(bool enabled);
    void flagChanged(const QString &flag);

private:
    bool m_enabled = false;
    QString m_flag = QStringLiteral("true");
};

// Refuses the partially checked state; warns about the checked one.
class StateChecks
{
public:
    GValidationStateList check(QWidget *, int state)
    {
        // Records the state before judging it, so tests can see how often validation ran, even
        // where the result is valid.
        seen << state;
        if (state == Qt::PartiallyChecked && refusePartial)
            return GValidationState::errorList(QStringLiteral("not half"));
        // The first text is the id that the ignore list works with, the second the message that
        // the icon shows.
        if (state == Qt::Checked)
            return GValidationState::warningList(QStringLiteral("on"), QStringLiteral("on?"));
        return GValidationStateList();
    }
    QList<int> seen;
    bool refusePartial = true;
};

class TestCheckBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void clickWritesBoundProperty();
    void errorBlocksWriteBack();
    void disabledBoxWritesNothing();
    void externalErrorsComeLastAndNeverBlock();
    void textValues_data();
    void textValues();
    void iconStandsBesideTheBox();
    void ignoreListChangeValidatesAgain();
    void wheelGoesToParent();

private:
    // Lives as long as the test object, because the settings file of each test lies in it.
    QTemporaryDir m_dir;
};

void TestCheckBox::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initWidgetResources();
}

void TestCheckBox::init()
{
    useFreshSettings(m_dir.path());
}

void TestCheckBox::clickWritesBoundProperty()
{
    QWidget panel;
    auto *box = new GCheckBox(&panel);
    Flags flags;
    box->bindProperty(&flags, "enabled", false);
    QCOMPARE(box->checkState(), Qt::Unchecked);
    QSignalSpy toggled(box, &QCheckBox::toggled);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(flags.enabled());
    QCOMPARE(toggled.count(), 1);
    // The round trip ends: the notify signal brought the same state back, nothing more.
    QCOMPARE(flags.writes, 1);

    // The change now starts at the object, and the box has to follow the notify signal.
    flags.setEnabled(false);
    QCOMPARE(box->checkState(), Qt::Unchecked);
    // Setting the state the box already has changes nothing.
    const int writes = flags.writes;
    box->setValue(false);
    QCOMPARE(flags.writes, writes);
}

void TestCheckBox::errorBlocksWriteBack()
{
    QWidget panel;
    auto *box = new GCheckBox(&panel);
    box->setTristate(true);
    StateChecks checks;
    box->addValidator(&checks, &StateChecks::check);
    Flags flags;
    box->bindProperty(&flags, "enabled", false);

    box->setCheckState(Qt::PartiallyChecked);
    // A single entry also shows that binding ran no validation, since the box was already
    // unchecked.
    QCOMPARE(checks.seen, QList<int>{Qt::PartiallyChecked});
    QVERIFY(!flags.enabled());
    QVERIFY(box->popupIcon()->isVisibleTo(&panel));
    QCOMPARE(box->popupIcon()->validationStates().first().message(), QStringLiteral("not half"));

    // A warning never blocks; the checked state is written.
    box->setCheckState(Qt::Checked);
    QVERIFY(flags.enabled());
    QCOMPARE(box->popupIcon()->validationStates().first().severity(), 2);

    // Partially checked writes true once nothing refuses it.
    flags.setEnabled(false);
    QCOMPARE(box->checkState(), Qt::Unchecked);
    checks.refusePartial = false;
    // The bool property can hold no third state: partially checked is written as true, and
    // enabledChanged(true) then turns the box to checked.
    box->setCheckState(Qt::PartiallyChecked);
    QVERIFY(flags.enabled());
    // The bool property sends "checked" back.
    QCOMPARE(box->checkState(), Qt::Checked);
}

void TestCheckBox::disabledBoxWritesNothing()
{
    QWidget panel;
    auto *box = new GCheckBox(&panel);
    StateChecks checks;
    box->addValidator(&checks, &StateChecks::check);
    Flags flags;
    box->bindProperty(&flags, "enabled", false);
    box->setEnabled(false);
    box->setValue(true);
    // Disabling stops only the write; validation and icon work as before.
    QCOMPARE(checks.seen, QList<int>{Qt::Checked});
    QVERIFY(box->popupIcon()->isVisibleTo(&panel));
    QVERIFY(!flags.enabled());

    // A destroyed object is never written to.
    auto *gone = new Flags;
    // Enabled again so that the disabled state cannot be the reason why nothing is written below.
    box->setEnabled(true);
    box->bindProperty(gone, "enabled", true);
    delete gone;
    // The binding still names the deleted object at this point; the box must change its own state
    // without touching it.
    box->setValue(false);
    QCOMPARE(box->checkState(), Qt::Unchecked);
}

void TestCheckBox::externalErrorsComeLastAndNeverBlock()
{
    QWidget panel;
    auto *box = new GCheckBox(&panel);
    StateChecks checks;
    box->addValidator(&checks, &StateChecks::check);
    Flags flags;
    box->bindProperty(&flags, "enabled", false);
    box->setError(GValidationState::errorList(QStringLiteral("from outside")));
    box->setValue(true);
    // The outside error was set before the value changed, and the write went through all the same.
    QVERIFY(flags.enabled());
    const GValidationStateList shown = box->popupIcon()->validationStates();
    QCOMPARE(shown.size(), 2);
    // The validator's own warning comes first, although the outside error was set earlier.
    QCOMPARE(shown.at(0).message(), QStringLiteral("on?"));
    QCOMPARE(shown.at(1).message(), QStringLiteral("from outside"));
    // An empty list removes only the outside errors, so the validator's warning remains.
    box->setError(GValidationStateList());
    QCOMPARE(box->popupIcon()->validationStates().size(), 1);
}

void TestCheckBox::textValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checked");

    // Only the exact, lower-case text "true" checks the box; any other text unchecks it.
    QTest::newRow("true") << "true" << true;
    QTest::newRow("True") << "True" << false;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("false") << "false" << false;
}

void TestCheckBox::textValues()
{
    QFETCH(QString, text);
    QFETCH(bool, checked);

    QWidget panel;
    auto *box = new GCheckBox(&panel);
    // Starts from the opposite state, so that setValue has to change something in every row.
    box->setChecked(!checked);
    box->setValue(text);
    QCOMPARE(box->isChecked(), checked);

    // A text property binds through the same rule and gets "true" or "false" back.
    Flags flags;
    // Set before binding, so that the box takes its first state from the text.
    flags.setFlag(text);
    auto *bound = new GCheckBox(&panel);
    bound->bindStringProperty(&flags, "flag", false);
    QCOMPARE(bound->isChecked(), checked);
    bound->setChecked(!checked);
    // The row "1" begins unchecked, is flipped to checked and so replaces "1" by "true"; the row
    // "true" ends as "false".
    QCOMPARE(flags.flag(), checked ? QStringLiteral("false") : QStringLiteral("true"));
}

void TestCheckBox::iconStandsBesideTheBox()
{
    QWidget panel;
    auto *box = new GCheckBox(&panel);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(box->popupIcon()->parentWidget(), &panel);
    box->setGeometry(10, 20, 100, 30);
    box->setError(GValidationState::errorList(QStringLiteral("bad")));
    // The icon stands 5 pixels right of the box, 10 + 100 + 5 = 115, and is centred on its height,
    // 20 + (30 - 16) / 2 = 27.
    QCOMPARE(box->popupIcon()->geometry(), QRect(115, 27, 16, 16));
    box->move(40, 60);
    // Moving the box alone must move the icon: 40 + 100 + 5 = 145 and 60 + 7 = 67.
    QCOMPARE(box->popupIcon()->pos(), QPoint(145, 67));

    // The box takes its icon along when it goes, although the icon is the panel's child.
    QPointer<GPopupIcon> icon = box->popupIcon();
    delete box;
    // The panel is still alive here, so only the box can have deleted the icon and cleared the
    // QPointer.
    QVERIFY(!icon);

    // Without a parent the icon stays inside the box instead of becoming a window.
    GCheckBox lonely;
    QCOMPARE(lonely.popupIcon()->parentWidget(), &lonely);
}

void TestCheckBox::ignoreListChangeValidatesAgain()
{
    QWidget panel;
    auto *box = new GCheckBox(&panel);
    StateChecks checks;
    box->addValidator(&checks, &StateChecks::check);
    box->setValue(true);
    QVERIFY(box->popupIcon()->isVisibleTo(&panel));
    GGlobalIgnoreList::instance()->ignoreGlobally(QStringLiteral("on"));
    // The first check came from setValue, the second from the change of the ignore list, which
    // also filters the warning out and hides the icon.
    QCOMPARE(checks.seen.size(), 2);
    QVERIFY(!box->popupIcon()->isVisibleTo(&panel));
    // So does the icon's own request.
    emit box->popupIcon()->revalidate();
    QCOMPARE(checks.seen.size(), 3);
}

void TestCheckBox::wheelGoesToParent()
{
    WheelCatcher panel;
    panel.resize(200, 100);
    auto *box = new GCheckBox(&panel);
    box->setGeometry(10, 10, 120, 30);
    panel.show();
    // turnWheel sends its event through the native window handle, so the panel has to be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    turnWheel(box);
    QCOMPARE(panel.wheels, 1);
    QVERIFY(!box->isChecked());
}

QTEST_MAIN(TestCheckBox)
#include "tst_checkbox.moc"

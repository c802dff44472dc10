/*
 * Checks that GProgressDialog leaves closing to its owner: the close button hint is removed,
 * Escape does nothing and the cancel button just emits cancelClicked(). The other tests cover the
 * width of the bar and the passing on of range and value. Tests that send input show the dialog
 * and wait for exposure first.
 */
#include "gprogressdialog.h"

#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void neverHasCloseButtonHint_data();
    void neverHasCloseButtonHint();
    void escapeKeepsDialogOpen();
    void cancelOnlySignals();
    void barSpansUsableWidth();
    void valuesForwardToBar();
};

void TestProgressDialog::neverHasCloseButtonHint_data()
{
    QTest::addColumn<int>("flags");
    QTest::newRow("default") << 0;
    // Asking for the hint explicitly must not bring it back.
    QTest::newRow("close hint asked for")
        << int(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QTest::newRow("custom") << int(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
}

void TestProgressDialog::neverHasCloseButtonHint()
{
    QFETCH(int, flags);
    GProgressDialog dialog(QStringLiteral("Working"), 0, 10, nullptr, Qt::WindowFlags(flags));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(dialog.minimumWidth(), 200);
}

void TestProgressDialog::escapeKeepsDialogOpen()
{
    GProgressDialog dialog(QStringLiteral("Working"), 0, 10);
    QSignalSpy cancelled(&dialog, &GProgressDialog::cancelClicked);
    // Watching rejected() as well catches an Escape that ends the dialog without going through
    // cancelClicked().
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(cancelled.size(), 0);
    QCOMPARE(rejected.size(), 0);
}

void TestProgressDialog::cancelOnlySignals()
{
    GProgressDialog dialog(QStringLiteral("Working"), 0, 10);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy cancelled(&dialog, &GProgressDialog::cancelClicked);
    auto *button = dialog.findChild<QPushButton *>();
    QCOMPARE(button->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(cancelled.size(), 1);
    // The dialog stays open after a cancel, so code that uses it has to close it itself.
    QVERIFY(dialog.isVisible());

    dialog.setCancelText(QStringLiteral("Stop"));
    QCOMPARE(button->text(), QStringLiteral("Stop"));
    dialog.setCancelEnabled(false);
    // The count stays at 1, since a disabled button emits no click.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(cancelled.size(), 1);
}

void TestProgressDialog::barSpansUsableWidth()
{
    GProgressDialog dialog(QStringLiteral("Working"), 0, 10);
    // Fixed margins make the result independent of the style: 400 - 11 - 11 = 378.
    dialog.layout()->setContentsMargins(11, 11, 11, 11);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.resize(400, dialog.height());
    // A window system may apply the resize later, so the width is polled.
    QTRY_COMPARE(dialog.width(), 400);
    auto *bar = dialog.findChild<QProgressBar *>();
    // Minimum and maximum are equal, which fixes the bar at that width.
    QCOMPARE(bar->minimumWidth(), 378);
    QCOMPARE(bar->maximumWidth(), 378);
    QVERIFY(!bar->isTextVisible());
}

void TestProgressDialog::valuesForwardToBar()
{
    GProgressDialog dialog(QStringLiteral("Working"), 5, 50);
    QCOMPARE(dialog.minimum(), 5);
    QCOMPARE(dialog.maximum(), 50);
    dialog.setValue(20);
    QCOMPARE(dialog.value(), 20);
    // 80 lies above the maximum of 50. The value is ignored and not clamped, so 20 remains.
    dialog.setValue(80);
    QCOMPARE(dialog.value(), 20);
    // Once the range is widened to 0 to 100, the same value is accepted.
    dialog.setMaximum(100);
    dialog.setMinimum(0);
    dialog.setValue(80);
    QCOMPARE(dialog.value(), 80);
}

QTEST_MAIN(TestProgressDialog)
#include "tst_progressdialog.moc"

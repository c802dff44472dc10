/*
 * Checks a spinner of 24 frames that is driven by a timer and steps on when it is painted. The
 * frame is -1 while stopped and 0 right after start(). Tests that count paints first show the
 * widget and wait for its exposure, because repaint() does nothing on a hidden one.
 */
#include "gspinner.h"

#include <QTest>

class TestSpinner : public QObject
{
    Q_OBJECT

private slots:
    void stoppedUntilStarted();
    void timerRunsOnlyWhileTurning();
    void secondStartKeepsPhase();
    void fullTurnReturnsToFirstFrame();
    void timerAdvancesFrames();
};

void TestSpinner::stoppedUntilStarted()
{
    GSpinner spinner;
    QCOMPARE(spinner.size(), QSize(18, 18));
    QCOMPARE(spinner.minimumSize(), QSize(18, 18));
    QCOMPARE(spinner.maximumSize(), QSize(18, 18));
    QCOMPARE(spinner.frameCount(), 24);
    QCOMPARE(spinner.frame(), -1);
    QVERIFY(!spinner.isRunning());
    spinner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spinner));
    spinner.repaint();
    QCOMPARE(spinner.frame(), -1);
}

void TestSpinner::timerRunsOnlyWhileTurning()
{
    GSpinner spinner;
    spinner.start();
    QVERIFY(spinner.isRunning());
    QCOMPARE(spinner.frame(), 0);
    spinner.stop();
    QVERIFY(!spinner.isRunning());
    QCOMPARE(spinner.frame(), -1);
    // Stopping a stopped spinner is harmless.
    spinner.stop();
    QVERIFY(!spinner.isRunning());
    QCOMPARE(spinner.frame(), -1);
}

void TestSpinner::secondStartKeepsPhase()
{
    GSpinner spinner;
    spinner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spinner));
    spinner.start();
    spinner.repaint();
    spinner.repaint();
    const int phase = spinner.frame();
    QVERIFY(phase > 0);
    spinner.start();
    // No events run between the two reads, so a changed frame could only come from start() itself.
    QCOMPARE(spinner.frame(), phase);
    spinner.stop();
}

void TestSpinner::fullTurnReturnsToFirstFrame()
{
    GSpinner spinner;
    spinner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spinner));
    spinner.start();
    // Exposure may already have painted once; count from the frame reached now.
    const int first = spinner.frame();
    // repaint() paints at once and control stays out of the event loop here, so the timer cannot
    // add a step of its own.
    for (int i = 0; i < 24; ++i)
        spinner.repaint();
    QCOMPARE(spinner.frame(), first);
    spinner.stop();
}

void TestSpinner::timerAdvancesFrames()
{
    GSpinner spinner;
    spinner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spinner));
    spinner.start();
    QTRY_VERIFY(spinner.frame() >= 2);
    spinner.stop();
    // Gives a timer left running the chance to tick and move the frame away from -1.
    QTest::qWait(80);
    QCOMPARE(spinner.frame(), -1);
}

QTEST_MAIN(TestSpinner)
#include "tst_spinner.moc"

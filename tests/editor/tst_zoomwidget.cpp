/*
 * Checks the zoom control: the percent it shows, the steps it moves through and the requests it
 * sends. Data flows two ways: setZoom() tells the control which zoom is in effect and stays
 * silent, while user actions emit zoomScaleChanged with the wanted zoom and the point to zoom
 * around. The tests record these signals with spies, usually created after the starting zoom is
 * set. A zoom below the fixed steps, as a fit can give, extends the range downwards, and several
 * tests cover that case.
 */
#include "gintedit.h"
#include "zoomwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

class TestZoomWidget : public QObject
{
    Q_OBJECT

private:
    static QString text(const ZoomWidget &widget) { return widget.entry()->lineEdit()->text(); }
    // Reads the latest request, so at least one must have been recorded before the call. The first
    // signal argument is the zoom, the second the origin read by the next helper.
    static double requested(const QSignalSpy &spy) { return spy.last().at(0).toDouble(); }
    static int origin(const QSignalSpy &spy) { return spy.last().at(1).toInt(); }

private slots:
    void construction()
    {
        ZoomWidget widget;
        QCOMPARE(text(widget), QStringLiteral("100 %"));
        QCOMPARE(widget.zoom(), 1.0);
        QCOMPARE(widget.zoomSteps().size(), 17);
        QCOMPARE(widget.zoomSteps().first(), 0.1);
        QCOMPARE(widget.zoomSteps().at(3), 0.33);
        QCOMPARE(widget.zoomSteps().last(), 10.0);
        // Passing true as the second argument gives a longer list, with 6 steps more than the
        // default 17.
        QCOMPARE(ZoomWidget(nullptr, true).zoomSteps().size(), 23);
        const QStringList names = {QStringLiteral("zoomOut"), QStringLiteral("zoomIn"), QStringLiteral("zoom100"),
                                   QStringLiteral("zoomFit")};
        for (const QString &name : names) {
            auto *button = widget.findChild<QPushButton *>(name);
            QVERIFY2(button, qPrintable(name));
            QVERIFY(button->text().isEmpty());
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->toolTip(), widget.toolTip());
        }
        QVERIFY(widget.toolTip().contains(QStringLiteral("Space + Drag")));

        // The same zoom actions are offered to a host window, and their order matters here because
        // the shortcut checks below pick them by index.
        QWidget window;
        widget.addActionsTo(&window);
        QStringList texts;
        for (QAction *action : window.actions())
            texts << action->text();
        QCOMPARE(texts, QStringList() << "Zoom In" << "Zoom Out" << "Zoom 1:1" << "Zoom Fit");
        QVERIFY(window.actions().at(0)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)));
        QCOMPARE(window.actions().at(3)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
    }

    void shownPercentIsTruncated_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("shown");
        QTest::newRow("half") << 0.5 << "50 %";
        QTest::newRow("one") << 1.0 << "100 %";
        QTest::newRow("a third of ten") << 3.333 << "333 %";
        // 1.15 has no exact binary form: times 100 it comes out just under 115, and cutting off
        // the fraction leaves 114.
        QTest::newRow("just below 115") << 1.15 << "114 %";
        // A fit below the steps: the entry shows that zoom, down to the smallest whole percent.
        QTest::newRow("below the steps") << 0.05 << "5 %";
        // 0.4 percent would be cut to 0, so the shown value is held at 1.
        QTest::newRow("below a whole percent") << 0.004 << "1 %";
    }

    void shownPercentIsTruncated()
    {
        QFETCH(double, zoom);
        QFETCH(QString, shown);
        ZoomWidget widget;
        QSignalSpy requests(&widget, &ZoomWidget::zoomScaleChanged);
        widget.setZoom(zoom);
        QCOMPARE(text(widget), shown);
        // The text loses the fraction but the control keeps the exact zoom, so 3.333 isn't
        // replaced by 3.33.
        QCOMPARE(widget.zoom(), zoom);
        // Were setZoom() to send a request, a view that reports its own zoom would get that report
        // back as a new order.
        QCOMPARE(requests.count(), 0);
    }

    void steps_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("in");
        QTest::addColumn<double>("expected"); // negative: no request
        QTest::newRow("in from 33") << 0.33 << true << 0.5;
        QTest::newRow("out from 33") << 0.33 << false << 0.25;
        // The two ends differ: a step in at the top sends nothing, whereas a step out at the
        // bottom still sends a request with the unchanged zoom.
        QTest::newRow("in at the top") << 10.0 << true << -1.0;
        QTest::newRow("out at the bottom") << 0.1 << false << 0.1;
        QTest::newRow("in from a fit below the steps") << 0.05 << true << 0.1;
        QTest::newRow("out from a fit below the steps") << 0.05 << false << 0.05;
        // From a zoom between two steps, the next higher step is taken and nothing is added to the
        // current value.
        QTest::newRow("in from 1.15") << 1.15 << true << 1.5;
    }

    void steps()
    {
        QFETCH(double, start);
        QFETCH(bool, in);
        QFETCH(double, expected);
        ZoomWidget widget;
        widget.setZoom(start);
        QSignalSpy requests(&widget, &ZoomWidget::zoomScaleChanged);
        if (in)
            widget.zoomIn();
        else
            widget.zoomOut();
        if (expected < 0) {
            QCOMPARE(requests.count(), 0);
            return;
        }
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requested(requests), expected);
        QCOMPARE(origin(requests), int(ZoomWidget::ZoomAtCenter));
        QCOMPARE(widget.zoom(), expected);
    }

    // After a fit below the steps, zooming out from higher up comes down to the fitted zoom.
    void stepsReachAFitBelowThem()
    {
        ZoomWidget widget;
        // The first value lies below the lowest step of 0.1 and is remembered as the new lower
        // end. Moving on to 0.25 must not forget it.
        widget.setZoom(0.057);
        widget.setZoom(0.25);
        QSignalSpy requests(&widget, &ZoomWidget::zoomScaleChanged);
        for (int i = 0; i < 4; ++i)
            widget.zoomOut();
        QCOMPARE(requests.count(), 4);
        QList<double> zooms;
        for (const QList<QVariant> &request : std::as_const(requests))
            zooms << request.at(0).toDouble();
        // From 0.25 the way down is 0.2, 0.1 and then the remembered 0.057, where the fourth step
        // stays and repeats the request. Its 5.7 percent is shown as 5.
        QCOMPARE(zooms, QList<double>({0.2, 0.1, 0.057, 0.057}));
        QCOMPARE(text(widget), QStringLiteral("5 %"));
        widget.zoomIn();
        QCOMPARE(requested(requests), 0.1);
    }

    void mouseZoom_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("shown");
        // A wheel delta of 120 multiplies the zoom by 1.15 and -120 divides by it: 1 / 1.15 is
        // about 0.8696, shown as 86 %.
        QTest::newRow("one notch in") << 1.0 << 120 << 1.15 << "114 %";
        QTest::newRow("one notch out") << 1.0 << -120 << 1.0 / 1.15 << "86 %";
        // 0.9 * 1.15 is 1.035, and 1.1 / 1.15 is about 0.957. Both would jump across 1, so the
        // zoom stops at exactly 1.0.
        QTest::newRow("crossing 1 upwards") << 0.9 << 120 << 1.0 << "100 %";
        QTest::newRow("crossing 1 downwards") << 1.1 << -120 << 1.0 << "100 %";
        QTest::newRow("clamped at the top") << 10.0 << 120 << 10.0 << "1000 %";
        // 0.1 / 1.15 is about 0.087, under the lowest step, so 0.1 is kept. In the next row the
        // lower end is the fitted 0.05.
        QTest::newRow("clamped at the bottom") << 0.1 << -120 << 0.1 << "10 %";
        QTest::newRow("clamped at a fit below the steps") << 0.05 << -120 << 0.05 << "5 %";
    }

    void mouseZoom()
    {
        QFETCH(double, start);
        QFETCH(int, delta);
        QFETCH(double, expected);
        QFETCH(QString, shown);
        ZoomWidget widget;
        widget.setZoom(start);
        QSignalSpy requests(&widget, &ZoomWidget::zoomScaleChanged);
        widget.mouseZoom(delta);
        // The wheel sends a request even when clamping leaves the zoom as it was, unlike a step in
        // at the top.
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requested(requests), expected);
        QCOMPARE(origin(requests), int(ZoomWidget::ZoomAtCursor));
        QCOMPARE(text(widget), shown);
    }

    void userRequestsStopAutoFit()
    {
        ZoomWidget widget;
        widget.setAutoFit(true);
        // Both spies start after auto fit is switched on, so they count just what the calls below
        // cause.
        QSignalSpy autoFit(&widget, &ZoomWidget::autoFitChanged);
        QSignalSpy fit(&widget, &ZoomWidget::fitInView);
        widget.zoomFit();
        QCOMPARE(fit.count(), 1);
        // Asking for a fit agrees with auto fit, so it stays on.
        QCOMPARE(autoFit.count(), 0);
        widget.setZoom(10);
        // At zoom 10 there is no higher step, yet the attempt itself has to end auto fit.
        widget.zoomIn();
        QCOMPARE(autoFit.count(), 1);
        QCOMPARE(autoFit.at(0).at(0).toBool(), false);
    }

    void sliderRequestsOnce()
    {
        ZoomWidget widget;
        QSignalSpy requests(&widget, &ZoomWidget::zoomScaleChanged);
        QLineEdit *line = widget.entry()->lineEdit();
        line->setFocus();
        // Selects the shown "100 %" so that the typed digits replace it.
        line->selectAll();
        QTest::keyClicks(line, QStringLiteral("250"));
        QCOMPARE(requested(requests), 2.5);
        QCOMPARE(origin(requests), int(ZoomWidget::ZoomAtCenter));
        // Typing may send a request per digit, so the count so far is taken as the base and just
        // the last value, 250 % as 2.5, was checked.
        const int typed = int(requests.count());
        // The control's own writes never come back as requests.
        widget.setZoom(4.0);
        widget.zoom100();
        // One more request than before: zoom100() sent it and setZoom(4.0) added none.
        QCOMPARE(requests.count(), typed + 1);
        QCOMPARE(requested(requests), 1.0);
        QCOMPARE(widget.entry()->slider()->value(), widget.entry()->sliderPosition());
    }
};

QTEST_MAIN(TestZoomWidget)
#include "tst_zoomwidget.moc"

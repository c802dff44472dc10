/*
 * Checks three small widgets by what they paint or by a few properties: a two-pixel separator with
 * fading lines, an icon stretched over its widget, and a flat button. paintAlone() draws a widget
 * into a transparent image, and the painting tests read single pixels from it.
 */
#include "giconwidget.h"
#include "gimagebutton.h"
#include "gseparatorwidget.h"

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Paints the widget alone onto a transparent image, without any window background.
QImage paintAlone(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty flags replace the default ones, so neither the window background nor child widgets are
    // drawn.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}
}

class TestSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void separatorStaysTwoPixelsHigh();
    void separatorFadesItsLines();
    void iconWidgetPaintsIconStretched();
    void imageButtonShowsOnlyIcon();
};

void TestSmallWidgets::separatorStaysTwoPixelsHigh()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *separator = new GSeparatorWidget(&window);
    // An expanding policy in a window 300 high invites the layout to stretch the separator; its
    // maximum height has to hold it at 2.
    separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(separator);
    window.resize(200, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(separator->maximumHeight(), 2);
    QCOMPARE(separator->minimumSizeHint(), QSize(1, 2));
    QCOMPARE(separator->height(), 2);
}

void TestSmallWidgets::separatorFadesItsLines()
{
    GSeparatorWidget separator;
    // An odd width gives a true middle pixel, 50, with 100 as the right end.
    separator.resize(101, 2);
    const QImage image = paintAlone(separator);
    // Upper line: dark in the middle, fading out at both ends.
    QVERIFY(qAlpha(image.pixel(0, 0)) < 10);
    QVERIFY(qAbs(qAlpha(image.pixel(50, 0)) - 196) <= 3);
    QCOMPARE(qRed(image.pixel(50, 0)), 0);
    QVERIFY(qAlpha(image.pixel(100, 0)) < 10);
    // Lower line: light, fading in from the left and fully white at the right end.
    QVERIFY(qAlpha(image.pixel(0, 1)) < 10);
    QVERIFY(qAbs(qAlpha(image.pixel(50, 1)) - 196) <= 3);
    QVERIFY(qAlpha(image.pixel(100, 1)) > 245);
    QVERIFY(qRed(image.pixel(100, 1)) > 245);
}

void TestSmallWidgets::iconWidgetPaintsIconStretched()
{
    GIconWidget widget;
    widget.resize(32, 32);
    QImage blank = paintAlone(widget);
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            QCOMPARE(qAlpha(blank.pixel(x, y)), 0);

    QPixmap red(8, 8);
    red.fill(Qt::red);
    widget.setIcon(QIcon(red));
    const QImage painted = paintAlone(widget);
    QCOMPARE(painted.pixel(1, 1), qRgb(255, 0, 0));
    // Red near both corners proves the scaling: the 8 x 8 pixmap centred at its own size would
    // cover only 12 to 19.
    QCOMPARE(painted.pixel(30, 30), qRgb(255, 0, 0));
}

void TestSmallWidgets::imageButtonShowsOnlyIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    // Braces are needed: with round brackets this line would declare a function.
    GImageButton button{QIcon(pixmap)};
    QVERIFY(!button.icon().isNull());
    QCOMPARE(button.focusPolicy(), Qt::NoFocus);
    QCOMPARE(button.styleSheet(),
             QStringLiteral("QToolButton { background-color: transparent; border: 0 }"
                            "QToolButton:hover { background-color: palette(light) }"));
}

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"

/*
 * Checks the tracer dialog, which turns the opaque pixels of an element's image into a polygon for
 * a new fixture. The tests paint small images with known opaque rectangles, put them into a
 * Document, drive the dialog through child widgets found by object name, and compare its polygon
 * with an outline worked out by hand. Image rows count downwards but outlines count y upwards, so
 * expected values are flipped with the image height. The dialog keeps its options in the shared
 * settings group "tracer", so a test that needs stored values writes them before it creates the
 * dialog.
 */
#include "editorgraphicsview.h"
#include "fixtureeditorscene.h"
#include "globalsettings.h"
#include "shapeeditor.h"
#include "testsupporteditor.h"
#include "tracerdialog.h"
#include "gintedit.h"
#include "zoomwidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGraphicsPolygonItem>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace editortest;

namespace {
// A transparent sprite with one opaque rectangle of the given alpha.
QImage sprite(const QRect &opaque, int alpha = 255, const QSize &size = QSize(40, 30))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Painting over full transparency keeps the colour's own alpha, so the pixels end up with
    // exactly the value the threshold tests count on. An empty rectangle paints nothing and leaves
    // the image transparent.
    painter.fillRect(opaque, QColor(30, 90, 200, alpha));
    return image;
}

// Puts the image on disk because further frames are added to an element by file path. The file
// lives in the temporary folder passed in, so that folder must outlive the use of the path.
QString saveSprite(const QTemporaryDir &dir, const QString &name, const QImage &image)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

// The outline of an opaque rectangle of the 30-pixel-high sprite, y up, as "Straight" traces it:
// its four corners.
QPolygonF rectangleOutline(const QRect &opaque, int spriteHeight = 30)
{
    // For QRect(10, 5, 20, 15) in a 30-pixel-high sprite, bottom is 30 - 5 - 15 = 10 and top is 30
    // - 5 = 25, which gives the corners (10, 10), (10, 25), (30, 25) and (30, 10).
    const double bottom = spriteHeight - opaque.y() - opaque.height();
    const double top = spriteHeight - opaque.y();
    return QPolygonF({QPointF(opaque.x(), bottom), QPointF(opaque.x(), top),
                      QPointF(opaque.x() + opaque.width(), top), QPointF(opaque.x() + opaque.width(), bottom)});
}

// The same closed ring, whichever vertex it starts from.
bool sameRing(const QPolygonF &actual, const QPolygonF &expected)
{
    // Rings of different length can't match, and the equal size also keeps the modulo below valid.
    // Two empty polygons give false, since the loop over start vertices doesn't run.
    if (actual.size() != expected.size())
        return false;
    for (int start = 0; start < actual.size(); ++start) {
        bool all = true;
        // Walks both rings in the same direction, so a ring with the opposite winding doesn't
        // match. With start 2 of 4 vertices, actual is read in the order 2, 3, 0, 1. Points are
        // compared without a tolerance of its own beyond that of QPointF.
        for (int i = 0; all && i < expected.size(); ++i)
            all = actual.at((start + i) % actual.size()) == expected.at(i);
        if (all)
            return true;
    }
    return false;
}

// Empties the group that the dialog reads at its start. allKeys() returns a list of its own, so
// removing keys inside the loop doesn't disturb the iteration.
void clearTracerSettings()
{
    GlobalSettings settings;
    settings.beginGroup(QStringLiteral("tracer"));
    for (const QString &key : settings.allKeys())
        settings.remove(key);
}
} // namespace

class TestTracerDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before each test function and again before each data row, so options
    // saved by one dialog can't change what the next one traces.
    void init() { clearTracerSettings(); }

    void modesGiveTheKnownOutline_data()
    {
        // Mode is the index in the trace mode box: 0 for natural, 1 for straight. A tolerance of 0
        // asks for the exact trace, 1.5 for a simplified one.
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("straight, exact") << 1 << 0.0;
        QTest::newRow("straight, simplified") << 1 << 1.5;
        QTest::newRow("natural, exact") << 0 << 0.0;
        QTest::newRow("natural, simplified") << 0 << 1.5;
    }

    void modesGiveTheKnownOutline()
    {
        QFETCH(int, mode);
        QFETCH(double, tolerance);
        const QRect opaque(10, 5, 20, 15);
        Document document(sprite(opaque));
        TracerDialog dialog(document.element);
        dialog.show();
        // Index 0 traces the single frame on display, while indexes 1 and 2 combine the frames.
        // The three options are set explicitly so that the result doesn't hang on the dialog's
        // defaults.
        dialog.findChild<QComboBox *>(QStringLiteral("animationTraceMode"))->setCurrentIndex(0);
        dialog.findChild<QComboBox *>(QStringLiteral("traceModeComboBox"))->setCurrentIndex(mode);
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("toleranceSpinBox"))->setValue(tolerance);
        const QPolygonF polygon = dialog.polygon();
        // The preview must show the very polygon that would be handed over, so the outline item
        // and the dots are both checked against it before its shape is judged.
        QCOMPARE(dialog.outlineItem()->polygon(), polygon);
        QCOMPARE(dialog.vertexDots().size(), polygon.size());
        for (int i = 0; i < polygon.size(); ++i) {
            // The dots keep their screen size at every zoom.
            QGraphicsEllipseItem *dot = dialog.vertexDots().at(i);
            QCOMPARE(dot->pos(), polygon.at(i));
            // The rectangle is centred on the dot's own origin, so pos() alone places the dot on
            // the vertex and the 6-pixel circle stays centred there.
            QCOMPARE(dot->rect(), QRectF(-3, -3, 6, 6));
            QVERIFY(dot->flags() & QGraphicsItem::ItemIgnoresTransformations);
        }
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("vertexLineEdit"))->text(),
                 QString::number(polygon.size()));
        QVERIFY(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
        // Both modes trace on the sprite's own pixels, y up: the rectangle's top edge (row 5)
        // lies at y = 30 - 5, and every vertex sits on the rectangle's border.
        const QRectF border(10, 10, 20, 15);
        // Only the straight mode has a corner list that is known in advance. The natural mode is
        // held to the extent when exact, and when simplified just to the border check below,
        // because dropping vertices may shrink the extent.
        if (mode == 1)
            QVERIFY2(sameRing(polygon, rectangleOutline(opaque)), qPrintable(QDebug::toString(polygon)));
        else if (tolerance == 0.0)
            QCOMPARE(polygon.boundingRect(), border);
        for (const QPointF &p : polygon) {
            // QRectF::contains() accepts points on the edge, so the second half is what rules out
            // vertices inside the rectangle. Unlike QRect, QRectF has its right edge at x + width,
            // here 30.
            QVERIFY2(border.contains(p)
                         && (p.x() == border.left() || p.x() == border.right()
                             || p.y() == border.top() || p.y() == border.bottom()),
                     qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
        }
    }

    void nothingOpaqueDisablesOk()
    {
        Document document(QSize(20, 20), QColor(0, 0, 0, 0));
        TracerDialog dialog(document.element);
        QVERIFY(dialog.polygon().isEmpty());
        QVERIFY(!dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
        QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("vertexLineEdit"))->text().startsWith(QLatin1Char('0')));

        // A start on a transparent pixel of an opaque-enough sprite: no outline either.
        Document rect(sprite(QRect(10, 5, 20, 15)));
        TracerDialog second(rect.element);
        second.findChild<QComboBox *>(QStringLiteral("animationTraceMode"))->setCurrentIndex(0);
        // Makes sure that an outline exists first, so that the empty polygon further down is the
        // effect of the press.
        QVERIFY(!second.polygon().isEmpty());
        // The press is built by hand and sent straight to the scene, which keeps the view's zoom
        // and scroll position out of the test. The point (2.4, 2.6) lies left of column 10 and
        // above row 5, thus outside the opaque rectangle.
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setButton(Qt::LeftButton);
        press.setButtons(Qt::LeftButton);
        press.setScenePos(second.pixmapItem()->mapToScene(QPointF(2.4, 2.6)));
        press.setPos(QPointF(2.4, 2.6));
        QCoreApplication::sendEvent(second.previewScene(), &press);
        QVERIFY(second.polygon().isEmpty());
        QVERIFY(!second.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
    }

    // A sprite only a pixel thin still gives a shape to accept; with nothing opaque, Return
    // accepts no empty or flat outline.
    void thinSpriteGivesAShape_data()
    {
        QTest::addColumn<QRect>("opaque");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("pixel, natural") << QRect(20, 10, 1, 1) << 0 << 0.5;
        QTest::newRow("row, straight") << QRect(5, 10, 30, 1) << 1 << 1.0;
        QTest::newRow("column, natural") << QRect(20, 2, 1, 25) << 0 << 2.0;
        // QRect() is empty, so the sprite stays fully transparent. The test takes this row as the
        // one where no shape may come out.
        QTest::newRow("nothing opaque") << QRect() << 1 << 1.0;
    }

    void thinSpriteGivesAShape()
    {
        QFETCH(QRect, opaque);
        QFETCH(int, mode);
        QFETCH(double, tolerance);
        Document document(sprite(opaque));
        TracerDialog dialog(document.element);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QComboBox *>(QStringLiteral("animationTraceMode"))->setCurrentIndex(0);
        dialog.findChild<QComboBox *>(QStringLiteral("traceModeComboBox"))->setCurrentIndex(mode);
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("toleranceSpinBox"))->setValue(tolerance);
        const QPolygonF polygon = dialog.polygon();
        const bool shape = !opaque.isEmpty();
        QCOMPARE(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled(), shape);
        const QString count = dialog.findChild<QLineEdit *>(QStringLiteral("vertexLineEdit"))->text();
        // With a shape the field holds the bare vertex count. Without one its text must differ
        // from a plain "0", so the field has to say more than the number there.
        QCOMPARE(count == QString::number(polygon.size()), shape);
        if (shape) {
            QVERIFY2(polygon.size() >= 3, qPrintable(QDebug::toString(polygon)));
            // Sums the cross products of neighbouring vertices, with the last one joined to the
            // first, which gives twice the signed area. The sign depends on the winding, so the
            // check is for non-zero: points on one line would add up to 0 however many there are.
            double area = 0;
            for (int i = 0; i < polygon.size(); ++i) {
                const QPointF a = polygon.at(i);
                const QPointF b = polygon.at((i + 1) % polygon.size());
                area += a.x() * b.y() - b.x() * a.y();
            }
            QVERIFY2(area != 0, qPrintable(QDebug::toString(polygon)));
            // Inside the opaque pixels, y up.
            const QRectF pixels(opaque.x(), 30 - opaque.y() - opaque.height(), opaque.width(), opaque.height());
            QVERIFY(pixels.adjusted(-0.01, -0.01, 0.01, 0.01).contains(polygon.boundingRect()));
        }
        // Return is tried while an input field has the focus, as after typing a tolerance. The
        // dialog may end as accepted just when there is a shape; otherwise the result keeps its
        // initial rejected value.
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("toleranceSpinBox"))->setFocus();
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(dialog.result() == QDialog::Accepted, shape);
    }

    void framesCombineByMinimumAndMaximum_data()
    {
        QTest::addColumn<int>("frameMode");
        QTest::addColumn<QRect>("region");
        // The frames cover x 5 to 25, y 5 to 15 and x 15 to 35, y 10 to 20, rows counted
        // downwards. Their overlap is x 15 to 25, y 10 to 15, and together they span x 5 to 35, y
        // 5 to 20.
        QTest::newRow("intersection") << 1 << QRect(15, 10, 10, 5);
        QTest::newRow("union") << 2 << QRect(5, 5, 30, 15);
    }

    void framesCombineByMinimumAndMaximum()
    {
        QFETCH(int, frameMode);
        QFETCH(QRect, region);
        Document document(sprite(QRect(5, 5, 20, 10)));
        const QString second = saveSprite(document.dir, QStringLiteral("t2.png"), sprite(QRect(15, 10, 20, 10)));
        document.element->addImageFileDirect(second);
        // The second frame is made current before the dialog is created, because the slider is
        // expected to start at that frame's index, 1.
        document.element->setCurrentImageNameDirect(second);
        TracerDialog dialog(document.element);
        QCOMPARE(document.element->imageCount(), 2);
        // isHidden() is used since the dialog isn't shown in this test: isVisible() would be false
        // for the slider whatever the dialog decided about it.
        QVERIFY(!dialog.findChild<QSlider *>(QStringLiteral("animationPhaseSlider"))->isHidden());
        QCOMPARE(dialog.findChild<QSlider *>(QStringLiteral("animationPhaseSlider"))->value(), 1);
        dialog.findChild<QComboBox *>(QStringLiteral("traceModeComboBox"))->setCurrentIndex(1);
        dialog.findChild<QComboBox *>(QStringLiteral("animationTraceMode"))->setCurrentIndex(frameMode);
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("toleranceSpinBox"))->setValue(0);
        // The union of the two rectangles is no rectangle; compare the traced region's extent.
        const QRectF bounds = dialog.polygon().boundingRect();
        // The intersection gives y = 30 - 10 - 5 = 15 and the union y = 30 - 5 - 15 = 10.
        QCOMPARE(bounds, QRectF(region.x(), 30 - region.y() - region.height(), region.width(), region.height()));
    }

    void combinedImageFollowsTheThreshold()
    {
        // The frames share one rectangle but have alpha 100 and 255, so the maximum is 255. At
        // threshold 150 the first frame alone would have nothing left, and the unchanged extent
        // shows that the combined alpha is what gets compared.
        Document document(sprite(QRect(5, 5, 20, 10), 100));
        document.element->addImageFileDirect(
            saveSprite(document.dir, QStringLiteral("t2.png"), sprite(QRect(5, 5, 20, 10))));
        TracerDialog dialog(document.element);
        dialog.findChild<QComboBox *>(QStringLiteral("animationTraceMode"))->setCurrentIndex(2);
        const QRectF low = dialog.polygon().boundingRect();
        QVERIFY(!low.isEmpty());
        dialog.findChild<QSpinBox *>(QStringLiteral("alphaThresholdSpinBox"))->setValue(150);
        QCOMPARE(dialog.polygon().boundingRect(), low);
        // Above every frame's alpha: nothing is opaque any more, also in the cached combination.
        dialog.findChild<QSpinBox *>(QStringLiteral("alphaThresholdSpinBox"))->setValue(255);
        QVERIFY(dialog.polygon().isEmpty());
    }

    void settingsAreReadAndWritten()
    {
        {
            // The inner scope ends the settings object before the dialog reads the group, and the
            // dialog's scope below likewise ends before the values are read back.
            GlobalSettings settings;
            settings.beginGroup(QStringLiteral("tracer"));
            settings.setValue(QStringLiteral("traceModeIndex"), 0);
            settings.setValue(QStringLiteral("tolerance"), 2.5f);
            settings.setValue(QStringLiteral("alphaThreshold"), 40.7f);
            settings.setValue(QStringLiteral("animationTraceMode"), 2);
            settings.setValue(QStringLiteral("zoom"), 3.0f);
        }
        Document document;
        {
            TracerDialog dialog(document.element);
            QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("traceModeComboBox"))->currentIndex(), 0);
            QCOMPARE(dialog.findChild<QDoubleSpinBox *>(QStringLiteral("toleranceSpinBox"))->value(), 2.5);
            // The stored 40.7 arrives as 40: the fraction is cut off, not rounded.
            QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("alphaThresholdSpinBox"))->value(), 40);
            QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("animationTraceMode"))->currentIndex(), 2);
            dialog.findChild<QSpinBox *>(QStringLiteral("alphaThresholdSpinBox"))->setValue(12);
            dialog.zoomWidget()->zoomIn();
            // One step in lands on 1.5, so the dialog started below that and didn't take over the
            // stored zoom of 3.0.
            QCOMPARE(dialog.zoomWidget()->zoom(), 1.5);
            // Leaving through reject still has to save the options, so cancelling the trace
            // doesn't lose a changed threshold.
            dialog.reject();
        }
        GlobalSettings settings;
        settings.beginGroup(QStringLiteral("tracer"));
        QCOMPARE(settings.value(QStringLiteral("alphaThreshold")).toInt(), 12);
        QCOMPARE(settings.value(QStringLiteral("zoom")).toDouble(), 1.5);
        QCOMPARE(settings.value(QStringLiteral("tolerance")).toFloat(), 2.5f);
        QVERIFY(!settings.value(QStringLiteral("windowGeometry")).toByteArray().isEmpty());
    }

    void okAddsOneFixture()
    {
        const QImage image = sprite(QRect(10, 5, 20, 15));
        Document document(image);
        ShapeEditor editor;
        editor.setElement(document.element);
        QPolygonF shown;
        // The runner takes the place of a modal dialog run, which would block the test. It clicks
        // OK itself, hands the polygon back through the reference parameter and returns whether
        // the dialog was accepted. It runs during the tracer button's click, so the results can be
        // checked right after it.
        editor.setTracerRunner([&shown](Element *element, QWidget *parent, QPolygonF &polygon) {
            TracerDialog dialog(element, parent);
            dialog.show();
            QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            shown = polygon = dialog.polygon();
            return dialog.result() == QDialog::Accepted;
        });
        QTest::mouseClick(editor.findChild<QToolButton *>(QStringLiteral("tracerButton")), Qt::LeftButton);
        QCOMPARE(document.element->fixtures().size(), 1);
        // One entry on the undo stack means that a single undo takes the traced fixture away
        // again.
        QCOMPARE(document.stack()->count(), 1);
        QCOMPARE(document.lastText(), QStringLiteral("add fixture"));
        QCOMPARE(dynamic_cast<FixturePolygon *>(document.element->fixtures().at(0))->points(), shown);
        QVERIFY(sameRing(shown, rectangleOutline(QRect(10, 5, 20, 15))));
    }

    // Whatever zoom the last sprite needed, each dialog opens with its own image whole in view.
    void opensFittedToTheImage_data()
    {
        QTest::addColumn<QSize>("size");
        // A zoom of 0 stands for a fit whose exact value depends on the size of the viewport, so
        // those rows are checked by geometry. The tiny image has the exact value 10, at which 6 x
        // 4 pixels take up 60 x 40.
        QTest::addColumn<double>("zoom");
        QTest::newRow("large") << QSize(4096, 2048) << 0.0;
        QTest::newRow("below a tenth") << QSize(4096, 4096) << 0.0;
        QTest::newRow("tiny, at the largest zoom") << QSize(6, 4) << 10.0;
    }

    void opensFittedToTheImage()
    {
        QFETCH(QSize, size);
        QFETCH(double, zoom);
        {
            GlobalSettings settings;
            // This stored zoom must have no effect on the opening zoom in any row.
            settings.setValue(QStringLiteral("tracer/zoom"), 7.0f);
        }
        Document document(sprite(QRect(QPoint(1, 1), size - QSize(2, 2)), 255, size));
        TracerDialog dialog(document.element);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Rendering the dialog settles pending layout and resize work, so the viewport is measured
        // at its final size.
        dialog.grab();
        const QRect viewport = dialog.view()->viewport()->rect();
        const QRect image = dialog.view()->mapFromScene(QRectF(QPointF(0, 0), QSizeF(size))).boundingRect();
        if (zoom > 0) {
            QCOMPARE(dialog.view()->zoom(), zoom);
            QVERIFY(viewport.contains(image));
        } else {
            QVERIFY(viewport.adjusted(-1, -1, 1, 1).contains(image));
            // At least one side must come within 24 pixels of the viewport's, or the image would
            // be in view but needlessly small. The single pixel of slack above covers rounding
            // from scene to view coordinates.
            QVERIFY2(image.width() >= viewport.width() - 24 || image.height() >= viewport.height() - 24, qPrintable(QDebug::toString(image) + QDebug::toString(viewport) + QString::number(dialog.view()->zoom())));
        }
        // The zoom control shows the zoom the view is at.
        QCOMPARE(dialog.zoomWidget()->zoom(), dialog.view()->zoom());
        QCOMPARE(dialog.zoomWidget()->entry()->lineEdit()->text(),
                 QStringLiteral("%1 %").arg(int(dialog.view()->zoom() * 100)));
    }

    // Keys and the wheel move the frame slider as a drag does, and the preview follows.
    void frameSliderFollowsItsValue()
    {
        const QRect first(5, 5, 20, 10);
        const QRect second(15, 10, 20, 10);
        Document document(sprite(first));
        const QString path = saveSprite(document.dir, QStringLiteral("t2.png"), sprite(second, 255, QSize(40, 30)));
        document.element->addImageFileDirect(path);
        document.element->setCurrentImageNameDirect(path);
        TracerDialog dialog(document.element);
        dialog.show();
        dialog.findChild<QComboBox *>(QStringLiteral("animationTraceMode"))->setCurrentIndex(0);
        dialog.findChild<QComboBox *>(QStringLiteral("traceModeComboBox"))->setCurrentIndex(1);
        auto *slider = dialog.findChild<QSlider *>(QStringLiteral("animationPhaseSlider"));
        QCOMPARE(slider->value(), 1);
        QVERIFY(sameRing(dialog.polygon(), rectangleOutline(second)));
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(slider->value(), 0);
        QVERIFY2(sameRing(dialog.polygon(), rectangleOutline(first)), qPrintable(QDebug::toString(dialog.polygon())));
        // Pixel (6, 6) is opaque in the first frame only, as the second begins at column 15. It
        // proves that the displayed picture changed along with the outline.
        QCOMPARE(dialog.pixmapItem()->pixmap().toImage().pixelColor(6, 6).alpha(), 255);
        QTest::keyClick(slider, Qt::Key_End);
        QVERIFY(sameRing(dialog.polygon(), rectangleOutline(second)));
    }
};

// QTEST_MAIN creates the QApplication that widgets need. The .moc file included after it holds the
// meta-object code of the Q_OBJECT class above, which is declared in a source file and not in a
// header.
QTEST_MAIN(TestTracerDialog)
#include "tst_tracerdialog.moc"

/*
 * Renders small SVG files to pixmaps and checks size, placement and transparency, then checks how
 * a colour button paints itself. The files are written to a temporary folder during the test, and
 * results are judged by sampling single pixels.
 */
#include "gcolorbutton.h"
#include "gsvgpixmap.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

class TestGSvgPixmap : public QObject
{
    Q_OBJECT

private slots:
    void intrinsicSize();
    void logicalSize();
    void keepsAspectRatio();
    void unreadableFile();
    void colorButtonPaintsSwatchOnly();

private:
    // Files go into a folder shared by the tests and removed with this object. An existing file of
    // the same name is overwritten, so tests may reuse names.
    QString writeSvg(const QString &name, const QByteArray &svg);
    QTemporaryDir m_dir;
};

QString TestGSvgPixmap::writeSvg(const QString &name, const QByteArray &svg)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(svg);
    return path;
}

void TestGSvgPixmap::intrinsicSize()
{
    const QString path = writeSvg("square.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>"
                                                "<rect width='24' height='24' fill='#00ff00'/></svg>");
    const GSvgPixmap pixmap(path);
    const qreal ratio = qApp->devicePixelRatio();
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    // The size is in device pixels: at a ratio of 2, a 24 by 24 image has 48 by 48.
    QCOMPARE(pixmap.size(), QSize(qRound(24 * ratio), qRound(24 * ratio)));
    QCOMPARE(pixmap.toImage().pixelColor(5, 5), QColor(0, 255, 0));
}

void TestGSvgPixmap::logicalSize()
{
    const QString path = writeSvg("square.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>"
                                                "<rect width='24' height='24' fill='#00ff00'/></svg>");
    const GSvgPixmap pixmap(path, QSize(32, 16));
    QCOMPARE(pixmap.size(), QSize(32, 16) * qApp->devicePixelRatio());
}

void TestGSvgPixmap::keepsAspectRatio()
{
    const QString path = writeSvg("wide.svg", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 20' "
                                              "width='40' height='20'><rect width='40' height='20' fill='red'/></svg>");
    const QImage image = GSvgPixmap(path, QSize(40, 40)).toImage();
    // A 40 by 20 drawing in a 40 by 40 area keeps its shape and is centred, so at ratio 1 it fills
    // rows 10 to 29. Rows 2 and 37 stay transparent.
    QCOMPARE(image.pixelColor(20, 2).alpha(), 0);
    QCOMPARE(image.pixelColor(20, 20), QColor(Qt::red));
    QCOMPARE(image.pixelColor(20, 37).alpha(), 0);
}

void TestGSvgPixmap::unreadableFile()
{
    // Without a requested size an unreadable file gives a null pixmap; with one it gives a
    // transparent pixmap of that size.
    QVERIFY(GSvgPixmap(m_dir.filePath("none.svg")).isNull());
    const GSvgPixmap sized(m_dir.filePath("none.svg"), QSize(8, 8));
    QCOMPARE(sized.size(), QSize(8, 8) * qApp->devicePixelRatio());
    QCOMPARE(sized.toImage().pixelColor(3, 3).alpha(), 0);
}

void TestGSvgPixmap::colorButtonPaintsSwatchOnly()
{
    GColorButton button(nullptr);
    QVERIFY(!button.color().isValid());
    button.setColor(QColor(10, 200, 30));
    button.resize(30, 20);
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Empty render flags leave out the window background, so pixels the button does not paint stay
    // transparent.
    button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    QCOMPARE(image.pixelColor(10, 10).rgba(), QColor(10, 200, 30).rgba());
    // Points (2, 2) and (27, 17) are opposite corners of the frame, which leaves two transparent
    // pixels on each side of the 30 by 20 button.
    QCOMPARE(image.pixelColor(2, 2).rgba(), button.palette().color(QPalette::Mid).rgba());
    QCOMPARE(image.pixelColor(27, 17).rgba(), button.palette().color(QPalette::Mid).rgba());
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
    QCOMPARE(image.pixelColor(28, 18).alpha(), 0);
}

QTEST_MAIN(TestGSvgPixmap)
#include "tst_gsvgpixmap.moc"

/*
 * Shows a turning image by drawing one stored frame per paint. The constructor renders the frames
 * once; start lets the timer trigger repaints, and paintEvent draws the current frame and then
 * moves on, so a repaint from elsewhere also advances it. An m_frame of -1 means idle and leaves
 * the widget blank.
 */
#include "gspinner.h"

#include "gsvgpixmap.h"

#include <QPainter>

GSpinner::GSpinner(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(m_size, m_size);
    setMaximumSize(m_size, m_size);
    renderFrames();
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::repaint));
}

// Rendered at twice the size and scaled down, so the turned copies stay smooth.
void GSpinner::renderFrames()
{
    const GSvgPixmap source(QStringLiteral(":tov_icons/small/spinner18.svg"),
                            QSize(2 * m_size, 2 * m_size));
    QPixmap canvas = source;
    const qreal ratio = canvas.devicePixelRatio();
    const int deviceWidth = canvas.width();
    // The painter works in logical units: at ratio 2 the canvas is 72 pixels wide and half is 18,
    // its centre.
    const int half = int(deviceWidth / ratio) / 2;
    for (int angle = 0; angle < 360; angle += 15) {
        canvas.fill(QColor(0, 0, 0, 0));
        {
            QPainter painter(&canvas);
            painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
            QTransform transform;
            transform.translate(half, half);
            transform.rotate(angle, Qt::ZAxis);
            painter.setTransform(transform);
            painter.drawPixmap(QPointF(-half, -half), source);
        }
        QPixmap frame = canvas.scaled(canvas.width() / 2, canvas.height() / 2,
                                      Qt::KeepAspectRatio, Qt::SmoothTransformation);
        frame.setDevicePixelRatio(ratio);
        m_frames.append(frame);
    }
}

void GSpinner::start()
{
    if (m_timer.isActive())
        return;
    m_frame = 0;
    // 24 frames at 33 ms make one turn take about 0.8 seconds.
    m_timer.start(33);
}

void GSpinner::stop()
{
    m_timer.stop();
    // Set before repaint(), which paints at once and would otherwise draw another frame.
    m_frame = -1;
    repaint();
}

void GSpinner::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_frame == -1 || m_frames.isEmpty())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_frames.at(m_frame));
    m_frame = (m_frame + 1) % int(m_frames.size());
}

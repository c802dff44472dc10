#pragma once

#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

// Small busy indicator that turns while work is under way: 24 pre-rendered rotations of one
// image, one per repaint. Owned by its parent widget; its timer runs only while it turns.
class GSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit GSpinner(QWidget *parent = nullptr);

    int frame() const { return m_frame; }
    int frameCount() const { return int(m_frames.size()); }
    bool isRunning() const { return m_timer.isActive(); }

public slots:
    void start();
    void stop();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void renderFrames();

    int m_frame = -1;
    int m_size = 18;
    QTimer m_timer;
    QList<QPixmap> m_frames;
};

#ifndef ZOOMWIDGET_H
#define ZOOMWIDGET_H

#include <QList>
#include <QWidget>

class GSliderScale;
class QAction;
class QCheckBox;
class QPushButton;
class GIntEdit;

// The small zoom control of one editor view: percent entry with slider, zoom out, in, 1:1 and fit
// buttons, an "Auto Zoom" box, and four zoom actions with shortcuts a window can take over. It
// sends every requested zoom to the view with the point that is to stay in place.
class ZoomWidget : public QWidget
{
    Q_OBJECT

public:
    enum ZoomOrigin { ZoomAtCursor = 0, ZoomAtCenter = 1 };
    Q_ENUM(ZoomOrigin)

    // The smallest zoom the percent entry can show, and so the smallest a fit reaches.
    static constexpr double LowestZoom = 0.01;

    explicit ZoomWidget(QWidget *parent = nullptr, bool largeZoom = false);
    ~ZoomWidget() override;

    void addActionsTo(QWidget *widget);
    double zoom() const { return m_zoom; }
    void setAutoFitVisible(bool visible);
    const QList<double> &zoomSteps() const { return m_zoomSteps; }
    // The steps, below them the lowest zoom shown so far when a fit went under them.
    QList<double> reachableSteps() const;
    GIntEdit *entry() const { return m_entry; }
    QList<QAction *> zoomActions() const;

signals:
    void zoomScaleChanged(double zoomValue, ZoomWidget::ZoomOrigin origin = ZoomWidget::ZoomAtCenter);
    void autoFitChanged(bool enabled);
    void fitInView();

public slots:
    void setZoom(double zoomValue);
    void setAutoFit(bool enabled);
    void mouseZoom(int delta);
    void zoomIn();
    void zoomOut();
    void zoom100();
    void zoomFit();

private slots:
    void sliderValueChanged(int value);

private:
    QPushButton *createZoomButton(const QString &icon, const QString &name, const QString &accessibleName);
    void createZoomActions();
    void applyToolTip();
    void stopAutoFit();
    void showZoom(double zoomValue);
    double shownZoom() const;
    GSliderScale entryScale(int lowestPercent) const;

    QList<double> m_zoomSteps;
    double m_zoom = 1.0;
    double m_lowestZoom = 0.1;
    bool m_largeZoom = false;
    bool m_updating = false;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
    QAction *m_zoom100Action = nullptr;
    QAction *m_zoomFitAction = nullptr;
    GIntEdit *m_entry = nullptr;
    QPushButton *m_zoomOutButton = nullptr;
    QPushButton *m_zoomInButton = nullptr;
    QPushButton *m_zoom100Button = nullptr;
    QPushButton *m_zoomFitButton = nullptr;
    QCheckBox *m_autoFit = nullptr;
};

#endif

/*
 * Turns buttons, shortcuts, the percent entry and the wheel into zoom requests. The exact factor
 * lives in m_zoom, while the entry holds it only as a whole percent. User input first switches
 * auto zoom off, then updates m_zoom and emits zoomScaleChanged; setZoom is the way back in and
 * emits no zoomScaleChanged. Fit computes no zoom here and only emits fitInView.
 */
#include "zoomwidget.h"

#include "gsliderscale.h"
#include "svgicon.h"
#include "gintedit.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ZoomWidget::ZoomWidget(QWidget *parent, bool largeZoom)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);

    auto *label = new QLabel(tr("Zoom:"), this);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(label);

    m_entry = new GIntEdit(this, true);
    m_entry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_entry);

    m_zoomOutButton = createZoomButton(QStringLiteral(":tov_icons/small/zoom-minus.svg"), QStringLiteral("zoomOut"),
                                       tr("Zoom Out"));
    m_zoomInButton = createZoomButton(QStringLiteral(":tov_icons/small/zoom-plus.svg"), QStringLiteral("zoomIn"),
                                      tr("Zoom In"));
    m_zoom100Button = createZoomButton(QStringLiteral(":tov_icons/small/zoom-1.svg"), QStringLiteral("zoom100"),
                                       tr("Zoom 1:1"));
    m_zoomFitButton = createZoomButton(QStringLiteral(":tov_icons/small/zoom-fit.svg"), QStringLiteral("zoomFit"),
                                       tr("Zoom Fit"));

    m_autoFit = new QCheckBox(tr("Auto Zoom"), this);
    m_autoFit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_autoFit);

    m_zoomSteps = {0.1, 0.2, 0.25, 0.33, 0.5, 0.75, 1, 1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The last step is also the upper limit for the wheel: 10 normally, 50 with large zoom.
    if (largeZoom)
        m_zoomSteps << 15 << 20 << 25 << 30 << 40 << 50;
    // Must be set before entryScale is called, which chooses its scale by this flag.
    m_largeZoom = largeZoom;
    m_lowestZoom = m_zoomSteps.first();
    m_entry->setScale(entryScale(int(m_lowestZoom * 100)));
    m_entry->setMaximumWidth(300);
    // The number editor's narrow field cuts off three- and four-digit percentages.
    const int widest = m_entry->lineEdit()->fontMetrics().horizontalAdvance(
        QStringLiteral("%1 %").arg(largeZoom ? 5000 : 1000));
    m_entry->lineEdit()->setFixedWidth(qMax(m_entry->lineEdit()->width(), widest + 14));
    // Set before the connections below, so the starting value cannot go out as a zoom request. It
    // matches the initial m_zoom of 1.0.
    m_entry->setValue(100);

    connect(m_entry, &GIntEdit::valueChanged, this, &ZoomWidget::sliderValueChanged);
    connect(m_zoomInButton, &QPushButton::clicked, this, &ZoomWidget::zoomIn);
    connect(m_zoomOutButton, &QPushButton::clicked, this, &ZoomWidget::zoomOut);
    connect(m_zoom100Button, &QPushButton::clicked, this, &ZoomWidget::zoom100);
    connect(m_zoomFitButton, &QPushButton::clicked, this, &ZoomWidget::zoomFit);
    connect(m_autoFit, &QCheckBox::toggled, this, &ZoomWidget::autoFitChanged);

    // Runs once all child widgets exist, since the tip is copied only to the children present at
    // that moment.
    applyToolTip();
    createZoomActions();
}

ZoomWidget::~ZoomWidget() = default;

// Appends to the layout, which must already be installed; the order of the calls is the order of
// the buttons.
QPushButton *ZoomWidget::createZoomButton(const QString &icon, const QString &name, const QString &accessibleName)
{
    auto *button = new QPushButton(this);
    button->setIcon(svgIcon(icon));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMaximumWidth(32);
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    layout()->addWidget(button);
    return button;
}

void ZoomWidget::applyToolTip()
{
    const QString ctrl = QStringLiteral("Ctrl");
    const QString alt = QStringLiteral("Alt");
    const QString tip = QStringLiteral("<table><tr><td><b>") + tr("Zoom") + QStringLiteral("</b></td><td></td></tr><tr><td>")
        + ctrl + QStringLiteral(" +</td><td>&nbsp;&nbsp;") + tr("in") + QStringLiteral("</td></tr><tr><td>") + ctrl
        + QStringLiteral(" -</td><td>&nbsp;&nbsp;") + tr("out") + QStringLiteral("</td></tr><tr><td>") + ctrl
        + QStringLiteral(" 0</td><td>&nbsp;&nbsp;") + tr("fit") + QStringLiteral("</td></tr><tr><td>") + ctrl
        + QStringLiteral(" 1</td><td>&nbsp;&nbsp;1:1</td></tr><tr><td>") + alt + QStringLiteral("+") + tr("Wheel")
        + QStringLiteral("</td><td>&nbsp;&nbsp;") + tr("continuous")
        + QStringLiteral("</td></tr><tr><td></td><td></td></tr><tr><td><b>") + tr("Pan")
        + QStringLiteral("</b></td><td></td></tr><tr><td>") + tr("Space") + QStringLiteral(" + ") + tr("Drag")
        + QStringLiteral("</td><td>&nbsp;&nbsp;") + tr("pan view") + QStringLiteral("</td></tr></table>");
    setToolTip(tip);
    for (QObject *child : children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            widget->setToolTip(tip);
    }
}

void ZoomWidget::createZoomActions()
{
    m_zoomInAction = new QAction(tr("Zoom In"), this);
    // Ctrl+= is added for keyboards where plus needs Shift, so that zooming in works without it.
    m_zoomInAction->setShortcuts({QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(m_zoomInAction, &QAction::triggered, this, &ZoomWidget::zoomIn);
    m_zoomOutAction = new QAction(tr("Zoom Out"), this);
    m_zoomOutAction->setShortcuts(QKeySequence::ZoomOut);
    connect(m_zoomOutAction, &QAction::triggered, this, &ZoomWidget::zoomOut);
    m_zoom100Action = new QAction(tr("Zoom 1:1"), this);
    m_zoom100Action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    connect(m_zoom100Action, &QAction::triggered, this, &ZoomWidget::zoom100);
    m_zoomFitAction = new QAction(tr("Zoom Fit"), this);
    m_zoomFitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(m_zoomFitAction, &QAction::triggered, this, &ZoomWidget::zoomFit);
}

QList<QAction *> ZoomWidget::zoomActions() const
{
    return {m_zoomInAction, m_zoomOutAction, m_zoom100Action, m_zoomFitAction};
}

// The actions stay children of this control. Adding them to a widget does not hand over ownership,
// and they disappear from it when the control is destroyed.
void ZoomWidget::addActionsTo(QWidget *widget)
{
    widget->addActions(zoomActions());
}

void ZoomWidget::setAutoFitVisible(bool visible)
{
    m_autoFit->setVisible(visible);
}

// Unchecking the box also emits autoFitChanged(false) through its toggled connection. Callers do
// this before emitting their zoom, so the end of auto zoom is announced ahead of the new value.
void ZoomWidget::stopAutoFit()
{
    if (m_autoFit->isChecked())
        m_autoFit->setChecked(false);
}

void ZoomWidget::showZoom(double zoomValue)
{
    if (zoomValue == m_zoom)
        return;
    m_zoom = zoomValue;
    // Keeps sliderValueChanged from taking this display update for user input. The entry gets a
    // truncated percent, 12 for a zoom of 0.127, and handling that as input would replace the
    // exact m_zoom with 0.12 and switch auto zoom off.
    m_updating = true;
    m_entry->setValue(int(zoomValue * 100));
    m_updating = false;
}

void ZoomWidget::setZoom(double zoomValue)
{
    // A fit may need less than the lowest step: the control then shows that zoom and steps
    // down to it.
    const double lowest = qMax(zoomValue, LowestZoom);
    // The lowest zoom only ever goes down. A fit of 0.043 lowers it from 0.1 to 0.043 and starts
    // the entry's scale at 4; this comes before showZoom, because the old scale begins at 10.
    if (lowest < m_lowestZoom) {
        m_lowestZoom = lowest;
        m_entry->setScale(entryScale(qMax(1, int(lowest * 100))));
    }
    showZoom(zoomValue);
}

GSliderScale ZoomWidget::entryScale(int lowestPercent) const
{
    if (m_largeZoom)
        return GSliderScale(lowestPercent, 5000, 4, 20, 25, 50, 100);
    return GSliderScale(lowestPercent, 100, int(m_zoomSteps.last() * 100));
}

QList<double> ZoomWidget::reachableSteps() const
{
    QList<double> steps = m_zoomSteps;
    // Strictly lower, so the list stays ascending without a duplicate; zoomIn and zoomOut rely on
    // that order when they stop at the first match.
    if (m_lowestZoom < steps.first())
        steps.prepend(m_lowestZoom);
    return steps;
}

double ZoomWidget::shownZoom() const
{
    // Below the steps the whole percent shown can lie under the zoom itself.
    return m_zoom < m_zoomSteps.first() ? m_zoom : m_entry->value() / 100.0;
}

// A change of state emits autoFitChanged just as a click does; setting the present state emits
// nothing.
void ZoomWidget::setAutoFit(bool enabled)
{
    m_autoFit->setChecked(enabled);
}

void ZoomWidget::sliderValueChanged(int value)
{
    if (m_updating)
        return;
    stopAutoFit();
    // Stored directly, without showZoom, because the entry already shows this value.
    m_zoom = value / 100.0;
    emit zoomScaleChanged(m_zoom, ZoomAtCenter);
}

void ZoomWidget::zoom100()
{
    stopAutoFit();
    showZoom(1.0);
    emit zoomScaleChanged(1.0, ZoomAtCenter);
}

void ZoomWidget::zoomIn()
{
    // Read before stopAutoFit, whose signal runs connected slots that may set another zoom.
    const double current = shownZoom();
    stopAutoFit();
    // Takes the first step above the current zoom. At the last step there is none: auto zoom still
    // goes off, but no zoom is emitted.
    for (double step : reachableSteps()) {
        if (step > current) {
            showZoom(step);
            emit zoomScaleChanged(step, ZoomAtCenter);
            return;
        }
    }
}

void ZoomWidget::zoomOut()
{
    const double current = shownZoom();
    const QList<double> steps = reachableSteps();
    // Stays the answer when no step lies below the current zoom, so zooming out at the bottom
    // emits the lowest step again.
    double candidate = steps.first();
    stopAutoFit();
    // Ends with the largest step strictly below the current zoom: from 0.6 the loop passes 0.5,
    // stops at 0.75 and leaves 0.5.
    for (double step : steps) {
        if (!(current > step))
            break;
        candidate = step;
    }
    showZoom(candidate);
    emit zoomScaleChanged(candidate, ZoomAtCenter);
}

void ZoomWidget::zoomFit()
{
    emit fitInView();
}

void ZoomWidget::mouseZoom(int delta)
{
    stopAutoFit();
    const double f = delta / 800.0;
    // Dividing on the way out makes equal turns cancel apart from rounding: a delta of 120 takes
    // 1.0 to 1.15, and -120 divides by 1.15 again. A delta of 0 leaves the zoom as it is.
    double zoom = delta > 0 ? m_zoom * (1 + f) : m_zoom / (1 - f);
    zoom = qMin(zoom, m_zoomSteps.last());
    zoom = qMax(zoom, m_lowestZoom);
    // A turn that would jump across 1:1 stops there: 0.95 with a delta of 120 gives 1.0925 and
    // becomes 1.0. The comparisons are strict, so the next turn leaves 1.0 freely. m_zoom must
    // still hold the old zoom here, hence showZoom follows.
    if ((m_zoom < 1 && zoom > 1) || (m_zoom > 1 && zoom < 1))
        zoom = 1.0;
    showZoom(zoom);
    emit zoomScaleChanged(zoom, ZoomAtCursor);
}

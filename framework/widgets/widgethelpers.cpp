/*
 * Offers free functions that act on the widgets passed in: they install event filters, wrap
 * widgets in containers, load pixmaps, align labels, order tab stops and run dialogs. They keep no
 * state between calls. The wrappers rely on Qt's parent ownership, so a container belongs to the
 * given parent and takes over the widgets put in it.
 */
#include "widgethelpers.h"

#include "eventeater.h"
#include "tooltipignore.h"
#include "tooltiponenter.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QShortcut>
#include <QSlider>
#include <QStyleHints>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

void installWheelEater(QObject *object)
{
    object->installEventFilter(new EventEater(object, true, false));
}

void installShortcutOverrideEater(QObject *object)
{
    object->installEventFilter(new EventEater(object, false, true));
}

void installShortcutOverrideEater(QObject *object, const QList<QKeySequence::StandardKey> &keys)
{
    object->installEventFilter(new EventEater(object, keys));
}

// Gives the object and each descendant widget a filter of its own, parented to the widget it
// watches so that both go together. Widgets added after the call get none.
template<typename Filter>
static void installOnTree(QObject *object)
{
    object->installEventFilter(new Filter(object));
    const QList<QWidget *> children = object->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(new Filter(child));
}

void ignoreToolTips(QObject *object)
{
    installOnTree<ToolTipIgnore>(object);
}

void showToolTipsOnEnter(QObject *object)
{
    installOnTree<ToolTipOnEnter>(object);
}

void copyLabelToolTipsToBuddies(QObject *object)
{
    const QList<QLabel *> labels = object->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        // A label with an empty tool tip clears the one its buddy had.
        if (QWidget *buddy = label->buddy())
            buddy->setToolTip(label->toolTip());
    }
}

// The stretch takes the spare width, so its place before or after the widget decides which edge
// the widget sits at. The widget is reparented to the returned container.
static QWidget *wrapAligned(QWidget *parent, QWidget *widget, int margin, bool right)
{
    auto *container = new QWidget(parent);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(margin, margin, margin, margin);
    widget->setParent(container);
    if (right)
        layout->addStretch(100);
    layout->addWidget(widget);
    if (!right)
        layout->addStretch(100);
    return container;
}

QWidget *wrapLeftAligned(QWidget *parent, QWidget *widget, int margin)
{
    return wrapAligned(parent, widget, margin, false);
}

QWidget *wrapRightAligned(QWidget *parent, QWidget *widget, int margin)
{
    return wrapAligned(parent, widget, margin, true);
}

// The layout type sets the direction. Null widgets are skipped, so callers can pass fewer than
// three without leaving gaps.
template<typename Layout>
static QWidget *wrapInBox(QWidget *parent, QWidget *first, QWidget *second, QWidget *third,
                          int spacing, int margin)
{
    auto *container = new QWidget(parent);
    auto *layout = new Layout(container);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    for (QWidget *widget : {first, second, third}) {
        if (!widget)
            continue;
        widget->setParent(container);
        layout->addWidget(widget);
    }
    return container;
}

QWidget *wrapInHBox(QWidget *parent, QWidget *first, QWidget *second, QWidget *third, int spacing,
                    int margin)
{
    return wrapInBox<QHBoxLayout>(parent, first, second, third, spacing, margin);
}

QWidget *wrapInVBox(QWidget *parent, QWidget *first, QWidget *second, QWidget *third, int spacing,
                    int margin)
{
    return wrapInBox<QVBoxLayout>(parent, first, second, third, spacing, margin);
}

QLabel *createHelpTableLabel(const QString &text, QWidget *parent)
{
    // The text goes in as HTML, so markup in it takes effect and a literal < or & must arrive
    // escaped.
    QString html = QLatin1String("<table><tr><td>") + text + QLatin1String("</td></tr></table>");
    html.replace(QLatin1Char('|'), QLatin1String("</td><td>&nbsp;&nbsp;&nbsp;"));
    html.replace(QLatin1Char('\n'), QLatin1String("</td></tr><tr><td>"));
    auto *label = new QLabel(html, parent);
    label->setProperty("type", QStringLiteral("helpLabel"));
    return label;
}

void addWidgetShortcut(QObject *receiver, const QKeySequence &keys,
                       const std::function<void()> &slot, bool alsoWhenAmbiguous)
{
    auto *shortcut = new QShortcut(keys, receiver);
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, receiver, slot);
    // When several active shortcuts share the keys, Qt emits activatedAmbiguously instead of
    // activated, so without this connection the slot would not run.
    if (alsoWhenAmbiguous)
        QObject::connect(shortcut, &QShortcut::activatedAmbiguously, receiver, slot);
}

QPixmap loadHiDpiPixmap(const QString &fileName, double devicePixelRatio, int width, int height)
{
    QString hiDpiName = fileName;
    const int dot = hiDpiName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        hiDpiName.insert(dot, QLatin1String("@2x"));
    else
        hiDpiName += QLatin1String("@2x");

    QPixmap pixmap;
    // The plain file is used only at a ratio of 1 and if it exists; otherwise the @2x file is
    // tried, and a failed load returns a null pixmap.
    if (qFuzzyCompare(devicePixelRatio, 1.0) && QFile::exists(fileName))
        pixmap.load(fileName);
    else
        pixmap.load(hiDpiName);
    if (pixmap.isNull())
        return pixmap;

    // If either size is below 1, both are replaced by the pixmap's logical size. A 64 pixel wide
    // @2x file with a ratio of 2 gives 32, and at a device ratio of 1.5 the target is 48 pixels.
    if (width < 1 || height < 1) {
        width = int(pixmap.width() / pixmap.devicePixelRatio());
        height = int(pixmap.height() / pixmap.devicePixelRatio());
    }
    const QSize target(int(std::lround(width * devicePixelRatio)),
                       int(std::lround(height * devicePixelRatio)));
    if (target != pixmap.size()) {
        // The aspect ratio wins over the target: a 100 x 50 pixmap fitted into 40 x 40 becomes 40
        // x 20.
        pixmap = pixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(devicePixelRatio);
    }
    return pixmap;
}

// Works in two passes, since the widest label across all layouts must be known before any column
// is set: with widest labels of 80 and 120, both columns get 120. Layouts other than grids and
// forms are ignored.
void alignLabelColumns(const QList<QLayout *> &layouts)
{
    int width = 0;
    for (QLayout *layout : layouts) {
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            for (int row = 0; row < grid->rowCount(); ++row) {
                QLayoutItem *item = grid->itemAtPosition(row, 0);
                // Empty cells and nested layouts have no widget and do not count. A widget
                // spanning further columns counts with its full width.
                if (item && item->widget())
                    width = qMax(width, item->widget()->sizeHint().width());
            }
        } else if (auto *form = qobject_cast<QFormLayout *>(layout)) {
            for (int row = 0; row < form->rowCount(); ++row) {
                QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
                if (item && item->widget())
                    width = qMax(width, item->widget()->sizeHint().width());
            }
        }
    }
    for (QLayout *layout : layouts) {
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            grid->setColumnMinimumWidth(0, width);
        } else if (auto *form = qobject_cast<QFormLayout *>(layout)) {
            if (form->rowCount() < 1)
                continue;
            // The form's label column follows its widest label, so widening the first is enough.
            QLayoutItem *item = form->itemAt(0, QFormLayout::LabelRole);
            if (item && item->widget())
                item->widget()->setMinimumWidth(width);
        }
    }
}

// Answers false while there is no application object, and from 6.5 on also when the platform
// reports an unknown scheme.
bool isDarkMode()
{
    if (!qGuiApp)
        return false;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#else
    // No colour-scheme hint before 6.5: a dark window colour is the platform's dark scheme.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
#endif
}

// Decides which widgets chainTabOrder links; a null widget gives false.
bool isTabStopWidget(QWidget *widget)
{
    return qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget)
        || qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
        || qobject_cast<QSlider *>(widget) || qobject_cast<QComboBox *>(widget);
}

QWidget *previousFocusWidget(QWidget *widget)
{
    // The focus chain is a ring, so coming back to the starting widget ends the search, with null
    // as the result if no other widget accepts focus. Hidden and disabled widgets are not left
    // out.
    for (QWidget *w = widget->previousInFocusChain(); w && w != widget;
         w = w->previousInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus)
            return w;
    }
    return nullptr;
}

void chainTabOrder(const QList<QWidget *> &widgets)
{
    // Carried over from one list entry to the next, so the last stop of one panel leads to the
    // first of the following one: panels with a, b and c, d are linked a to b, b to c, c to d.
    QWidget *previous = nullptr;
    auto chain = [&previous](QWidget *w) {
        if (!isTabStopWidget(w))
            return;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    };
    for (QWidget *widget : widgets) {
        // The entry may itself be a tab stop, such as a lone line edit. Its descendants follow in
        // object tree order, not by their position on screen.
        chain(widget);
        const QList<QWidget *> children = widget->findChildren<QWidget *>();
        for (QWidget *child : children)
            chain(child);
    }
}

void setExpanding(QWidget *widget, bool horizontal, bool vertical)
{
    // Starts from the current policy so that its other settings, such as height for width,
    // survive.
    QSizePolicy policy = widget->sizePolicy();
    policy.setHorizontalPolicy(horizontal ? QSizePolicy::Expanding : QSizePolicy::Minimum);
    policy.setHorizontalStretch(horizontal ? 100 : 0);
    policy.setVerticalPolicy(vertical ? QSizePolicy::Expanding : QSizePolicy::Minimum);
    policy.setVerticalStretch(vertical ? 100 : 0);
    widget->setSizePolicy(policy);
}

void scaleFont(QWidget *widget, double factor)
{
    QFont font = widget->font();
    // Multiplies the current size, so calls add up: a factor of 1.2 applied twice gives 1.44. The
    // font must be sized in points, not pixels.
    font.setPointSizeF(font.pointSizeF() * factor);
    widget->setFont(font);
}

// A dialog on the caller's stack with a parent would be deleted twice when the parent goes
// during its event loop (a window closed from elsewhere while the box is up).
int execOwned(QDialog *dialog)
{
    // Turns null if the dialog is destroyed during exec(), and deleting null does nothing.
    // Otherwise the dialog is deleted here, so callers must read what they need from it before it
    // closes.
    const QPointer<QDialog> guard(dialog);
    const int result = dialog->exec();
    delete guard.data();
    return result;
}

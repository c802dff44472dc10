#ifndef WIDGETHELPERS_H
#define WIDGETHELPERS_H

#include <QKeySequence>
#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QLayout;
class QObject;
class QWidget;

// Small helpers shared by the framework's widgets and the application's panels.

void installWheelEater(QObject *object);
void installShortcutOverrideEater(QObject *object);
// Leaves only these keys to the window's shortcuts; the object keeps every other key.
void installShortcutOverrideEater(QObject *object, const QList<QKeySequence::StandardKey> &keys);
void ignoreToolTips(QObject *object);
void showToolTipsOnEnter(QObject *object);
void copyLabelToolTipsToBuddies(QObject *object);

QWidget *wrapLeftAligned(QWidget *parent, QWidget *widget, int margin);
QWidget *wrapRightAligned(QWidget *parent, QWidget *widget, int margin);
QWidget *wrapInHBox(QWidget *parent, QWidget *first, QWidget *second, QWidget *third, int spacing,
                    int margin);
QWidget *wrapInVBox(QWidget *parent, QWidget *first, QWidget *second, QWidget *third, int spacing,
                    int margin);

// "a|b\nc|d" becomes a two-row, two-column table whose second cells are indented.
QLabel *createHelpTableLabel(const QString &text, QWidget *parent);

// A shortcut active while the receiver has focus; the receiver owns it and is the context of
// the call, so slot never runs after the receiver is gone.
void addWidgetShortcut(QObject *receiver, const QKeySequence &keys,
                       const std::function<void()> &slot, bool alsoWhenAmbiguous);

QPixmap loadHiDpiPixmap(const QString &fileName, double devicePixelRatio, int width, int height);
void alignLabelColumns(const QList<QLayout *> &layouts);

// Runs a dialog made with new and deletes it afterwards. Should its parent go while it runs,
// the dialog goes with it and Rejected is the result.
int execOwned(QDialog *dialog);

// The one answer to whether the platform's colour scheme is dark.
bool isDarkMode();

bool isTabStopWidget(QWidget *widget);
QWidget *previousFocusWidget(QWidget *widget);
void chainTabOrder(const QList<QWidget *> &widgets);
void setExpanding(QWidget *widget, bool horizontal, bool vertical);
void scaleFont(QWidget *widget, double factor);

#endif

/*
 * Records in polish whether a scroll area's viewport fills its own background, as a property on
 * the viewport. If unpolish finds no such property, it saves the flag itself and restores it
 * around the base call.
 */
#include "tovwindows11style.h"

#include <QAbstractScrollArea>
#include <QApplication>

static const char *const originalAutoFill = "_q_original_autofill_background";

TovWindows11Style::TovWindows11Style()
    : QProxyStyle(QApplication::style())
{
    setObjectName(QStringLiteral("tov windows11"));
}

TovWindows11Style::~TovWindows11Style() = default;

void TovWindows11Style::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
        QWidget *viewport = area->viewport();
        // Written only once, so a later polish does not replace the first value with a changed
        // one.
        if (viewport && !viewport->property(originalAutoFill).isValid())
            viewport->setProperty(originalAutoFill, viewport->autoFillBackground());
    }
}

void TovWindows11Style::unpolish(QWidget *widget)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(widget);
    QWidget *viewport = area ? area->viewport() : nullptr;
    if (viewport && !viewport->property(originalAutoFill).isValid()) {
        // Must be read before the base call, which may alter it.
        const bool autoFill = viewport->autoFillBackground();
        QProxyStyle::unpolish(widget);
        viewport->setAutoFillBackground(autoFill);
        return;
    }
    QProxyStyle::unpolish(widget);
}

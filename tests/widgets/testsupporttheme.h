#ifndef TESTSUPPORTTHEME_H
#define TESTSUPPORTTHEME_H

#include <QApplication>
#include <QColor>
#include <QPalette>

// Switches the colour scheme the way the platform does before Qt 6.5: by a new application
// palette whose window colour is dark or light. Returns false where the scheme comes from the
// style hints instead, so the caller can skip.
inline bool switchColorScheme(bool dark, QColor window = QColor())
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    Q_UNUSED(dark);
    Q_UNUSED(window);
    return false;
#else
    if (!window.isValid())
        window = dark ? QColor(50, 50, 50) : QColor(240, 240, 240);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    QApplication::setPalette(palette);
    return true;
#endif
}

#define SWITCH_SCHEME(...)                                                                         \
    do {                                                                                           \
        if (!switchColorScheme(__VA_ARGS__))                                                       \
            QSKIP("the colour scheme follows the style hints in this Qt version");                  \
    } while (false)

#endif

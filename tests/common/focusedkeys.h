#pragma once

// Keys as a person types them: they go to the widget that has the keyboard focus. A test first
// waits until the widget it means has the focus, in an active window; where it never gets it the
// row fails with a message that says what has the focus instead, and no key is sent to nothing
// (Qt's key functions abort the whole program on a null widget).

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

namespace FocusedKeys {

// Long enough for a machine that also compiles: only a focus that never comes fails.
constexpr int focusWaitMs = 20000;

// Whether the keys typed now reach widget: it has the focus, or a widget inside it does (the
// line edit of a spin box, the editor of a list).
inline bool hasKeyboard(const QWidget *widget)
{
    const QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return false;
    return !widget || focused == widget || widget->isAncestorOf(focused) || widget->hasFocus();
}

inline QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("no widget");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(widget->objectName());
    return text;
}

inline QString focusText(const QWidget *wanted)
{
    return QStringLiteral("%1 does not have the keyboard focus; %2 has it, the active window is %3")
        .arg(wanted ? describe(wanted) : QStringLiteral("a widget"), describe(QApplication::focusWidget()),
             describe(QApplication::activeWindow()));
}

// Waits until wanted (null: any widget) has the focus; false, with the reason printed, when it
// never gets it. For places a test macro cannot return from.
[[nodiscard]] inline bool waitForFocus(const QWidget *wanted, int ms = focusWaitMs)
{
    if (QTest::qWaitFor([wanted] { return hasKeyboard(wanted); }, ms))
        return true;
    qWarning("%s", qPrintable(focusText(wanted)));
    return false;
}

// A key to the widget that has the focus, once wanted (null: any widget) has it; false when
// none does, and no key is sent.
[[nodiscard]] inline bool click(const QWidget *wanted, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (!waitForFocus(wanted))
        return false;
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    return true;
}

} // namespace FocusedKeys

// Waits until widget (or a widget inside it) has the keyboard focus; else the row fails with
// what has it.
#define QTRY_VERIFY_FOCUS(widget)                                                                           \
    QTRY_VERIFY2_WITH_TIMEOUT(FocusedKeys::hasKeyboard(widget),                                             \
                              qPrintable(FocusedKeys::focusText(widget)), FocusedKeys::focusWaitMs)

// Waits until some widget has the keyboard focus; else the row fails with what the window is.
#define QTRY_VERIFY_ANY_FOCUS()                                                                             \
    QTRY_VERIFY2_WITH_TIMEOUT(QApplication::focusWidget() != nullptr,                                       \
                              qPrintable(FocusedKeys::focusText(nullptr)), FocusedKeys::focusWaitMs)

// A key (with modifiers) to the widget once it has the focus.
#define QTRY_KEY_CLICK(widget, key, modifiers)                                                              \
    do {                                                                                                    \
        QTRY_VERIFY_FOCUS(widget);                                                                          \
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);                                       \
    } while (false)

// A key to whatever widget has the focus, once one has it: for keys that go where the person's
// keys go (a shortcut typed in the field they are in).
#define QTRY_KEY_CLICK_FOCUSED(key, modifiers)                                                              \
    do {                                                                                                    \
        QTRY_VERIFY_ANY_FOCUS();                                                                            \
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);                                       \
    } while (false)

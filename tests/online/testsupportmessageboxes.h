#pragma once

#include "messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QList>
#include <QMessageBox>

#include <functional>

// Answers every message box of the online services at once, recording what it would have shown.
class MessageBoxRecorder
{
public:
    struct Box
    {
        QString title;
        QString text;
        QString details; // informative text without the trailing line break
        bool hasIconPixmap;
        Qt::TextFormat textFormat;
        int buttons;
    };

    // The answer to give; the box's default button when unset.
    int answer = -1;
    // Runs while a box is up, before it is answered.
    std::function<void()> whileShown;

    MessageBoxRecorder()
    {
        setMessageBoxRunner([this](QMessageBox &box) {
            QString details = box.informativeText();
            if (details.endsWith('\n'))
                details.chop(1);
            boxes.append({box.windowTitle(), box.text(), details, !box.iconPixmap().isNull(), box.textFormat(),
                          int(box.standardButtons())});
            if (whileShown)
                whileShown();
            if (answer >= 0)
                return answer;
            QAbstractButton *button = box.defaultButton();
            return int(button ? box.standardButton(button) : QMessageBox::Ok);
        });
    }
    ~MessageBoxRecorder() { setMessageBoxRunner({}); }

    QStringList texts() const
    {
        QStringList list;
        for (const Box &box : boxes)
            list << box.text;
        return list;
    }

    QList<Box> boxes;
};

// Lets the message boxes run their real modal loop and closes each one with its default button
// once it has been up for holdMs, so that whatever the network delivers meanwhile arrives inside
// that loop, as it does for a user reading the box.
class MessageBoxCloser
{
public:
    explicit MessageBoxCloser(int holdMs = 150)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, holdMs]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                m_current = nullptr;
                return;
            }
            if (box != m_current) {
                m_current = box;
                m_clock.start();
                titles.append(box->windowTitle());
                texts.append(box->text());
                return;
            }
            if (m_clock.hasExpired(holdMs)) {
                QAbstractButton *button = box->defaultButton();
                if (button)
                    button->click();
                else
                    box->reject();
            }
        });
        m_timer.start();
    }

    QStringList titles;
    QStringList texts;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QMessageBox> m_current;
};

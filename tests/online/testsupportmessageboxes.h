#pragma once

#include "messagebox.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QList>
#include <QMessageBox>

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

    MessageBoxRecorder()
    {
        setMessageBoxRunner([this](QMessageBox &box) {
            QString details = box.informativeText();
            if (details.endsWith('\n'))
                details.chop(1);
            boxes.append({box.windowTitle(), box.text(), details, !box.iconPixmap().isNull(), box.textFormat(),
                          int(box.standardButtons())});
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

#pragma once

// Answers the next modal dialog of a test so that no test ever blocks on one: the action runs
// on the first active modal widget that appears; if the action leaves that dialog open, it is
// rejected after the time limit. The driver waits for a dialog for at least modalAppearMs, so
// that one a busy machine opens late is still answered, and gives up when none appears by then
// or when the test row it was made in has ended, so that it never answers a later row's dialog.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <functional>
#include <memory>

constexpr int modalAppearMs = 60000;

inline QString currentTestRow()
{
    return QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('/')
           + QString::fromLatin1(QTest::currentDataTag());
}

inline void actOnNextModal(std::function<void(QWidget *)> action, int limitMs = 5000)
{
    struct State
    {
        QElapsedTimer clock;
        bool acted = false;
        QPointer<QWidget> dialog;
        QString row;
    };
    auto state = std::make_shared<State>();
    state->clock.start();
    state->row = currentTestRow();
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        QWidget *modal = QApplication::activeModalWidget();
        const auto finish = [timer]() {
            timer->stop();
            timer->deleteLater();
        };
        if (!state->acted) {
            if (currentTestRow() != state->row) {
                finish();
            } else if (modal) {
                state->acted = true;
                state->dialog = modal;
                state->clock.restart();
                action(modal);
            } else if (state->clock.hasExpired(std::max(limitMs, modalAppearMs))) {
                finish();
            }
            return;
        }
        if (state->dialog.isNull() || state->dialog.data() != modal) {
            finish();
        } else if (state->clock.hasExpired(limitMs)) {
            if (auto *dialog = qobject_cast<QDialog *>(state->dialog.data()))
                dialog->reject();
            finish();
        }
    });
    timer->start();
}

#pragma once

// Answers the next modal dialog of a test so that no test ever blocks on one: the action runs
// on the first active modal widget that appears; if the action leaves that dialog open, it is
// rejected after the time limit. The driver gives up when no modal widget appears in time.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

inline void actOnNextModal(std::function<void(QWidget *)> action, int limitMs = 5000)
{
    struct State
    {
        QElapsedTimer clock;
        bool acted = false;
        QPointer<QWidget> dialog;
    };
    auto state = std::make_shared<State>();
    state->clock.start();
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        QWidget *modal = QApplication::activeModalWidget();
        const auto finish = [timer]() {
            timer->stop();
            timer->deleteLater();
        };
        if (!state->acted) {
            if (modal) {
                state->acted = true;
                state->dialog = modal;
                state->clock.restart();
                action(modal);
            } else if (state->clock.hasExpired(limitMs)) {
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
